/*
 * Turns INI-style text into ordered sections of named values, answers lookups by name or position,
 * and writes the result back as text or as a file. The readers strip a byte-order mark and share
 * one line parser, which stores what it finds through the same setter that callers use, so
 * repeated names and headers merge there. Vectors keep the order, while hash maps hold positions
 * into them, so both must change together. A file write builds the full text first, then puts it
 * in a temporary file and renames that over the target. Error texts stay until a later failure
 * replaces them.
 */
#include "foundation/IniFile.h"

#include "resources/BuiltinTables.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr const char* kMissingKey = "Unable to locate specified key.";
constexpr const char* kMissingValue = "Unable to locate specified value.";

// White space of the C locale, independent of the process locale.
inline bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The result is a view into the argument, so the text behind it must outlive it.
std::string_view TrimLeftWhite(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && IsWhite(s[i]))
        ++i;
    return s.substr(i);
}

std::string_view TrimRightWhite(std::string_view s)
{
    std::size_t n = s.size();
    while (n > 0 && IsWhite(s[n - 1]))
        --n;
    return s.substr(0, n);
}

// Tabs stay, unlike in the white-space trimming: a line "\tname=1" gives the name "\tname" from
// memory but "name" from a file.
std::string_view TrimBlanks(std::string_view s)
{
    std::size_t first = 0;
    while (first < s.size() && s[first] == ' ')
        ++first;
    std::size_t last = s.size();
    // Stopping at first keeps a line of blanks from making the length below wrap around; it gives
    // an empty view.
    while (last > first && s[last - 1] == ' ')
        --last;
    return s.substr(first, last - first);
}

std::string_view StripBom(std::string_view text)
{
    // substr clamps its length, so a text shorter than the mark simply compares unequal.
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        text.remove_prefix(kUtf8Bom.size());
    return text;
}

// A value can never break out of its line: CR and LF become blanks.
std::string OneLine(std::string_view value)
{
    // Each byte is replaced singly, so the length stays the same: "a\r\nb" becomes "a", two
    // blanks, "b".
    std::string result(value);
    for (char& c : result) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return result;
}

std::string SystemErrorText(int error, const std::string& path)
{
    return path + ": " + std::strerror(error);
}

