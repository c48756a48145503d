#pragma once

// The analysed-log list: for every log (or member of a ZIP log) whose hits went
// into a profile's analysis cache, how far it was read and what it looked like
// then. It lets an analysis of grown logs read only the new lines, skip logs that
// were read to their end, and refuse a cache whose logs changed in a way that
// cannot be continued.

#include "foundation/HList.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CAnalysisCache;
class KeptBytes;
class ZipArchive;

// What is known of one log.
struct AnalyzedLogFields {
    int64_t resumeLine = 0;  // lines already analysed; the next reading skips them
    int64_t fileSize = 0;    // size when the entry was written (of the local copy for a download)
    std::array<uint8_t, 20> fingerprint{};  // SHA-1 of the first fingerprintLength bytes
    int32_t fingerprintLength = 0;          // at most 2048
    bool downloaded = false;  // a downloaded copy, found through the download cache
    bool complete = false;    // read to its end
    bool noHit = false;       // none of its hits reached the statistics yet
    int64_t writeTime = 0;    // last-write time as Windows file time when the entry was written
    // For a plain log: the byte offset where the line after the resume line
    // starts, and the layout state that the log's directive lines had set
    // there (CLogReader::ResumePoint), so that the next reading can go there
    // at once. -1 when not known: the reading then skips the resume line's
    // lines one by one.
    int64_t resumeOffset = -1;
    std::string readerState;
    // SHA-1 of the resumeCheckLength bytes just before resumeOffset (at most
    // kResumeCheckBytes); 0 when none was taken. A log is read on from its
    // resume offset only while these bytes are the same: a log that was cut
    // back and written again holds other lines there, and reading on would
    // skip new lines as counted ones.
    std::array<uint8_t, 20> resumeCheck{};
    int32_t resumeCheckLength = 0;
    // The entry of a log that was replaced at its path (rotated, truncated,
    // rewritten): what it contributed stays counted. It is read by no name;
    // a log found later whose content shows it to be this one (its first
    // bytes, and the bytes before its resume point) takes the entry over
    // (AdoptReplacedLogEntry) and is not counted again.
    bool retired = false;
    // Kept as older caches stored it for a gzip or bzip2 log: SHA-1 of the
    // first unpackedLength bytes of its unpacked data (0: none). The head
    // below knows the log now.
    std::array<uint8_t, 20> unpackedFingerprint{};
    int32_t unpackedLength = 0;
    // The first bytes (at most kMaxFingerprintBytes) of the log's content as
    // it was read: the file's bytes for a plain log, the unpacked data for a
    // packed log or a ZIP member. With them a log is known by what it holds,
    // not by the file that holds it: a log packed, unpacked, repacked or put
    // into another archive is the same log, and one that is now a beginning
    // of them was cut back. Empty in entries of older caches.
    std::string head;
    // For a log found to hold a beginning of what a longer log counted (an
    // older copy): the bytes that follow in that log (at most
    // kFollowingBytes), and where (the end of this log's content then).
    // Once that log is gone, they tell a copy that grows on with its lines
    // (an older copy put back longer) from one that goes on with lines of
    // its own. Kept while the entry's resume point is there.
    int64_t followingAt = 0;
    std::string following;
    // The earliest and the latest time of the hits counted of it (seconds,
    // as the reader gives them; 0: not known). A log edited where it lies
    // (addresses masked, lines cut at its head, other line ends) holds
    // lines of these times; a log rotated in holds lines written after.
    int64_t firstHitTime = 0;
    int64_t lastHitTime = 0;
    // The bytes the resume check was taken of (empty when not kept): a log
    // cut at its head to its last lines ends with them, whatever its size.
    std::string tail;
    // Found holding, from its first byte, what a log still there counted:
    // while it grows by what that log counted, it counts none of it (a
    // backup made again over the same name).
    bool copy = false;
    // Retired when its log was found edited where it lies: the log there
    // holds its lines, so a rebuild loses none of them.
    bool heldEdited = false;
    // The last bytes of a gzip or bzip2 file read to its end (the checksum
    // and the size of its data; empty when not known): with the file's size
    // and first bytes they tell the same packed file, renamed by a rotation,
    // without unpacking it again.
    std::string packedEnd;
    // How many lines it counted at each second of their times
    // (EncodeLineTimes). A log whose content no longer shows which of its
    // lines were counted is judged by them, with those of its family.
    std::string lineTimes;
};

