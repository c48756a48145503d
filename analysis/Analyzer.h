#pragma once

// One analysis of one profile: hit classification, the visit map, visit
// finishing, filters and the dispatch of hits and visits to the processor
// sets, with the progress, error and cancel state that the session shows.

#include "analysis/AnalysisOutcome.h"
#include "analysis/AnalyzedLogs.h"
#include "analysis/AnalyzerEnvironment.h"
#include "analysis/LineTimes.h"
#include "analysis/LogDiscovery.h"
#include "analysis/LineRejects.h"
#include "analysis/UserMap.h"
#include "platform/CacheLockFile.h"
#include "processors/DataProcLink.h"
#include "settings/ProfileRecords.h"
#include "processors/DataProcessor.h"
#include "processors/HitTextNumbering.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

struct LogMask;
struct LogHit;
class CAnalysisCache;
class CAnalysisChunkQueue;
class CAnalyzer;
class CLogReader;
class CProcessorSet;
class ZipArchive;

// A failure of the analysis, carried as its message text up to the level of
// one phase or one log file.
class AnalysisError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One worker thread of the multithreaded mode: it feeds one processor set
// with every visit of the chunk queue.
struct AnalysisWorkerInfo {
    // Leave at the next check (set by a cancel, under the worker lock).
    std::atomic<bool> stop{false};
    CDataProcessor* set = nullptr;  // not owned
    std::thread thread;
    CAnalysisChunkQueue* queue = nullptr;  // not owned
    CAnalyzer* analyzer = nullptr;
    std::atomic<bool> exited{false};
    // The set's processor flags when the worker was started.
    int32_t flags = 0;
};

// The body of a worker thread. An exception of the set ends the run as an
// error (the analyzer's error and cancel flag); the thread then leaves.
void AnalysisWorkerThreadProc(AnalysisWorkerInfo& info);

// Where the analyzer's progress goes (the analysis session, or nothing).
class CAnalysisObserver {
public:
    virtual ~CAnalysisObserver() = default;
    virtual void OnProgress(const std::string& text, int32_t percent, bool force) = 0;
    virtual void OnCaption(const std::string& caption) = 0;
    // The run's report is written and handed on: the run ends as finished
    // from here on, whatever asks it to stop.
    virtual void OnReportWritten() {}
};

// Step kinds of SetStepProgress.
enum AnalyzerStepKind : int32_t {
    StepReport = 0,
    StepSave = 1,
    StepFlush = 3,
    StepCheckLogs = 4,
};

class CAnalyzer : public CUserMapClient, public CProcessorHost {
public:
    // The environment must outlive the analyzer. A cancel flag given here is
    // shared with whoever cancels (created before the analysis thread starts,
    // so an early cancel is not lost); without one the analyzer owns its own.
    CAnalyzer(CAnalyzerEnvironment* environment, const AnalyzerSettings& settings,
              std::atomic<bool>* cancelFlag = nullptr);
    ~CAnalyzer() override;
    CAnalyzer(const CAnalyzer&) = delete;
    CAnalyzer& operator=(const CAnalyzer&) = delete;

