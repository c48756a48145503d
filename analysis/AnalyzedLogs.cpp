#include "analysis/AnalyzedLogs.h"

#include "analysis/LogContent.h"

#include "analysis/LineTimes.h"
#include "analysis/LogFamily.h"
#include "analysis/LogReader.h"

#include "processors/AnalysisCache.h"
#include "foundation/FileUtils.h"
#include "foundation/Sha1.h"
#include "foundation/TextUtils.h"
#include "platform/ByteSource.h"
#include "platform/ZipArchive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

enum class LogState {
    Same,               // unchanged since the entry was written
    Changed,            // grown or touched: read on from the resume line
    Replaced,           // another log now (other first bytes): the entry no longer describes it
    Edited,             // the same log, but the part already counted changed (lines cut or edited)
    CompressedChanged,  // a compressed log of another size: cannot be read on
    CutOrEdited,        // only a beginning of what was counted, or an edited copy: cut back or edited
                        // at its path, unless another log holds what was counted (rotated)
};

// The comparison for an entry of an older cache, which knows its log only by
// the digest of the file's first bytes.
LogState CompareWithLogByDigest(const AnalyzedLogFields& e, const std::string& path, int64_t size)
{
    // Logs only grow. Other first bytes after a change mean another log at
    // this path: rotated, or emptied and written anew.
    const bool shrunk = size < e.fileSize;
    const bool touched = GetFileWriteTime64(path) != e.writeTime;
    if ((touched || shrunk) && !FirstBytesHold(e, path))
        return LogState::Replaced;
    if (IsCompressedLogFile(path)) {
        if (size != e.fileSize)
            return LogState::CompressedChanged;
        return touched ? LogState::Changed : LogState::Same;
    }
    // The same log: the part already counted must be as it was. A log that
    // ends before its resume point, or holds other bytes just before it, was
    // cut back or edited; read on from the resume line it would lose the
    // lines written after the cut or count lines again. Without a resume
    // check only a smaller size tells.
    if (e.resumeOffset > 0 && e.resumeCheckLength > 0) {
        if (size < e.resumeOffset || ((touched || size != e.fileSize) && !ResumePointHolds(e, path)))
            return LogState::Edited;
    } else if (shrunk) {
        return LogState::Edited;
    }
    return touched || size > e.fileSize ? LogState::Changed : LogState::Same;
}

// Whether the log can be opened for reading now.
bool CanOpenForReading(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void Restart(AnalyzedLogFields& e)
{
    e.following.clear();
    e.followingAt = 0;
    e.complete = false;
    e.resumeLine = 0;
    e.resumeOffset = -1;
    e.readerState.clear();
    e.resumeCheckLength = 0;
    e.resumeCheck = {};
    e.tail.clear();
}

// The file facts of an entry made those of the file as it is now, when its
// content proved to be the same: the next run then knows it unchanged at once.
void TakeFileFacts(AnalyzedLogFields& e, const std::string& path)
{
    e.fileSize = GetFileSize64(path);
    e.writeTime = GetFileWriteTime64(path);
    int count = 0;
    Sha1Digest digest{};
    e.fingerprintLength =
        GetFileFingerprint(kMaxFingerprintBytes, count, digest, path, IsCompressedLogFile(path)) ? count : 0;
    e.fingerprint = digest;
    TakePackedEnd(path, std::string(), e);
}

// The comparison of an entry that knows its log's content.
LogState CompareWithContent(AnalyzedLogFields& e, const std::string& path, const std::string& member,
                            Archives& archives)
{
    // Another log by its first lines already (a packed log rotated into
    // this name): it is not unpacked as far as the entry counted.
    if (IsCompressedLogFile(path) || !member.empty()) {
        ContentProbe quick = ProbeContent(path, member, nullptr, archives);
        quick.reaches = quick.checkHolds = true;
        if (quick.readable && FirstDataLineEnd(quick.head) != std::string::npos &&
            MatchContent(e, quick, true) == ContentMatch::None)
            return LogState::Replaced;
    }
    const ContentProbe probe = ProbeContent(path, member, &e, archives);
    // A log that cannot be read now (permission denied, damaged data) is no
    // other log: its reading fails saying why. Unless the bytes it gave
    // before it failed are others than those counted (a packed log cut short
    // within its first bytes, rotated into this name): reading it on from
    // the entry's counted line would count another log's lines as its own.
    if (!probe.readable) {
        const std::size_t common = std::min(probe.head.size(), e.head.size());
        if (common > 0 && probe.head.compare(0, common, e.head, 0, common) != 0)
            return LogState::Replaced;
        return LogState::Changed;
    }
    switch (MatchContent(e, probe, true)) {
    case ContentMatch::Continues:
        if (probe.more)
            return LogState::Changed;
        // Repacked, unpacked at another level, an archive made again, a log
        // only touched: the same content.
        TakeFileFacts(e, path);
        return LogState::Same;
    case ContentMatch::Prefix:
    case ContentMatch::Edited:
        return LogState::CutOrEdited;
    case ContentMatch::None:
        break;
    }
    return LogState::Replaced;
}

void RetireEntry(AnalyzedLogList& list, AnalyzedLogEntry* e)
{
    list.Remove(e);
    const std::string base = e->name + '\x03';
    for (uint64_t n = 1;; ++n) {
        e->name = base + std::to_string(n);
        if (!FindAnalyzedLogEntry(list, e->name.c_str()))
            break;
    }
    e->retired = true;
    list.Insert(e);
}

} // namespace