constexpr int32_t kPackedEndBytes = 16;

constexpr int32_t kFollowingBytes = 512;

constexpr int32_t kResumeCheckBytes = 1024;
// The resume line of a log all of whose lines were counted under another
// entry (MatchPresentLogs): the reading skips them all and records how many
// there were.
constexpr int64_t kAllLinesCounted = INT64_MAX / 4;

// One entry, keyed by its name: a log file's path; for a ZIP member the archive's
// path, the byte 0x01 and the member's reference (ZipArchive::ListFileMembers);
// for a downloaded log its remote name. A retired entry's name is the name it
// had, the byte 0x03 and a number that makes it unique.
struct AnalyzedLogEntry : HListSimpleNode<AnalyzedLogEntry>, AnalyzedLogFields {
    std::string name;
    // The keys of the whole lines of its head that are no directives,
    // sorted; taken when first asked for (copies of one log share lines,
    // other logs seldom do). Not stored.
    mutable std::vector<uint64_t> headLineKeys;
    mutable bool headLineKeysTaken = false;
    // Retired by this run's check: its path holds other content now, or
    // nothing. Not stored.
    bool leftItsPath = false;
    // A log judged by its lines' times holds this gone log's first bytes,
    // edited or as far as it goes. Not stored.
    mutable bool heldByAJudgedLog = false;
    // A copy whose counted end this run moved past the lines it shares with
    // the log of this name after that log's counted end: that log reads
    // them, so this entry's further end counted none of them. Not stored.
    std::string linesReadOnBy;
    // Taken out of the list by the matching, which frees it at its end.
    // Not stored.
    bool dropped = false;
};

// Sorted ascending by bytewise comparison of the names; owns its entries.
using AnalyzedLogList = HList<AnalyzedLogEntry, HListStringKey<AnalyzedLogEntry, &AnalyzedLogEntry::name>>;

// Replaces every field of the entry of that name, or inserts a new entry; nothing
// for a null name.
void SetAnalyzedLogEntry(AnalyzedLogList& list, const char* name, const AnalyzedLogFields& fields);
void SetAnalyzedLogEntry(AnalyzedLogList& list, const char* name, AnalyzedLogFields&& fields);
// The entry of that name; null when there is none.
AnalyzedLogEntry* FindAnalyzedLogEntry(const AnalyzedLogList& list, const char* name);
// False for a null name or one that is not listed; else copies the fields out.
bool GetAnalyzedLogEntry(const AnalyzedLogList& list, const char* name, AnalyzedLogFields& fields);
// Removes and frees every entry.
void ClearAnalyzedLogList(AnalyzedLogList& list);

// Key list of the list's stream in the analysis cache.
extern const char* const kAnalyzedLogListKey;
extern const char* const kLineTimesKey;