    // ---- the run ----
    // Runs the whole analysis: cache, logs, save, reports. Errors end in
    // SetError and the cancel flag; nothing is thrown.
    void Run();
    void RunAnalysis(const std::string& pathText);
    // Reads one log (or ZIP member) from where the last run stopped.
    void AnalyzeLog(int32_t source, const std::string& path, const std::string& member);
    // Reads the logs of several sources (servers) together, every hit in time
    // order across them, so that one visitor's visit spans servers and files.
    // found: some log was found.
    // `unmatched`: the masks that found no file.
    void AnalyzeLoadBalancedLogs(const std::string& pathText, bool& found, std::vector<LogMask>& unmatched);
    // The files a mask reads: the rotations it follows (m_followedRotations),
    // then what it finds. A mask that finds nothing goes into `unmatched`.
    std::vector<LogFileRef> FilesOfMask(const LogMask& mask, std::vector<LogMask>& unmatched);
    // The time of the first hit of a log; 0 for a log without any hit. An
    // unreadable log is the run's error.
    int64_t GetFirstHitTime(int32_t source, const std::string& path, const std::string& member);
    // The name of a log's analysed-log entry (path: the file read; name:
    // the log's display name). A log is one file whatever its path is
    // called: an entry that an earlier run wrote under another path of the
    // same file (a link, "./", a hard link) is the log's entry; a log without
    // entry that is a replaced log found again under a new name (a rotated
    // log) took over that log's retired entry when the run began
    // (MatchPresentLogs).
    std::string AnalyzedLogKey(const std::string& path, const std::string& name, const std::string& member);
    // Whether the reader holds back an unterminated last line of the log
    // (HoldsUnterminatedLastLine with the log's entry and the time now).
    bool HoldsLastLine(const std::string& entry, bool compressedOrMember, int64_t fileSize, int64_t writeTime);
    // True when the log is to be read; resume line and no-hit flag from its entry.
    bool QueryAnalyzedLog(const std::string& entry, int64_t& resumeLine, bool& noHit);
    // The entry of a log; size and write time are those taken when it was
    // opened; resumeOffset and readerState where the line after `lines`
    // starts (CLogReader::ResumePoint; -1: not known), checked against the
    // bytes before it in the file at `path` (TakeResumeCheck).
    // head: the first bytes of the log's content (ReadLogHead). check: for
    // a packed log or a ZIP member, the digest of the data before the resume
    // offset as the reader gave it (CLogReader::DataPoint); null for a plain
    // file, whose bytes are read there.
    struct DataCheck {
        int64_t offset = -1;
        std::array<uint8_t, 20> digest{};
        int32_t length = 0;
        std::string bytes;
    };
    void RecordAnalyzedLog(const std::string& entry, const std::string& path, int64_t lines, bool complete,
                           bool noHit, const std::array<uint8_t, 20>& fingerprint, int32_t fingerprintLength,
                           int64_t fileSize, int64_t writeTime, bool downloaded = false, int64_t resumeOffset = -1,
                           const std::string& readerState = std::string(), const std::string& head = std::string(),
                           const DataCheck* check = nullptr, int64_t firstHitTime = 0, int64_t lastHitTime = 0);
    void CreateProcessors(bool singleList);
    // Tells that a log holds the lines of another (names of their entries).
    // `together`: both were first found in this run, and each counts as a
    // log of its own; else what the other counted is not counted again.
    void NoteCopiedLog(const std::string& copy, const std::string& of, bool together = false);
    // How many logs (a ZIP archive is one) whose hits the list keeps are
    // no longer found: retired ones, and those whose file is gone.
    std::size_t GoneLogCount() const;
    // The logs of the path text as found now, for MatchPresentLogs.
    std::vector<PresentLog> PresentLogs(const std::string& pathText);
    // Of the rotations PresentLogs found for masks naming one log, those
    // the run reads (m_followedRotations; `judged`: the logs to be read
    // whole and judged by their lines' times); the others leave no entry nor
    // note of a copy (`copies`).
    void FollowRotations(std::vector<std::pair<std::string, std::string>>& copies,
                         const std::set<std::string>& judged);
    // A log that the checks of this run found gone from its path and no
    // present log continues by its bytes, whose first line (its address
    // maybe masked since, its line ends changed) a present log of its
    // family begins with: that log is it, moved and edited (a rotation's,
    // masked right after). It is added to `judged`; the log at its path is
    // another log, written since (m_newLogs).
    void FindEditedRotations(const std::vector<PresentLog>& present, const std::set<std::string>& retiredBefore,
                             std::set<std::string>& judged);
    void PrepareCache(const std::string& pathText);
    // The note of a cache built again for another set of logs; empty when
    // it drops no log's hits. `unnamed`: the logs found now whose hits go
    // because the path text no longer names them.
    std::string SettingsChangedNote(const std::vector<std::string>& unnamed) const;
    bool ReadCacheHeader(CAnalysisCache& cache, bool timesOnly, bool* settingsChanged);
    bool WriteCacheHeader(CAnalysisCache& cache);
    // Throws AnalysisError with the user's message on failure.
    void SaveIntermediateData();
    void CheckMemoryUse(bool& saved);
    // The cache is deleted: its contents would resume past hits never counted.
    void InvalidateCache();
    // Takes the cache's lock file for the whole run, waiting while another
    // analysis of the profile holds it; throws AnalysisError when it stays busy.
    void LockCacheForRun();
    // True while this run holds its cache's lock file.
    bool HoldsCacheLock() const { return m_cacheLock.IsHeld(); }
    // The report found the cache damaged and deleted it: true when this run
    // reads the logs again into a new cache and writes the report from it
    // (once a run; a cache damaged again is an error).
    bool RequestCacheRebuild();