bool CheckAnalyzedLogs(AnalyzedLogList& list, const DownloadedLogLocator& locateDownloaded,
                       std::vector<std::string>* replaced, std::vector<std::string>* gone, std::string* edited,
                       std::vector<std::pair<std::string, std::string>>* cutOrEdited)
{
    // Whatever a log's bytes became, what was counted stays counted: no
    // change of a log refuses the cache.
    (void)edited;
    std::vector<AnalyzedLogEntry*> retire, vanished, suspects;
    Archives archives;
    for (AnalyzedLogEntry* e = list.First(); e; e = e->next) {
        if (e->retired)
            continue;
        // A ZIP member is found in its archive.
        auto [path, member] = SplitEntryName(e->name);
        if (e->downloaded)
            path = locateDownloaded ? locateDownloaded(path) : std::string();
        // A FIFO or device planted at a log's path is no log (and reading its
        // first bytes could block the run): the log is gone.
        bool present = !path.empty() && FileExists(path) && IsRegularFile(path);
        const int64_t size = present ? GetFileSize64(path) : -1;
        const bool unchanged = present && size == e->fileSize && GetFileWriteTime64(path) == e->writeTime;
        // A member taken out of its archive is gone as a log is.
        if (present && !unchanged && !member.empty() && !e->head.empty()) {
            std::shared_ptr<ZipArchive> archive = archives.Get(path);
            present = !archive || archive->FindFileMember(member) >= 0;
        }
        // A log that holds lines another log counted (a copy of it) keeps
        // their times: edited elsewhere, they are no new lines.
        const bool holdsCounted = !e->lineTimes.empty();
        if (!present) {
            // A log none of whose hits were counted can go missing without harm.
            if (e->noHit && !holdsCounted)
                continue;
            // A downloaded log whose copy the download cache lost comes back
            // under another local name, which its entry cannot recognise.
            if (e->downloaded)
                return false;
            // Deleted (logrotate drops its oldest log so): what it counted
            // stays; a copy of it found later takes its entry over.
            vanished.push_back(e);
            continue;
        }
        LogState state = LogState::Same;
        if (!unchanged)
            state = !e->head.empty() ? CompareWithContent(*e, path, member, archives)
                    : !CanOpenForReading(path)
                        // A log that cannot be read (permission denied) is no
                        // other log: its reading fails saying why.
                        ? LogState::Changed
                        : CompareWithLogByDigest(*e, path, size);
        switch (state) {
        case LogState::Same:
            break;
        case LogState::Changed:
            e->complete = false;
            break;
        case LogState::Edited:
        case LogState::CompressedChanged:
        case LogState::CutOrEdited:
            // Its counted lines cannot be told from the others by its bytes
            // any more: it is read whole and judged by its lines' times,
            // with what its family counted. A log none of whose hits were
            // counted is read again from its first line: nothing can be
            // counted twice.
            if (e->noHit && !holdsCounted) {
                Restart(*e);
                break;
            }
            suspects.push_back(e);
            break;
        case LogState::Replaced:
            // Rotated, truncated or rewritten: a new log at the old path. The
            // old one's hits stay in the cache; a log found elsewhere holding
            // them takes its entry over.
            if (e->noHit && !holdsCounted) {
                Restart(*e);
                break;
            }
            retire.push_back(e);
            break;
        }
    }
    for (AnalyzedLogEntry* e : retire) {
        if (replaced && !e->noHit)
            replaced->push_back(e->name);
        e->leftItsPath = true;
        RetireEntry(list, e);
    }
    for (AnalyzedLogEntry* e : vanished) {
        const bool counted = !e->noHit;
        e->leftItsPath = true;
        RetireEntry(list, e);
        if (gone && counted)
            gone->push_back(e->name);
    }
    for (AnalyzedLogEntry* e : suspects) {
        const std::string name = e->name;
        e->leftItsPath = true;
        RetireEntry(list, e);
        if (cutOrEdited)
            cutOrEdited->emplace_back(name, e->name);
    }
    return true;
}