// Writes the list into numbered stream 1 of its key folder of a cache open for
// writing (replacing it). False on failure. An entry's record is its name and
// NUL, then 76 bytes (seven little-endian int64 fields and the digest); an
// entry with a resume offset adds the offset (int64), the length of the
// reader state (uint32) and the state, all little-endian. A record of 76
// bytes after the name is thus an entry without offset, as older caches hold.
// An entry with a resume check, the retired flag or an unpacked fingerprint
// adds, after the state, the length of an extension (uint32, at least 28) and
// the extension: flags (uint32, bit 0 = retired), the resume check's length
// (uint32) and its digest (20 bytes), then, when the length is 52 or more, the
// unpacked fingerprint's length (uint32) and digest (20 bytes), then, when
// the length is 56 or more, the head's length (uint32) and the head, then,
// when the extension goes on, where the following bytes follow (int64), their
// length (uint32) and the bytes (0 and 0 when none), then, when it goes on,
// the first and the last hit time (int64 each), then, when it goes on, the
// length of the tail (uint32) and its bytes, then, when it goes on, the
// length of a packed file's last bytes (uint32) and the bytes; such an entry always has the
// offset part (offset 0 when none). Flag bit 1 of the extension is the copy
// flag, bit 2 heldEdited. Records without the extension are read as before.
// The line times go to numbered stream 1 of a key folder of their own
// (kLineTimesKey): a record per entry that has them, its name and NUL and the
// encoded times. A cache
// without that stream was written before the times were kept: each entry
// that counted lines of its own then stands for them by a span
// (LineTimes::spanLines) between its first and last hit.
bool SaveAnalyzedLogList(const AnalyzedLogList& list, CAnalysisCache& cache);
// Clears the list and reads it back; true with an empty list when the cache has
// none. False for a malformed or cut-short list (the entries read so far stay;
// the caller clears them).
bool LoadAnalyzedLogList(AnalyzedLogList& list, CAnalysisCache& cache);

// Whether a log's last line, when it lacks its line break, is to be held back
// for a later run rather than counted now (CLogReader::SetHoldUnterminatedTail).
// Such a line may be one the server is still writing; counting it would count
// a cut line now and never the whole one. It is held back only for a plain
// log that may still grow: not for a compressed log or a ZIP member, not when
// the log is unchanged (size and write time) since the run that held it back
// (previous: the log's entry, null when it has none), and not when it was last
// written kSettledLogSeconds or more before now. writeTime and now are Windows
// file times.
constexpr int64_t kSettledLogSeconds = 600;
bool HoldsUnterminatedLastLine(const AnalyzedLogFields* previous, bool compressedOrMember, int64_t fileSize,
                               int64_t writeTime, int64_t now);

// Gives the local file path of a downloaded log's copy (the download cache's
// folder followed by the copy's name), or empty when the cache knows no copy.
using DownloadedLogLocator = std::function<std::string(const std::string& remoteName)>;

// A log found for this run: its file, its ZIP member (empty for a whole
// file) and the name of its entry.
struct PresentLog {
    std::string path;
    std::string member;
    std::string name;
    int32_t source = 0;  // the log source naming it, whose format it has
};

// For every present log that has no entry of its own with counted hits:
// when its content continues what a retired entry counted (a log rotated,
// packed, unpacked, restored, moved into or out of an archive), that entry
// becomes its entry and nothing of it is counted again. Logs still there
// are other logs, whatever lines they share, with one exception: a log
// whose content holds, from its first byte, what the entry of a log still
// there counted (a copy made after that log was analysed) gets a copy of
// that entry, so those lines are not counted again, and what it holds
// beyond them counts as its own; one that holds only a beginning of it
// gets an entry that takes every line it holds for counted (resume line
// kAllLinesCounted: the reading counts its lines and hits none). The names
// of a copy and its log go to `copies` (not for a retired log's older
// copy). A log that holds a retired log's first line but other lines where
// it was counted (an edited copy) cannot be told apart from what was counted
// by its bytes: its own entry is retired and it gets none, so that it is
// read whole and its lines judged by their times; its name goes to `edited`.
// Always true.
// `taken` is set when any log got an entry (the list is to be saved).
// `newLogs` gets the names of the logs that took the place of a log found
// now elsewhere in their family whole (a rotation: the old content is now
// access.log.1 or .2.gz): every line of such a log is new, whatever its
// times, and it has no entry yet. `judgedLogs` gets the names of the logs
// to be read whole and judged by their lines' times.
bool MatchPresentLogs(AnalyzedLogList& list, const std::vector<PresentLog>& present, std::string* edited = nullptr,
                      std::vector<std::pair<std::string, std::string>>* copies = nullptr, bool* taken = nullptr,
                      std::set<std::string>* newLogs = nullptr, std::set<std::string>* judgedLogs = nullptr);

