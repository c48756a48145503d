// The run of an analysis: cache preparation, log discovery, per-file reading
// with resume lines, intermediate saves and the final save.

#include "platform/StorageContainer.h"
#include "processors/AnalysisCache.h"
#include "analysis/Analyzer.h"
#include "analysis/DnsLookup.h"
#include "analysis/LogDiscovery.h"
#include "processors/LogHit.h"
#include "analysis/LogReadAhead.h"
#include "analysis/LogReader.h"
#include "foundation/FileUtils.h"
#include "foundation/MemoryManager.h"
#include "foundation/Sha1.h"
#include "platform/ByteSource.h"
#include "platform/CacheLockFile.h"
#include "platform/KeptSource.h"
#include "platform/StagedFile.h"
#include "platform/ZipArchive.h"
#include "processors/ProcessorSet.h"
#include "settings/Profile.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <thread>

#include <unistd.h>

namespace {

const char* const kAnalysisTitle = "Analysis";

// Said by a run whose masks found no log while a cache is there.
const char* const kNoLogFoundNote = "No log file found: the statistics stay as they are";

// The cache's folder, made when missing. It must be a real folder: through a
// link planted in its place the cache, its lock file and the clean-ups would
// create and delete files in the link's target.
void MakeCacheFolder(const std::string& cachePath)
{
    const std::string folder = GetFileFolder(cachePath);
    if (folder.empty())
        return;
    const std::string cause = EnsurePlainFolder(folder, 0700);
    if (!cause.empty())
        throw AnalysisError("Cannot create folder " + folder + ": " + cause);
}

std::string EntryName(const std::string& name, const std::string& member)
{
    return member.empty() ? name : name + '\x01' + member;
}

// The file of a log's entry, one per file (not per ZIP member); a retired
// entry's number stays: it tells the logs that were at one path apart.
std::string LogFileOfEntry(std::string name)
{
    const std::size_t mark = name.find('\x01');
    if (mark != std::string::npos)
        name.erase(mark, name.find('\x03', mark) - mark);
    return name;
}

// A log as people read its entry's name: the archive's path and the
// member's name for a ZIP member, without a retired entry's number.
std::string EntryDisplayName(const std::string& entry)
{
    const auto [file, member] = SplitEntryName(entry.substr(0, entry.find('\x03')));
    return member.empty() ? file : file + "/" + ZipMemberDisplayName(member);
}

// Whether the log of a counted entry is a packed log (a gzip or bzip2 file,
// a ZIP member) that holds no byte now. Such a file reads as an empty log.
bool PackedLogEmptied(const std::string& entry)
{
    const auto [path, member] = SplitEntryName(entry.substr(0, entry.find('\x03')));
    if (!IsRegularFile(path))
        return false;
    if (member.empty())
        return IsCompressedLogFile(path) && GetFileSize64(path) == 0;
    ZipArchive archive;
    if (!archive.Open(path))
        return false;
    const int64_t index = archive.FindFileMember(member);
    return index >= 0 && archive.EntrySize(index) == 0;
}

std::string EmptiedLogWarning(const std::string& entry)
{
    return "Log file " + EntryDisplayName(entry) +
           " is empty now\n\nThe packed log holds no byte any more. The hits counted of it stay counted.";
}

bool WriteText(CAnalysisCache& cache, const std::string& text)
{
    return cache.WriteRecord(text.c_str(), text.size() + 1);
}

// A NUL-terminated, non-empty text record; false when it is not one.
bool ReadText(CAnalysisCache& cache, std::string& text)
{
    uint32_t length = 0;
    const uint8_t* data = cache.ReadRecord(length);
    if (!data || length == 0 || data[length - 1] != 0)
        return false;
    text.assign(reinterpret_cast<const char*>(data), length - 1);
    return true;
}

// A settings signature of a build that kept the log paths in it (lines
// "FilePath=" of the section "Logs", the masks tidied and sorted): the
// signature without them, and in pathText the path text they spell, so that
// such a cache is judged by its logs as a newer one is.
std::string WithoutLogPaths(const std::string& signature, std::string& pathText)
{
    std::string rest, section;
    std::vector<std::string> paths;
    bool numbered = false;
    for (std::size_t at = 0; at < signature.size();) {
        const std::size_t next = signature.find('\n', at);
        const std::size_t end = next == std::string::npos ? signature.size() : next + 1;
        const std::string_view line(signature.data() + at, end - at);
        at = end;
        if (line.starts_with('['))
            section = std::string(line.substr(0, line.find(']') + 1));
        const std::size_t equals = line.find('=');
        if (section == "[Logs]" && line.starts_with("FilePath") && equals != std::string_view::npos &&
            std::all_of(line.begin() + 8, line.begin() + static_cast<std::ptrdiff_t>(equals),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            numbered = numbered || equals > 8;
            std::string_view value = line.substr(equals + 1);
            while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
                value.remove_suffix(1);
            paths.emplace_back(value);
            continue;
        }
        rest += line;
    }
    pathText.clear();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0)
            pathText += '\x01';
        pathText += paths[i];
        if (numbered)
            pathText += '\x02' + std::to_string(i + 1);
    }
    return rest;
}

template <class T>
bool ReadFixed(CAnalysisCache& cache, uint32_t size, T* out)
{
    uint32_t length = 0;
    const uint8_t* data = cache.ReadRecord(length);
    if (!data || length != size)
        return false;
    std::memcpy(out, data, size);
    return true;
}

} // namespace

// ---------------------------------------------------------------- the run

void CAnalyzer::Run()
{
    // The cancel flag is not cleared here: a cancel that came before the run
    // started must still stop it.
    m_linesRead = 0;
    ClearNotices();
    m_firstHitTime = m_lastHitTime = 0;
    m_isaTmgSeen = m_urlPathsLowerCased = false;
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    m_env->GetTimeRange(now, m_rangeStart, m_rangeEnd, m_allTime);
    m_deleteCacheAfterRun = !m_env->KeepAnalysisResults() && !m_env->PublishesToWebServer();
    if (m_env->UsesTimeRangeCache()) {
        SetCaption(kAnalysisTitle);
        SetProgress("Loading time range cache...", 0, true);
        m_env->LoadTimeRangeCache();
    }
    const std::string pathText = m_env->GetLogPathText();
    if (IsCancelled())
        return;
    // Nothing leaves the run: the error is told like any other. Every save is
    // whole and resumes exactly where its counted hits end, so the cache stays.
    const auto analyse = [&] {
        RunStep(kAnalysisTitle, [&] {
            PrepareCache(pathText);
            if (!IsCancelled())
                RunAnalysis(pathText);
        });
    };
    m_rebuildRequested = m_rebuilt = false;
    analyse();
    if (m_rebuildRequested && !IsCancelled()) {
        // The report found the cache damaged and deleted it: the logs are
        // read again from their first lines into a new cache, and the
        // figures of the run are those of that reading.
        m_rebuilt = true;
        m_rebuildRequested = false;
        m_linesRead = m_hitsAccepted = m_visitsCounted = 0;
        m_linesRejected = LineRejects();
        {
            std::lock_guard<std::mutex> lock(m_errorLock);
            m_warnings.clear();
        }
        ClearNotices();
        m_notices.push_back(CAnalysisCache::kDamagedCacheNote);
        SetProgress(CAnalysisCache::kDamagedCacheNote, 0, true);
        m_isaTmgSeen = m_urlPathsLowerCased = false;
        analyse();
    }
    // The memory that held packed logs' data goes back.
    ReleaseKeptMemory();
    if (m_deleteCacheAfterRun && !m_cachePath.empty() && m_cacheLock.IsHeld())
        CAnalysisCache::DeleteCacheFile(m_cachePath);
    m_cacheLock.Release(true);
}

void CAnalyzer::RunAnalysis(const std::string& pathText)
{
    if (!RunStep(kAnalysisTitle, [&] { CreateProcessors(false); }))
        return;
    if (m_multithreaded && !RunStep(kAnalysisTitle, [&] { StartWorkerThreads(); })) {
        StopWorkerThreads();
        return;
    }
    SetBatchingVisits(!m_multithreaded);
    bool found = false;
    // A log that two masks name is read once, also when they spell its path
    // differently or reach it through a link.
    std::set<std::string> seen;
    const bool merged = m_env->LoadBalancedLogs() && pathText.find('\x01') != std::string::npos;
    std::vector<LogMask> unmatched;
    if (merged)
        AnalyzeLoadBalancedLogs(pathText, found, unmatched);
    for (const LogMask& mask : merged ? std::vector<LogMask>() : SplitLogPathText(pathText)) {
        if (IsCancelled())
            break;
        const bool wildcard = mask.mask.find_first_of("*?") != std::string::npos;
        if (!found && (mask.subFolders || (m_env->UsesTimeRangeCache() && !m_allTime && wildcard)))
            SetProgress("Looking for log files...", 0, true);
        for (const LogFileRef& file : FilesOfMask(mask, unmatched)) {
            if (IsCancelled())
                break;
            found = true;
            if (seen.insert(LogIdentityKey(file.path, std::string())).second)
                AnalyzeLog(mask.source, file.path, file.member);
        }
    }
    // A mask of a list that finds nothing while the others find logs is
    // most likely mistyped: said by name, once.
    if (found && !IsCancelled()) {
        std::set<std::string> told;
        for (const LogMask& mask : unmatched)
            if (told.insert(mask.mask).second)
                Warn(MaskFoundNothingWarning(mask));
    }
    if (GetChunkQueue()) {
        if (m_newData && !IsCancelled())
            SetProgress("Finishing multithreaded analysis...", 100, true);
        StopWorkerThreads();
    }
    if (!IsCancelled())
        RunStep(kAnalysisTitle, [&] { FlushVisitBatch(); });
    SetBatchingVisits(false);
    DiscardVisitBatch();
    // A log that is gone and was not found again under another name (a
    // packed copy, say) keeps what it counted. Logrotate drops a family's
    // oldest logs together: one note tells them.
    if (!IsCancelled()) {
        std::set<std::string> told;
        std::vector<std::string> families;
        std::map<std::string, std::vector<std::string>> goneOf;
        AnalyzedLogFields fields;
        for (const std::string& retired : m_goneLogs) {
            // A member taken out of an archive that is still there is named;
            // a whole archive gone is one log.
            const std::string archive = retired.substr(0, retired.find_first_of("\x01\x03"));
            const bool archiveThere = FileExists(archive);
            const std::string where = archiveThere ? EntryDisplayName(retired) : archive;
            if (GetAnalyzedLogEntry(m_analyzedLogs, retired.c_str(), fields) && told.insert(where).second) {
                const std::string family = LogFamilyOf(archiveThere ? retired : archive);
                std::vector<std::string>& gone = goneOf[family];
                if (gone.empty())
                    families.push_back(family);
                gone.push_back(where);
            }
        }
        for (const std::string& family : families) {
            const std::vector<std::string>& gone = goneOf[family];
            PutFamilyNote(family, FamilyNote::Gone,
                          gone.size() == 1 ? gone.front() + " is gone; its hits stay counted"
                                           : GetFileName(family) + ": " + std::to_string(gone.size()) +
                                                 " logs are gone; their hits stay counted");
        }
    }
    const std::vector<std::string> notDownloaded = m_env->GetLocationsNotDownloaded();
    if (!found && !IsCancelled()) {
        // What was looked for, and why each found nothing.
        Fail(DescribeNoLogFiles(pathText, notDownloaded), kAnalysisTitle);
        return;
    }
    if (!IsCancelled())
        for (const std::string& location : notDownloaded)
            m_notices.push_back(location + " was not analyzed: this version does not download logs");
    SetCaption(kAnalysisTitle);
    if (!IsCancelled()) {
        RunStep(kAnalysisTitle, [&] {
            // A cache that was not continued is replaced even when nothing new
            // was counted: it holds the statistics of other settings or of
            // logs that changed, which the reports must not show.
            if (m_newData || m_settingsChanged || !m_cachePresent)
                SaveIntermediateData();
            DeleteProcessorSets();
        });
    }
    // A run that stops after a save leaves that save: it resumes exactly
    // where the hits it counted end (see CheckMemoryUse).
    SetCaption(kAnalysisTitle);
    if (!IsCancelled())
        RunStep("Report", [&] { m_reportPath = m_env->MakeAndOpenReports(*this); });
    DeleteProcessorSets();
}

void CAnalyzer::CreateProcessors(bool singleList)
{
    DeleteProcessorSets();
    m_env->SetProcessorSetCount(m_multithreaded ? WorkerSetCount() : 2);
    std::vector<std::unique_ptr<CProcessorSet>> sets = m_env->CreateProcessorSets(singleList);
    const bool spiders = m_settings.spidersAsVisitors;
    for (auto& set : sets) {
        set->analyzer = this;
        // An environment without a profile (tests, the driver's plain log
        // list) keeps what the factory of the sets gave them.
        if (COptions* options = m_env->GetOptions())
            set->options = options;
        if (CProfile* profile = m_env->GetProfile())
            set->profile = profile;
        set->linkMap = &m_linkMap;
        set->spidersAsVisitors = spiders;
        set->Prepare();
        set->PublishLinks();
        if (spiders)
            set->SetFlags(set->GetFlags() & ~(kSkipSpiderHits | kSkipSpiderVisits));
        if (set->GetReportItemCount() != 0)
            m_sets.push_back(std::move(set));
    }
    unsigned fields = 0;
    for (const auto& set : m_sets)
        fields |= set->GetNumberedTextFields();
    m_textNumbering.SetFields(fields);
}

// ---------------------------------------------------------------- one log

std::shared_ptr<ZipArchive> CAnalyzer::OpenZipOf(const std::string& path) const
{
    return path == m_openZipPath ? m_openZip : nullptr;
}