    static constexpr const char* kCacheHeaderKey = "6C8B1435-C536-485B-87C2-D1E75E28CAB4";
    static constexpr int32_t kCacheHeaderVersion = 5;

    // ---- what the run found ----
    // The profile's analysis cache ("" for none).
    const std::string& GetCachePath() const { return m_cachePath; }
    // The logs read were proxy-server logs: their pages get no titles.
    bool IsProxyLog() const { return m_isaTmgSeen; }
    // The time range whose hits are read (the whole time when IsAllTime).
    bool IsAllTime() const { return m_allTime; }
    int64_t GetRangeStart() const { return m_rangeStart; }
    int64_t GetRangeEnd() const { return m_rangeEnd; }
    const AnalyzedLogList& GetAnalyzedLogs() const { return m_analyzedLogs; }
    // Texts for the user about the logs of the run that are not errors (a
    // rotated log recognised), in the order they arose.
    const std::vector<std::string>& GetNotices() const { return m_notices; }
    // The main file of the report written; "" when none was.
    const std::string& GetReportPath() const { return m_reportPath; }
    int64_t GetLinesRead() const { return m_linesRead; }
    int32_t GetSavesMade() const { return m_savesMade; }
    // Lines of the logs read that were rejected as faulty, by reason, and
    // those that are no hits without a fault (LineRejects).
    const LineRejects& GetLinesRejected() const { return m_linesRejected; }

    // ---- classification and dispatch ----
    bool IsPageFile(std::string_view url) const;
    void ClassifyHit(LogHit& hit);
    void CheckDeferredHitFilters();
    // Classifies, filters and adds the hit to the visit map; throws the
    // memory message when the map refuses it.
    void ProcessHit(LogHit& hit);
    void DispatchHit(PackedHitRecord hit);
    void FinishVisit(VisitRecord& visit);
    bool ProcessVisit(VisitRecord* visit, bool finish) override;

    // ---- the multithreaded mode ----
    // The processor sets count on worker threads, one per set, fed through
    // a bounded chunk queue; reading and visits stay on this thread.
    bool IsMultithreaded() const { return m_multithreaded; }
    // The sets the processors are dealt into in this mode: the settings'
    // count, else one per CPU this process may run on (at least two, at
    // most kMaxWorkerSets).
    int32_t WorkerSetCount() const;
    static constexpr int32_t kMaxWorkerSets = 16;
    // Hands a finished visit to the chunk queue, which owns it from then on
    // (after a cancel the visit is freed).
    void QueueVisit(VisitRecord* visit);
    // A new queue for the current sets and one worker per set. A worker
    // that cannot be started throws AnalysisError (the started ones leave
    // with the run's cancel).
    void StartWorkerThreads();
    // Ends the queue, waits until every worker has counted what was queued
    // (or left after a cancel), joins them and deletes the queue.
    void StopWorkerThreads();
    // Waits until the workers have counted every visit queued so far, so
    // that the memory of the sets is what the single-threaded run would
    // hold at this point. False after a cancel.
    bool WaitForWorkers();
    CAnalysisChunkQueue* GetChunkQueue() const { return m_chunkQueue.get(); }
    // With the workers idle and every queued visit counted: each time the
    // sets have counted the settings' number of visits more, deals their
    // members anew, in the same order, by the time each took meanwhile, so
    // that the slowest worker holds up the others less. What is counted and
    // saved does not depend on which set holds a table.
    void BalanceWorkerSets();
    // Times the members were dealt anew in this run (for tests).
    int32_t GetSetBalances() const { return m_setBalances; }

