// The run of an analysis: cache preparation, log discovery, per-file reading
// with resume lines, intermediate saves and the final save.

#include "platform/StorageContainer.h"
#include "processors/AnalysisCache.h"
#include "analysis/Analyzer.h"
#include "analysis/DnsLookup.h"
#include "analysis/LogDiscovery.h"
#include "processors/LogHit.h"
#include "analysis/LogReader.h"
#include "foundation/FileUtils.h"
#include "foundation/MemoryManager.h"
#include "foundation/Sha1.h"
#include "platform/CacheLockFile.h"
#include "processors/ProcessorSet.h"
#include "settings/Profile.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

namespace {

const char* const kAnalysisTitle = "Analysis";

std::string EntryName(const std::string& name, const std::string& member)
{
    return member.empty() ? name : name + '\x01' + member;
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
    linesRead = 0;
    firstHitTime = lastHitTime = 0;
    isaTmgSeen = urlPathsLowerCased = false;
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    m_env->GetTimeRange(now, rangeStart, rangeEnd, allTime);
    deleteCacheAfterRun = !m_env->KeepAnalysisResults() && !m_env->PublishesToWebServer();
    if (m_env->UsesTimeRangeCache()) {
        SetCaption(kAnalysisTitle);
        SetProgress("Loading time range cache...", 0, true);
        m_env->LoadTimeRangeCache();
    }
    const std::string pathText = m_env->GetLogPathText();
    if (IsCancelled())
        return;
    const int32_t savesBefore = savesMade;
    // Nothing leaves the run: the error is told like any other, and a cache
    // that a save of this run left half-written is not resumed.
    const bool ran = RunStep(kAnalysisTitle, [&] {
        PrepareCache();
        if (!IsCancelled())
            RunAnalysis(pathText);
    });
    if (!ran && savesMade > savesBefore)
        InvalidateCache();
    if (deleteCacheAfterRun && !cachePath.empty())
        CAnalysisCache::DeleteCacheFile(cachePath);
}

void CAnalyzer::RunAnalysis(const std::string& pathText)
{
    const int32_t savesBefore = savesMade;
    if (!RunStep(kAnalysisTitle, [&] { CreateProcessors(false); }))
        return;
    bool found = false;
    // A log that two masks name is read once.
    std::set<std::string> seen;
    for (const LogMask& mask : SplitLogPathText(pathText)) {
        if (IsCancelled())
            break;
        const bool wildcard = mask.mask.find_first_of("*?") != std::string::npos;
        if (!found && (mask.subFolders || (m_env->UsesTimeRangeCache() && !allTime && wildcard)))
            SetProgress("Looking for log files...", 0, true);
        for (const LogFileRef& file : FindMaskFiles(mask, false, m_cancel)) {
            if (IsCancelled())
                break;
            found = true;
            if (seen.insert(file.path).second)
                AnalyzeLog(mask.source, file.path, file.member);
        }
    }
    if (!found && !IsCancelled()) {
        Fail("There are no log files to analyze", kAnalysisTitle);
        return;
    }
    SetCaption(kAnalysisTitle);
    // Whether the cache holds everything this run counted.
    bool cacheComplete = false;
    if (!IsCancelled()) {
        RunStep(kAnalysisTitle, [&] {
            // A cache that was not continued is replaced even when nothing new
            // was counted: it holds the statistics of other settings or of
            // logs that changed, which the reports must not show.
            if (newData || settingsChanged || !cachePresent) {
                const int32_t savesBeforeLast = savesMade;
                SaveIntermediateData();
                cacheComplete = savesMade > savesBeforeLast;
            } else {
                cacheComplete = true;
            }
            DeleteProcessorSets();
        });
    }
    // A run that saved part of its data and then stopped would leave a cache
    // whose analysed-log list resumes past hits that were never counted. A
    // cancel that comes after the last save leaves a complete cache.
    if (!cacheComplete && savesMade > savesBefore)
        InvalidateCache();
    SetCaption(kAnalysisTitle);
    if (!IsCancelled())
        RunStep("Report", [&] { reportPath = m_env->MakeAndOpenReports(*this); });
    DeleteProcessorSets();
}

void CAnalyzer::CreateProcessors(bool singleList)
{
    DeleteProcessorSets();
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
}

// ---------------------------------------------------------------- one log

bool CAnalyzer::QueryAnalyzedLog(const std::string& name, const std::string& member, int64_t& resumeLine,
                                 bool& noHit)
{
    resumeLine = 0;
    AnalyzedLogFields fields;
    if (!GetAnalyzedLogEntry(analyzedLogs, EntryName(name, member).c_str(), fields))
        return true;
    resumeLine = fields.resumeLine;
    noHit = fields.noHit;
    return !fields.complete;
}

void CAnalyzer::RecordAnalyzedLog(const std::string& name, const std::string& member, int64_t lines,
                                  bool complete, bool noHit, const std::array<uint8_t, 20>& fingerprint,
                                  int32_t fingerprintLength, int64_t fileSize, int64_t writeTime, bool downloaded)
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
    SetAnalyzedLogEntry(analyzedLogs, EntryName(name, member).c_str(), fields);
}