namespace {

// How long the beginning is that a log shares with what an entry counted (at
// most the counted part): from their heads when they part there, else by
// reading the log and, for an entry whose log is still there, that log side
// by side. -1 when it cannot be told (the entry's log is gone).
int64_t SharedBeginning(const AnalyzedLogEntry& e, const PresentLog& log, const std::string& head, Archives& archives,
                        bool* whole = nullptr)
{
    // whole: the log ends there, all of it shared.
    if (whole)
        *whole = false;
    if (e.resumeOffset <= 0)
        return -1;
    std::size_t same = 0;
    const std::size_t common = std::min(e.head.size(), head.size());
    while (same < common && e.head[same] == head[same])
        ++same;
    if (same < common)
        return std::min<int64_t>(static_cast<int64_t>(same), e.resumeOffset);
    if (e.retired)
        return -1;
    const auto [path, member] = SplitEntryName(e.name);
    // Two members of one archive are read one after the other: libzip reads
    // one member of an archive at a time.
    Archives other;
    std::unique_ptr<ByteSource> counted = OpenContent(path, member, path == log.path ? other : archives);
    std::unique_ptr<ByteSource> found = OpenContent(log.path, log.member, archives);
    if (!counted || !found)
        return -1;
    int64_t at = 0;
    bool parted = false;
    while (at < e.resumeOffset) {
        const auto want = static_cast<size_t>(std::min<int64_t>(65536, e.resumeOffset - at));
        int64_t gotA = 0, gotB = 0;
        std::string x, y;
        if (!ReadContent(*counted, static_cast<int64_t>(want), &x, gotA) ||
            !ReadContent(*found, static_cast<int64_t>(want), &y, gotB))
            return -1;
        const std::size_t n = std::min(x.size(), y.size());
        std::size_t i = 0;
        while (i < n && x[i] == y[i])
            ++i;
        at += static_cast<int64_t>(i);
        if (i < want) {
            parted = i < x.size() && i < y.size();
            if (whole)
                *whole = i == y.size();
            break;
        }
    }
    counted->Close();
    found->Close();
    // A packed log whose data fail their check holds garbled bytes
    // somewhere, which the reading hands out: where the two part tells
    // nothing of what it counted.
    if (parted && (IsCompressedLogFile(path) || !member.empty()) && !PackedDataFault(path, member).empty())
        return -1;
    return at;
}

// Deferred: not a log followed by its bytes; matched again once every log
// that is has taken its entry.
enum class Matched { Nothing, Taken, Refused, Deferred };

// Whether bytes found in a log agree with the bytes known to follow there,
// as far as both go.
bool AgreesOn(std::string_view known, std::string_view found)
{
    const std::size_t n = std::min(known.size(), found.size());
    return !found.empty() && known.substr(0, n) == found.substr(0, n);
}

// The name an entry's log had (without the number of a retired one).
std::string_view LogNameOf(const AnalyzedLogEntry& e)
{
    const std::string_view name = e.name;
    return name.substr(0, name.find('\x03'));
}

// Whether two logs bear one name, one of them maybe with more after it: a
// log and its rotations (access.log, access.log.2.gz, access.log.1.gz, of one
// family: LogFamilyOf) or a copy named after it (access.log.bak). Another
// server's log lies in another folder or has another name (web1-access.log,
// web2-access.log).
bool OfOneName(std::string_view a, std::string_view b)
{
    const std::string stemA = LogFamilyOf(std::string(a));
    const std::string stemB = LogFamilyOf(std::string(b));
    const std::size_t shorter = std::min(stemA.size(), stemB.size());
    return stemA.compare(0, shorter, stemB, 0, shorter) == 0;
}

// The whole lines a copy and the log still there that it copies go on
// with alike after what that log counted, and their bytes: that log reads
// them on in this run itself (a copy made between copytruncate's copy and
// its truncation, while the server wrote on), so they are no lines of the
// copy's own. {0, 0} when none, or when the contents cannot be read.
std::pair<int64_t, int64_t> SharedLinesAfterCounted(const AnalyzedLogEntry& e, const PresentLog& log,
                                                    Archives& archives)
{
    if (e.retired || e.resumeOffset <= 0 || e.resumeLine <= 0 || e.resumeLine >= kAllLinesCounted)
        return {0, 0};
    const auto [path, member] = SplitEntryName(e.name);
    Archives other;
    std::unique_ptr<ByteSource> counted = OpenContent(path, member, path == log.path ? other : archives);
    std::unique_ptr<ByteSource> found = OpenContent(log.path, log.member, archives);
    int64_t skipped = 0;
    if (!counted || !found || !ReadContent(*counted, e.resumeOffset, nullptr, skipped) ||
        skipped != e.resumeOffset || !ReadContent(*found, e.resumeOffset, nullptr, skipped) ||
        skipped != e.resumeOffset)
        return {0, 0};
    int64_t lines = 0, bytes = 0, at = 0;
    for (;;) {
        std::string x, y;
        int64_t gotA = 0, gotB = 0;
        if (!ReadContent(*counted, 65536, &x, gotA) || !ReadContent(*found, 65536, &y, gotB))
            return {0, 0};
        const std::size_t n = std::min(x.size(), y.size());
        std::size_t i = 0;
        for (; i < n && x[i] == y[i]; ++i)
            if (x[i] == '\n') {
                ++lines;
                bytes = at + static_cast<int64_t>(i) + 1;
            }
        at += static_cast<int64_t>(i);
        if (i < x.size() || i < y.size() || x.empty())
            break;
    }
    counted->Close();
    found->Close();
    return {lines, bytes};
}

// Moves a copy's counted end (`fields`, found as `log`) past the lines it
// shares with its log (`of`) after that log's counted end: the log reads
// them on itself. Whether there were any.
bool TakeSharedLinesAfterCounted(const AnalyzedLogEntry& of, const PresentLog& log, Archives& archives,
                                 AnalyzedLogFields& fields)
{
    const auto [lines, bytes] = SharedLinesAfterCounted(of, log, archives);
    if (lines <= 0)
        return false;
    fields.resumeLine += lines;
    fields.resumeOffset += bytes;
    TakeContentCheck(log.path, log.member, fields, archives);
    return true;
}

// Whether a log that holds all an entry of a log still there counted, and
// more, went on as that log did: a copy of it taken later (a backup made
// after the log grew) holds that log's next bytes; another server's log that
// happened to begin with the same lines goes on with lines of its own. A log
// with nothing after its counted end cannot tell them apart by bytes: a copy
// when it bears that log's name (access.log.bak), else another log.
bool GoesOnAsCounted(const AnalyzedLogEntry& e, const PresentLog& log, Archives& archives)
{
    const auto [path, member] = SplitEntryName(e.name);
    Archives own;
    const std::string theirs =
        ReadContentAt(path, member, e.resumeOffset, kFollowingBytes, path == log.path ? own : archives);
    if (theirs.empty())
        return OfOneName(path, log.path);
    const std::string ours = ReadContentAt(log.path, log.member, e.resumeOffset, kFollowingBytes, archives);
    return AgreesOn(theirs, ours);
}

// The number a numbered rotation gives a log's name (access.log.2.gz: 2);
// 0 for the live log and for other names (a date).
int64_t RotationNumber(const std::string& entryName)
{
    std::string_view name(entryName);
    name = name.substr(0, name.find('\x03'));
    if (const std::size_t slash = name.find_last_of("/\x01"); slash != std::string_view::npos)
        name = name.substr(slash + 1);
    return RotationNumberOf(name);
}

// Of each family, the lowest rotation number of the logs that left their
// names this run and are still missing.
std::map<std::string, int64_t> FamiliesMissingALog(const AnalyzedLogList& list)
{
    std::map<std::string, int64_t> families;
    for (const AnalyzedLogEntry* e = list.First(); e; e = e->next)
        if (e->retired && e->leftItsPath && !e->lineTimes.empty()) {
            int64_t& lowest = families.emplace(LogFamilyOf(e->name), INT64_MAX).first->second;
            lowest = std::min(lowest, RotationNumber(e->name));
        }
    return families;
}

// Whether the log at `name` took the place of a log found whole elsewhere
// in its family (`foundWhole`: the names whose logs were so found): a new
// log, unless a log of the family that left a name rotated into this one
// (the live log, a lower number) is missing: edited right after the
// rotation (masked), this is it. The oldest rotation deleted is no such log.
bool TookThePlace(const std::set<std::string>& foundWhole, const std::map<std::string, int64_t>& missing,
                  const std::string& name)
{
    if (!foundWhole.count(name))
        return false;
    const auto gone = missing.find(LogFamilyOf(name));
    return gone == missing.end() || gone->second >= RotationNumber(name);
}

// A copy of another log's lines, or an entry that took one over.
bool HoldsCopies(const AnalyzedLogEntry& e)
{
    return e.copy || HoldsCopiedLines(e.lineTimes);
}

void CountsNoLine(AnalyzedLogEntry& own, const AnalyzedLogEntry* of)
{
    // Its lines stay the counting log's; edited later, they are no new ones.
    if (of)
        MergeLineTimes(own.lineTimes, CopiedLineTimes(of->lineTimes), true);
    own.resumeLine = kAllLinesCounted;
    own.resumeOffset = -1;
    own.readerState.clear();
    own.resumeCheckLength = 0;
    own.resumeCheck = {};
    own.tail.clear();
    own.complete = false;
}

// The entries by the keys of their heads' lines: a log is compared only
// with the entries that share a line with it (and those whose first bytes
// hold no whole line), so that many logs are not each compared with all.
// Entries taken out of the list stay allocated until the matching ends.
// Made when first asked: a run over unchanged logs needs none.
class EntryIndex {
public:
    // Also after an entry's head changed: keys it no longer has only make
    // it one more candidate.
    void Add(AnalyzedLogEntry* e)
    {
        if (!e || !m_made)
            return;
        const std::vector<uint64_t>& keys = HeadLineKeys(*e);
        if (keys.empty())
            m_keyless.push_back(e);
        for (uint64_t key : keys)
            m_byKey[key].push_back(e);
    }
    void Drop(AnalyzedLogList& list, AnalyzedLogEntry* e)
    {
        list.Remove(e);
        e->dropped = true;
        m_dropped.emplace_back(e);
    }
    // In the list's order, as a walk of the list would find them.
    std::vector<AnalyzedLogEntry*> Candidates(const AnalyzedLogList& list, const std::vector<uint64_t>& lineKeys)
    {
        std::vector<AnalyzedLogEntry*> found;
        if (!m_made) {
            m_made = true;
            for (AnalyzedLogEntry* e = list.First(); e; e = e->next)
                Add(e);
        }
        if (lineKeys.empty()) {
            for (AnalyzedLogEntry* e = list.First(); e; e = e->next)
                found.push_back(e);
            return found;
        }
        for (uint64_t key : lineKeys)
            if (const auto at = m_byKey.find(key); at != m_byKey.end())
                found.insert(found.end(), at->second.begin(), at->second.end());
        found.insert(found.end(), m_keyless.begin(), m_keyless.end());
        found.erase(std::remove_if(found.begin(), found.end(), [](const AnalyzedLogEntry* e) { return e->dropped; }),
                    found.end());
        // Names are unique: the same entry found twice lies side by side.
        std::sort(found.begin(), found.end(),
                  [](const AnalyzedLogEntry* a, const AnalyzedLogEntry* b) { return a->name < b->name; });
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

private:
    bool m_made = false;
    std::unordered_map<uint64_t, std::vector<AnalyzedLogEntry*>> m_byKey;
    std::vector<AnalyzedLogEntry*> m_keyless;
    std::vector<std::unique_ptr<AnalyzedLogEntry>> m_dropped;
};

// A log to be read on from its entry's resume point that grew by what a
// log still there counted beyond its own counted end (that log's longer copy
// put back over it), going on past that end as that log does: it is read on
// from where that log's entry ends, holding its lines as copies. One that
// grew into nothing but a beginning of what such a log counted counts none
// of its lines. What a gone log counted it finds by its lines' times, as
// every line read on is judged.
Matched ReadOnFurther(const AnalyzedLogList& list, AnalyzedLogEntry& own, const PresentLog& log, Archives& archives,
                      EntryIndex& index)
{
    if (own.resumeOffset <= 0 || own.head.empty())
        return Matched::Nothing;
    const AnalyzedLogEntry* further = nullptr;
    const AnalyzedLogEntry* begun = nullptr;
    bool more = false;
    // Its first bytes as they are now, read once when first asked for.
    std::string nowHead;
    bool nowHeadRead = false;
    const auto readNowHead = [&] {
        if (!nowHeadRead) {
            nowHead = ProbeContent(log.path, log.member, nullptr, archives).head;
            nowHeadRead = true;
        }
    };
    // Beside a log still there it is otherwise another log, whatever lines
    // the two share: one that went on past that log's counted end with
    // other bytes than that log did is no copy of it.
    for (const AnalyzedLogEntry* e = list.First(); e; e = e->next) {
        // A copy goes on with what its log counted also when that log left
        // its path in this run (a backup refreshed, then the log emptied).
        if (e == &own || (e->retired && !(own.copy && e->leftItsPath)) || e->noHit || e->downloaded ||
            e->head.empty() || e->resumeOffset <= own.resumeOffset || e->linesReadOnBy == own.name)
            continue;
        const std::size_t common = std::min(e->head.size(), own.head.size());
        if (e->head.compare(0, common, own.head, 0, common) != 0)
            continue;
        const ContentProbe probe = ProbeContent(log.path, log.member, e, archives);
        if (!probe.readable)
            continue;
        switch (MatchContent(*e, probe)) {
        case ContentMatch::Continues:
            if (!own.copy && probe.more && !GoesOnAsCounted(*e, log, archives))
                break;
            if (!further || e->resumeOffset > further->resumeOffset) {
                further = e;
                more = probe.more;
            }
            break;
        case ContentMatch::Prefix: {
            // Compared with that log side by side: still nothing but a
            // beginning of what it counted.
            readNowHead();
            bool whole = false;
            if (SharedBeginning(*e, log, nowHead, archives, &whole) > 0 && whole)
                begun = e;
            break;
        }
        case ContentMatch::Edited:
        case ContentMatch::None:
            break;
        }
    }
    if (!further && begun) {
        CountsNoLine(own, begun);
        return Matched::Taken;
    }
    // A copy made again over the same name (a backup refreshed) that grew
    // by what its log still there holds beyond their counted end: that log
    // reads those lines on itself in this run.
    if (!further && own.copy)
        for (const AnalyzedLogEntry* e = list.First(); e; e = e->next) {
            if (e == &own || e->retired || e->noHit || e->downloaded || e->resumeOffset != own.resumeOffset ||
                e->head.compare(0, std::min(e->head.size(), own.head.size()), own.head, 0,
                                std::min(e->head.size(), own.head.size())) != 0)
                continue;
            if (TakeSharedLinesAfterCounted(*e, log, archives, own)) {
                own.linesReadOnBy = e->name;
                return Matched::Taken;
            }
        }
    if (!further)
        return Matched::Nothing;
    own.resumeLine = further->resumeLine;
    own.resumeOffset = further->resumeOffset;
    own.readerState = further->readerState;
    own.resumeCheck = further->resumeCheck;
    own.tail = further->tail;
    own.resumeCheckLength = further->resumeCheckLength;
    own.complete = !more;
    // The times of the lines it holds now: an edit of it later is told by
    // them.
    if (further->firstHitTime > 0 && (own.firstHitTime <= 0 || further->firstHitTime < own.firstHitTime))
        own.firstHitTime = further->firstHitTime;
    own.lastHitTime = std::max(own.lastHitTime, further->lastHitTime);
    // Its first bytes as they are now: those kept were taken when it was
    // shorter, and a log read no further is not recorded again. Compared
    // with a later edit, a head that ends before a line does would see
    // another log.
    readNowHead();
    if (!nowHead.empty()) {
        own.head = std::move(nowHead);
        own.headLineKeys.clear();
        own.headLineKeysTaken = false;
    }
    TakeFileFacts(own, log.path);
    index.Add(&own);
    // The lines it grew into stay the other log's.
    MergeLineTimes(own.lineTimes, CopiedLineTimes(further->lineTimes), true);
    return Matched::Taken;
}

Matched MatchPresentLog(AnalyzedLogList& list, const PresentLog& log, Archives& archives, std::string* edited,
                        std::vector<std::pair<std::string, std::string>>* copies,
                        std::set<std::string>& foundWhole, bool followOnly, EntryIndex& index)
{
    AnalyzedLogEntry* own = FindAnalyzedLogEntry(list, log.name.c_str());
    // A log whose own hits were counted keeps its entry; one that grew may
    // have grown into what a gone log counted.
    if (own && !own->noHit) {
        if (own->complete)
            return Matched::Nothing;
        return ReadOnFurther(list, *own, log, archives, index);
    }
    const ContentProbe head = ProbeContent(log.path, log.member, nullptr, archives);
    if (!head.readable || head.head.empty())
        return Matched::Nothing;
    // What it continues: the retired entry that counted the most of it (the
    // same log, rotated, moved or restored); else, of the logs still there,
    // one whose counted lines it holds from its first byte (a copy made after
    // that log was analysed); else an entry that counted all it holds and
    // more (an older copy).
    AnalyzedLogEntry* best = nullptr;
    AnalyzedLogEntry* copyOf = nullptr;
    AnalyzedLogEntry* beginningOf = nullptr;
    // It edits what a gone log counted (unless it holds another one whole:
    // logs that share their first lines).
    bool editsCounted = false;
    // The gone logs that it holds only a beginning of (beyond the first
    // bytes kept).
    std::vector<const AnalyzedLogEntry*> reaching;
    // The retired entries whose counted lines it holds.
    std::vector<AnalyzedLogEntry*> held;
    // The retired entries it holds edited.
    std::vector<const AnalyzedLogEntry*> editedGone;
    bool more = false, copyMore = false;
    ContentProbe quick = head;
    quick.reaches = quick.checkHolds = true;
    const std::vector<uint64_t> lineKeys = HeadLineKeys(head.head);
    // The log its path held, retired by this run's checks, that counted
    // lines of its own which it still holds (edited where it lies): it is
    // that log, not a copy of another family's log that happens to hold the
    // same lines now (two servers' logs of nothing but the balancer's
    // checks, one of them cut at its head).
    bool editedOwnLog = false;
    for (const AnalyzedLogEntry* e = list.First(); e && !editedOwnLog && !lineKeys.empty(); e = e->next)
        editedOwnLog = e->retired && e->leftItsPath && !e->noHit && LogNameOf(*e) == log.name && !HoldsCopies(*e) &&
                       ShareKey(HeadLineKeys(*e), lineKeys);
    const std::string family = editedOwnLog ? LogFamilyOf(log.name) : std::string();
    for (AnalyzedLogEntry* e : index.Candidates(list, lineKeys)) {
        if (e == own || e->noHit || e->downloaded || e->head.empty() ||
            (editedOwnLog && !e->retired && LogFamilyOf(e->name) != family))
            continue;
        // Logs that share no line are no copies of each other: most entries
        // are passed over so, many logs are not each compared with all.
        // The first bytes alone rule out most others without reading on.
        const std::vector<uint64_t>& keys = HeadLineKeys(*e);
        if ((!keys.empty() && !lineKeys.empty() && !ShareKey(keys, lineKeys)) ||
            MatchContent(*e, quick) == ContentMatch::None)
            continue;
        // Another server's gone log is not this one's, however alike the
        // two begin (a balancer's checks): a log of its own that cannot be
        // read through (damaged) would take its place.
        if (e->retired && OfTwoServers(e->name, log.name))
            continue;
        const ContentProbe probe = ProbeContent(log.path, log.member, e, archives);
        if (!probe.readable)
            continue;
        switch (MatchContent(*e, probe, false, OfOneName(LogNameOf(*e), log.name))) {
        case ContentMatch::None:
            break;
        case ContentMatch::Edited:
            // A log that was counted, found again edited (restored, or an
            // older copy of it put back): which of its lines were counted
            // cannot be told. Of a log still there it is another log: the
            // two share a beginning, as two servers' logs may.
            if (e->retired) {
                editsCounted = true;
                editedGone.push_back(e);
            }
            break;
        case ContentMatch::Prefix: {
            // Beyond the heads, a log that is still there tells whether this
            // one is a beginning of it or parts from it. Of a gone log only
            // the head is known: a longer log may be an edited copy of it
            // that lost bytes (a line made shorter).
            if (e->retired) {
                // Within the first bytes kept it is known a beginning;
                // beyond them its lines' times tell.
                if (!head.more && head.head.size() <= e->head.size()) {
                    beginningOf = e;
                } else {
                    editsCounted = true;
                    reaching.push_back(e);
                }
                break;
            }
            // A copy holds nothing but what the log counted, from its first
            // byte to its end; one that parts from it is a log of its own.
            // So is a log of another name or folder, whatever lines it
            // shares: another server's, begun with the balancer's checks
            // that this one logged too (a copy is named after its log).
            bool whole = true;
            const int64_t shared = SharedBeginning(*e, log, head.head, archives, &whole);
            if ((whole || shared < 0) && OfOneName(e->name, log.name))
                beginningOf = e;
            break;
        }
        case ContentMatch::Continues:
            // A log as it was before an edit where it lies: a log under
            // another name that holds more than it counted is no copy of it,
            // as with a log still there (two servers' logs that begin alike).
            if (e->retired && e->heldEdited && probe.more && !OfOneName(LogNameOf(*e), log.name))
                break;
            if (e->retired) {
                held.push_back(e);
                // Of two that counted as far, the log's own entry rather
                // than a copy's: the copy's stays for an edited copy. Of two
                // alike, the one that left its path in this run: the log
                // just renamed, whose path another log took. Of two renamed,
                // the one whose name a rotation moves into this one (the
                // highest number below its own): the other is a copy under
                // a lower name (an older copy put back as access.log.1),
                // edited where it lies.
                const auto rather = [&log](const AnalyzedLogEntry& a, const AnalyzedLogEntry& than) {
                    if (HoldsCopies(a) != HoldsCopies(than))
                        return !HoldsCopies(a);
                    if (a.leftItsPath != than.leftItsPath || !a.leftItsPath)
                        return a.leftItsPath;
                    const int64_t number = RotationNumber(log.name);
                    const auto below = [&](const AnalyzedLogEntry& e) {
                        const int64_t n = RotationNumber(e.name);
                        return n < number ? n : -1;
                    };
                    return below(a) > below(than);
                };
                if (!best || e->resumeOffset > best->resumeOffset ||
                    (e->resumeOffset == best->resumeOffset && rather(*e, *best))) {
                    best = e;
                    more = probe.more;
                }
            } else if ((!copyOf || e->resumeOffset > copyOf->resumeOffset) &&
                       // Another server's log is no copy (see below).
                       OfOneName(e->name, log.name) &&
                       (!probe.more || GoesOnAsCounted(*e, log, archives))) {
                copyOf = e;
                copyMore = probe.more;
            }
            break;
        }
    }
    // A log all of whose lines were counted (it holds what a log still
    // there counted, or a beginning of it) adds nothing, whatever it edits.
    // Nor does one that holds exactly what a gone log counted. One that goes
    // on after what a gone log counted, beside another gone log that counted
    // further and that it holds edited or a beginning of, may go on with
    // that log's lines or with lines of its own: its bytes cannot tell, its
    // lines' times do.
    const auto aGoneLogCountedFurther = [&] {
        for (const std::vector<const AnalyzedLogEntry*>* gone : {&reaching, &editedGone})
            for (const AnalyzedLogEntry* e : *gone)
                if (e->resumeOffset > best->resumeOffset)
                    return true;
        return false;
    };
    // The logs its bytes continue take their entries first: the others are
    // told apart once it is known which logs were rotated whole.
    if (followOnly && !best)
        return Matched::Deferred;
    if (editsCounted && (!best || (more && aGoneLogCountedFurther())) &&
        !beginningOf && !(copyOf && !copyMore)) {
        if (followOnly)
            return Matched::Deferred;
        // The gone logs whose first bytes it holds, edited or as far as it
        // goes, or whole (a log put back, grown since): its lines at their
        // times are theirs.
        for (const std::vector<const AnalyzedLogEntry*>* gone : {&editedGone, &reaching})
            for (const AnalyzedLogEntry* e : *gone)
                e->heldByAJudgedLog = true;
        for (const AnalyzedLogEntry* e : held)
            e->heldByAJudgedLog = true;
        if (edited)
            *edited = log.name;
        return Matched::Refused;
    }
    // A gone log it continues that a log still there holds a beginning of:
    // when that log counted more of it, it is a copy of that log (the live
    // log zipped beside itself after its older copy was rotated away), and
    // the lines that log counted beyond the gone one's are not its own.
    if (best && copyOf && copyOf->resumeOffset > best->resumeOffset) {
        best = nullptr;
        held.clear();
    }
    // So with a log whose counted lines hold all of it (one still there, or
    // a gone one whose first bytes kept hold the whole file): what it holds
    // beyond the gone log's lines that log counted too.
    if (best && more && beginningOf && beginningOf->resumeOffset > best->resumeOffset) {
        best = nullptr;
        held.clear();
    }
    // A copy of one log still there that holds more than that log counted,
    // all of which another log counted (a backup of a log's beginning, and
    // that log rotated beside it; or a beginning of a gone log put back,
    // which a shorter log beside it begins as well): every line it holds
    // was counted. A gone log is taken so only when the whole file lies
    // within its first bytes kept.
    if (!best && copyOf && copyMore && beginningOf)
        copyOf = nullptr;
    AnalyzedLogFields fields;
    std::string shadowTimes, shadowName, linesReadOnBy;
    if (best || copyOf) {
        fields = best ? *best : *copyOf;
        fields.retired = false;
        fields.copy = !best;
        // A copy holds the lines of its log; they stay that log's. So do
        // the lines after them that the log holds too, which it reads on
        // itself.
        if (!best) {
            fields.lineTimes = CopiedLineTimes(copyOf->lineTimes);
            if (copyMore && TakeSharedLinesAfterCounted(*copyOf, log, archives, fields))
                linesReadOnBy = copyOf->name;
        }
        if (best && LogFamilyOf(best->name) != LogFamilyOf(log.name)) {
            shadowTimes = best->lineTimes;
            shadowName = best->name;
        }
        // A copy holds the lines of its log, at their times: edited later,
        // it finds them counted.
        // Read on from where it was counted when more follows; the reading
        // records the file as it is. A plain log goes there at once; others
        // skip the lines.
        if (best ? more : copyMore)
            fields.complete = false;
    } else if (beginningOf) {
        // Every line it holds was counted: the reading only counts them.
        fields.head = head.head;
        fields.noHit = false;
        fields.copy = !beginningOf->retired;
        fields.resumeLine = kAllLinesCounted;
        fields.firstHitTime = beginningOf->firstHitTime;
        fields.lastHitTime = beginningOf->lastHitTime;
    } else {
        // No known log's bytes: a new log, or one that holds lines a gone
        // log counted in other bytes (an end kept after a cut at its head,
        // other line ends): its lines are judged by their times.
        return Matched::Nothing;
    }
    TakeFileFacts(fields, log.path);
    if (copies && !best && !(beginningOf && beginningOf->retired))
        copies->emplace_back(log.name, copyOf ? copyOf->name : beginningOf->name);
    if (own)
        index.Drop(list, own);
    // It takes over the one that counted the most of it, and those of its
    // name that counted as far: the same lines counted once under two names
    // (a log and its rotation both gone). One that counted less is kept: it
    // may be a copy that parted from that log in lines between the first
    // bytes and its end, which are not known of a gone log; its own lines
    // may still be found elsewhere. So is a copy under another name (the
    // log zipped): it may come back, grown.
    if (best) {
        const int64_t bestReach = best->resumeOffset;
        for (AnalyzedLogEntry* e : held) {
            if (e->resumeOffset != bestReach || (e != best && !OfOneName(LogNameOf(*e), log.name)))
                continue;
            // A copy's lines are another log's: they stay known as the
            // copy's, for a log that holds them edited. One file holds
            // them once.
            if (e != best && HoldsCopies(*e))
                continue;
            // The same lines, known under two names: their times once.
            if (e != best)
                MergeLineTimes(fields.lineTimes, e->lineTimes, true);
            // Its path holds another log now, which took its place.
            if (e->leftItsPath && LogFamilyOf(e->name) == LogFamilyOf(log.name))
                foundWhole.insert(e->name.substr(0, e->name.find('\x03')));
            index.Drop(list, e);
        }
    }
    // Lines a family counted stay its own when a log of another family
    // holds them now (access.log copied to access.log.bak, then edited): a
    // log of the family judged later finds them counted.
    if (!shadowTimes.empty()) {
        AnalyzedLogFields shadow;
        shadow.retired = true;
        shadow.lineTimes = std::move(shadowTimes);
        shadow.firstHitTime = fields.firstHitTime;
        shadow.lastHitTime = fields.lastHitTime;
        // Named apart from retired entries, whose marks are numbers: the
        // gone log's name is no longer found.
        const std::string base = shadowName.substr(0, shadowName.find('\x03')) + "\x03s";
        for (uint64_t n = 1;; ++n)
            if (!FindAnalyzedLogEntry(list, (base + std::to_string(n)).c_str())) {
                SetAnalyzedLogEntry(list, (base + std::to_string(n)).c_str(), shadow);
                break;
            }
    }
    SetAnalyzedLogEntry(list, log.name.c_str(), fields);
    AnalyzedLogEntry* taken = FindAnalyzedLogEntry(list, log.name.c_str());
    taken->linesReadOnBy = std::move(linesReadOnBy);
    index.Add(taken);
    return Matched::Taken;
}

} // namespace

bool MatchPresentLogs(AnalyzedLogList& list, const std::vector<PresentLog>& present, std::string* edited,
                      std::vector<std::pair<std::string, std::string>>* copies, bool* taken,
                      std::set<std::string>* newLogs, std::set<std::string>* judgedLogs)
{
    Archives archives;
    EntryIndex index;
    std::set<std::string> foundWhole;
    std::set<std::string> judged;
    const auto take = [&](const PresentLog& log, Matched matched) {
        if (matched == Matched::Refused)
            judged.insert(log.name);
        // Which of its lines were counted its bytes cannot tell: it is read
        // whole and judged by its lines' times. What its entry counted stays,
        // retired.
        if (matched == Matched::Refused)
            if (AnalyzedLogEntry* own = FindAnalyzedLogEntry(list, log.name.c_str()))
                RetireEntry(list, own);
        if ((matched == Matched::Refused || matched == Matched::Taken) && taken)
            *taken = true;
    };
    // First the logs that continue what an entry counted, then the others.
    std::vector<const PresentLog*> deferred;
    for (const PresentLog& log : present) {
        const Matched matched =
            MatchPresentLog(list, log, archives, edited, copies, foundWhole, true, index);
        if (matched == Matched::Deferred)
            deferred.push_back(&log);
        else
            take(log, matched);
    }
    for (const PresentLog* log : deferred)
        take(*log, MatchPresentLog(list, *log, archives, edited, copies, foundWhole, false, index));
    // A log at a path whose log was found whole under another name of its
    // family took that log's place: every line of it is new, whatever its
    // times (a long request logged at its start, a clock set back). One
    // that continues a known log got an entry above; one whose bytes show
    // it an edit of a gone log is judged by its lines' times.
    const std::map<std::string, int64_t> missing = FamiliesMissingALog(list);
    if (newLogs)
        for (const PresentLog& log : present) {
            const AnalyzedLogEntry* own = FindAnalyzedLogEntry(list, log.name.c_str());
            if (!judged.count(log.name) && TookThePlace(foundWhole, missing, log.name) &&
                (!own || (own->noHit && own->lineTimes.empty())))
                newLogs->insert(log.name);
        }
    if (judgedLogs)
        judgedLogs->insert(judged.begin(), judged.end());
    return true;
}

namespace {

// A head's lines up to the end of its first line that is no directive;
// empty when no such line ends in it.
std::string_view FirstLines(const std::string& head)
{
    const std::size_t end = FirstDataLineEnd(head);
    return end == std::string::npos ? std::string_view() : std::string_view(head).substr(0, end);
}

} // namespace

void FirstLineIndex::Add(const std::string& name, const std::string& head)
{
    const std::string_view lines = FirstLines(head);
    if (!lines.empty())
        m_names[std::string(lines)].push_back(name);
}

const std::vector<std::string>* FirstLineIndex::Of(const std::string& head) const
{
    const std::string_view lines = FirstLines(head);
    const auto found = lines.empty() ? m_names.end() : m_names.find(std::string(lines));
    return found == m_names.end() ? nullptr : &found->second;
}

std::string FindLogOfSameContent(const AnalyzedLogList& list, const PresentLog& log, std::shared_ptr<ZipArchive> open,
                                 const FirstLineIndex* index)
{
    // Two servers' logs may begin with many alike lines (a balancer's
    // checks): copies are compared over far more than their first bytes.
    constexpr int64_t kCompared = 65536;
    Archives archives(log.path, std::move(open));
    std::string content;
    bool read = false;
    const std::string head =
        ReadLogHead(log.path, log.member, log.member.empty() ? nullptr : archives.Get(log.path));
    // The entries to look at, in the list's order.
    std::vector<const AnalyzedLogEntry*> entries;
    if (index) {
        if (const std::vector<std::string>* names = index->Of(head))
            for (const std::string& name : *names)
                if (const AnalyzedLogEntry* e = FindAnalyzedLogEntry(list, name.c_str()))
                    entries.push_back(e);
        std::sort(entries.begin(), entries.end(),
                  [](const AnalyzedLogEntry* a, const AnalyzedLogEntry* b) { return a->name < b->name; });
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    } else {
        for (const AnalyzedLogEntry* e = list.First(); e; e = e->next)
            entries.push_back(e);
    }
    for (const AnalyzedLogEntry* e : entries) {
        if (e->retired || e->downloaded || e->head.empty() || e->name == log.name)
            continue;
        const std::size_t common = std::min(e->head.size(), head.size());
        if (e->head.compare(0, common, head, 0, common) != 0 ||
            FirstDataLineEnd(head.substr(0, common)) == std::string::npos)
            continue;
        if (!read) {
            content = ReadContentAt(log.path, log.member, 0, kCompared, archives);
            read = true;
        }
        const auto [path, member] = SplitEntryName(e->name);
        Archives own;
        const std::string theirs = ReadContentAt(path, member, 0, kCompared, path == log.path ? own : archives);
        const std::size_t both = std::min(theirs.size(), content.size());
        if (theirs.compare(0, both, content, 0, both) == 0)
            return e->name;
    }
    return std::string();
}

void TakePackedEnd(const std::string& path, const std::string& member, AnalyzedLogFields& fields)
{
    fields.packedEnd.clear();
    if (!fields.complete || !member.empty() || !IsCompressedLogFile(path) || IsZipFile(path) ||
        fields.fileSize < kPackedEndBytes ||
        GetFileSize64(path) != fields.fileSize)
        return;
    std::string end = ReadFileRange(path, fields.fileSize - kPackedEndBytes, kPackedEndBytes);
    if (end.size() == static_cast<std::size_t>(kPackedEndBytes))
        fields.packedEnd = std::move(end);
}

void TakeResumeCheck(const std::string& path, AnalyzedLogFields& fields)
{
    // A plain log's bytes are read where they lie.
    Archives none;
    TakeContentCheck(path, std::string(), fields, none);
}

bool HoldsUnterminatedLastLine(const AnalyzedLogFields* previous, bool compressedOrMember, int64_t fileSize,
                               int64_t writeTime, int64_t now)
{
    if (compressedOrMember)
        return false;
    // An entry that is not complete, of a log of the same size and write time:
    // the last run stopped before the same last line, and nothing was written
    // since, so that line is whole.
    if (previous && !previous->complete && previous->fileSize == fileSize && previous->writeTime == writeTime)
        return false;
    constexpr int64_t kTicksPerSecond = 10000000;
    return writeTime <= 0 || now - writeTime < kSettledLogSeconds * kTicksPerSecond;
}