    // ---- visit batches of the single-threaded mode ----
    // A single-threaded run hands finished visits to the sets in runs of up
    // to kVisitBatch: each processor then counts the whole run while its
    // own tables are still in the processor's caches, instead of every
    // processor touching its state once for every visit. The batch is
    // counted before the memory is read and before every save, so the sets
    // hold at those points what they would hold visit by visit.
    static constexpr std::size_t kVisitBatch = 128;
    void SetBatchingVisits(bool on)
    {
        m_batchVisits = on;
        m_visitBatch.reserve(kVisitBatch);
    }
    // Hands the batched visits to the sets and frees them.
    void FlushVisitBatch();
    // Frees the batched visits uncounted (a cancelled or failed run).
    void DiscardVisitBatch();

    // ---- processor sets ----
    // Sets receive every hit and visit that their flags accept, in list order.
    void AddProcessorSet(std::unique_ptr<CDataProcessor> set);
    std::vector<std::unique_ptr<CDataProcessor>>& GetProcessorSets() { return m_sets; }
    // Frees the sets (after the batched visits); those of a multithreaded
    // run side by side.
    void DeleteProcessorSets();

    // ---- progress, errors, cancel ----
    void SetObserver(CAnalysisObserver* observer) { m_observer = observer; }
    void SetProgress(const std::string& text, int32_t percent, bool force);
    void SetCaption(const std::string& caption);
    // Keeps the message of a failure of the run; a later error replaces an
    // earlier one. The error also stops the run (the cancel flag).
    void SetError(const std::string& message, const std::string& title, const std::string& helpTopic);
    // Keeps a notice of something the run skipped and went on without (a log
    // that cannot be read as one); the run is not stopped.
    void Warn(const std::string& message);
    std::vector<std::string> GetWarnings() const;
    // The failure's texts; empty when the run did not fail.
    void GetError(std::string& message, std::string& title, std::string& helpTopic) const;
    // Failed when an error was kept, else Succeeded once the report was
    // written, else Cancelled when the run was stopped, else Succeeded.
    AnalysisOutcome GetOutcome() const;
    // The report step wrote the report: a cancel no longer undoes the run.
    void SetReportWritten();
    bool IsReportWritten() const { return m_reportWritten.load(); }
    // Runs one step of the run. An exception it throws is the run's failure:
    // its text is kept under the title and the run stops. True when the step
    // ran to its end.
    template <class Step>
    bool RunStep(const char* title, Step&& step)
    {
        try {
            step();
            return true;
        } catch (const std::exception& error) {
            Fail(error.what(), title);
            return false;
        }
    }
    void Fail(const std::string& message, const std::string& title);
    // Closes a log's reader and gives why its data could not be read to
    // their end: a ZIP member that fails its checksum, damaged or cut-short
    // packed data, an I/O error. Empty when they were read whole. The run
    // goes on: the lines before the damage stand, and the analysis of the
    // log names it in a warning (EndLog), so a damaged log is never taken
    // silently for a short or empty one.
    std::string CloseLogReader(CLogReader& reader);
    void SetStep(int32_t kind, int32_t total, int32_t base = 0);
    void SetStepProgress(int32_t done) override;
    void SetFlushProgress(int32_t percent) override;
    void Cancel();
    bool IsCancelled() const override { return m_cancel->load(std::memory_order_relaxed); }
    std::atomic<bool>& CancelFlag() { return *m_cancel; }

    // The texts of the progress steps: the name of a save step, and the
    // report kind ("HTML" or "") and suffix (" (format 1 of 2)" or "") of
    // the report step.
    void SetStepName(const std::string& name) { m_stepName = name; }
    void SetReportStepTexts(const std::string& reportKind, const std::string& suffix)
    {
        m_stepReportKind = reportKind;
        m_stepSuffix = suffix;
    }
    // The report step as the progress names it: "HTML report (format 1 of 2)".
    std::string ReportStepName() const
    {
        return m_stepReportKind + (m_stepReportKind.empty() ? "" : " ") + "report" + m_stepSuffix;
    }

    // ---- state read by processors and tests ----
    CUserMap& GetUserMap() { return m_userMap; }
    CAnalyzerEnvironment& GetEnvironment() override { return *m_env; }
    const AnalyzerSettings& GetSettings() const override { return m_settings; }
    CDataProcLink& GetLinkMap() { return m_linkMap; }
    // The times of the first and the last hit counted (both 0: none).
    int32_t GetFirstHitTime() const { return m_firstHitTime; }
    int32_t GetLastHitTime() const { return m_lastHitTime; }
    // Hits were counted since the last save.
    bool HasNewData() const { return m_newData; }
    bool DeferredHitFilters() const { return m_deferredHitFilters; }