bool CAnalyzer::HoldsLastLine(const std::string& name, const std::string& member, bool compressed, int64_t fileSize,
                              int64_t writeTime)
{
    AnalyzedLogFields previous;
    const bool known = GetAnalyzedLogEntry(analyzedLogs, EntryName(name, member).c_str(), previous);
    constexpr int64_t kFileTimeEpochDelta = 11644473600LL;
    const int64_t now = (std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count() +
                         kFileTimeEpochDelta) *
                        10000000;
    return HoldsUnterminatedLastLine(known ? &previous : nullptr, compressed || !member.empty(), fileSize,
                                     writeTime, now);
}

void CAnalyzer::AnalyzeLog(int32_t source, const std::string& path, const std::string& member)
{
    if (member.empty() && IsZipFile(path)) {
        const int32_t count = CountZipLogEntries(path);
        if (count == 0)
            return;
        std::vector<std::string> members;
        if (count > 0 && ListZipLogEntries(path, members) && !members.empty()) {
            for (const std::string& name : members) {
                if (IsCancelled())
                    return;
                AnalyzeLog(source, path, name);
            }
            return;
        }
    }
    // A local copy of a downloaded log keeps its entries under its remote
    // name, so that a copy made again under another local name keeps its history.
    const std::string remoteName = m_env->GetDownloadRemoteName(path);
    const bool downloaded = !remoteName.empty();
    const std::string& name = downloaded ? remoteName : path;
    int64_t resumeLine = -1;
    bool noHit = true;
    if (!QueryAnalyzedLog(name, member, resumeLine, noHit))
        return;

    std::array<uint8_t, 20> fingerprint{};
    int fingerprintLength = -1;
    const bool compressed = IsCompressedLogFile(path);
    auto takeFingerprint = [&] {
        Sha1Digest digest{};
        if (GetFileFingerprint(2048, fingerprintLength, digest, path, compressed))
            std::memcpy(fingerprint.data(), &digest, std::min(sizeof digest, fingerprint.size()));
        else
            fingerprintLength = 0;
    };

    // Size and write time as the log is opened: a log that grows while it is
    // read must look grown to the next run.
    int64_t fileSize = 0;
    int64_t writeTime = 0;
    if (downloaded) {
        m_env->GetDownloadCopyInfo(remoteName, fileSize, writeTime);
    } else {
        fileSize = GetFileSize64(path);
        writeTime = GetFileWriteTime64(path);
    }
    int32_t knownLength = -1;
    if (!m_env->IsLogInTimeRange(source, name, member, downloaded, rangeStart, rangeEnd, allTime, fingerprint,
                                 knownLength)) {
        // Known to hold no hit of the time range: complete without reading.
        fingerprintLength = knownLength;
        if (fingerprintLength < 0)
            takeFingerprint();
        RecordAnalyzedLog(name, member, 0, true, true, fingerprint, fingerprintLength, fileSize, writeTime,
                          downloaded);
        return;
    }
    takeFingerprint();

    const bool holdTail = HoldsLastLine(name, member, compressed, fileSize, writeTime);
    // Host names are looked up first, so that the reading below finds them
    // in the cache.
    if (DNSCache* hostNames = m_env->GetDnsLookupCache()) {
        LookupHostNames(*this, *hostNames, source, path, name, member, resumeLine, holdTail);
        if (IsCancelled())
            return;
    }
    CLogReader reader(m_env->GetReaderSettings(source), allTime, rangeStart, rangeEnd);
    reader.SetHoldUnterminatedTail(holdTail);
    std::string caption = "Analyzing " + GetFileName(name);
    if (!member.empty())
        caption += "/" + member;
    SetCaption(caption);
    if (!RunStep("Log", [&] { reader.Open(path, member, resumeLine); }))
        return;
    SetProgress("Analyzing log: 0% (0 lines)", 0, true);

    auto hit = std::make_unique<LogHit>();
    int percent = 0;
    int lastPercent = -1;
    int64_t lines = 0;
    bool eof = false;
    char text[96];
    while (!eof && !IsCancelled()) {
        if (reader.ReadNextHit(percent, lines, *hit, eof)) {
            RunStep(kAnalysisTitle, [&] { ProcessHit(*hit); });
            noHit = false;
        }
        if (percent != lastPercent && !IsCancelled()) {
            RunStep(kAnalysisTitle, [&] {
                RecordAnalyzedLog(name, member, std::max(lines, resumeLine), false, noHit, fingerprint,
                                  fingerprintLength, fileSize, writeTime, downloaded);
                bool saved = false;
                CheckMemoryUse(saved);
                if (saved)
                    SetCaption(caption);
            });
            if (!IsCancelled()) {
                std::snprintf(text, sizeof text, "Analyzing log: %d%% (%lld lines)", percent,
                              static_cast<long long>(lines));
                SetProgress(text, percent, percent == 100);
            }
        }
        lastPercent = percent;
    }
    linesRead += std::max<int64_t>(0, lines - std::max<int64_t>(resumeLine, 0));
    if (!IsCancelled())
        RunStep(kAnalysisTitle, [&] { m_userMap.FlushAll(); });
    RunStep(kAnalysisTitle, [&] { reader.Close(); });
    // A log whose reading ended through a read error, or before a last line
    // that may still be being written, is not complete: the next run reads on
    // from the last line counted.
    if (!IsCancelled()) {
        const bool complete = !reader.HasReadError() && !reader.TailHeld();
        if (resumeLine > 0)
            m_env->ForgetLogTimeRange(source, name, member);
        else if (complete)
            m_env->RecordLogTimeRange(source, name, member, downloaded, reader.FirstHitTime(), reader.LastHitTime(),
                                      fingerprint, fingerprintLength);
        RecordAnalyzedLog(name, member, lines, complete, noHit, fingerprint, fingerprintLength, fileSize, writeTime,
                          downloaded);
    }
    isaTmgSeen = isaTmgSeen || reader.IsaTmgSeen();
    urlPathsLowerCased = urlPathsLowerCased || reader.UrlPathsLowerCased();
}

