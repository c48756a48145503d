#include "analysis/LogContent.h"

#include "analysis/LineTimes.h"
#include "analysis/LogReader.h"
#include "foundation/FileUtils.h"
#include "foundation/Sha1.h"
#include "foundation/TextUtils.h"
#include "platform/ByteSource.h"
#include "platform/KeptSource.h"
#include "platform/ZipArchive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::string ReadFileRange(const std::string& path, int64_t offset, int64_t length)
{
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0 || offset < 0 || length <= 0) {
        if (fd >= 0)
            ::close(fd);
        return std::string();
    }
    std::string bytes(static_cast<size_t>(length), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

namespace {

// The SHA-1 of `length` bytes of a regular file from `offset`; false when
// they cannot all be read.
bool DigestOfRange(const std::string& path, int64_t offset, int32_t length, std::array<uint8_t, 20>& digest)
{
    if (length <= 0 || length > kMaxFingerprintBytes)
        return false;
    const std::string bytes = ReadFileRange(path, offset, length);
    if (bytes.size() != static_cast<size_t>(length))
        return false;
    digest = Sha1Of(bytes);
    return true;
}

} // namespace

bool ResumePointHolds(const AnalyzedLogFields& e, const std::string& path)
{
    if (e.resumeOffset <= 0 || e.resumeCheckLength <= 0)
        return true;
    std::array<uint8_t, 20> digest{};
    return DigestOfRange(path, e.resumeOffset - e.resumeCheckLength, e.resumeCheckLength, digest) &&
           digest == e.resumeCheck;
}

bool FirstBytesHold(const AnalyzedLogFields& e, const std::string& path)
{
    int count = 0;
    Sha1Digest digest{};
    return GetFileFingerprint(e.fingerprintLength, count, digest, path, true) && digest == e.fingerprint;
}

namespace {

// Whether a gzip or bzip2 file is, byte for byte as far as its size, first
// bytes and last bytes (its data's checksum and size) tell, the one an entry
// read to its end. Only while its write time is the one it had then: a
// rotation renames the file and keeps it, while a file written since (a
// byte changed where it lies) is unpacked, and damage found in it is told.
bool SamePackedFile(const AnalyzedLogFields& e, const std::string& path, const std::string& member)
{
    if (!member.empty() || e.packedEnd.size() != static_cast<std::size_t>(kPackedEndBytes) || !e.complete ||
        e.head.empty() || e.fingerprintLength <= 0 || !IsCompressedLogFile(path) || IsZipFile(path) ||
        GetFileSize64(path) != e.fileSize || GetFileWriteTime64(path) != e.writeTime)
        return false;
    return ReadFileRange(path, e.fileSize - kPackedEndBytes, kPackedEndBytes) == e.packedEnd &&
           FirstBytesHold(e, path);
}

} // namespace

std::unique_ptr<ByteSource> OpenContent(const std::string& path, const std::string& member, Archives& archives)
{
    if (!member.empty() || IsZipFile(path)) {
        std::shared_ptr<ZipArchive> archive = archives.Get(path);
        if (!archive)
            return nullptr;
        const int64_t index = archive->FindFileMember(member);
        if (index < 0 || !archive->OpenMember(index))
            return nullptr;
        return MakeZipMemberSource(std::move(archive));
    }
    if (!IsCompressedLogFile(path))
        return OpenPlainSource(path);
    std::string ext = GetFileExt(path);
    MakeLowerAscii(ext);
    return ext == ".gz" ? OpenGzipSource(path) : OpenBzip2Source(path);
}

bool ReadContent(ByteSource& source, int64_t count, std::string* bytes, int64_t& got)
{
    char buffer[65536];
    got = 0;
    while (got < count) {
        const int64_t n = source.Read(buffer, static_cast<size_t>(std::min<int64_t>(count - got, sizeof buffer)));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (bytes)
            bytes->append(buffer, static_cast<size_t>(n));
        got += n;
    }
    return true;
}

std::string ReadContentAt(const std::string& path, const std::string& member, int64_t offset, int64_t length,
                          Archives& archives)
{
    if (member.empty() && !IsCompressedLogFile(path))
        return ReadFileRange(path, offset, length);
    std::string bytes;
    std::unique_ptr<ByteSource> source = OpenContent(path, member, archives);
    int64_t got = 0;
    if (!source || !ReadContent(*source, offset, nullptr, got) || got < offset ||
        !ReadContent(*source, length, &bytes, got))
        bytes.clear();
    if (source)
        source->Close();
    return bytes;
}

void TakeContentCheck(const std::string& path, const std::string& member, AnalyzedLogFields& fields,
                      Archives& archives)
{
    fields.resumeCheckLength = 0;
    fields.resumeCheck = {};
    fields.tail.clear();
    if (fields.resumeOffset <= 0)
        return;
    const auto length = static_cast<int32_t>(std::min<int64_t>(fields.resumeOffset, kResumeCheckBytes));
    std::string bytes = ReadContentAt(path, member, fields.resumeOffset - length, length, archives);
    if (static_cast<int64_t>(bytes.size()) != length)
        return;
    fields.resumeCheck = Sha1Of(bytes);
    fields.resumeCheckLength = length;
    fields.tail = std::move(bytes);
}

namespace {

// Whether bytes that follow a log's counted end are no more than the line
// end its last counted line began (the LF of a CR LF whose CR ended the
// count): the log did not grow.
bool OnlyALineEnd(std::string_view bytes)
{
    return bytes.size() <= 2 && bytes.find_first_not_of("\r\n") == std::string_view::npos;
}

} // namespace

ContentProbe ProbeContent(const std::string& path, const std::string& member, const AnalyzedLogFields* e,
                          Archives& archives)
{
    ContentProbe probe;
    // The very packed file that was read whole (renamed by a rotation):
    // nothing to unpack.
    if (e && SamePackedFile(*e, path, member)) {
        probe.readable = true;
        probe.head = e->head;
        return probe;
    }
    const int64_t counted = e ? e->resumeOffset : -1;
    if (member.empty() && !IsCompressedLogFile(path)) {
        if (!IsRegularFile(path))
            return probe;
        const int64_t size = GetFileSize64(path);
        probe.head = ReadLogHead(path);
        probe.readable = size >= 0 && (size == 0 || !probe.head.empty());
        if (counted > 0) {
            probe.reaches = size >= counted;
            probe.checkHolds = probe.reaches && ResumePointHolds(*e, path);
            probe.more =
                size > counted && !OnlyALineEnd(ReadFileRange(path, counted, std::min<int64_t>(size - counted, 3)));
        } else {
            // Where the entry's counted part ends is not known: anything
            // may have come after it, and the reading skips its lines.
            probe.more = e ? size > 0 : size > static_cast<int64_t>(probe.head.size());
        }
        return probe;
    }
    std::unique_ptr<ByteSource> source = OpenContent(path, member, archives);
    if (!source)
        return probe;
    int64_t got = 0;
    if (!ReadContent(*source, kMaxFingerprintBytes, &probe.head, got)) {
        source->Close();
        return probe;
    }
    int64_t at = got;
    bool ok = true;
    if (counted > 0) {
        const int32_t checkLength = e->resumeCheckLength > 0 && e->resumeCheckLength <= counted
                                        ? e->resumeCheckLength
                                        : 0;
        const int64_t checkFrom = counted - checkLength;
        std::string checked;
        if (checkFrom < at) {
            // The check's bytes start inside the head.
            checked = probe.head.substr(static_cast<size_t>(checkFrom),
                                        static_cast<size_t>(std::min<int64_t>(checkLength, at - checkFrom)));
        } else {
            ok = ReadContent(*source, checkFrom - at, nullptr, got);
            at += got;
        }
        const int64_t missing = checkLength - static_cast<int64_t>(checked.size());
        if (ok && at == checkFrom + static_cast<int64_t>(checked.size()) && missing > 0) {
            ok = ReadContent(*source, missing, &checked, got);
            at += got;
        }
        probe.reaches = ok && at >= counted;
        probe.checkHolds = probe.reaches && (checkLength == 0 || Sha1Of(checked) == e->resumeCheck);
        if (ok && probe.reaches) {
            // Whether anything follows the counted end.
            std::string after;
            if (at > counted)
                after = probe.head.substr(static_cast<size_t>(counted), static_cast<size_t>(at - counted));
            if (after.size() <= 2) {
                ok = ReadContent(*source, 3, &after, got);
            }
            probe.more = !after.empty() && !OnlyALineEnd(after);
        }
    } else {
        std::string one;
        ok = ReadContent(*source, 1, &one, got);
        probe.more = got > 0 || (e && !probe.head.empty());
    }
    // A checksum error found at the member's end is a read error too.
    if (!source->Close())
        ok = false;
    probe.readable = ok;
    return probe;
}

std::size_t FirstDataLineEnd(const std::string& text, std::size_t from)
{
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            return std::string::npos;
        if (text[from] != '#' && end > from && !(end == from + 1 && text[from] == '\r'))
            return end + 1;
        from = end + 1;
    }
    return std::string::npos;
}