std::string CAnalyzer::AnalyzedLogKey(const std::string& path, const std::string& name, const std::string& member)
{
    std::string key = EntryName(name, member);
    AnalyzedLogFields fields;
    if (GetAnalyzedLogEntry(m_analyzedLogs, key.c_str(), fields))
        return key;
    // A downloaded copy is known by its remote name alone.
    if (name != path)
        return key;
    if (!m_entryIdentitiesTaken) {
        m_entryIdentitiesTaken = true;
        for (const AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next) {
            if (e->retired || e->downloaded)
                continue;
            const auto [file, entryMember] = SplitEntryName(e->name);
            m_entryByIdentity.emplace(LogIdentityKey(file, entryMember), e->name);
        }
    }
    const auto known = m_entryByIdentity.find(LogIdentityKey(path, member));
    if (known != m_entryByIdentity.end() && GetAnalyzedLogEntry(m_analyzedLogs, known->second.c_str(), fields))
        return known->second;
    return key;
}

bool CAnalyzer::QueryAnalyzedLog(const std::string& entry, int64_t& resumeLine, bool& noHit)
{
    resumeLine = 0;
    const AnalyzedLogEntry* known = FindAnalyzedLogEntry(m_analyzedLogs, entry.c_str());
    if (!known)
        return true;
    resumeLine = known->resumeLine;
    noHit = known->noHit;
    return !known->complete;
}

void CAnalyzer::RecordAnalyzedLog(const std::string& entry, const std::string& path, int64_t lines, bool complete,
                                  bool noHit, const std::array<uint8_t, 20>& fingerprint, int32_t fingerprintLength,
                                  int64_t fileSize, int64_t writeTime, bool downloaded, int64_t resumeOffset,
                                  const std::string& readerState, const std::string& head, const DataCheck* check,
                                  int64_t firstHitTime, int64_t lastHitTime)
{
    AnalyzedLogFields fields;
    fields.resumeLine = lines;
    fields.fileSize = fileSize;
    fields.fingerprint = fingerprint;
    fields.fingerprintLength = fingerprintLength;
    fields.downloaded = downloaded;
    fields.complete = complete;
    fields.noHit = noHit;
    fields.writeTime = writeTime;
    fields.head = head;
    fields.firstHitTime = firstHitTime;
    fields.lastHitTime = lastHitTime;
    if (lines > 0 && resumeOffset > 0) {
        fields.resumeOffset = resumeOffset;
        fields.readerState = readerState;
        // Packed data are checked as the reader saw them; a plain file's
        // bytes are read where they lie.
        if (check) {
            if (check->offset == resumeOffset && check->length > 0) {
                fields.resumeCheck = check->digest;
                fields.resumeCheckLength = check->length;
                fields.tail = check->bytes;
            }
        } else {
            TakeResumeCheck(path, fields);
        }
    }
    // What followed the log in a longer one stays known until the log is
    // counted further than it was then; a copy stays one.
    // Its line keys move over, not copied: a long log's are megabytes, and
    // its entry is recorded as often as the run notes its progress.
    AnalyzedLogEntry* previous = FindAnalyzedLogEntry(m_analyzedLogs, entry.c_str());
    if (previous && !previous->following.empty() && fields.resumeOffset <= previous->followingAt) {
        fields.following = previous->following;
        fields.followingAt = previous->followingAt;
    }
    fields.copy = previous && previous->copy;
    if (previous)
        fields.lineTimes = std::move(previous->lineTimes);
    if (!downloaded)
        TakePackedEnd(path, std::string(), fields);
    if (m_firstLinesTaken && (!previous || previous->head != fields.head))
        m_firstLines.Add(entry, fields.head);
    SetAnalyzedLogEntry(m_analyzedLogs, entry.c_str(), std::move(fields));
}

bool CAnalyzer::HoldsLastLine(const std::string& entry, bool compressedOrMember, int64_t fileSize, int64_t writeTime)
{
    const AnalyzedLogEntry* previous = FindAnalyzedLogEntry(m_analyzedLogs, entry.c_str());
    constexpr int64_t kFileTimeEpochDelta = 11644473600LL;
    const int64_t now = (std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count() +
                         kFileTimeEpochDelta) *
                        10000000;
    return HoldsUnterminatedLastLine(previous, compressedOrMember, fileSize, writeTime, now);
}

struct CAnalyzer::OpenedLog {
    int32_t source = 0;
    std::string path;
    std::string member;
    // Its file's name is its family's live name (no rotation's mark, no
    // packing): the name the server writes to.
    bool liveFileName = false;
    // The display name of the log: the remote name of a downloaded copy.
    std::string name;
    // The name of its analysed-log entry (AnalyzedLogKey).
    std::string entry;
    bool downloaded = false;
    int64_t resumeLine = 0;
    bool noHit = true;
    std::array<uint8_t, 20> fingerprint{};
    int32_t fingerprintLength = -1;
    int64_t fileSize = 0;
    int64_t writeTime = 0;
    // The first bytes of its content (ReadLogHead), taken as it is opened.
    std::string head;
    // The earliest and latest times of its hits counted, those of earlier
    // runs included (0: none yet).
    int64_t firstHitTime = 0;
    int64_t lastHitTime = 0;
    void TakeHitTime(time_t time)
    {
        const auto t = static_cast<int64_t>(time);
        if (firstHitTime == 0 || t < firstHitTime)
            firstHitTime = t;
        lastHitTime = std::max(lastHitTime, t);
    }
    // What its family counted that no log continuing holds (null: nothing):
    // a line of it at such a second was counted already. How many of its
    // lines were new, and how many counted already.
    FamilyLines* counted = nullptr;
    bool newToCache = false;
    // Whether it is read on from where its entry's counted lines end.
    bool ReadsOn() const { return hadEntry && resumeLine > 0 && resumeLine < kAllLinesCounted; }
    // The log it is named after (access.log of access.log.part), whose
    // family's lines it was judged by: the lines it holds of them are copies.
    std::string partOf;
    // What its family's allowance had taken for edited lines when it was
    // first judged.
    uint64_t editedBefore = 0;
    // Its kin in `counted` (TakeKin), and its own entries as it was counted
    // last (TakeHoldsFamilyLines).
    std::vector<uint32_t> kin;
    std::vector<uint32_t> own;
    // The keys of its first hits, and whether they are lines its family
    // counted (taken when a line of it is first judged).
    std::vector<LineKey> headKeys;
    bool holdsFamilyLines = false;
    bool holdsFamilyLinesTaken = false;
    // Its own entry among its family's logs continuing.
    uint32_t self = FamilyAllowance::kNoSource;
    // The keys of its lines after the one being judged that its own entries
    // counted or held as copies, with how many of each, sorted: read when an
    // edited line of it would first take a line of its second, as a line
    // still to come was not edited away. Each line judged after takes its
    // own off.
    std::vector<KeyCount> linesAhead;
    bool linesAheadTaken = false;
    // The hits it holds in all, known once the lines ahead were read.
    int64_t hitsHeld = 0;
    // The keys of the lines it counts or takes over in this run.
    std::vector<LineKey>* lineTimes = nullptr;
    std::vector<LineKey>* copiedTimes = nullptr;
    std::vector<AddressTag>* clients = nullptr;
    // Of a log read on, the lines its family counted at a second with their
    // clients, less those its lines took, by second.
    std::map<int64_t, std::optional<std::vector<AddressedLine>>> addressedLeft;
    // Read on, whether it tells its lines at counted seconds by their
    // clients (asked once, TakeCountedLine).
    std::optional<bool> readOnByClient;
    // AddressesIntact, asked once.
    std::optional<bool> addressesIntact;
    // It held a line of an earlier second equal but for the client to one
    // a judged log took.
    bool heldMaskedTwin = false;
    int64_t judgedNew = 0;
    int64_t judgedCounted = 0;
    // A log new to the cache every line of which another log counted (a
    // copy, a beginning of a log put back): read from its first line for
    // its lines' times only, which it holds as copies. So it holds at each
    // second just the lines it holds, not all its log's: grown or edited
    // later, the lines beyond them are judged against what the family
    // counted.
    bool copyOnly = false;
    // The log as the user knows it: its name, and its member in an archive.
    std::string Where() const
    {
        return member.empty() ? name : name + "/" + ZipMemberDisplayName(member);
    }
    // Its analysed-log entry as the run found it, kept when damage ends the
    // reading before the lines it counted.
    bool hadEntry = false;
    AnalyzedLogFields entryBefore;
    std::string caption;
    std::unique_ptr<CLogReader> reader;
    int percent = 0;
    int lastPercent = -1;
    int64_t lines = 0;
    bool eof = false;
    // Read ahead on a thread of its own: the line taken last, with where
    // the log resumes after it and the lines rejected up to it.
    const CLogReadAhead::Line* aheadLine = nullptr;
};

void CAnalyzer::NoteCopyOfLogReadThisRun(const OpenedLog& log)
{
    // A copy of a log read earlier in this run (the cache was started
    // afresh, or the copy came with the log) is a log of its own: files side
    // by side are counted each, whatever lines they share. Said, so that
    // lines counted twice are no riddle; only of a log that is read.
    if (log.hadEntry || log.downloaded)
        return;
    if (!m_firstLinesTaken) {
        m_firstLinesTaken = true;
        for (const AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next)
            m_firstLines.Add(e->name, e->head);
    }
    const std::string same = FindLogOfSameContent(m_analyzedLogs, PresentLog{log.path, log.member, log.entry},
                                                  OpenZipOf(log.path), &m_firstLines);
    if (!same.empty())
        NoteCopiedLog(log.entry, same, true);
}

bool CAnalyzer::BeginLog(OpenedLog& log, bool withServerName)
{
    const std::string& path = log.path;
    const std::string& member = log.member;
    const std::string fileName = GetFileName(path);
    log.liveFileName = LogStemOf(fileName) == fileName;
    // A FIFO or a device that a mask matches is never opened: opening a FIFO
    // blocks beyond any cancel, and a device may never end. It is no log:
    // the run goes on without it.
    if (const std::string kind = NonRegularFileKind(path); !kind.empty()) {
        Warn("Skipped log file " + path + "\n\nIt is " + kind + ", not a regular file.");
        return false;
    }
    // A link left behind by a log that was removed (a wildcard still
    // matches it) is no log either: the others are analysed and saved.
    if (IsDanglingLink(path)) {
        Warn("Skipped log file " + path + "\n\nIt is a symbolic link to a file that does not exist.");
        return false;
    }
    // A local copy of a downloaded log keeps its entries under its remote
    // name, so that a copy made again under another local name keeps its history.
    const std::string remoteName = m_env->GetDownloadRemoteName(path);
    log.downloaded = !remoteName.empty();
    log.name = log.downloaded ? remoteName : path;
    log.entry = AnalyzedLogKey(path, log.name, member);
    log.resumeLine = -1;
    log.noHit = true;
    if (!QueryAnalyzedLog(log.entry, log.resumeLine, log.noHit))
        return false;
    log.hadEntry = GetAnalyzedLogEntry(m_analyzedLogs, log.entry.c_str(), log.entryBefore);
    log.copyOnly = log.hadEntry && log.resumeLine >= kAllLinesCounted && log.entryBefore.lineTimes.empty();
    if (log.hadEntry && log.resumeLine > 0) {
        log.firstHitTime = log.entryBefore.firstHitTime;
        log.lastHitTime = log.entryBefore.lastHitTime;
    }
    // Each line is new unless its family counted it already, at its second,
    // in a log no log continuing holds (masked, cut, put back, ...); every
    // line of a log that took the place of a rotated one is new.
    if (!log.downloaded && !m_newLogs.count(log.entry)) {
        // A log no run counted (one found damaged until now, say) may hold
        // copies of lines the logs continuing counted, as well as of gone ones.
        log.newToCache = log.resumeLine <= 0;
        log.counted = CountedLinesOf(LogFamilyOf(log.entry), log.newToCache);
        // A file named after a log beside it (access.log.part) that no run
        // counted may hold a part of that log, from any of its lines: those
        // lines are that log's, counted once.
        if (!log.counted && log.newToCache && (log.counted = CountedLinesOfLogNamedBefore(LogFamilyOf(log.entry))))
            log.partOf = log.counted->family;
        if (log.ReadsOn())
            TakeKin(log);
    }
    log.lineTimes = &m_newLineTimes[log.entry];
    log.copiedTimes = &m_newCopiedTimes[log.entry];
    log.clients = &m_newClients[log.entry];

    const bool compressed = IsCompressedLogFile(path);
    auto takeFingerprint = [&] {
        Sha1Digest digest{};
        if (GetFileFingerprint(2048, log.fingerprintLength, digest, path, compressed))
            std::memcpy(log.fingerprint.data(), &digest, std::min(sizeof digest, log.fingerprint.size()));
        else
            log.fingerprintLength = 0;
    };

    // Size and write time as the log is opened: a log that grows while it is
    // read must look grown to the next run.
    if (log.downloaded) {
        m_env->GetDownloadCopyInfo(remoteName, log.fileSize, log.writeTime);
    } else {
        log.fileSize = GetFileSize64(path);
        log.writeTime = GetFileWriteTime64(path);
    }
    // Downloaded copies are known by their remote names, not by content.
    if (!log.downloaded)
        log.head = ReadLogHead(path, member, OpenZipOf(path));
    int32_t knownLength = -1;
    if (!m_env->IsLogInTimeRange(log.source, log.name, member, log.downloaded, m_rangeStart, m_rangeEnd, m_allTime,
                                 log.fingerprint, knownLength)) {
        // Known to hold no hit of the time range: complete without reading.
        log.fingerprintLength = knownLength;
        if (log.fingerprintLength < 0)
            takeFingerprint();
        RecordAnalyzedLog(log.entry, path, 0, true, true, log.fingerprint, log.fingerprintLength, log.fileSize,
                          log.writeTime, log.downloaded, -1, std::string(), log.head);
        return false;
    }
    takeFingerprint();

    // Packed data that fail their check vouch for none of their lines: which
    // bytes are wrong cannot be told, and a garbled line must never become a
    // hit. The log is read once it is whole again; what it counted before
    // stays counted. The data unpacked for the check are kept and read
    // below: the file is unpacked once (else, where they could not be kept,
    // again).
    std::shared_ptr<const KeptBytes> kept;
    if (const std::string fault = (member.empty() && !compressed)
                                      ? std::string()
                                      : PackedDataFault(path, member, OpenZipOf(path), &kept);
        !fault.empty()) {
        const int64_t counted = log.hadEntry ? std::max<int64_t>(0, log.resumeLine) : 0;
        std::string text = "Cannot read all of log file " + log.Where() + "\n\n" + fault + "\n\n";
        if (counted > 0 && counted < kAllLinesCounted)
            text += "The hits of its first " + std::to_string(counted) + (counted == 1 ? " line" : " lines") +
                    " stay counted; ";
        text += "none of its lines are counted now, as which of them are damaged cannot be told. They are counted "
                "once the file can be read whole.";
        Warn(text);
        return false;
    }
    NoteCopyOfLogReadThisRun(log);

    const bool holdTail = HoldsLastLine(log.entry, compressed || !member.empty(), log.fileSize, log.writeTime);
    // Where the line after the resume line starts, when the last run knew it:
    // a grown plain log is then read on from there, not from its first line.
    AnalyzedLogFields known;
    if (log.resumeLine <= 0 || !GetAnalyzedLogEntry(m_analyzedLogs, log.entry.c_str(), known))
        known.resumeOffset = -1;
    // Host names are looked up first, so that the reading below finds them
    // in the cache.
    if (DNSCache* hostNames = m_env->GetDnsLookupCache()) {
        LookupHostNames(*this, *hostNames, log.source, path, log.name, member, log.resumeLine, holdTail,
                        known.resumeOffset, known.readerState, kept);
        if (IsCancelled())
            return false;
    }
    log.reader = std::make_unique<CLogReader>(m_env->GetReaderSettings(log.source), m_allTime, m_rangeStart, m_rangeEnd);
    log.reader->SetHoldUnterminatedTail(holdTail);
    log.reader->SetResumeOffset(known.resumeOffset, known.readerState);
    if (withServerName) {
        const std::string server = m_env->GetServerName(log.source);
        if (!server.empty())
            log.reader->SetDefaultServerName(server);
    }
    log.caption = "Analyzing " + GetFileName(log.name);
    if (!member.empty())
        log.caption += "/" + ZipMemberDisplayName(member);
    SetCaption(log.caption);
    if (!RunStep("Log", [&] {
            log.reader->Open(path, member, log.copyOnly ? 0 : log.resumeLine, member.empty() ? nullptr : OpenZipOf(path),
                             OpenKept(kept));
        })) {
        log.reader.reset();
        return false;
    }
    log.percent = 0;
    log.lastPercent = -1;
    log.lines = 0;
    log.eof = false;
    return true;
}