bool ReadWholeFile(const std::string& path, std::string& content, int& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    content.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved before close, which may set errno itself.
            error = errno;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool WriteAll(int fd, std::string_view bytes)
{
    // write may take only part of the bytes, so the loop drops what was taken and goes on with the
    // rest. On failure errno is left for the caller to read.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    // "a/b.cfg" gives "a", "/b.cfg" gives "/", and "b.cfg" gives ".", so the result can always be
    // opened as a folder.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Creates a new, empty temporary file next to the target; -1 on failure with
// errno set. The mode passed to open is narrowed by the process umask.
int CreateTempBeside(const std::string& path, mode_t mode, std::string& tempPath)
{
    // The counter is shared by all threads of the process and the process id separates processes,
    // so two writers of one target do not pick the same name.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // O_EXCL makes open fail on an existing name instead of reusing that file. Only that
        // failure leads to another attempt; other errors go back at once with their errno.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The text of a stored number, read as atoi reads it but without overflow.
long long ParseLeadingInteger(const std::string& text)
{
    // strtoll skips leading white space, takes a sign and the digits up to the
    // first other character and saturates instead of overflowing.
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

CIniFile::CIniFile(std::string path) : m_path(std::move(path)) {}

bool CIniFile::ReadFile()
{
    std::string content;
    int error = 0;
    // Reading into a local string keeps a half-read file away from the stored sections.
    if (!ReadWholeFile(m_path, content, error)) {
        m_fileError = SystemErrorText(error, m_path);
        return false;
    }
    ParseText(StripBom(content), true);
    return true;
}

bool CIniFile::ReadText(const char* text)
{
    if (!text)
        return true;
    ParseText(StripBom(text), false);
    return true;
}

bool CIniFile::ReadText(std::string_view text)
{
    // Cutting at the first NUL makes this overload read the same text as the one for C strings.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    ParseText(StripBom(text), false);
    return true;
}

bool CIniFile::ReadBuiltinTables()
{
    // The definitions merge into what is already held, so a stored value with the same section and
    // name is overwritten.
    return ReadText(BuiltinTablesText());
}

void CIniFile::ParseText(std::string_view text, bool fileRules)
{
    std::string section;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A file line ends at LF (its CR goes with the trimming below); a text
        // line in memory ends at CR or LF.
        const std::size_t end = fileRules ? text.find('\n', pos) : text.find_first_of("\r\n", pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // npos + 1 would wrap to 0 and parse the text again without end, so the last line moves
        // pos to the end instead.
        pos = end == std::string_view::npos ? text.size() : end + 1;

        if (fileRules) {
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            line = TrimLeftWhite(TrimRightWhite(line));
            if (line.empty())
                continue;
        } else {
            line = TrimBlanks(line);
            // One character cannot form a header or a named value. The test also drops empty
            // lines, on which front() below would be undefined.
            if (line.size() <= 1)
                continue;
        }

        // Tested before the search for '=', so "[a=b]" is a header named "a=b". Text after the
        // bracket, as in "[a] x", makes the line no header.
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            // Only the name is remembered here. SetValue creates the section with its first value,
            // so a header without values leaves no section behind.
            section.assign(line.substr(1, line.size() - 2));
            continue;
        }
        // The first '=' splits the line: "a=b=c" gives the name "a" and the value "b=c".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = TrimRightWhite(line.substr(0, equals));
        if (name.empty())
            continue;
        SetValue(section, name, TrimLeftWhite(line.substr(equals + 1)), true);
    }
}

std::string CIniFile::BuildText(const char* lineEnd, bool withHeaderComments) const
{
    // The first pass only adds up the size for reserve and mirrors the appends below; change both
    // together. With "\n", a section "S" holding a=1 counts 4 + 4 = 8 characters, just as
    // "[S]\na=1\n" has.
    const std::size_t endLength = std::strlen(lineEnd);
    std::size_t length = 0;
    if (withHeaderComments) {
        for (const std::string& comment : m_headerComments)
            length += 1 + comment.size() + endLength;
    }
    for (const Section& s : m_sections) {
        if (s.entries.empty())
            continue;
        length += s.name.size() + 2 + endLength;
        for (const Entry& e : s.entries)
            length += e.name.size() + 1 + e.value.size() + endLength;
    }

    std::string text;
    text.reserve(length);
    if (withHeaderComments) {
        for (const std::string& comment : m_headerComments)
            text.append(";").append(comment).append(lineEnd);
    }
    for (const Section& s : m_sections) {
        if (s.entries.empty())
            continue;
        // The section with the empty name is written as "[]", which the parser reads back as the
        // empty name.
        text.append("[").append(s.name).append("]").append(lineEnd);
        for (const Entry& e : s.entries)
            text.append(e.name).append("=").append(e.value).append(lineEnd);
    }
    return text;
}

std::string CIniFile::WriteText() const
{
    return BuildText("\n", false);
}

bool CIniFile::WriteFile()
{
    if (m_path.empty()) {
        m_fileError = "No file name given.";
        return false;
    }
    const std::string text = BuildText("\r\n", true);

    // The new file takes the mode of the one it replaces, so a file a user
    // has restricted stays restricted.
    struct stat old {};
    // Only a regular file passes on its mode.
    const bool hadOld = ::stat(m_path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t createMode = m_ownerOnly ? 0600 : 0666;

    std::string tempPath;
    // Being in the target's folder keeps the temporary file on the same file system in the usual
    // case, which rename needs.
    const int fd = CreateTempBeside(m_path, createMode, tempPath);
    if (fd < 0) {
        m_fileError = SystemErrorText(errno, m_path);
        return false;
    }

    // The first failing step clears ok and saves its errno; later steps are then skipped, except
    // for closing the descriptor and removing the temporary file.
    bool ok = true;
    int error = 0;
    // Done while the file is still empty, so no content is written under a wider mode. The mask
    // keeps only the permission bits: 0100640 becomes 0640. An owner-only file skips this, or it
    // would take over a wider old mode.
    if (ok && hadOld && !m_ownerOnly && ::fchmod(fd, old.st_mode & 0777) != 0) {
        ok = false;
        error = errno;
    }
    if (ok && !WriteAll(fd, text)) {
        ok = false;
        error = errno;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target
    // name on incomplete content.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    // close stands first in the condition so that it runs after a failure too, without replacing
    // the earlier error.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // rename swaps the name in one step, so a reader opening the path finds either the old file or
    // the complete new one.
    if (ok && ::rename(tempPath.c_str(), m_path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tempPath.c_str());
        m_fileError = SystemErrorText(error, m_path);
        return false;
    }

    // Make the rename itself durable; the file is already in place, so a
    // failure here is not a failure of the write.
    const int dirFd = ::open(FolderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void CIniFile::Clear()
{
    // The index holds positions in the vector, so clearing one without the other would leave
    // lookups pointing at absent sections.
    m_sections.clear();
    m_sectionIndex.clear();
}

std::string CIniFile::GetKeyName(int keyIndex) const
{
    if (keyIndex < 0 || keyIndex >= GetNumKeys())
        return {};
    return m_sections[static_cast<std::size_t>(keyIndex)].name;
}

int CIniFile::FindKey(std::string_view section) const
{
    const auto found = m_sectionIndex.find(section);
    return found == m_sectionIndex.end() ? -1 : static_cast<int>(found->second);
}

int CIniFile::FindValue(int keyIndex, std::string_view name) const
{
    // The range check lets a caller pass on the -1 of FindKey unchecked.
    if (keyIndex < 0 || keyIndex >= GetNumKeys())
        return -1;
    const NameIndex& index = m_sections[static_cast<std::size_t>(keyIndex)].index;
    const auto found = index.find(name);
    return found == index.end() ? -1 : static_cast<int>(found->second);
}

int CIniFile::GetNumValues(int keyIndex) const
{
    if (keyIndex < 0 || keyIndex >= GetNumKeys())
        return 0;
    return static_cast<int>(m_sections[static_cast<std::size_t>(keyIndex)].entries.size());
}

std::string CIniFile::GetValueName(int keyIndex, int valueIndex) const
{
    // GetNumValues gives 0 for a bad section index, so this one test covers both indexes.
    if (valueIndex < 0 || valueIndex >= GetNumValues(keyIndex))
        return {};
    return m_sections[static_cast<std::size_t>(keyIndex)].entries[static_cast<std::size_t>(valueIndex)].name;
}

std::string CIniFile::GetValue(std::string_view section, std::string_view name,
                               std::string_view defaultValue) const
{
    const int keyIndex = FindKey(section);
    if (keyIndex < 0) {
        // The member is mutable, so even this const lookup writes to the object when it fails. A
        // successful lookup leaves the old text in place.
        m_errorText = kMissingKey;
        return std::string(defaultValue);
    }
    const int valueIndex = FindValue(keyIndex, name);
    if (valueIndex < 0) {
        m_errorText = kMissingValue;
        return std::string(defaultValue);
    }
    return m_sections[static_cast<std::size_t>(keyIndex)].entries[static_cast<std::size_t>(valueIndex)].value;
}

int CIniFile::GetValueI(std::string_view section, std::string_view name, int defaultValue) const
{
    // Without a default, a missing value comes back empty, so it and a stored empty value both
    // lead to defaultValue.
    const std::string text = GetValue(section, name);
    if (text.empty())
        return defaultValue;
    const long long value = ParseLeadingInteger(text);
    // Clamped before the cast, which could otherwise change the number: with a 32-bit int,
    // "3000000000" gives 2147483647.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

std::int64_t CIniFile::GetValueI64(std::string_view section, std::string_view name,
                                   std::int64_t defaultValue) const
{
    const std::string text = GetValue(section, name);
    if (text.empty())
        return defaultValue;
    // No clamp is needed here, as strtoll has already limited the number to the range of long
    // long.
    return static_cast<std::int64_t>(ParseLeadingInteger(text));
}

bool CIniFile::SetValue(std::string_view section, std::string_view name, std::string_view value,
                        bool create)
{
    int keyIndex = FindKey(section);
    if (keyIndex < 0) {
        if (!create)
            return false;
        // The size before push_back is the position the new section will get: with two sections
        // present, the third is stored under 2.
        m_sectionIndex.emplace(std::string(section), m_sections.size());
        m_sections.push_back(Section{std::string(section), {}, {}});
        keyIndex = GetNumKeys() - 1;
    }
    // Taken only after the push_back above, which may move the sections and would invalidate an
    // earlier reference.
    Section& s = m_sections[static_cast<std::size_t>(keyIndex)];
    const int valueIndex = FindValue(keyIndex, name);
    if (valueIndex < 0) {
        if (!create)
            return false;
        s.index.emplace(std::string(name), s.entries.size());
        s.entries.push_back(Entry{std::string(name), OneLine(value)});
        return true;
    }
    // Overwriting in place keeps the value's position, so a repeated name stays where it first
    // appeared.
    s.entries[static_cast<std::size_t>(valueIndex)].value = OneLine(value);
    return true;
}

bool CIniFile::SetValueI(std::string_view section, std::string_view name, int value, bool create)
{
    return SetValue(section, name, std::to_string(value), create);
}

bool CIniFile::SetValueI64(std::string_view section, std::string_view name, std::int64_t value,
                           bool create)
{
    return SetValue(section, name, std::to_string(value), create);
}

void CIniFile::AddHeaderComment(std::string_view comment)
{
    // Line breaks become blanks, so the whole comment stays behind its one ";" in the written
    // file.
    m_headerComments.push_back(OneLine(comment));
}