namespace {

// Calls `line` with every whole line of a log's first bytes that is no
// directive: the lines by which copies of one log are found.
void ForEachHeadLine(const std::string& head, const std::function<void(std::string_view)>& line)
{
    std::size_t from = 0;
    for (std::size_t end; (end = head.find('\n', from)) != std::string::npos; from = end + 1)
        if (end > from && head[from] != '#' && !(end == from + 1 && head[from] == '\r'))
            line(std::string_view(head).substr(from, end - from));
}

} // namespace

std::vector<uint64_t> HeadLineKeys(const std::string& head)
{
    std::vector<uint64_t> keys;
    ForEachHeadLine(head, [&keys](std::string_view line) { keys.push_back(CountedLineKey(line)); });
    std::sort(keys.begin(), keys.end());
    return keys;
}

const std::vector<uint64_t>& HeadLineKeys(const AnalyzedLogEntry& e)
{
    if (!e.headLineKeysTaken) {
        e.headLineKeys = HeadLineKeys(e.head);
        e.headLineKeysTaken = true;
    }
    return e.headLineKeys;
}

bool ShareKey(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b)
{
    for (auto x = a.begin(), y = b.begin(); x != a.end() && y != b.end();) {
        if (*x == *y)
            return true;
        if (*x < *y)
            ++x;
        else
            ++y;
    }
    return false;
}