// ---------------------------------------------------------------- the cache

bool CAnalyzer::WriteCacheHeader(CAnalysisCache& cache)
{
    std::string signature1, signature2;
    m_env->BuildSettingsSignature(signature1, signature2);
    if (!cache.CreateNumberedStream({kCacheHeaderKey}, true))
        return false;
    const int32_t version = kCacheHeaderVersion;
    const int32_t times[2] = {firstHitTime, lastHitTime};
    const uint8_t flags[2] = {static_cast<uint8_t>(isaTmgSeen), static_cast<uint8_t>(urlPathsLowerCased)};
    bool ok = cache.WriteRecord(&version, 4) && cache.WriteRecord(times, 8) && cache.WriteRecord(flags, 2) &&
              WriteText(cache, signature1) && WriteText(cache, signature2) &&
              WriteText(cache, m_env->GetProfileText()) && WriteText(cache, m_env->GetReportSettingsText()) &&
              WriteText(cache, m_env->GetUsedTablesText());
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
    firstHitTime = times[0];
    lastHitTime = times[1];
    if (timesOnly)
        return cache.CloseStreams();
    uint8_t flags[2] = {0, 0};
    if (!ReadFixed(cache, 2, flags))
        return false;
    isaTmgSeen = flags[0] != 0;
    urlPathsLowerCased = flags[1] != 0;
    std::string signature1, signature2, stored;
    m_env->BuildSettingsSignature(signature1, signature2);
    if (!valid) {
        cache.CloseStreams();
        return false;
    }
    if (!ReadText(cache, stored) || stored != signature1 || !ReadText(cache, stored) || stored != signature2) {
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
    }
    return cache.CloseStreams() && valid;
}