    // Counters of the run.
    int64_t GetHitsAccepted() const { return m_hitsAccepted; }    // hits that entered the visit map
    int64_t GetVisitsCounted() const { return m_visitsCounted; }  // visits handed to the processor sets
    int64_t GetSpiderLookups() const { return m_spiderLookups; }  // spider rule look-ups of the classification

    static constexpr const char* kTooManyVisitorsMessage =
        "Too much memory is required to analyze the log files because of a very large number of "
        "simultaneous visitors.";

protected:
    // Starts the thread of a worker; throws std::system_error when no
    // thread can be created.
    virtual void LaunchWorkerThread(AnalysisWorkerInfo& info);

private:
    // A log being read, with what its analysed-log entry needs.
    struct OpenedLog;
    // Notes a log about to be read that no entry knows and that holds what
    // a log read earlier in this run holds (NoteCopiedLog, found together).
    void NoteCopyOfLogReadThisRun(const OpenedLog& log);
    // The check of a packed log or a ZIP member after `lines` counted lines,
    // as its reader gives it (an empty check when it cannot); null for a
    // plain file. At the log's end the reader stands at its last line, read
    // ahead or not.
    const DataCheck* TakeDataCheck(const OpenedLog& log, int64_t lines, DataCheck& check,
                                   bool atEnd = false) const;
    // Everything before the first hit: the log's entry, its fingerprint, the
    // time-range check, host names and the opening. False when the log is not
    // read (complete, outside the time range, or it could not be opened).
    bool BeginLog(OpenedLog& log, bool withServerName);
    // The entry of a log still being read: read up to `countedLines`.
    void NoteLogProgress(const OpenedLog& log, int64_t countedLines);
    // Closes the log and records how far it was read.
    void EndLog(OpenedLog& log);
    // Names a log whose reading ended at damage, with its cause and what of
    // it is counted.
    void WarnDamagedLog(const OpenedLog& log, const std::string& cause);
    // A ZIP archive whose directory cannot be read (damaged, cut short, no
    // ZIP at all) is named in a warning and not read: what its members
    // counted stays counted. False for one that opens, or whose file cannot
    // be opened at all (reading it fails the run saying why).
    bool WarnUnreadableArchive(const std::string& path);
    // Names a ZIP archive of no byte whose members earlier runs counted:
    // their data are lost, what they counted stays. Once a run while it
    // stays so, as a damaged archive is named.
    void WarnEmptiedArchive(const std::string& path);

    // The extension with dots: " ext " searched in a blank-wrapped list.
    static bool InList(const std::string& list, std::string_view wrapped);
    // The blank-wrapped, lower-cased extension of a URL in buffer; its view,
    // empty for no extension, "/" for a directory.
    static std::string_view WrappedExtension(std::string_view url, char* buffer, std::size_t size);
    void SplitSpiderHits(VisitRecord& visit);

    CAnalyzerEnvironment* m_env;
    AnalyzerSettings m_settings;

    // State of the run.
    std::string m_cachePath;
    bool m_rebuildRequested = false;
    bool m_rebuilt = false;
    bool m_cachePresent = false;
    bool m_settingsChanged = false;
    // The path text the cache was built with (its header's last record);
    // unknown in a cache of a build that did not store it.
    std::string m_cachedPathText;
    bool m_cachedPathTextKnown = false;
    bool m_deleteCacheAfterRun = false;
    bool m_isaTmgSeen = false;
    bool m_urlPathsLowerCased = false;
    int64_t m_rangeStart = 0;
    int64_t m_rangeEnd = 0;
    bool m_allTime = true;
    AnalyzedLogList m_analyzedLogs;
    std::vector<std::string> m_notices;
    std::string m_reportPath;
    int64_t m_linesRead = 0;
    int32_t m_savesMade = 0;
    LineRejects m_linesRejected;
    int32_t m_firstHitTime = 0;
    int32_t m_lastHitTime = 0;
    bool m_newData = false;
    int64_t m_hitsAccepted = 0;
    int64_t m_visitsCounted = 0;
    int64_t m_spiderLookups = 0;
    // Read by SetStepProgress.
    std::string m_stepReportKind;
    std::string m_stepSuffix;
    std::string m_stepName;
    std::atomic<bool> m_ownCancel{false};
    std::atomic<bool>* m_cancel;
    CAnalysisObserver* m_observer = nullptr;
    std::atomic<bool> m_reportWritten{false};