// The names of entries by the first lines of their heads (the directives
// and the first line that is no directive): the logs whose content a log
// may begin as. Names of entries since changed or gone may stay listed.
class FirstLineIndex {
public:
    void Add(const std::string& name, const std::string& head);
    // Null when no entry's head begins with the same lines.
    const std::vector<std::string>* Of(const std::string& head) const;

private:
    std::unordered_map<std::string, std::vector<std::string>> m_names;
};

// The name of a log still listed whose content begins as this log's does,
// over at least a whole line that is no directive, as far as both first
// bytes go: two copies of one log found side by side, each counted as a
// log of its own. Empty when there is none.
// `open`: the log's ZIP archive when the caller holds it open. `index`,
// when given, lists every entry that may be such a log.
std::string FindLogOfSameContent(const AnalyzedLogList& list, const PresentLog& log,
                                 std::shared_ptr<ZipArchive> open = nullptr, const FirstLineIndex* index = nullptr);

// The first bytes of a log's content (see AnalyzedLogFields::head); empty
// when none can be read. `open` as for MatchLogBeingRead.
std::string ReadLogHead(const std::string& path, const std::string& member = std::string(),
                        std::shared_ptr<ZipArchive> open = nullptr);

// Why the data of a gzip file or a ZIP member fail their check (a changed
// byte, an invalid stream, a CRC or size that does not fit), read through to
// their end; empty when they are whole or only cut short, and for other
// logs. Such data vouch for none of their lines: which bytes are wrong
// cannot be told. `open` as for ReadLogHead.
// `kept`, when given, gets the data read for the check when they are whole
// (or only cut short), so that the reading of the log reads them
// (OpenKept) instead of unpacking the file again; null when they are not
// (a bzip2 file or a plain one is not read here) or could not be kept.
std::string PackedDataFault(const std::string& path, const std::string& member,
                            std::shared_ptr<ZipArchive> open = nullptr,
                            std::shared_ptr<const KeptBytes>* kept = nullptr);

// An entry's name split into the log file's path and the ZIP member (empty
// for a whole file).
std::pair<std::string, std::string> SplitEntryName(const std::string& name);

// Tests every entry against its log as it is now, updating the entries
// (complete flag, and for a changed log with the no-hit flag the resume line).
// True unless a downloaded log's copy is gone: whatever became of a log's
// bytes, what was counted stays counted.
// An entry that knows its log's content (head) compares contents: the log,
// a packed log's unpacked data or a ZIP member found in its archive by its
// reference. One that holds what was counted is the same log: read on when
// more follows, else unchanged whatever happened to its file (repacked, an
// archive made again, touched). One whose content is another log's (other
// first bytes, emptied) is a new log at that path: its entry is retired, so
// that what the old log contributed stays counted and the new one is read
// from its first line; its name goes to `replaced` when given. A log that
// is gone, or a member taken out of its archive, is retired too (the name
// goes to `gone`). A log that holds only a beginning of what was counted
// (cut back), or the same first line but other bytes where it was counted
// (edited), is retired as well, and the pair of its name and the retired
// entry's goes to `cutOrEdited`: the logs found may show it rotated
// (another log takes that entry over, MatchPresentLogs); else it is read
// whole and its lines judged by their times. An entry of an older cache
// compares the digest of its file's first bytes, the bytes before its resume
// point and its size. Retired entries are not tested. `edited` is left as
// it is.
bool CheckAnalyzedLogs(AnalyzedLogList& list, const DownloadedLogLocator& locateDownloaded,
                       std::vector<std::string>* replaced = nullptr, std::vector<std::string>* gone = nullptr,
                       std::string* edited = nullptr,
                       std::vector<std::pair<std::string, std::string>>* cutOrEdited = nullptr);

// Takes the resume check of a plain log's resume offset, and its bytes,
// into the fields (none when the offset is unknown or the bytes cannot be
// read).
void TakeResumeCheck(const std::string& path, AnalyzedLogFields& fields);

// Takes the last bytes of a gzip or bzip2 file that was read to its end, of
// the size the fields record, into them; clears them for any other log or
// when the file has another size now.
void TakePackedEnd(const std::string& path, const std::string& member, AnalyzedLogFields& fields);