namespace {

// The keys of every two lines in a row (no directives) of a log's first
// bytes, sorted.
std::vector<uint64_t> HeadLinePairKeys(const std::string& head)
{
    std::vector<uint64_t> keys;
    uint64_t previous = 0;
    bool any = false;
    ForEachHeadLine(head, [&](std::string_view line) {
        const uint64_t key = CountedLineKey(line);
        if (any)
            keys.push_back(previous * 0x100000001B3ull ^ key);
        previous = key;
        any = true;
    });
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

ContentMatch MatchContent(const AnalyzedLogFields& e, const ContentProbe& probe, bool atItsPath, bool ofOneName)
{
    // Nothing but directives, or nothing at all: nothing was counted of it.
    if (!probe.more && FirstDataLineEnd(probe.head) == std::string::npos)
        return ContentMatch::None;
    const std::size_t common = std::min(e.head.size(), probe.head.size());
    std::size_t same = 0;
    while (same < common && e.head[same] == probe.head[same])
        ++same;
    if (same == common) {
        if (e.resumeOffset > 0 && !probe.reaches)
            return ContentMatch::Prefix;
        if (e.resumeOffset > 0 && !probe.checkHolds)
            return ContentMatch::Edited;
        return ContentMatch::Continues;
    }
    const std::size_t firstLine = FirstDataLineEnd(e.head);
    if (firstLine != std::string::npos && firstLine <= same && ofOneName)
        return ContentMatch::Edited;
    // A short log whose lines after the one where they part are the other's
    // lines there, up to its end: that one line was edited (a copy taken
    // before or after the edit, cut back since). Logs of two servers may
    // share a request at one second, but not all their lines after it.
    const std::size_t ourNext = e.head.find('\n', same);
    const std::size_t theirNext = probe.head.find('\n', same);
    if (ourNext != std::string::npos && theirNext != std::string::npos) {
        // What follows the parted line; whole lines only where a log ends
        // within its first bytes.
        const bool ourWhole = e.resumeOffset > static_cast<int64_t>(ourNext) &&
                              e.resumeOffset <= static_cast<int64_t>(e.head.size());
        const bool theirWhole = probe.head.size() < static_cast<std::size_t>(kMaxFingerprintBytes);
        const std::string_view ours =
            std::string_view(e.head).substr(ourNext + 1, ourWhole ? e.resumeOffset - ourNext - 1 : std::string::npos);
        std::string_view theirs = std::string_view(probe.head).substr(theirNext + 1);
        if (theirWhole)
            theirs = theirs.substr(0, theirs.rfind('\n') + 1);
        const auto begins = [](std::string_view text, std::string_view beginning) {
            return text.substr(0, beginning.size()) == beginning &&
                   FirstDataLineEnd(std::string(beginning)) != std::string::npos;
        };
        if ((ourWhole && begins(theirs, ours)) || (theirWhole && begins(ours, theirs)))
            return ContentMatch::Edited;
        // Where the log was, the line after the one where they part alike in
        // both tells that line edited: a log written there later begins later.
        const std::size_t ourEnd = FirstDataLineEnd(e.head, ourNext + 1);
        const std::size_t theirEnd = FirstDataLineEnd(probe.head, theirNext + 1);
        if (atItsPath && ourEnd != std::string::npos && theirEnd != std::string::npos &&
            ourEnd - ourNext == theirEnd - theirNext &&
            e.head.compare(ourNext, ourEnd - ourNext, probe.head, theirNext, theirEnd - theirNext) == 0)
            return ContentMatch::Edited;
    }
    // Two lines in a row of the few after the one where they part (more
    // than one line may have been edited), found again in a row in the
    // log. One line alone is not enough: two logs of one site may hold the
    // same request at the same second.
    std::size_t lineEnd = e.head.find('\n', same);
    for (int tries = 0; tries < 3 && lineEnd != std::string::npos; ++tries) {
        const std::size_t firstEnd = FirstDataLineEnd(e.head, lineEnd + 1);
        if (firstEnd == std::string::npos)
            break;
        std::size_t secondEnd = FirstDataLineEnd(e.head, firstEnd);
        // A short log's last line stands alone.
        if (secondEnd == std::string::npos && firstEnd == e.head.size() && e.resumeOffset > 0 &&
            e.resumeOffset <= static_cast<int64_t>(e.head.size()))
            secondEnd = firstEnd;
        if (secondEnd == std::string::npos)
            break;
        std::size_t from = lineEnd + 1;
        while (e.head[from] == '#')
            from = e.head.find('\n', from) + 1;
        // The two lines, with the line end before them.
        const std::string lines = e.head.substr(from - 1, secondEnd - from + 1);
        if (probe.head.find(lines) != std::string::npos)
            return ContentMatch::Edited;
        lineEnd = firstEnd - 1;
    }
    // Further on, lines may have been edited in both, here and there:
    // still two lines in a row that both hold, after the lines alike at
    // their heads.
    const std::size_t parted = e.head.rfind('\n', same == 0 ? 0 : same - 1);
    const std::size_t from = parted == std::string::npos || same == 0 ? 0 : parted + 1;
    if (ShareKey(HeadLinePairKeys(e.head.substr(from)), HeadLinePairKeys(probe.head.substr(from))))
        return ContentMatch::Edited;
    return ContentMatch::None;
}

std::string PackedDataFault(const std::string& path, const std::string& member, std::shared_ptr<ZipArchive> open,
                            std::shared_ptr<const KeptBytes>* kept)
{
    if (kept)
        kept->reset();
    std::string ext = GetFileExt(path);
    MakeLowerAscii(ext);
    // A bzip2 block's check vouches for the blocks before it as they are
    // read; a gzip stream's and a ZIP member's only at their end.
    if (member.empty() && ext != ".gz")
        return std::string();
    Archives archives(path, std::move(open));
    std::unique_ptr<ByteSource> source = OpenContent(path, member, archives);
    if (!source)
        return std::string();
    // The bytes unpacked here are the ones the reading wants next.
    KeepingSource* keeping = nullptr;
    if (kept) {
        auto wrapped = std::make_unique<KeepingSource>(std::move(source));
        keeping = wrapped.get();
        source = std::move(wrapped);
    }
    std::vector<char> buffer(0x40000);
    int64_t got = 0;
    while ((got = source->Read(buffer.data(), buffer.size())) > 0) {
    }
    std::string fault = got < 0 ? source->ErrorText() : std::string();
    if (!source->Close() && fault.empty())
        fault = source->ErrorText().empty() ? "The data fail their check." : source->ErrorText();
    // A file cut short is no damage of its data: the lines before the cut
    // are whole.
    if (fault == "unexpected end of file")
        fault.clear();
    else if (got < 0 && fault.empty())
        fault = "The data cannot be read.";
    if (keeping && fault.empty())
        *kept = keeping->Kept();
    return fault;
}

std::string ReadLogHead(const std::string& path, const std::string& member, std::shared_ptr<ZipArchive> open)
{
    if (member.empty() && !IsCompressedLogFile(path))
        return ReadFileRange(path, 0, kMaxFingerprintBytes);
    Archives archives(path, std::move(open));
    return ProbeContent(path, member, nullptr, archives).head;
}

std::pair<std::string, std::string> SplitEntryName(const std::string& name)
{
    const std::size_t mark = name.find('\x01');
    return {name.substr(0, mark), mark == std::string::npos ? std::string() : name.substr(mark + 1)};
}