void CAnalyzer::NoteLogProgress(const OpenedLog& log, int64_t countedLines)
{
    const int64_t lines = std::max(countedLines, log.resumeLine);
    int64_t offset = -1;
    std::string state;
    if (const CLogReadAhead::Line* line = log.aheadLine) {
        // The reader is further on: its answer was taken after this line.
        if (line->resumeTaken && line->lines == countedLines && line->resumeKnown) {
            offset = line->resumeOffset;
            state = line->resumeState;
        }
    } else if (!log.reader || !log.reader->ResumePoint(lines, offset, state)) {
        offset = -1;
    }
    DataCheck check;
    RecordAnalyzedLog(log.entry, log.path, lines, false, log.noHit, log.fingerprint, log.fingerprintLength,
                      log.fileSize, log.writeTime, log.downloaded, offset, state, log.head,
                      TakeDataCheck(log, lines, check), log.firstHitTime, log.lastHitTime);
    // A long log's line keys go into its entry on the way, so that they
    // never take much memory: encoded, a line takes a few bytes.
    if (log.lineTimes && log.lineTimes->size() >= (1u << 12))
        if (AnalyzedLogEntry* e = FindAnalyzedLogEntry(m_analyzedLogs, log.entry.c_str())) {
            AddLineTimes(e->lineTimes, std::move(*log.lineTimes), log.percent, log.clients);
            log.lineTimes->clear();
            log.clients->clear();
        }
}

const CAnalyzer::DataCheck* CAnalyzer::TakeDataCheck(const OpenedLog& log, int64_t lines, DataCheck& check,
                                                     bool atEnd) const
{
    // A plain file's bytes are read where they lie.
    if (log.member.empty() && !IsCompressedLogFile(log.path))
        return nullptr;
    // Read ahead, the reader is further on than the line counted last.
    if ((log.aheadLine && !atEnd) || !log.reader ||
        !log.reader->DataPoint(lines, kResumeCheckBytes, check.offset, check.digest, check.length, &check.bytes))
        check = DataCheck{};
    return &check;
}

void CAnalyzer::EndLog(OpenedLog& log)
{
    CLogReader& reader = *log.reader;
    // Lines before the resume line are no lines of this run.
    m_linesRead += std::max<int64_t>(0, log.lines - std::max<int64_t>(log.resumeLine, 0));
    // Read ahead, the reader may have rejected lines after the last one
    // taken (a cancelled run). A copy's lines were its log's.
    if (!log.copyOnly)
        m_linesRejected += log.aheadLine ? log.aheadLine->rejects : reader.Rejects();
    const std::string damage = CloseLogReader(reader);
    // A log whose reading ended before a last line that may still be being
    // written, or at damage, is not complete: the next run reads on from the
    // last line counted.
    if (!IsCancelled()) {
        const bool complete = damage.empty() && !reader.TailHeld();
        if (log.resumeLine > 0)
            m_env->ForgetLogTimeRange(log.source, log.name, log.member);
        else if (complete)
            m_env->RecordLogTimeRange(log.source, log.name, log.member, log.downloaded, reader.FirstHitTime(),
                                      reader.LastHitTime(), log.fingerprint, log.fingerprintLength);
        int64_t offset = -1;
        std::string state;
        if (!reader.ResumePoint(log.lines, offset, state))
            offset = -1;
        DataCheck check;
        if (!damage.empty() && log.hadEntry && log.lines <= log.resumeLine) {
            // Damaged within what earlier runs counted: those hits stay, and
            // the entry stays as it was, so that the whole file, once back,
            // is read on from where they end and nothing is counted twice.
            // Each run names the damage until then.
            AnalyzedLogFields kept = log.entryBefore;
            kept.complete = false;
            SetAnalyzedLogEntry(m_analyzedLogs, log.entry.c_str(), kept);
        } else {
            RecordAnalyzedLog(log.entry, log.path, log.lines, complete, log.noHit, log.fingerprint,
                              log.fingerprintLength, log.fileSize, log.writeTime, log.downloaded, offset, state,
                              log.head, TakeDataCheck(log, log.lines, check, true), log.firstHitTime,
                              log.lastHitTime);
        }
        if (!damage.empty()) {
            WarnDamagedLog(log, damage);
            m_newData = true;
        }
        if (log.judgedCounted > 0 && !log.partOf.empty()) {
            NoteCopiedLog(log.entry, log.partOf);
            m_newData = true;
        } else if (log.judgedCounted > 0 && !OnlyABeginningOfCounted(log)) {
            const std::string family = LogFamilyOf(log.entry);
            FamilyNotes& notes = m_familyNotes[family];
            // It holds lines that were counted: no new log took the place of
            // the one counted at its path.
            if (notes.newLogs.erase(log.entry) > 0)
                PutRotatedNote(family);
            // The edits of a family's logs (addresses masked in all of
            // them, say) are one note, of their lines together.
            notes.edited.push_back(GetFileName(log.Where()));
            notes.editedNew += log.judgedNew;
            notes.editedCounted += log.judgedCounted;
            const std::string lines = std::to_string(notes.editedNew) +
                                      (notes.editedNew == 1 ? " new line" : " new lines") + " counted, " +
                                      std::to_string(notes.editedCounted) + " already counted";
            PutFamilyNote(family, FamilyNote::Edited,
                          notes.edited.size() == 1 ? notes.edited.front() + " edited: " + lines
                                                   : GetFileName(family) + ": " + std::to_string(notes.edited.size()) +
                                                         " logs edited; " + lines);
            m_newData = true;
        }
        m_linesRejected.countedBefore += log.judgedCounted;
        // The server may still be writing that line: it is counted by a later
        // run, once whole. Said, so that a count one short is no riddle.
        if (reader.TailHeld()) {
            m_notices.push_back(log.Where() + ": its last line has no line end yet; it is counted once it has one");
        }
        // A log cut short holds fewer lines than were counted: its entry is
        // saved even when no hit was, or the lines written after the cut
        // would be skipped as counted ones by every later run.
        if (log.resumeLine > log.lines)
            m_newData = true;
    }
    m_isaTmgSeen = m_isaTmgSeen || reader.IsaTmgSeen();
    m_urlPathsLowerCased = m_urlPathsLowerCased || reader.UrlPathsLowerCased();
}

namespace {

// The warning of a log whose data end at damage: the log, the cause, and
// how many of its first lines are counted (by this run or earlier ones).
std::string DamageWarning(const std::string& where, const std::string& cause, int64_t counted)
{
    std::string text = "Cannot read all of log file " + where + "\n\n" + cause + "\n\n";
    if (counted > 0)
        text += "The hits of its first " + std::to_string(counted) + (counted == 1 ? " line" : " lines") +
                " are counted; the lines after the damage are counted once the file can be read whole.";
    else
        text += "None of its lines could be read; they are counted once the file can be read whole.";
    return text;
}

} // namespace

void CAnalyzer::WarnDamagedLog(const OpenedLog& log, const std::string& cause)
{
    Warn(DamageWarning(log.Where(), cause, std::max(log.lines, log.resumeLine)));
}

bool CAnalyzer::WarnUnreadableArchive(const std::string& path)
{
    ZipArchive archive;
    if (archive.Open(path))
        return false;
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0)
        return false;
    ::close(fd);
    // Its members' lines that earlier runs counted.
    int64_t counted = 0;
    const std::string members = path + '\x01';
    for (const AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next)
        if (!e->retired && e->name.starts_with(members))
            counted += e->resumeLine;
    Warn(DamageWarning(path, archive.LastError(), counted));
    return true;
}

void CAnalyzer::WarnEmptiedArchive(const std::string& path)
{
    if (GetFileSize64(path) != 0)
        return;
    const std::string members = path + '\x01';
    for (const AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next)
        if (!e->retired && !e->noHit && e->name.starts_with(members)) {
            Warn(EmptiedLogWarning(path));
            return;
        }
}

void CAnalyzer::AnalyzeLog(int32_t source, const std::string& path, const std::string& member)
{
    if (member.empty() && IsZipFile(path) && (!FileExists(path) || IsRegularFile(path))) {
        const int32_t count = CountZipLogEntries(path);
        if (count == 0)
            WarnEmptiedArchive(path);
        if (count == 0 || (count < 0 && WarnUnreadableArchive(path)))
            return;
        // The archive is opened once and its members read from it: opening it
        // again for every member made large archives take quadratic time.
        auto archive = std::make_shared<ZipArchive>();
        std::vector<std::string> members;
        if (count > 0 && archive->Open(path))
            members = archive->ListFileMembers();
        if (!members.empty()) {
            m_openZip = archive;
            m_openZipPath = path;
            for (const std::string& name : members) {
                if (IsCancelled())
                    break;
                AnalyzeLog(source, path, name);
            }
            m_openZip.reset();
            m_openZipPath.clear();
            return;
        }
    }
    OpenedLog log;
    log.source = source;
    log.path = path;
    log.member = member;
    if (!BeginLog(log, false))
        return;
    SetProgress("Analyzing log: 0% (0 lines)", 0, true);

    CLogReader& reader = *log.reader;
    auto hit = std::make_unique<LogHit>();
    // With workers the lines are read and parsed on a thread of their own,
    // ahead of this one. Not with host names put in place of addresses: the
    // names' cache is this thread's. Nor with only two sets (two CPUs):
    // there the reading thread competes with this one and the workers for
    // the CPUs, and on a log of few distinct texts the run got slower.
    std::unique_ptr<CLogReadAhead> ahead;
    if (m_multithreaded && WorkerSetCount() > 2 && !m_env->GetDnsLookupCache())
        ahead = std::make_unique<CLogReadAhead>(reader, log.copyOnly ? 0 : log.resumeLine);
    char text[96];
    while (!log.eof && !IsCancelled()) {
        bool isHit = false;
        LogHit* taken = hit.get();
        const uint32_t* contentHash = nullptr;
        if (ahead) {
            CLogReadAhead::Line& line = ahead->Next();
            log.aheadLine = &line;
            log.percent = line.percent;
            log.lines = line.lines;
            log.eof = line.eof;
            isHit = line.isHit;
            taken = &line.hit;
            contentHash = &line.contentHash;
        } else {
            isHit = reader.ReadNextHit(log.percent, log.lines, *hit, log.eof);
        }
        if (isHit) {
            log.TakeHitTime(taken->time);
            LineKey key = 0;
            if (!CountedAlready(log, *taken, key, contentHash)) {
                log.lineTimes->push_back(key);
                NoteClient(log, *taken);
                RunStep(kAnalysisTitle, [&] { ProcessHit(*taken); });
                log.noHit = false;
            }
        }
        if (log.percent != log.lastPercent && !IsCancelled()) {
            RunStep(kAnalysisTitle, [&] {
                NoteLogProgress(log, log.lines);
                bool saved = false;
                CheckMemoryUse(saved);
                if (saved)
                    SetCaption(log.caption);
            });
            if (!IsCancelled()) {
                std::snprintf(text, sizeof text, "Analyzing log: %d%% (%lld lines)", log.percent,
                              static_cast<long long>(log.lines));
                SetProgress(text, log.percent, log.percent == 100);
            }
        }
        log.lastPercent = log.percent;
    }
    if (ahead)
        ahead->Stop();
    if (!IsCancelled())
        RunStep(kAnalysisTitle, [&] { m_userMap.FlushAll(); });
    EndLog(log);
}

std::string CAnalyzer::CloseLogReader(CLogReader& reader)
{
    // A ZIP member's checksum is tested as it is closed.
    std::string closing;
    try {
        reader.Close();
    } catch (const std::exception& error) {
        closing = error.what();
    }
    if (reader.HasReadError() && !reader.ReadErrorText().empty())
        return reader.ReadErrorText();
    if (!closing.empty())
        return closing;
    return reader.HasReadError() ? "The data cannot be read." : std::string();
}