void CAnalyzer::PrepareCache()
{
    cachePath = m_env->GetCachePath();
    cachePresent = newData = settingsChanged = false;
    if (cachePath.empty())
        return;
    if (!m_env->KeepAnalysisResults()) {
        CAnalysisCache::DeleteCacheFile(cachePath);
        return;
    }
    bool continued = false;
    bool changed = false;
    if (FileExists(cachePath)) {
        SetCaption(kAnalysisTitle);
        SetProgress("Looking for log files...", 0, true);
        // A lock file that another writer holds means the cache is being
        // written: it is not continued. One left behind is taken away.
        CAnalysisCache cache;
        if (CacheLockFile::RemoveStale(CAnalysisCache::GetLockFileName(cachePath)) && cache.Open(cachePath, 2)) {
            continued = ReadCacheHeader(cache, false, &changed) && LoadAnalyzedLogList(analyzedLogs, cache) &&
                        CheckAnalyzedLogs(analyzedLogs, [this](const std::string& remote) {
                            return m_env->LocateDownloadedLog(remote);
                        });
            cache.Close();
        }
    }
    if (continued) {
        cachePresent = true;
        settingsChanged = changed;
    } else {
        ClearAnalyzedLogList(analyzedLogs);
        firstHitTime = lastHitTime = 0;
    }
}

void CAnalyzer::InvalidateCache()
{
    if (!cachePath.empty())
        CAnalysisCache::DeleteCacheFile(cachePath);
    cachePresent = false;
}

void CAnalyzer::SaveIntermediateData()
{
    stepName = "Saving intermediate data";
    int32_t total = 0;
    for (auto& set : m_sets)
        total += set->GetSaveWeight();
    SetStep(StepSave, total, 0);
    SetStepProgress(0);
    // A run without a cache file (a profile that was never saved) keeps nothing.
    if (cachePath.empty()) {
        newData = false;
        return;
    }
    const std::string folder = GetFileFolder(cachePath);
    if (!folder.empty() && !FolderExists(folder) && !CreateFolderPath(folder, 0700))
        throw AnalysisError("Cannot create folder " + folder);

    const char* const openFailure = cachePresent ? "Cannot open cache file " : "Cannot create cache file ";
    // The lock file is held while the cache is opened for writing; one that
    // another writer holds keeps this save out.
    const std::string lockPath = CAnalysisCache::GetLockFileName(cachePath);
    if (!CacheLockFile::RemoveStale(lockPath))
        throw AnalysisError(openFailure + cachePath);
    CacheLockFile lock;
    lock.Acquire(lockPath);
    CAnalysisCache cache;
    bool opened = false;
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (cache.Open(cachePath, cachePresent ? kCacheOpenOrCreate : kCacheReplace)) {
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
    lock.Release(true);
    if (!opened)
        throw AnalysisError(openFailure + cachePath);

    bool ok = WriteCacheHeader(cache);
    if (ok) {
        cachePresent = true;
        ok = SaveAnalyzedLogList(analyzedLogs, cache);
    }
    for (auto& set : m_sets) {
        if (!ok)
            break;
        ok = set->SaveToCache(&cache);
        const int32_t weight = set->GetSaveWeight();
        if (ok && weight > 0) {
            m_stepBase += weight;
        }
    }
    ok = cache.Close() && ok;
    if (!ok) {
        CAnalysisCache::DeleteCacheFile(cachePath);
        cachePresent = false;
        throw AnalysisError("Cannot save data to cache file " + cachePath);
    }
    ++savesMade;
    SetStepProgress(0);
    newData = false;
}

void CAnalyzer::CheckMemoryUse(bool& saved)
{
    saved = false;
    if (AnalyzerMemoryTotal() <= m_settings.saveMemoryThreshold)
        return;
    saved = true;
    SaveIntermediateData();
    DeleteProcessorSets();
    CreateProcessors(false);
}

void CAnalyzer::CollectReportFormats()
{
    const CProfile* profile = m_env->GetProfile();
    const COptions* options = m_env->GetOptions();
    if (!profile || !options || profile->MainReportDest.Type != CReportDest::Multiple)
        return;
    for (const CReportDest& dest : profile->ReportDests) {
        if (!dest.Enabled || dest.Type == CReportDest::WebServer)
            continue;
        bool known = false;
        for (const CReportFormat& format : reportFormats)
            if (format.IsEquivalent(*options, dest.Format)) {
                known = true;
                break;
            }
        if (!known)
            reportFormats.push_back(dest.Format);
    }
}
