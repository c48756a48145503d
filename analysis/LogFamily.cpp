#include "analysis/LogFamily.h"

#include "foundation/FileUtils.h"

#include <algorithm>

namespace {

bool IsDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsMarkSeparator(char c)
{
    return c == '.' || c == '-' || c == '_';
}

// The name without one packing suffix; unchanged when it has none.
std::string_view StripPacking(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot > 0 && IsCompressedLogFile(name) ? name.substr(0, dot) : name;
}

// Whether the text after a rotation's separator is a date as a `dateformat`
// writes it: digits in groups parted by '-', '_' or '.', the first a year
// (2026-12-01, 2026.12.01) or a whole date or time (20261201, 2026120106,
// the seconds of %s), the others its further fields (20261201-06).
bool IsDateMark(std::string_view tail)
{
    std::size_t groups = 0;
    std::size_t first = 0;
    std::size_t at = 0;
    while (at <= tail.size()) {
        std::size_t end = at;
        while (end < tail.size() && !IsMarkSeparator(tail[end]))
            ++end;
        const std::string_view group = tail.substr(at, end - at);
        if (!IsDigits(group))
            return false;
        if (groups++ == 0)
            first = group.size();
        at = end + 1;
    }
    return first >= 8 || (first == 4 && groups >= 2);
}

// The name without a rotation's date at its end (access.log-20261201,
// access.log.2026-12-01); unchanged when it has none.
std::string_view StripDateMark(std::string_view name)
{
    // The earliest separator after which a date runs to the end: a date's
    // fields are parted by the same marks.
    for (std::size_t mark = 1; mark + 1 < name.size(); ++mark)
        if (IsMarkSeparator(name[mark]) && IsDateMark(name.substr(mark + 1)))
            return name.substr(0, mark);
    return name;
}

// The name without a rotation's number at its end (access.log.1);
// unchanged when it has none.
std::string_view StripNumberMark(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && IsDigits(name.substr(dot + 1)))
        return name.substr(0, dot);
    return name;
}

// The name without a rotation's date or number at its end; unchanged when
// it has none. access.log-20261201, access.log.2026-12-01 and access.log.1
// give access.log; web2.log and site-1.log stay as they are.
std::string_view StripEndMark(std::string_view name)
{
    const std::string_view undated = StripDateMark(name);
    return undated.size() != name.size() ? undated : StripNumberMark(name);
}

// A number before a name's extension that follows a number names a host or
// a version (10.0.0.1.log, app.2.1.log), not a rotation; web2.1.log is one.
bool EndsInNumber(std::string_view s)
{
    const std::size_t dot = s.rfind('.');
    return IsDigits(dot == std::string_view::npos ? s : s.substr(dot + 1));
}

// The name's extension (".log"): its last dot and what follows, when that
// is no number; empty when it has none.
std::string_view ExtensionOf(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size() || IsDigits(name.substr(dot + 1)))
        return {};
    return name.substr(dot);
}

// A file a log's name may stand for: no folder of that name.
bool IsLogFile(const std::string& path)
{
    return FileExists(path) && !FolderExists(path);
}

} // namespace

std::string LogStemOf(std::string_view fileName)
{
    const std::string_view unpacked = StripPacking(fileName);
    const std::string_view stripped = StripEndMark(unpacked);
    if (stripped.size() != unpacked.size())
        return std::string(stripped);
    // `extension`: the mark stands before the name's extension
    // (access.1.log, access-20261201.log).
    const std::string_view extension = ExtensionOf(unpacked);
    if (!extension.empty()) {
        const std::string_view base = unpacked.substr(0, unpacked.size() - extension.size());
        const std::string_view undated = StripDateMark(base);
        if (undated.size() != base.size())
            return std::string(undated) + std::string(extension);
        const std::string_view unnumbered = StripNumberMark(base);
        if (unnumbered.size() != base.size() && !EndsInNumber(unnumbered))
            return std::string(unnumbered) + std::string(extension);
    }
    return std::string(unpacked);
}

bool IsRotationOf(std::string_view fileName, std::string_view liveName)
{
    return fileName != liveName && LogStemOf(fileName) == liveName;
}

int64_t RotationNumberOf(std::string_view fileName)
{
    std::string_view name = StripPacking(fileName);
    const auto numberAfterDot = [](std::string_view s) -> int64_t {
        const std::size_t dot = s.rfind('.');
        if (dot == std::string_view::npos || dot == 0 || !IsDigits(s.substr(dot + 1)) || s.size() - dot - 1 > 6)
            return 0;
        int64_t number = 0;
        for (const char c : s.substr(dot + 1))
            number = number * 10 + (c - '0');
        return number;
    };
    if (const int64_t number = numberAfterDot(name))
        return number;
    const std::string_view extension = ExtensionOf(name);
    if (extension.empty())
        return 0;
    const std::string_view base = name.substr(0, name.size() - extension.size());
    const int64_t number = numberAfterDot(base);
    return number > 0 && !EndsInNumber(base.substr(0, base.rfind('.'))) ? number : 0;
}

std::string LogFamilyOf(const std::string& entryName)
{
    const std::string name = entryName.substr(0, entryName.find('\x03'));
    std::string folder;
    std::string file;
    const std::size_t member = name.find('\x01');
    if (member != std::string::npos) {
        const std::string archive = name.substr(0, member);
        std::string inside = name.substr(member + 1);
        // A member named twice is told by its rank after 0x01.
        inside = inside.substr(0, inside.find('\x01'));
        const std::size_t slash = archive.rfind('/');
        folder = slash == std::string::npos ? std::string() : archive.substr(0, slash + 1);
        const std::size_t inner = inside.find_last_of("/\\");
        file = inner == std::string::npos ? inside : inside.substr(inner + 1);
    } else {
        const std::size_t slash = name.rfind('/');
        folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
        file = slash == std::string::npos ? name : name.substr(slash + 1);
    }
    const std::string stem = LogStemOf(file);
    // olddir: a rotation kept in a folder below its live log's. A folder
    // that holds a log of that name is another server's.
    const bool rotated = stem != file || member != std::string::npos;
    if (rotated && folder.size() > 1) {
        const std::size_t up = folder.rfind('/', folder.size() - 2);
        if (up != std::string::npos) {
            const std::string parent = folder.substr(0, up + 1);
            const std::string leaf = folder.substr(up + 1, folder.size() - up - 2);
            if (leaf != "." && leaf != ".." && !IsLogFile(folder + stem) && IsLogFile(parent + stem))
                folder = parent;
        }
    }
    return folder + stem;
}

bool IsNamedAfter(std::string_view family, std::string_view other)
{
    if (other.empty() || family.size() <= other.size() || family.compare(0, other.size(), other) != 0 ||
        other.back() == '/')
        return false;
    const char separator = family[other.size()];
    return (IsMarkSeparator(separator) || separator == '~') &&
           family.find('/', other.size()) == std::string_view::npos;
}

bool OfTwoServers(const std::string& entryName, const std::string& otherEntryName)
{
    const std::string a = LogFamilyOf(entryName);
    const std::string b = LogFamilyOf(otherEntryName);
    if (a == b)
        return false;
    const std::size_t aSlash = a.rfind('/');
    const std::size_t bSlash = b.rfind('/');
    const std::string_view aStem = std::string_view(a).substr(aSlash == std::string::npos ? 0 : aSlash + 1);
    const std::string_view bStem = std::string_view(b).substr(bSlash == std::string::npos ? 0 : bSlash + 1);
    return aStem == bStem && IsLogFile(a) && IsLogFile(b);
}