int64_t CAnalyzer::GetFirstHitTime(int32_t source, const std::string& path, const std::string& member)
{
    // A file that is no regular file is skipped (with a notice) when its
    // turn comes to be read.
    if (FileExists(path) && !IsRegularFile(path))
        return 0;
    CLogReader reader(m_env->GetReaderSettings(source), true, 0, 0);
    if (!RunStep("Log", [&] { reader.Open(path, member, 0); }))
        return 0;
    auto hit = std::make_unique<LogHit>();
    int percent = 0;
    int64_t lines = 0;
    bool eof = false;
    int64_t first = 0;
    while (!eof && !IsCancelled()) {
        if (reader.ReadNextHit(percent, lines, *hit, eof)) {
            first = static_cast<int64_t>(hit->time);
            break;
        }
    }
    // A log damaged before its first hit comes first; its analysis names
    // the damage.
    CloseLogReader(reader);
    return first;
}

std::vector<LogFileRef> CAnalyzer::FilesOfMask(const LogMask& mask, std::vector<LogMask>& unmatched)
{
    // The rotations of a log the mask names alone that continue a log some
    // run counted come first: their lines are older.
    std::vector<LogFileRef> files;
    if (const auto rotations = m_followedRotations.find(mask.mask); rotations != m_followedRotations.end())
        files = rotations->second;
    std::vector<LogFileRef> named = FindMaskFiles(mask, false, m_cancel);
    if (named.empty() && !mask.mask.empty())
        unmatched.push_back(mask);
    files.insert(files.end(), std::make_move_iterator(named.begin()), std::make_move_iterator(named.end()));
    return files;
}

void CAnalyzer::AnalyzeLoadBalancedLogs(const std::string& pathText, bool& found, std::vector<LogMask>& unmatched)
{
    SetProgress("Looking for log files...", 0, true);
    struct Entry {
        LogFileRef file;
        int64_t size = 0;
        int64_t firstHit = 0;
    };
    // One group per source, in the order of the text.
    std::vector<std::vector<Entry>> groups;
    // A log is read once, however many sources name it: two streams of one
    // log would count its lines twice and share its one entry. Two paths of
    // one file are one log.
    std::set<std::string> seen;
    std::size_t at = 0;
    while (at <= pathText.size() && !IsCancelled()) {
        const std::size_t end = std::min(pathText.find('\x01', at), pathText.size());
        const std::string text = pathText.substr(at, end - at);
        at = end + 1;
        std::vector<Entry>& group = groups.emplace_back();
        for (const LogMask& mask : SplitLogPathText(text)) {
            if (IsCancelled())
                break;
            for (const LogFileRef& file : FilesOfMask(mask, unmatched)) {
                found = true;
                // A ZIP archive stands for its members; only a regular file is
                // opened to list them (a FIFO would block the run).
                std::vector<std::string> members;
                if (IsZipFile(file.path) && IsRegularFile(file.path)) {
                    const int32_t count = CountZipLogEntries(file.path);
                    if (count == 0)
                        WarnEmptiedArchive(file.path);
                    if (count == 0 || (count < 0 && WarnUnreadableArchive(file.path)))
                        continue;
                    if (count > 0)
                        ListZipLogEntries(file.path, members);
                }
                if (members.empty())
                    members.emplace_back();
                const int64_t size = std::max<int64_t>(0, GetFileSize64(file.path));
                for (std::string& member : members) {
                    if (!seen.insert(LogIdentityKey(file.path, member)).second)
                        continue;
                    Entry entry;
                    entry.file = LogFileRef{file.path, std::move(member), file.source};
                    // Members share the archive's size for the progress.
                    entry.size = size / static_cast<int64_t>(members.size());
                    group.push_back(std::move(entry));
                }
            }
        }
    }
    if (!found || IsCancelled())
        return;

    // Each source's logs follow each other in the order of their first hits;
    // logs of equal first hit keep the order they were found in.
    SetCaption(kAnalysisTitle);
    m_stepName.clear();
    SetStep(StepCheckLogs, 0, 0);
    SetStepProgress(0);
    std::size_t all = 0;
    for (const auto& group : groups)
        all += group.size();
    std::size_t handled = 0;
    int32_t lastPercent = 0;
    for (auto& group : groups) {
        for (Entry& entry : group) {
            if (IsCancelled())
                return;
            // A log that needs no more reading is not read for its first hit.
            int64_t resumeLine = 0;
            bool noHit = true;
            const std::string remoteName = m_env->GetDownloadRemoteName(entry.file.path);
            const std::string& name = remoteName.empty() ? entry.file.path : remoteName;
            if (FileExists(entry.file.path) &&
                QueryAnalyzedLog(AnalyzedLogKey(entry.file.path, name, entry.file.member), resumeLine, noHit))
                entry.firstHit = GetFirstHitTime(entry.file.source, entry.file.path, entry.file.member);
            ++handled;
            const auto percent = static_cast<int32_t>(handled * 100 / all);
            if (percent != lastPercent) {
                SetStepProgress(percent);
                lastPercent = percent;
            }
        }
        std::stable_sort(group.begin(), group.end(),
                         [](const Entry& a, const Entry& b) { return a.firstHit < b.firstHit; });
    }
    if (IsCancelled())
        return;

    SetCaption(kAnalysisTitle);
    SetProgress("Analyzing logs: 0% (0 lines)", 0, true);
    // One stream per source. A stream holds at most one open log and at most
    // one hit read but not yet processed; the flag says which, so that a hit
    // of any time (0 included) is processed.
    struct Stream {
        const std::vector<Entry>* entries = nullptr;
        std::size_t next = 0;
        std::unique_ptr<OpenedLog> log;
        int64_t size = 0;
        std::unique_ptr<LogHit> hit = std::make_unique<LogHit>();
        LineKey key = 0;  // of the pending hit
        bool pending = false;
        // Lines of the open log before its pending hit: a save made while the
        // hit waits must not resume past it.
        int64_t countedLines = 0;
        bool exhausted = false;
    };
    std::vector<Stream> streams(groups.size());
    int64_t totalSize = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        streams[i].entries = &groups[i];
        streams[i].exhausted = groups[i].empty();
        for (const Entry& entry : groups[i])
            totalSize += entry.size;
    }
    int64_t bytesDone = 0;
    int64_t linesDone = 0;
    int32_t lastOverall = -1;
    int64_t linesAtLastStep = 0;
    char text[96];

    auto progressStep = [&] {
        int64_t currentLines = linesDone;
        int64_t currentBytes = bytesDone;
        for (const Stream& stream : streams)
            if (stream.log) {
                currentLines += stream.log->lines;
                currentBytes += stream.size * stream.log->percent / 100;
            }
        const auto overall = totalSize > 0 ? static_cast<int32_t>(currentBytes * 100 / totalSize) : 0;
        bool saved = false;
        if (overall != lastOverall || currentLines - linesAtLastStep > 100000) {
            RunStep(kAnalysisTitle, [&] {
                for (const Stream& stream : streams)
                    if (stream.log && !IsCancelled())
                        NoteLogProgress(*stream.log, stream.pending ? stream.countedLines : stream.log->lines);
                CheckMemoryUse(saved);
                if (saved)
                    SetCaption(kAnalysisTitle);
            });
            linesAtLastStep = currentLines;
        }
        if ((saved || overall != lastOverall) && !IsCancelled()) {
            std::snprintf(text, sizeof text, "Analyzing logs: %d%% (%lld lines)", overall,
                          static_cast<long long>(currentLines));
            SetProgress(text, overall, overall == 100);
        }
        lastOverall = overall;
    };

    // One step: reads the open log's next hit, ends a log that was read to
    // its end (only once its last hit was processed), or opens the next log.
    auto step = [&](Stream& stream) {
        if (stream.log) {
            OpenedLog& log = *stream.log;
            if (log.eof) {
                EndLog(log);
                bytesDone += stream.size;
                linesDone += log.lines;
                stream.log.reset();
            } else {
                const int64_t before = log.lines;
                if (log.reader->ReadNextHit(log.percent, log.lines, *stream.hit, log.eof)) {
                    log.TakeHitTime(stream.hit->time);
                    if (!CountedAlready(log, *stream.hit, stream.key)) {
                        stream.pending = true;
                        stream.countedLines = before;
                        log.noHit = false;
                    }
                }
            }
        } else {
            const Entry& entry = (*stream.entries)[stream.next++];
            auto log = std::make_unique<OpenedLog>();
            log->source = entry.file.source;
            log->path = entry.file.path;
            log->member = entry.file.member;
            stream.size = entry.size;
            // A log deleted since the search is skipped.
            if ((FileExists(log->path) || IsDanglingLink(log->path)) && BeginLog(*log, true))
                stream.log = std::move(log);
            else
                bytesDone += entry.size;
        }
        if (!stream.log && stream.next >= stream.entries->size())
            stream.exhausted = true;
        if (stream.log && stream.log->percent != stream.log->lastPercent) {
            stream.log->lastPercent = stream.log->percent;
            progressStep();
        }
    };

    while (!IsCancelled()) {
        for (Stream& stream : streams)
            while (!IsCancelled() && !stream.pending && !stream.exhausted)
                step(stream);
        // The earliest pending hit; on equal times the earlier source.
        Stream* next = nullptr;
        for (Stream& stream : streams)
            if (stream.pending && (!next || stream.hit->time < next->hit->time))
                next = &stream;
        if (!next)
            break;
        RunStep(kAnalysisTitle, [&] { ProcessHit(*next->hit); });
        next->log->lineTimes->push_back(next->key);
        NoteClient(*next->log, *next->hit);
        next->pending = false;
    }
    if (!IsCancelled())
        RunStep(kAnalysisTitle, [&] { m_userMap.FlushAll(); });
    // Logs still open after a cancel are closed without updating their entries.
    for (Stream& stream : streams)
        if (stream.log)
            RunStep(kAnalysisTitle, [&] { stream.log->reader->Close(); });
}

// ---------------------------------------------------------------- the cache

bool CAnalyzer::WriteCacheHeader(CAnalysisCache& cache)
{
    std::string signature1, signature2;
    m_env->BuildSettingsSignature(signature1, signature2);
    if (!cache.CreateNumberedStream({kCacheHeaderKey}, true))
        return false;
    const int32_t version = kCacheHeaderVersion;
    const int32_t times[2] = {m_firstHitTime, m_lastHitTime};
    const uint8_t flags[2] = {static_cast<uint8_t>(m_isaTmgSeen), static_cast<uint8_t>(m_urlPathsLowerCased)};
    bool ok = cache.WriteRecord(&version, 4) && cache.WriteRecord(times, 8) && cache.WriteRecord(flags, 2) &&
              WriteText(cache, signature1) && WriteText(cache, signature2) &&
              WriteText(cache, m_env->GetProfileText()) && WriteText(cache, m_env->GetReportSettingsText()) &&
              WriteText(cache, m_env->GetUsedTablesText()) && WriteText(cache, m_env->GetLogPathText());
    ok = cache.CloseStreams() && ok;
    return ok;
}

bool CAnalyzer::ReadCacheHeader(CAnalysisCache& cache, bool timesOnly, bool* changed)
{
    const std::string path = cache.FindFirstNumberedStream({kCacheHeaderKey});
    if (path.empty() || !cache.OpenStream(path, false))
        return false;
    int32_t version = 0;
    if (!ReadFixed(cache, 4, &version))
        return false;
    bool valid = version == kCacheHeaderVersion;
    int32_t times[2] = {0, 0};
    if (!ReadFixed(cache, 8, times))
        return false;
    m_firstHitTime = times[0];
    m_lastHitTime = times[1];
    if (timesOnly)
        return cache.CloseStreams();
    uint8_t flags[2] = {0, 0};
    if (!ReadFixed(cache, 2, flags))
        return false;
    m_isaTmgSeen = flags[0] != 0;
    m_urlPathsLowerCased = flags[1] != 0;
    std::string signature1, signature2, stored;
    m_env->BuildSettingsSignature(signature1, signature2);
    if (!valid) {
        cache.CloseStreams();
        return false;
    }
    // A cache of a build that kept the log paths in the signature is judged
    // by the logs they name, as any other.
    std::string legacyPaths;
    bool legacy = false;
    if (ReadText(cache, stored) && stored != signature1)
        legacy = stored.find("FilePath") != std::string::npos && WithoutLogPaths(stored, legacyPaths) == signature1;
    if ((stored != signature1 && !legacy) || !ReadText(cache, stored) || stored != signature2) {
        cache.CloseStreams();
        return false;
    }
    if (changed) {
        *changed = false;
        if (!ReadText(cache, stored))
            return false;
        if (stored != m_env->GetProfileText())
            *changed = true;
        if (!ReadText(cache, stored))
            return false;
        if (stored != m_env->GetReportSettingsText())
            *changed = true;
        // Which logs it was built with is judged by the logs the texts name
        // (PrepareCache), not by how they are spelled.
        m_cachedPathText.clear();
        m_cachedPathTextKnown = ReadText(cache, stored) && ReadText(cache, m_cachedPathText);
        if (legacy && !m_cachedPathTextKnown) {
            m_cachedPathText = legacyPaths;
            m_cachedPathTextKnown = true;
        }
    }
    return cache.CloseStreams() && valid;
}

void CAnalyzer::NoteCopiedLog(const std::string& copy, const std::string& of, bool together)
{
    const std::string family = LogFamilyOf(copy);
    std::vector<FamilyNotes::Copy>& copies = m_familyNotes[family].copies;
    // The merged reading asks for a log's entry before and as it reads it.
    if (std::any_of(copies.begin(), copies.end(), [&](const FamilyNotes::Copy& c) { return c.copy == copy; }))
        return;
    copies.push_back(FamilyNotes::Copy{copy, of, together});
    std::string text;
    if (copies.size() == 1) {
        text = "Log copied: " + EntryDisplayName(copy) + " holds the lines of " + EntryDisplayName(of) +
               (together ? "; both were found at once, and each is counted as a log of its own"
                         : "; those already counted are not counted again");
    } else {
        const auto apart = static_cast<std::size_t>(
            std::count_if(copies.begin(), copies.end(), [](const FamilyNotes::Copy& c) { return !c.together; }));
        text = "Log copied: " + std::to_string(copies.size()) + " logs of " + GetFileName(family) +
               " hold the lines of other logs";
        if (apart == copies.size())
            text += "; those already counted are not counted again";
        else if (apart == 0)
            text += " found with them; each is counted as a log of its own";
        else
            text += "; " + std::to_string(apart) + " count none of the lines already counted, " +
                    std::to_string(copies.size() - apart) +
                    (copies.size() - apart == 1 ? " found at once with its log is counted as a log of its own"
                                                : " found at once with their logs are counted as logs of their own");
    }
    PutFamilyNote(family, FamilyNote::Copied, text);
}