    // " " + list + " "
    std::string m_pageExtensions;
    std::string m_fileExtensions;
    std::string m_imageExtensions;

    // The hit class of a blank-wrapped extension (" ext ", "/" or empty).
    int32_t ClassOfExtension(std::string_view wrapped) const;
    // Classes of recent extensions (wrapped, at most 16 bytes), by slot.
    struct ExtensionMemo {
        char text[16];
        uint8_t length = 0;  // 0: empty slot
        int32_t hitClass = 0;
    };
    static constexpr std::size_t kExtensionMemoSize = 16;
    ExtensionMemo m_extensionMemo[kExtensionMemoSize] = {};

    // Spider answers of recent agents, by a hash of a few of their bytes;
    // spares the rule table's own cache, whose look-up copies the agent,
    // when visitors interleave.
    struct AgentMemo {
        std::string agent;
        bool valid = false;
        bool spider = false;
    };
    static constexpr std::size_t kAgentMemoSize = 64;
    AgentMemo m_agentMemo[kAgentMemoSize];
    // The spider answer of an agent the memo slot does not hold.
    bool SpiderOfAgent(std::string_view agent);
    bool m_deferredHitFilters = false;

    mutable std::mutex m_errorLock;
    std::string m_errorMessage;
    std::string m_errorTitle;
    std::string m_errorHelp;
    std::vector<std::string> m_warnings;

    int32_t m_stepKind = -1;
    int32_t m_stepTotal = 0;
    int32_t m_stepBase = 0;
    std::string m_lastStepText;