void CAnalyzer::PutFamilyNote(const std::string& family, FamilyNote kind, const std::string& text)
{
    const auto key = std::make_pair(family, kind);
    const auto at = m_familyNoteAt.find(key);
    if (at == m_familyNoteAt.end() || at->second >= m_notices.size()) {
        if (text.empty())
            return;
        m_familyNoteAt[key] = m_notices.size();
        m_notices.push_back(text);
    } else if (text.empty()) {
        const std::size_t place = at->second;
        m_notices.erase(m_notices.begin() + static_cast<std::ptrdiff_t>(place));
        m_familyNoteAt.erase(at);
        for (auto& [other, where] : m_familyNoteAt)
            if (where > place)
                --where;
        return;
    } else {
        m_notices[at->second] = text;
    }
    SetProgress(text, 0, true);
}

void CAnalyzer::PutRotatedNote(const std::string& family)
{
    const std::size_t count = m_familyNotes[family].newLogs.size();
    PutFamilyNote(family, FamilyNote::Rotated,
                  count == 0 ? std::string()
                             : GetFileName(family) + " rotated: " + std::to_string(count) +
                                   (count == 1 ? " new log" : " new logs"));
}

void CAnalyzer::ClearNotices()
{
    m_notices.clear();
    m_familyNotes.clear();
    m_familyNoteAt.clear();
}

std::size_t CAnalyzer::GoneLogCount() const
{
    std::set<std::string> gone;
    for (const AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next) {
        if (e->noHit || e->downloaded || e->heldEdited)
            continue;
        const std::string file = LogFileOfEntry(e->name);
        if (e->retired || !FileExists(file))
            gone.insert(file);
    }
    return gone.size();
}

std::vector<PresentLog> CAnalyzer::PresentLogs(const std::string& pathText)
{
    std::vector<PresentLog> present;
    // A log whose file has an entry under another spelling of its path is
    // that entry's log, not a copy of it.
    std::set<std::string> known;
    for (const AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next) {
        if (e->retired || e->downloaded || e->noHit)
            continue;
        const auto [file, member] = SplitEntryName(e->name);
        known.insert(LogIdentityKey(file, member));
    }
    for (const LogFileRef& file : DiscoverLogFiles(pathText, true, m_cancel)) {
        if (!IsRegularFile(file.path) || !m_env->GetDownloadRemoteName(file.path).empty())
            continue;
        const std::string name = EntryName(file.path, file.member);
        AnalyzedLogFields fields;
        if (!GetAnalyzedLogEntry(m_analyzedLogs, name.c_str(), fields) &&
            known.count(LogIdentityKey(file.path, file.member)))
            continue;
        present.push_back(PresentLog{file.path, file.member, name, file.source});
    }
    // A mask that names one log follows it through its rotations: those
    // that no mask finds are matched with the entries too.
    std::set<std::string> found;
    for (const LogMask& mask : SplitLogPathText(pathText))
        for (const LogFileRef& file : FindRotationsOf(mask, m_cancel)) {
            if (found.empty())
                for (const PresentLog& log : present)
                    found.insert(LogIdentityKey(log.path, log.member));
            if (!IsRegularFile(file.path) || !found.insert(LogIdentityKey(file.path, std::string())).second)
                continue;
            const std::string name = EntryName(file.path, std::string());
            const AnalyzedLogEntry* own = FindAnalyzedLogEntry(m_analyzedLogs, name.c_str());
            if (!own && known.count(LogIdentityKey(file.path, std::string())))
                continue;
            m_rotationsFound[mask.mask].push_back(RotationFound{file, own && !own->retired && !own->copy, own != nullptr});
            present.push_back(PresentLog{file.path, std::string(), name, file.source});
        }
    return present;
}

void CAnalyzer::FollowRotations(std::vector<std::pair<std::string, std::string>>& copies,
                                const std::set<std::string>& judged)
{
    for (const auto& [mask, rotations] : m_rotationsFound)
        for (const RotationFound& found : rotations) {
            const std::string name = EntryName(found.file.path, std::string());
            AnalyzedLogEntry* own = FindAnalyzedLogEntry(m_analyzedLogs, name.c_str());
            // A copy of a log still there (copytruncate's copy before the
            // truncation) holds lines that log counts: it is not read, and
            // the entry the matching gave it goes, lest a later rotation of
            // it take its place as the log's continuation.
            // So is one that holds a counted log edited beyond its addresses
            // (a query string scrubbed after the rotation): read whole, its
            // lines are judged by their times, and those written after the
            // last analysis count.
            if (found.counted || (own && !own->retired && !own->copy) || judged.count(name)) {
                m_followedRotations[mask].push_back(found.file);
                if (judged.count(name))
                    m_judgedRotations.insert(name);
            } else if (own && !found.listed && m_analyzedLogs.Remove(own)) {
                delete own;
                copies.erase(std::remove_if(copies.begin(), copies.end(),
                                            [&](const auto& copy) { return copy.first == name; }),
                             copies.end());
            }
        }
}

void CAnalyzer::FindEditedRotations(const std::vector<PresentLog>& present, const std::set<std::string>& retiredBefore,
                                    std::set<std::string>& judged)
{
    // The first line of each present log, as the reading keys it.
    std::map<std::string, std::optional<LineKey>> firstOf;
    const auto firstLineOf = [&](const PresentLog& log) {
        auto found = firstOf.find(log.name);
        if (found == firstOf.end()) {
            std::optional<LineKey> first;
            const std::string head =
                ReadLogHead(log.path, log.member, log.member.empty() ? nullptr : OpenZipOf(log.path));
            if (const auto lines = HeadLines(log.source, head, 1); !lines.empty())
                first = lines.front().first;
            found = firstOf.emplace(log.name, first).first;
        }
        return found->second;
    };
    for (const AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next) {
        const std::size_t mark = e->name.find('\x03');
        if (!e->retired || e->noHit || !e->leftItsPath || e->head.empty() || retiredBefore.count(e->name) ||
            mark == std::string::npos || e->name.compare(mark + 1, 1, "s") == 0 || e->copy ||
            HoldsCopiedLines(e->lineTimes))
            continue;
        const std::string path = e->name.substr(0, mark);
        const std::string family = LogFamilyOf(e->name);
        const PresentLog* atPath = nullptr;
        const PresentLog* moved = nullptr;
        // Its first line, read as its family's logs are (once asked).
        std::optional<LineKey> began;
        bool beganRead = false;
        for (const PresentLog& log : present) {
            if (log.name == path) {
                atPath = &log;
                continue;
            }
            if (moved || LogFamilyOf(log.name) != family)
                continue;
            if (const AnalyzedLogEntry* own = FindAnalyzedLogEntry(m_analyzedLogs, log.name.c_str()); own && !own->noHit)
                continue;
            if (!beganRead) {
                beganRead = true;
                if (const auto lines = HeadLines(log.source, e->head, 1); !lines.empty())
                    began = lines.front().first;
            }
            if (began && firstLineOf(log) == began)
                moved = &log;
        }
        if (!moved)
            continue;
        // It is read whole, its lines judged by their times, also where the
        // mask names one log.
        judged.insert(moved->name);
        m_movedEdited.insert(moved->name);
        // And its path holds another log, written since, unless that log
        // begins as it did (the log edited where it lies, a copy of it
        // moved away).
        const AnalyzedLogEntry* own = atPath ? FindAnalyzedLogEntry(m_analyzedLogs, atPath->name.c_str()) : nullptr;
        if (atPath && !judged.count(atPath->name) && (!own || (own->noHit && own->lineTimes.empty())) &&
            firstLineOf(*atPath) != firstLineOf(*moved))
            m_newLogs.insert(atPath->name);
    }
}

void CAnalyzer::PrepareCache(const std::string& pathText)
{
    m_cachePath = m_env->GetCachePath();
    m_cachePresent = m_newData = m_settingsChanged = false;
    m_entryByIdentity.clear();
    m_entryIdentitiesTaken = false;
    m_firstLines = FirstLineIndex();
    m_firstLinesTaken = false;
    m_goneLogs.clear();
    m_newLineTimes.clear();
    m_newCopiedTimes.clear();
    m_newClients.clear();
    m_familyLines.clear();
    m_retiredByFamily.clear();
    m_heldByFamily.clear();
    m_copiesByFamily.clear();
    m_continuingCopies.clear();
    m_retiredThisRun.clear();
    m_retiredEarlier.clear();
    m_movedEdited.clear();
    m_newLogs.clear();
    m_rotationsFound.clear();
    m_followedRotations.clear();
    m_judgedRotations.clear();
    m_keptEntries.clear();
    m_retiredByFamilyTaken = false;
    if (m_cachePath.empty())
        return;
    LockCacheForRun();
    if (IsCancelled())
        return;
    if (!m_env->KeepAnalysisResults()) {
        CAnalysisCache::DeleteCacheFile(m_cachePath);
        return;
    }
    bool continued = false;
    bool changed = false;
    std::vector<std::string> replaced, gone;
    std::vector<std::pair<std::string, std::string>> copies, cutOrEdited;
    std::string edited;
    std::string settingsNote;
    bool taken = false;
    if (FileExists(m_cachePath)) {
        SetCaption(kAnalysisTitle);
        SetProgress("Looking for log files...", 0, true);
        // A run that finds no log has nothing to judge the cache by: the
        // statistics and every counted log's entry stay as they are. A log
        // a mask names alone may be gone while its rotations are there.
        const auto findsNothing = [&] {
            if (!DiscoverLogFiles(pathText, false, m_cancel).empty())
                return false;
            for (const LogMask& mask : SplitLogPathText(pathText))
                if (!FindRotationsOf(mask, m_cancel).empty())
                    return false;
            return true;
        };
        if (findsNothing()) {
            if (!IsCancelled())
                m_notices.push_back(kNoLogFoundNote);
            return;
        }
        // This run holds the lock file: nobody else writes the cache now.
        CAnalysisCache cache;
        bool damaged = !cache.Open(m_cachePath, 2) && cache.LastErrorMeansDamage();
        // A cache that cannot be opened (a folder it cannot reach, a
        // permission) may be whole: the run stops with the cause rather than
        // rebuild it and lose the hits of logs that are gone.
        const int refusal = cache.IsOpen() ? kStorageFileNotFound : cache.GetLastErrorCode();
        if (!damaged && refusal != kStorageFileNotFound && refusal != kStorageSharingViolation)
            throw AnalysisError("Cannot open cache file " + m_cachePath +
                                (cache.GetLastErrorText().empty()
                                     ? ""
                                     : "\n\n" + CAnalysisCache::CauseFor(cache.GetLastErrorText(), m_cachePath)));
        if (cache.IsOpen()) {
            bool sameSettings = ReadCacheHeader(cache, false, &changed);
            const bool listed = LoadAnalyzedLogList(m_analyzedLogs, cache);
            // Only another set of logs builds the statistics again.
            std::vector<std::string> unnamed;
            if (sameSettings && listed && m_cachedPathTextKnown && m_cachedPathText != pathText) {
                std::vector<std::string> gonePaths;
                for (const AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next) {
                    const std::string file = e->name.substr(0, e->name.find_first_of("\x01\x03"));
                    if (!e->noHit && !e->downloaded && (e->retired || !FileExists(file)))
                        gonePaths.push_back(file);
                }
                LogPathChange paths = CompareLogPathTexts(m_cachedPathText, pathText, gonePaths);
                sameSettings = !paths.changed;
                unnamed = std::move(paths.unnamed);
            }
            std::set<std::string> retiredBefore;
            for (const AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next)
                if (e->retired)
                    retiredBefore.insert(e->name);
            const bool checked = sameSettings && listed &&
                                 CheckAnalyzedLogs(
                                     m_analyzedLogs,
                                     [this](const std::string& remote) { return m_env->LocateDownloadedLog(remote); },
                                     &replaced, &gone, &edited, &cutOrEdited);
            // The logs the checks found as they were counted, grown or not,
            // and those the checks found gone from their paths.
            using Counted = std::tuple<std::string, std::string, int64_t, int64_t>;
            std::set<Counted> leftTheirPaths;
            if (checked) {
                for (const AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next) {
                    if (!e->retired && !e->noHit)
                        m_keptEntries.insert(e->name);
                    else if (e->retired && !e->noHit && !retiredBefore.count(e->name))
                        leftTheirPaths.emplace(LogFamilyOf(e->name), e->head, e->resumeOffset, e->lastHitTime);
                }
            }
            std::set<std::string> judged;
            const std::vector<PresentLog> present = checked ? PresentLogs(pathText) : std::vector<PresentLog>();
            continued = checked && MatchPresentLogs(m_analyzedLogs, present, &edited, &copies, &taken, &m_newLogs,
                                                    &judged);
            if (continued)
                FindEditedRotations(present, retiredBefore, judged);
            // A log found again under another name of its family as it was
            // counted (a rotation's rename, the server still writing to it)
            // is kept too.
            if (continued && !leftTheirPaths.empty())
                for (const AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next)
                    if (!e->retired && !e->noHit && !e->copy &&
                        leftTheirPaths.count({LogFamilyOf(e->name), e->head, e->resumeOffset, e->lastHitTime}))
                        m_keptEntries.insert(e->name);
            if (continued)
                FollowRotations(copies, judged);
            // What logs held when they were counted and no log holds now
            // whole, and the gone logs a judged log holds a beginning of: a
            // line of the family at such a second is that line, edited.
            for (const AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next) {
                const std::size_t mark = e->name.find('\x03');
                if (e->retired && (!retiredBefore.count(e->name) || e->heldByAJudgedLog) &&
                    mark != std::string::npos && e->name.compare(mark + 1, 1, "s") != 0) {
                    m_retiredThisRun.insert(e->name);
                    if (retiredBefore.count(e->name))
                        m_retiredEarlier.insert(e->name);
                }
            }
            // The logs the checks retired are counted among the retired entries.
            if (checked && !continued) {
                replaced.clear();
                gone.clear();
            }
            // Other settings (another log path, say) rebuild the statistics
            // from the logs found now: what logs that are gone counted is lost.
            if (!sameSettings && listed && !cache.HadReadError()) {
                // Of the logs still there, those it counted.
                std::set<std::string> counted;
                for (const AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next)
                    if (!e->noHit && !e->retired && !e->downloaded)
                        counted.insert(LogIdentityKey(e->name.substr(0, e->name.find('\x01')), std::string()));
                std::erase_if(unnamed, [&](const std::string& path) {
                    return !counted.count(LogIdentityKey(path, std::string()));
                });
                settingsNote = SettingsChangedNote(unnamed);
            }
            // Unreadable rather than merely out of date.
            damaged = !continued && (cache.HadReadError() || cache.GetLastErrorCode() == kStorageCorrupted);
            cache.Close();
        }
        if (damaged) {
            // Whatever the storage refused at open, the cache is rebuilt from
            // the logs; the first save replaces the file.
            if (CAnalysisCache::DeleteCacheFile(m_cachePath)) {
                m_notices.push_back(CAnalysisCache::kDamagedCacheNote);
                SetProgress(CAnalysisCache::kDamagedCacheNote, 0, true);
            }
        }
        if (continued) {
            // A counted packed log that holds no byte now lost its data (a
            // disk that filled while it was packed, a file emptied by hand):
            // said, as an empty log is read without a word.
            std::set<std::string> emptied;
            const auto warnIfEmptied = [&](const std::string& name) {
                if (PackedLogEmptied(name) && emptied.insert(name).second)
                    Warn(EmptiedLogWarning(name));
            };
            for (const std::string& name : replaced)
                warnIfEmptied(name);
            for (const auto& [name, retired] : cutOrEdited)
                warnIfEmptied(name);
            // Rotation is not an error, but a log read from its first line
            // where a counted one was is worth knowing about: one note per
            // family, of its new logs. A path that holds a counted log found
            // again (renamed or packed into it by the rotation, put back)
            // holds no new log.
            std::vector<std::string> families;
            AnalyzedLogFields fields;
            for (const std::string& name : replaced) {
                if (emptied.count(name) || GetAnalyzedLogEntry(m_analyzedLogs, name.c_str(), fields))
                    continue;
                const std::string family = LogFamilyOf(name);
                std::set<std::string>& newLogs = m_familyNotes[family].newLogs;
                if (newLogs.empty())
                    families.push_back(family);
                newLogs.insert(name);
            }
            for (const std::string& family : families)
                PutRotatedNote(family);
            // Two logs that hold the same lines: what one counted is not
            // counted again for the other, but lines added to both would be.
            for (const auto& [copy, of] : copies)
                NoteCopiedLog(copy, of);
        }
        if (!continued && !settingsNote.empty() && !damaged) {
            m_notices.push_back(settingsNote);
            SetProgress(m_notices.back(), 0, true);
        }
    }
    if (continued) {
        m_cachePresent = true;
        m_settingsChanged = changed;
        // A retired or taken-over entry is saved even when no new hit comes:
        // the next run must not take the new log for a changed one again.
        if (!replaced.empty() || !gone.empty() || !cutOrEdited.empty() || taken)
            m_newData = true;
        m_goneLogs = gone;
    } else {
        ClearAnalyzedLogList(m_analyzedLogs);
        m_firstHitTime = m_lastHitTime = 0;
    }
}

std::string CAnalyzer::SettingsChangedNote(const std::vector<std::string>& unnamed) const
{
    const std::size_t gone = GoneLogCount();
    if (gone == 0 && unnamed.empty())
        return std::string();
    std::string text = "Settings changed: the statistics are built again from the logs as they are now, without the "
                       "hits of ";
    if (gone > 0)
        text += std::to_string(gone) + (gone == 1 ? " log that is" : " logs that are") + " gone or rotated away";
    if (!unnamed.empty()) {
        text += gone > 0 ? " and of " : "";
        text += std::to_string(unnamed.size()) +
                (unnamed.size() == 1 ? " log that the log path no longer names: "
                                     : " logs that the log path no longer names: ");
        // Named, a few of them.
        constexpr std::size_t kNamed = 3;
        for (std::size_t i = 0; i < unnamed.size() && i < kNamed; ++i)
            text += (i == 0 ? "" : ", ") + unnamed[i];
        if (unnamed.size() > kNamed)
            text += ", …";
    }
    return text;
}

void CAnalyzer::TakeFamilies()
{
    if (m_retiredByFamilyTaken)
        return;
    m_retiredByFamilyTaken = true;
    for (const AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next) {
        if (e->lineTimes.empty())
            continue;
        const std::string family = LogFamilyOf(e->name);
        (e->retired ? m_retiredByFamily : m_heldByFamily)[family].push_back(e->name);
        if (HoldsCopiedLines(e->lineTimes)) {
            m_copiesByFamily[family].push_back(e->name);
            if (!e->retired)
                m_continuingCopies.emplace_back(family, e->name);
        }
    }
}

namespace {

// The latest second of an entry's lines; INT64_MAX when not known (older
// entries' spans lie at any time).
int64_t LatestSecondOf(const AnalyzedLogEntry& e)
{
    LineTimes times;
    int64_t latest = e.lastHitTime;
    // An entry that knows no hit times (lines a gone log's family kept when
    // another family's log took its entry) has its lines' seconds.
    if (latest <= 0 && DecodeLineTimes(e.lineTimes, times))
        for (const std::vector<KeyCount>* keys : {&times.lines, &times.copied})
            if (!keys->empty())
                latest = std::max(latest, SecondOfKey(keys->back().first));
    if (latest <= 0 || (times.spanLines > 0 && times.spanLast == 0))
        latest = INT64_MAX;
    return latest;
}

} // namespace

CAnalyzer::FamilyLines* CAnalyzer::CountedLinesOf(const std::string& family, bool newToCache)
{
    FamilyLines& lines = FamilyLinesOf(family);
    const auto held = newToCache ? m_heldByFamily.find(family) : m_heldByFamily.end();
    if (held != m_heldByFamily.end() && !lines.continuingLatestTaken) {
        lines.continuingLatestTaken = true;
        for (const std::string& name : held->second)
            if (const AnalyzedLogEntry* e = FindAnalyzedLogEntry(m_analyzedLogs, name.c_str()))
                lines.continuingLatest = std::max(lines.continuingLatest, LatestSecondOf(*e));
    }
    if (!lines.sources.empty() || held != m_heldByFamily.end())
        return &lines;
    return nullptr;
}

bool CAnalyzer::OnlyABeginningOfCounted(const OpenedLog& log) const
{
    // A rotation outside the mask that holds a beginning of what a gone log
    // counted, beyond the first bytes kept (copytruncate's copy), is judged
    // by its lines' times as an edited one would be: found line by line as
    // it was counted, it is no edit.
    return log.judgedNew == 0 && m_judgedRotations.count(log.entry) && log.counted &&
           log.counted->allowance.EditedLinesTaken() == log.editedBefore;
}

CAnalyzer::FamilyLines* CAnalyzer::CountedLinesOfLogNamedBefore(const std::string& family)
{
    TakeFamilies();
    // The longest name it extends.
    const std::string* named = nullptr;
    for (const auto* byFamily : {&m_heldByFamily, &m_retiredByFamily})
        for (const auto& [other, entries] : *byFamily)
            if (IsNamedAfter(family, other) && (!named || other.size() > named->size()))
                named = &other;
    return named ? CountedLinesOf(*named, true) : nullptr;
}

int64_t CAnalyzer::LatestCountedFor(const OpenedLog& log)
{
    const FamilyLines& lines = *log.counted;
    return log.newToCache ? std::max(lines.latest, lines.continuingLatest) : lines.latest;
}

void CAnalyzer::TakeKin(OpenedLog& log)
{
    TakeFamilies();
    const std::string family = LogFamilyOf(log.entry);
    const auto copies = m_copiesByFamily.find(family);
    if (copies == m_copiesByFamily.end())
        return;
    LineTimes own;
    if (!DecodeLineTimes(log.entryBefore.lineTimes, own) || own.lines.empty())
        return;
    std::vector<std::pair<std::string, LineTimes>> kin;
    for (const std::string& name : copies->second) {
        AnalyzedLogFields fields;
        LineTimes times;
        if (name == log.entry || !GetAnalyzedLogEntry(m_analyzedLogs, name.c_str(), fields) ||
            !DecodeLineTimes(fields.lineTimes, times))
            continue;
        // Copies of lines it counted, at their seconds (a line counted
        // before the hashes were kept knows only its second).
        auto a = times.copied.begin();
        auto b = own.lines.begin();
        while (a != times.copied.end() && b != own.lines.end() && SecondOfKey(a->first) != SecondOfKey(b->first))
            (SecondOfKey(a->first) < SecondOfKey(b->first) ? a : b)++;
        if (a != times.copied.end() && b != own.lines.end())
            kin.emplace_back(name, std::move(times));
    }
    if (kin.empty())
        return;
    FamilyLines& lines = FamilyLinesOf(family);
    BuildAllowance(lines);
    for (const auto& [name, times] : kin) {
        log.kin.push_back(lines.allowance.AddKin(name, times));
        if (!times.lines.empty())
            lines.latest = std::max(lines.latest, SecondOfKey(times.lines.back().first));
    }
    log.counted = &lines;
}

CAnalyzer::FamilyLines& CAnalyzer::FamilyLinesOf(const std::string& family)
{
    TakeFamilies();
    std::unique_ptr<FamilyLines>& lines = m_familyLines[family];
    if (!lines) {
        lines = std::make_unique<FamilyLines>();
        lines->family = family;
        const auto sources = m_retiredByFamily.find(family);
        if (sources != m_retiredByFamily.end())
            for (const std::string& name : sources->second)
                if (const AnalyzedLogEntry* e = FindAnalyzedLogEntry(m_analyzedLogs, name.c_str())) {
                    lines->latest = std::max(lines->latest, LatestSecondOf(*e));
                    lines->sources.push_back(name);
                }
    }
    return *lines;
}