    // The cache's lock file, held from the cache's preparation to the end of
    // the run: one writer per cache, so no two runs count the same lines.
    CacheLockFile m_cacheLock;
    // The ZIP archive whose members are being read, held open across them.
    // Entry names by the identity of their files (LogIdentityKey), taken
    // once per run when first needed.
    std::unordered_map<std::string, std::string> m_entryByIdentity;
    bool m_entryIdentitiesTaken = false;
    // The entries by their heads' first lines, for the copies found at
    // once; made when first needed, added to as logs get entries.
    FirstLineIndex m_firstLines;
    bool m_firstLinesTaken = false;
    std::shared_ptr<ZipArchive> m_openZip;
    std::string m_openZipPath;
    // That archive when it is the one at `path`, else null.
    std::shared_ptr<ZipArchive> OpenZipOf(const std::string& path) const;
    // Retired entries of logs found gone when the run began; told at the end
    // of the reading unless a copy took them over.
    std::vector<std::string> m_goneLogs;
    // What the run tells of a log family (LogFamilyOf), in one note of each
    // kind at most: a rotation renames every file of a family at once, and a
    // note per file would bury the one thing that happened. A note stays
    // where it was first told and is rewritten as the run learns more.
    enum class FamilyNote { Rotated, Edited, Copied, Gone };
    struct FamilyNotes {
        // Logs found where a counted log was that are no counted log found
        // again (renamed, packed): new logs, unless their lines prove
        // counted when they are read.
        std::set<std::string> newLogs;
        // Logs whose lines were judged by their times (as the user names
        // them), and how many of their lines were new and counted already.
        std::vector<std::string> edited;
        int64_t editedNew = 0;
        int64_t editedCounted = 0;
        // Logs found holding the lines of another (entry names); `together`
        // as for NoteCopiedLog.
        struct Copy {
            std::string copy;
            std::string of;
            bool together = false;
        };
        std::vector<Copy> copies;
    };
    std::map<std::string, FamilyNotes> m_familyNotes;
    // Where each family's note of a kind is among m_notices.
    std::map<std::pair<std::string, FamilyNote>, std::size_t> m_familyNoteAt;
    // Puts the family's note of that kind where it was told, or adds it and
    // shows it; an empty text takes it away.
    void PutFamilyNote(const std::string& family, FamilyNote kind, const std::string& text);
    // The family's rotation note as its new logs stand now.
    void PutRotatedNote(const std::string& family);
    // Forgets the notes of the run.
    void ClearNotices();
    // Line times: the keys of the lines each entry counted or took over in
    // this run, not yet in its entry (folded in at every save).
    std::map<std::string, std::vector<LineKey>> m_newLineTimes;
    // And the keys of lines each holds that another log counted and
    // holds too.
    std::map<std::string, std::vector<LineKey>> m_newCopiedTimes;
    // And the clients of the lines of m_newLineTimes, one a key.
    std::map<std::string, std::vector<AddressTag>> m_newClients;
    // Per family, what it counted that no log continuing holds: the retired
    // entries that know line times, in the order they give lines up, and the
    // latest second of them. The counts are read only when a line of the
    // family is no later than that: most logs only grow by later lines.
    // And the latest second its logs continuing counted, up to which a log
    // new to the cache may hold copies of their lines (taken when such a
    // log first asks).
    struct FamilyLines {
        std::string family;
        std::vector<std::string> sources;
        int64_t latest = 0;
        int64_t continuingLatest = 0;
        bool continuingLatestTaken = false;
        bool built = false;
        FamilyAllowance allowance;
        // The lines of a counted second with their clients, by that second
        // and whether its logs continuing are asked too (AddressedAt).
        std::map<std::pair<int64_t, bool>, std::optional<std::vector<AddressedLine>>> addressed;
        // Its entries' lines and the clients they know, by entry, decoded
        // when a second before the last is asked for (AddressedAt).
        std::map<std::string, LineTimes> timesOf;
    };
    std::map<std::string, std::unique_ptr<FamilyLines>> m_familyLines;
    // The retired entries that know line times, by family; taken when first
    // needed in a run.
    std::map<std::string, std::vector<std::string>> m_retiredByFamily;
    // The entries retired by this run's checks: what logs held when they
    // were counted last, which no log holds now whole.
    std::set<std::string> m_retiredThisRun;
    // Of those, the entries retired by an earlier run (a judged log holds a
    // beginning of them).
    std::set<std::string> m_retiredEarlier;
    // The logs found to be a log gone from its path, moved and edited
    // (FindEditedRotations).
    std::set<std::string> m_movedEdited;
    // The logs that took the place of a log rotated away this run.
    std::set<std::string> m_newLogs;
    // The rotations beside a log that a mask names alone, by mask: found
    // (whether an entry of their own counted them, whether one was listed),
    // then, once the entries took them over, those that continue a log some
    // run counted, which the run reads with that mask. Others are not read.
    struct RotationFound {
        LogFileRef file;
        bool counted = false;
        bool listed = false;
    };
    std::map<std::string, std::vector<RotationFound>> m_rotationsFound;
    std::map<std::string, std::vector<LogFileRef>> m_followedRotations;
    // Of those, the ones read whole and judged by their lines' times.
    std::set<std::string> m_judgedRotations;
    // The entries of logs still there that this run's checks kept (found as
    // they were counted, grown or not), before other logs took entries over.
    std::set<std::string> m_keptEntries;
    // The entries of logs continuing that know line times, by family.
    std::map<std::string, std::vector<std::string>> m_heldByFamily;
    // The entries that hold lines as copies, by family.
    std::map<std::string, std::vector<std::string>> m_copiesByFamily;
    // The entries of logs still there that hold copied lines, with their
    // families.
    std::vector<std::pair<std::string, std::string>> m_continuingCopies;
    bool m_retiredByFamilyTaken = false;
    void TakeFamilies();
    // What a family counted that no log continuing holds, made when first
    // asked for; CountedLinesOf: null when nothing (`newToCache`: for a log
    // no run counted, which may hold copies of what the logs continuing
    // counted, those count too).
    FamilyLines& FamilyLinesOf(const std::string& family);
    FamilyLines* CountedLinesOf(const std::string& family, bool newToCache);
    // What the family of the log a file is named after counted (IsNamedAfter);
    // null when it is named after none.
    FamilyLines* CountedLinesOfLogNamedBefore(const std::string& family);
    // Whether a judged log is a rotation the run followed that held nothing
    // but lines counted as they were (no edit, no new line).
    bool OnlyABeginningOfCounted(const OpenedLog& log) const;
    // The latest second up to which a line of the log may be a line its
    // family counted.
    static int64_t LatestCountedFor(const OpenedLog& log);
    void BuildAllowance(FamilyLines& lines);
    // A log read on gets its kin (FamilyAllowance::AddKin): the entries of
    // its family that hold as copies lines it counted.
    void TakeKin(OpenedLog& log);
    // The keys and client addresses of the whole lines of a log's first
    // bytes (`head`), at most `most` of them.
    std::vector<std::pair<LineKey, std::string>> HeadLines(int32_t source, const std::string& head,
                                                           std::size_t most);
    // The keys of the log's first hits (its head's whole lines), and their
    // clients' tags.
    void TakeHeadKeys(OpenedLog& log, std::vector<AddressTag>* clients = nullptr);
    // The lines the family counted at its last counted second `latest`, with
    // their clients, as the entries that counted there keep them (those of
    // its logs continuing too with `continuing`); none when an entry
    // counted lines there whose clients are not known.
    const std::optional<std::vector<AddressedLine>>& AddressedAt(FamilyLines& lines, int64_t second,
                                                                 bool continuing);
    // Whether a judged log's first lines before its family's last counted
    // second `latest` show their addresses as they were counted: each of
    // them that the family counted is a line counted from its client (a
    // log put back, not masked), one at least; a line a judged log took
    // tells nothing of them.
    bool AddressesIntact(OpenedLog& log, int64_t latest);
    // Notes a line the log counts as its own, with its client.
    void NoteClient(OpenedLog& log, const LogHit& hit);
    // Whether the log's first lines are lines its family counted (a log of
    // them masked, cut or copied) rather than lines of its own (a
    // rotation's new log); and its own entries as it was counted last.
    // `first`: the key of the line judged first.
    void TakeHoldsFamilyLines(OpenedLog& log, LineKey first);
    // How many lines of this key the log holds after the line being judged,
    // of the keys its own entries counted; they are read once, when first
    // asked for.
    uint32_t LinesAheadOf(OpenedLog& log, LineKey key);
    // Whether a line of this key of a log of the family was counted
    // already: then it is taken (it becomes that log's, unless another log
    // counted it and holds it still). `client`: its client's tag.
    FamilyAllowance::Took TakeCountedLine(FamilyLines& lines, LineKey key, AddressTag client, OpenedLog& log);
    // Whether this hit of the log was counted already (and is taken over by
    // it, its key kept with the log's), counting its new and counted lines.
    // `key` gets the hit's line key; a new line's key is kept by the caller
    // once counted.
    // `contentHash`: the hit's LineContentHash, when it was taken already.
    bool CountedAlready(OpenedLog& log, const LogHit& hit, LineKey& key, const uint32_t* contentHash = nullptr);
    // The line times of this run into the entries, and what judged logs took
    // given up by the entries it came from.
    void FoldLineTimes();

    CDataProcLink m_linkMap;
    std::vector<std::unique_ptr<CDataProcessor>> m_sets;

    bool m_multithreaded = false;
    std::unique_ptr<CAnalysisChunkQueue> m_chunkQueue;
    // Numbers the texts of every visit before the processors see it.
    CHitTextNumbering m_textNumbering;
    std::vector<VisitRecord*> m_visitBatch;
    bool m_batchVisits = false;
    // Notes the times of a visit's hits as dispatching them would.
    void NoteVisitTimes(const VisitRecord& visit);
    void CountVisitBatch(VisitRecord* const* visits, int32_t count);
    // Guards the worker list against a cancel from another thread.
    std::mutex m_workerLock;
    std::vector<std::unique_ptr<AnalysisWorkerInfo>> m_workers;
    // The visits counted when the sets' times were last started afresh;
    // whether the sets of this round are dealt anew by their times.
    int64_t m_visitsAtBalance = 0;
    bool m_balancing = false;
    int32_t m_setBalances = 0;
    // Declared last: its destructor frees open visits while the rest still exists.
    CUserMap m_userMap;
};