std::vector<std::pair<LineKey, std::string>> CAnalyzer::HeadLines(int32_t source, const std::string& head,
                                                                  std::size_t most)
{
    CLogReader reader(m_env->GetReaderSettings(source), m_allTime, m_rangeStart, m_rangeEnd);
    auto hit = std::make_unique<LogHit>();
    std::vector<std::pair<LineKey, std::string>> lines;
    std::string line;
    for (std::size_t at = 0; lines.size() < most;) {
        const std::size_t end = head.find('\n', at);
        if (end == std::string::npos)
            break;
        line.assign(head, at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        hit->Reset();
        if (line.empty() || line.size() > 8190 || line.find('\0') != std::string::npos ||
            !reader.ParseLine(line.data(), line.size(), *hit))
            continue;
        lines.emplace_back(MakeLineKey(static_cast<int64_t>(hit->time), LineContentHash(*hit)), hit->host);
    }
    return lines;
}

// How many of a judged log's first lines tell whether it holds its
// family's lines.
constexpr std::size_t kHeadLinesJudged = 8;

void CAnalyzer::TakeHeadKeys(OpenedLog& log, std::vector<AddressTag>* clients)
{
    // Its first hits, as whole lines of its head.
    for (const auto& [key, host] : HeadLines(log.source, log.head, kHeadLinesJudged)) {
        log.headKeys.push_back(key);
        if (clients)
            clients->push_back(ClientAddressTag(host));
    }
}

bool CAnalyzer::AddressesIntact(OpenedLog& log, int64_t latest)
{
    if (!log.addressesIntact) {
        bool matched = false, differs = false;
        for (const auto& [key, host] : HeadLines(log.source, log.head, kHeadLinesJudged)) {
            if (SecondOfKey(key) >= latest)
                continue;
            const auto& there = AddressedAt(*log.counted, SecondOfKey(key), true);
            if (!there)
                continue;
            const AddressTag client = ClientAddressTag(host);
            bool ofKey = false, same = false;
            for (const auto& [k, tag] : *there)
                if (k == key) {
                    ofKey = true;
                    same = same || (!(tag & kTakenClient) && ClientOfTag(tag) == client);
                }
            matched = matched || same;
            differs = differs || (ofKey && !same);
        }
        log.addressesIntact = matched && !differs;
    }
    return *log.addressesIntact;
}

void CAnalyzer::NoteClient(OpenedLog& log, const LogHit& hit)
{
    log.clients->push_back(ClientAddressTag(hit.host));
}

const std::optional<std::vector<AddressedLine>>& CAnalyzer::AddressedAt(FamilyLines& lines, int64_t second,
                                                                        bool continuing)
{
    const auto found = lines.addressed.find({second, continuing});
    if (found != lines.addressed.end())
        return found->second;
    std::optional<std::vector<AddressedLine>>& addressed = lines.addressed[{second, continuing}];
    std::vector<AddressedLine> all;
    std::vector<std::string> names = lines.sources;
    if (const auto held = m_heldByFamily.find(lines.family); continuing && held != m_heldByFamily.end())
        names.insert(names.end(), held->second.begin(), held->second.end());
    bool known = true;
    for (const std::string& name : names) {
        const AnalyzedLogEntry* e = FindAnalyzedLogEntry(m_analyzedLogs, name.c_str());
        const int64_t latest = e ? LatestSecondOf(*e) : 0;
        if (!e || latest < second || (second < latest && e->firstHitTime > second))
            continue;
        // The last second's lines are asked for by every log that may begin
        // there; earlier ones seldom, of the same entries.
        LineTimes decoded;
        const LineTimes* times = &decoded;
        if (second < latest) {
            auto cached = lines.timesOf.find(name);
            if (cached == lines.timesOf.end()) {
                cached = lines.timesOf.emplace(name, LineTimes{}).first;
                DecodeLineTimes(e->lineTimes, cached->second);
            }
            times = &cached->second;
        } else if (!DecodeLineTimes(e->lineTimes, decoded)) {
            continue;
        }
        const std::vector<AddressedLine> there = ClientsAt(*times, second);
        all.insert(all.end(), there.begin(), there.end());
        // Lines whose clients it does not know (counted before they were
        // kept, or its last lines copies of another's) leave them unknown.
        uint64_t hashed = 0;
        for (auto l = std::lower_bound(times->lines.begin(), times->lines.end(), KeyCount{MakeLineKey(second, 0), 0});
             l != times->lines.end() && SecondOfKey(l->first) == second; ++l)
            hashed += HashOfKey(l->first) == kNoHash ? 0 : l->second;
        if (hashed > there.size())
            known = false;
    }
    if (known && !all.empty())
        addressed = std::move(all);
    return addressed;
}

void CAnalyzer::TakeHoldsFamilyLines(OpenedLog& log, LineKey first)
{
    FamilyLines& lines = *log.counted;
    // A log of the family's lines holds them from its start on, but for
    // lines edited or cut; a rotation's new log holds lines of its own, a
    // line of it equal to one counted (a monitor's check) at most now and
    // then.
    if (!lines.allowance.SourceNumber(log.entry, log.self, true))
        log.self = FamilyAllowance::kNoSource;
    std::vector<AddressTag> clients;
    TakeHeadKeys(log, &clients);
    // First bytes that give no whole line (a packed log damaged early) leave
    // the line judged first to tell.
    if (log.headKeys.empty())
        log.headKeys.push_back(first);
    // A log read on from where it was counted holds the lines it counted.
    const bool readOn = log.ReadsOn();
    // At the family's last counted second, where every rotation's new log
    // may begin, lines equal but for the address may stand in both logs
    // (health checks from other addresses): there a line of the log the
    // server writes (no rotation's name) is one counted when its client is
    // too. A rotated log holds what the live log held, its clients maybe
    // masked since. Elsewhere, or where the clients counted there are not
    // known, a log that holds more lines of a content than the family
    // counted there holds lines of its own: those lines tell nothing.
    const int64_t latest = LatestCountedFor(log);
    std::optional<std::vector<AddressedLine>> atLatest;
    // A log known empty until now was written since by the server too.
    // Not one onto whose name this run's rotation moved the live log, nor
    // one that begins as a log gone from its path began (that log, moved
    // onto it and edited).
    const std::string family = LogFamilyOf(log.entry) + '\x03';
    const bool liveMoved = std::any_of(m_retiredThisRun.begin(), m_retiredThisRun.end(), [&](const std::string& name) {
        return name.compare(0, family.size(), family) == 0;
    });
    if (!readOn && latest != INT64_MAX && log.member.empty() &&
        (log.liveFileName ||
         (log.hadEntry && log.entryBefore.noHit && !liveMoved && !m_movedEdited.count(log.entry))))
        atLatest = AddressedAt(lines, latest, log.newToCache);
    // Lines told by their content (`held` of `told`), and those of the last
    // second told by their clients too (`byClient`).
    int held = 0, told = 0;
    int elsewhereTold = 0, byClientHeld = 0, byClientTold = 0;
    for (std::size_t i = 0; i < log.headKeys.size(); ++i) {
        const LineKey key = log.headKeys[i];
        const bool atLast = atLatest && SecondOfKey(key) == latest && i < clients.size();
        if (atLast) {
            ++byClientTold;
            const auto counted = std::find_if(atLatest->begin(), atLatest->end(), [&](const AddressedLine& l) {
                return l.first == key && ClientOfTag(l.second) == clients[i];
            });
            if (counted != atLatest->end()) {
                ++byClientHeld;
                atLatest->erase(counted);
            }
        }
        if (!readOn && latest != INT64_MAX && SecondOfKey(key) >= latest &&
            static_cast<uint64_t>(std::count(log.headKeys.begin(), log.headKeys.end(), key)) >
                lines.allowance.LinesOf(key))
            continue;
        ++told;
        held += lines.allowance.Holds(key, readOn ? FamilyAllowance::kNoSource : log.self);
        elsewhereTold += !atLast;
    }
    // A log of nothing but lines of that second, none of them from a client
    // counted there, may be those lines masked as well as a new log's
    // (checks from the balancer's other nodes). It is those lines masked
    // when it holds every line its path held there when it was counted
    // last, site's lines and all (as far as its first lines go), and
    // nothing else: their contents tell, as before. A new log holds other
    // lines.
    const auto holdsAllCountedThere = [&] {
        if (std::any_of(log.headKeys.begin(), log.headKeys.end(),
                        [&](LineKey key) { return SecondOfKey(key) > latest; }))
            return false;
        // What its path's log held there, its own lines and those it held
        // as copies of another's, less lines cut away since (a log cut back
        // keeps its beginning: those cut were its last).
        std::vector<LineKey> there;
        int64_t cut = 0;
        bool itsPath = false;
        for (const std::string& name : m_retiredThisRun) {
            const AnalyzedLogEntry* e = FindAnalyzedLogEntry(m_analyzedLogs, name.c_str());
            LineTimes times;
            if (!e || name.size() <= log.entry.size() || name[log.entry.size()] != '\x03' ||
                name.compare(0, log.entry.size(), log.entry) != 0 || LatestSecondOf(*e) != latest ||
                !DecodeLineTimes(e->lineTimes, times))
                continue;
            itsPath = true;
            int64_t counted = times.Lines();
            for (const std::vector<KeyCount>* keys : {&times.lines, &times.copied})
                for (const auto& [key, count] : *keys) {
                    counted += keys == &times.copied ? count : 0;
                    if (SecondOfKey(key) == latest)
                        there.insert(there.end(), count, key);
                }
            cut += std::max<int64_t>(0, counted - e->resumeLine);
        }
        // Its path's log counted none there (an older log put back): the
        // family's lines there tell. A log known empty until now held none:
        // what it holds the server wrote since. So does a log new at the
        // name the server writes, whose log a rotation took away earlier
        // and no log took the place of (logrotate without `create`).
        if (!itsPath && (log.hadEntry ? log.entryBefore.noHit : log.liveFileName))
            return false;
        if (!itsPath)
            for (const auto& [key, client] : *AddressedAt(lines, latest, log.newToCache))
                there.push_back(key);
        std::sort(there.begin(), there.end());
        std::vector<LineKey> head = log.headKeys;
        std::sort(head.begin(), head.end());
        std::vector<LineKey> both;
        std::set_intersection(head.begin(), head.end(), there.begin(), there.end(), std::back_inserter(both));
        const auto need = static_cast<int64_t>(there.size()) - cut;
        return need > 0 && both.size() == head.size() &&
               (head.size() >= kHeadLinesJudged || static_cast<int64_t>(both.size()) >= need);
    };
    // Lines of earlier seconds tell by their contents, the clients maybe
    // masked since. A few lines from clients counted there among many from
    // others tell nothing either: a masked address and a counted one may
    // share their short hash.
    if (byClientTold > 0 && elsewhereTold == 0 &&
        (byClientHeld * 2 >= byClientTold || !holdsAllCountedThere())) {
        held = byClientHeld;
        told = byClientTold;
    }
    log.holdsFamilyLines = held > 0 && held * 2 >= told;
    // A rotation's new log begins where its family's lines end. One whose
    // first line is a line the family counted before its last second is an
    // older log put back (restored, grown since), whatever follows it.
    if (!log.holdsFamilyLines && latest != INT64_MAX && SecondOfKey(log.headKeys.front()) < latest &&
        lines.allowance.Holds(log.headKeys.front(), log.self))
        log.holdsFamilyLines = true;
    // A log that begins as a log retired by this run began, a whole line at
    // least, is that log (renamed and packed, say), however few of its lines
    // were counted.
    for (const std::string& name : lines.sources) {
        if (log.holdsFamilyLines || log.head.empty() || !m_retiredThisRun.count(name))
            continue;
        const AnalyzedLogEntry* e = FindAnalyzedLogEntry(m_analyzedLogs, name.c_str());
        const std::size_t common = e ? std::min(e->head.size(), log.head.size()) : 0;
        log.holdsFamilyLines = common > 0 && e->head.find('\n') < common &&
                               e->head.compare(0, common, log.head, 0, common) == 0;
    }
    // A log whose every first line was edited beyond the address (a query
    // string scrubbed, the user field blanked) is still the log it was: its
    // lines lie, second by second, where that log's counted lines began,
    // over more than one second; or line by line they are that log's first
    // lines at their seconds from their addresses, which such an edit
    // leaves as they were.
    std::vector<std::pair<LineKey, std::string>> headLines;
    const auto beganThere = [&](uint32_t source, const std::string& name) {
        if (lines.allowance.BeginsWhere(log.headKeys, source))
            return true;
        const AnalyzedLogEntry* e = FindAnalyzedLogEntry(m_analyzedLogs, name.c_str());
        if (!e || e->head.empty())
            return false;
        if (headLines.empty())
            headLines = HeadLines(log.source, log.head, kHeadLinesJudged);
        const auto began = HeadLines(log.source, e->head, headLines.size());
        return !began.empty() && began.size() <= headLines.size() &&
               std::equal(began.begin(), began.end(), headLines.begin(), [](const auto& a, const auto& b) {
                   return SecondOfKey(a.first) == SecondOfKey(b.first) && a.second == b.second;
               });
    };
    std::vector<std::pair<uint32_t, const std::string*>> retired;
    for (const std::string& name : m_retiredThisRun)
        if (uint32_t source = 0; lines.allowance.SourceNumber(name, source))
            retired.emplace_back(source, &name);
    if (!log.holdsFamilyLines)
        log.holdsFamilyLines = std::any_of(retired.begin(), retired.end(),
                                           [&](const auto& r) { return beganThere(r.first, *r.second); });
    // The log itself as it was counted last, retired by this run's checks:
    // where the log is still that log (edited where it lies: its first lines
    // are lines that entry held), a line of it that content cannot tell is
    // the line it no longer holds. A log is followed through its rename (a
    // rotation, copytruncate's copy): it is also the log that this run's
    // checks retired whose lines it holds, not one retired earlier of which
    // it holds copies. Another log in its place (a rotation's, or other
    // lines written over it) holds lines of its own.
    if (!log.holdsFamilyLines)
        return;
    for (const auto& [retiredSource, name] : retired) {
        const auto source = retiredSource;  // a lambda may not capture a structured binding
        const bool atItsName = name->size() > log.entry.size() && (*name)[log.entry.size()] == '\x03' &&
                               name->compare(0, log.entry.size(), log.entry) == 0;
        // At the entry's last second its clients tell lines equal but for
        // the address apart: a check from another node is no line it held.
        int64_t itsLast = 0;
        std::vector<AddressedLine> itsLines;
        if (const AnalyzedLogEntry* e = FindAnalyzedLogEntry(m_analyzedLogs, name->c_str()))
            itsLines = AddressedLinesOf(e->lineTimes, itsLast);
        const auto heldByIt = [&](std::size_t i) {
            const LineKey key = log.headKeys[i];
            if (!lines.allowance.HeldBy(key, source))
                return false;
            if (SecondOfKey(key) != itsLast || i >= clients.size() ||
                std::none_of(itsLines.begin(), itsLines.end(), [&](const AddressedLine& l) { return l.first == key; }))
                return true;
            return std::any_of(itsLines.begin(), itsLines.end(), [&](const AddressedLine& l) {
                return l.first == key && ClientOfTag(l.second) == clients[i];
            });
        };
        bool held = false;
        for (std::size_t i = 0; i < log.headKeys.size() && !held; ++i)
            held = heldByIt(i);
        if ((atItsName || !m_retiredEarlier.count(*name)) && (held || beganThere(source, *name)))
            log.own.push_back(source);
    }
}

uint32_t CAnalyzer::LinesAheadOf(OpenedLog& log, LineKey key)
{
    if (!log.linesAheadTaken) {
        log.linesAheadTaken = true;
        // The log read once more, from the line after the one judged.
        FamilyAllowance& allowance = log.counted->allowance;
        CLogReader reader(m_env->GetReaderSettings(log.source), m_allTime, m_rangeStart, m_rangeEnd);
        std::vector<LineKey> keys;
        if (RunStep("Log", [&] {
                reader.Open(log.path, log.member, log.lines, log.member.empty() ? nullptr : OpenZipOf(log.path));
            })) {
            auto hit = std::make_unique<LogHit>();
            int percent = 0;
            int64_t lines = 0;
            bool eof = false;
            // The line judged and those before it.
            log.hitsHeld = log.judgedNew + log.judgedCounted + 1;
            while (!eof && !IsCancelled())
                if (reader.ReadNextHit(percent, lines, *hit, eof)) {
                    ++log.hitsHeld;
                    const LineKey ahead = MakeLineKey(static_cast<int64_t>(hit->time), LineContentHash(*hit));
                    if (std::any_of(log.own.begin(), log.own.end(),
                                    [&](uint32_t source) { return allowance.HeldBy(ahead, source); }))
                        keys.push_back(ahead);
                }
            CloseLogReader(reader);
        }
        log.linesAhead = CountKeys(std::move(keys));
    }
    const KeyCount* ahead = AtKey(log.linesAhead, key);
    return ahead ? ahead->second : 0;
}

FamilyAllowance::Took CAnalyzer::TakeCountedLine(FamilyLines& lines, LineKey key, AddressTag client,
                                                 OpenedLog& log)
{
    const int64_t latest = LatestCountedFor(log);
    if (SecondOfKey(key) > latest)
        return FamilyAllowance::Took::New;
    // A log read on from its own entry holds after its counted lines what
    // the server wrote since: a line at a second its family counted (its
    // logs still there too, whose lines it may hold as copies) is one
    // counted only when its client is too (a balancer's nodes check at
    // every second, their lines equal but for the address; a long request
    // logged at its start from another address than a line counted then).
    // So is one that took another's entry (a log put back, grown since)
    // where that entry counted its lines from their clients, none of them
    // taken by a judged log: else it may be that log masked, and what it
    // holds more the rest of it, masked alike. Not a log under a
    // rotation's name all of whose lines a judged log took (an older copy
    // put back, masked since). Where the family knows no clients at that
    // second, its content decides.
    const auto readOnByClient = [&] {
        if (!log.readOnByClient) {
            LineTimes own;
            const bool decoded = DecodeLineTimes(log.entryBefore.lineTimes, own) && !own.clients.empty();
            const auto taken = [](const AddressedLine& l) { return (l.second & kTakenClient) != 0; };
            const bool takenOnly =
                !log.liveFileName && decoded && std::all_of(own.clients.begin(), own.clients.end(), taken);
            const bool ownClientsTold = decoded && std::none_of(own.clients.begin(), own.clients.end(), [&](const auto& l) {
                                            return l.second == 0 || taken(l);
                                        });
            log.readOnByClient = !takenOnly && (m_keptEntries.count(log.entry) > 0 || ownClientsTold);
        }
        return *log.readOnByClient;
    };
    // A judged log whose addresses are as they were counted (a log put
    // back, grown since) tells its lines by their clients too.
    const int64_t second = SecondOfKey(key);
    if (latest != INT64_MAX &&
        (log.ReadsOn() ? readOnByClient() : AddressesIntact(log, latest))) {
        auto left = log.addressedLeft.find(second);
        if (left == log.addressedLeft.end())
            left = log.addressedLeft.emplace(second, AddressedAt(lines, second, true)).first;
        if (std::optional<std::vector<AddressedLine>>& there = left->second) {
            // A line a judged log took (its address maybe masked since)
            // cannot be told from one of another client, but at the last
            // second by the live log, which the server wrote on after it.
            // Not once it held a line of an earlier second that a judged
            // log took from another client: it is that log's lines as they
            // were before their addresses were masked (an older copy put
            // back), and so are those of the last second.
            const bool live = second == latest && log.member.empty() && log.liveFileName && !log.heldMaskedTwin;
            const auto told = [&](AddressTag tag) { return tag != 0 && (live || !(tag & kTakenClient)); };
            const auto counted = std::find_if(there->begin(), there->end(), [&](const AddressedLine& l) {
                return l.first == key && ClientOfTag(l.second) == client;
            });
            if (counted == there->end()) {
                // Lines of that content all of whose clients can be told:
                // it is none of them. At the last second a log read on
                // holds what the server wrote since; a judged log's line
                // of other content there may be one edited.
                bool ofKey = false, untold = false;
                for (const auto& [k, tag] : *there)
                    if (k == key) {
                        ofKey = true;
                        untold = untold || !told(tag);
                        log.heldMaskedTwin = log.heldMaskedTwin || (second < latest && (tag & kTakenClient));
                    }
                if (!untold && (ofKey || (second == latest && log.ReadsOn())))
                    return FamilyAllowance::Took::New;
            } else {
                there->erase(counted);
            }
        }
    }
    BuildAllowance(lines);
    if (!log.holdsFamilyLinesTaken) {
        log.holdsFamilyLinesTaken = true;
        log.editedBefore = lines.allowance.EditedLinesTaken();
        TakeHoldsFamilyLines(log, key);
    }
    // The line judged is no line ahead of itself.
    if (KeyCount* ahead = AtKey(log.linesAhead, key); ahead && ahead->second > 0)
        --ahead->second;
    return lines.allowance.Take(
        key, log.kin, log.own, log.holdsFamilyLines, log.self, [&](LineKey k) { return LinesAheadOf(log, k); },
        [&] {
            LinesAheadOf(log, key);
            return log.hitsHeld;
        });
}

void CAnalyzer::BuildAllowance(FamilyLines& lines)
{
    if (!lines.built) {
        lines.built = true;
        for (const std::string& name : lines.sources) {
            const AnalyzedLogEntry* e = FindAnalyzedLogEntry(m_analyzedLogs, name.c_str());
            if (!e)
                continue;
            const bool lastHeld = m_retiredThisRun.count(name) > 0;
            // A family's lines counted long ago are many and seldom judged
            // against: read when a line of their days is.
            if (!lastHeld && e->firstHitTime > 0 && e->lastHitTime >= e->firstHitTime) {
                lines.allowance.AddLater(name, e->lineTimes, e->firstHitTime, e->lastHitTime);
                continue;
            }
            LineTimes times;
            if (DecodeLineTimes(e->lineTimes, times))
                lines.allowance.Add(name, times, lastHeld);
        }
        // What the logs continuing hold at each second: lines at such a
        // second beyond them are another log's.
        // And what they counted, which a log of the family's lines holds
        // as copies of theirs.
        const auto held = m_heldByFamily.find(lines.family);
        if (held != m_heldByFamily.end())
            for (const std::string& name : held->second)
                if (const AnalyzedLogEntry* e = FindAnalyzedLogEntry(m_analyzedLogs, name.c_str()); e && !e->retired)
                    lines.allowance.AddContinuing(name, e->lineTimes, e->firstHitTime, e->lastHitTime);
        // And what logs of other families beside it hold as copies (a
        // backup, access.log.bak): a line they hold was not edited away.
        // Another server's logs, in a folder of their own, hold lines of
        // their own, whatever lines they share with this one's (a
        // balancer's checks).
        const auto folderOf = [](const std::string& family) { return family.substr(0, family.rfind('/') + 1); };
        for (const auto& [family, name] : m_continuingCopies)
            if (family != lines.family && folderOf(family) == folderOf(lines.family))
                if (const AnalyzedLogEntry* e = FindAnalyzedLogEntry(m_analyzedLogs, name.c_str()))
                    lines.allowance.AddHeldElsewhere(name, e->lineTimes, e->firstHitTime, e->lastHitTime);
        lines.allowance.Seal();
    }
}

bool CAnalyzer::CountedAlready(OpenedLog& log, const LogHit& hit, LineKey& key, const uint32_t* contentHash)
{
    key = MakeLineKey(static_cast<int64_t>(hit.time), contentHash ? *contentHash : LineContentHash(hit));
    if (log.copyOnly) {
        log.copiedTimes->push_back(key);
        return true;
    }
    if (!log.counted)
        return false;
    const FamilyAllowance::Took took = TakeCountedLine(*log.counted, key, ClientAddressTag(hit.host), log);
    if (took != FamilyAllowance::Took::New) {
        (took == FamilyAllowance::Took::Copied ? log.copiedTimes : log.lineTimes)->push_back(key);
        // Its client is the judged log's, maybe masked since the line was
        // counted: so marked.
        if (took == FamilyAllowance::Took::Counted)
            log.clients->push_back(ClientAddressTag(hit.host) | kTakenClient);
        ++log.judgedCounted;
        log.noHit = false;
        return true;
    }
    ++log.judgedNew;
    return false;
}

void CAnalyzer::FoldLineTimes()
{
    std::unordered_map<std::string_view, AnalyzedLogEntry*> byName;
    for (AnalyzedLogEntry* e = m_analyzedLogs.First(); e; e = e->next)
        byName.emplace(e->name, e);
    // A log's times wait for its entry, which its first progress makes. The
    // lists stay (emptied): the logs being read hold them.
    for (auto& [entry, keys] : m_newLineTimes) {
        const auto e = byName.find(entry);
        if (e == byName.end() || keys.empty())
            continue;
        std::vector<AddressTag>& clients = m_newClients[entry];
        AddLineTimes(e->second->lineTimes, std::move(keys), 100, &clients);
        keys.clear();
        clients.clear();
    }
    for (auto& [entry, keys] : m_newCopiedTimes) {
        const auto e = byName.find(entry);
        if (e == byName.end() || keys.empty())
            continue;
        AddCopiedLineTimes(e->second->lineTimes, std::move(keys));
        keys.clear();
    }
    // What judged logs took is theirs now, no longer their sources'.
    for (auto& [family, lines] : m_familyLines) {
        FamilyAllowance::Taken taken = lines->allowance.TakeTaken();
        for (const auto& [name, keys] : taken.keys)
            if (const auto e = byName.find(name); e != byName.end())
                GiveUpLineTimes({&e->second->lineTimes}, CountKeys(keys));
        for (const auto& [name, count] : taken.spanLines) {
            const auto e = byName.find(name);
            LineTimes times;
            if (e == byName.end() || !DecodeLineTimes(e->second->lineTimes, times))
                continue;
            times.spanLines = std::max<int64_t>(0, times.spanLines - count);
            e->second->lineTimes = EncodeLineTimes(times);
        }
    }
}

void CAnalyzer::LockCacheForRun()
{
    if (m_cacheLock.IsHeld())
        return;
    MakeCacheFolder(m_cachePath);
    const std::string lockPath = CAnalysisCache::GetLockFileName(m_cachePath);
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    while (!m_cacheLock.Acquire(lockPath)) {
        // Only another holder is worth waiting for: a lock file that cannot
        // be made (permissions, a read-only or full disk, a name too long)
        // stays so, and the user learns why at once.
        if (!m_cacheLock.Error().empty())
            throw AnalysisError("Cannot open cache file " + m_cachePath + "\n\nCannot create lock file " + lockPath +
                                ": " + m_cacheLock.Error());
        if (IsCancelled())
            return;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  start)
                                .count();
        if (waited >= m_settings.cacheBusyWaitMs)
            throw AnalysisError("Cannot open cache file " + m_cachePath +
                                "\n\nAnother analysis of this profile is using it.");
        if (!told) {
            SetCaption(kAnalysisTitle);
            SetProgress("Waiting for another analysis of this profile...", 0, true);
            told = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool CAnalyzer::RequestCacheRebuild()
{
    if (m_rebuilt || m_cachePath.empty() || !m_cacheLock.IsHeld())
        return false;
    m_rebuildRequested = true;
    return true;
}

void CAnalyzer::InvalidateCache()
{
    if (!m_cachePath.empty())
        CAnalysisCache::DeleteCacheFile(m_cachePath);
    m_cachePresent = false;
}

void CAnalyzer::SaveIntermediateData()
{
    // Visits closed just before the save count in it.
    FlushVisitBatch();
    m_stepName = "Saving intermediate data";
    int32_t total = 0;
    for (auto& set : m_sets)
        total += set->GetSaveWeight();
    SetStep(StepSave, total, 0);
    SetStepProgress(0);
    // A run without a cache file (a profile that was never saved) keeps nothing.
    if (m_cachePath.empty()) {
        m_newData = false;
        return;
    }
    MakeCacheFolder(m_cachePath);

    const char* const openFailure = m_cachePresent ? "Cannot open cache file " : "Cannot create cache file ";
    // The run holds the lock file from its start; a save made outside a run
    // takes it for the time the cache is written.
    const std::string lockPath = CAnalysisCache::GetLockFileName(m_cachePath);
    CacheLockFile lock;
    if (!m_cacheLock.IsHeld() && (!CacheLockFile::RemoveStale(lockPath) || !lock.Acquire(lockPath))) {
        std::string text = openFailure + m_cachePath;
        if (!lock.Error().empty())
            text += "\n\nCannot create lock file " + lockPath + ": " + lock.Error();
        throw AnalysisError(text);
    }
    CAnalysisCache cache;
    bool opened = false;
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (cache.Open(m_cachePath, m_cachePresent ? kCacheOpenOrCreate : kCacheReplace)) {
            opened = true;
            break;
        }
        if (cache.GetLastErrorCode() != kStorageSharingViolation)
            break;
        for (int wait = 0; wait < 10 && !IsCancelled(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (IsCancelled())
            return;
    }
    if (!opened) {
        std::string text = openFailure + m_cachePath;
        if (!cache.GetLastErrorText().empty())
            text += "\n\n" + CAnalysisCache::CauseFor(cache.GetLastErrorText(), m_cachePath);
        // A cache found damaged only now cannot be continued; kept, it would
        // stop every later run at this point. The next run rebuilds it.
        if (m_cachePresent && cache.GetLastErrorCode() == kStorageCorrupted &&
            CAnalysisCache::DeleteCacheFile(m_cachePath)) {
            m_cachePresent = false;
            text += std::string("\n\n") + CAnalysisCache::kDamagedCacheNote;
        }
        lock.Release(true);
        throw AnalysisError(text);
    }

    FoldLineTimes();
    CacheResult saved = WriteCacheHeader(cache) && SaveAnalyzedLogList(m_analyzedLogs, cache)
                            ? CacheResult::Done()
                            : CDataProcessor::SaveFailed(&cache);
    for (auto& set : m_sets) {
        if (!saved.IsDone())
            break;
        saved = set->SaveToCache(&cache);
        const int32_t weight = set->GetSaveWeight();
        if (saved.IsDone() && weight > 0) {
            m_stepBase += weight;
        }
    }
    if (saved.IsDone() && !cache.Close())
        saved = CDataProcessor::SaveFailed(&cache);
    if (!saved.IsDone()) {
        // Nothing of this save was committed: the file keeps the last
        // committed cache, which is whole and resumes where its hits end.
        if (cache.IsOpen())
            cache.Abandon();
        lock.Release(true);
        // A cancelled save is no save: the data counted since the last one
        // stays new, and the run ends as cancelled.
        if (saved.IsCancelled())
            return;
        std::string text = "Cannot save data to cache file " + m_cachePath;
        if (!saved.Message().empty())
            text += "\n\n" + CAnalysisCache::CauseFor(saved.Message(), m_cachePath);
        throw AnalysisError(text);
    }
    lock.Release(true);
    m_cachePresent = true;
    ++m_savesMade;
    SetStepProgress(0);
    m_newData = false;
}

void CAnalyzer::CheckMemoryUse(bool& saved)
{
    saved = false;
    // With workers, the memory is read once they have counted every visit
    // finished so far: the sets then hold what they would hold without
    // workers, so the saves fall on the same lines and the cache is the same.
    if (GetChunkQueue()) {
        if (!WaitForWorkers())
            return;
        // The workers are idle: the one moment their sets may change.
        BalanceWorkerSets();
    }
    FlushVisitBatch();
    if (AnalyzerMemoryTotal() <= m_settings.saveMemoryThreshold)
        return;
    // Every open visit is closed first, so that the save holds every hit read
    // so far: the resume line it records then never lies past a hit that was
    // not counted. A visit that spans the save is counted as two.
    m_userMap.FlushAll();
    FlushVisitBatch();
    if (GetChunkQueue()) {
        SetCaption(kAnalysisTitle);
        StopWorkerThreads();
    }
    // A cancel during the flush left visits uncounted: a save now would
    // record their lines as read.
    if (IsCancelled())
        return;
    saved = true;
    SaveIntermediateData();
    DeleteProcessorSets();
    CreateProcessors(false);
    if (m_multithreaded)
        StartWorkerThreads();
}
