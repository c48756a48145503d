/*
 * Turns web log hits into counted visits. A hit enters through ProcessHit, which classifies it,
 * filters it and adds it to the user map; a visit enters through ProcessVisit, which completes it,
 * filters it, numbers it and sends it down one of three routes: the chunk queue, a batch, or
 * straight to the processor sets. All three routes draw on the same text numbering, which runs
 * once per visit before the route is chosen. Errors, cancelling and progress are shared state too:
 * a failure stores its message and raises the cancel flag, and GetOutcome weighs both against
 * whether the report was written.
 */
#include "analysis/Analyzer.h"

#include "analysis/AnalysisChunkQueue.h"
#include "processors/LogHit.h"
#include "processors/VisitFeeding.h"
#include "foundation/HtmlUtils.h"
#include "settings/FilterMasks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

UserMapSettings MakeUserMapSettings(const AnalyzerSettings& settings)
{
    UserMapSettings map;
    map.visitTimeoutMinutes = settings.visitTimeoutMinutes;
    map.adaptiveVisitClosing = settings.adaptiveVisitClosing;
    map.spidersAsVisitors = settings.spidersAsVisitors;
    map.memoryLimit = settings.visitMemoryLimit;
    map.maxHitsPerVisit = settings.maxHitsPerVisit;
    return map;
}

// The added spaces give the first and last entries a space on both sides like the rest, so InList
// can search for a whole word: " htm " is not found inside " html php ".
std::string WrapList(const std::string& list)
{
    return " " + list + " ";
}

// With tracking code on, FinishVisit can still mark a hit as a spider, so filters on these kinds
// must wait until then.
bool IsDeferringKind(int kind)
{
    return kind == FilterKindOS || kind == FilterKindBrowser || kind == FilterKindSpider;
}

// The memo slot of an agent: its length and five 8-byte words spread over
// it. Agents share long runs ("Mozilla/5.0 (", "like Gecko"), so the words
// come from the start, the quarters and the end; a collision only costs a
// rule look-up, since the slot compares the whole agent.
std::size_t AgentMemoSlot(std::string_view agent, std::size_t slots)
{
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    const std::size_t n = agent.size();
    uint64_t h = n * kMul;
    auto mix = [&](std::size_t at, std::size_t bytes) {
        // Starting from zero keeps the unused bytes defined when fewer than 8 are copied.
        uint64_t word = 0;
        std::memcpy(&word, agent.data() + at, bytes);
        h = (h ^ word) * kMul;
        h ^= h >> 29;
    };
    if (n < 8) {
        mix(0, n);
    } else {
        // For 100 bytes the words start at 0, 25, 50, 75 and 92. The clamp to n - 8 keeps short
        // agents inside the text: with 10 bytes the starts 0, 2, 5, 6, 2 become 0, 2, 2, 2, 2.
        for (const std::size_t at : {std::size_t(0), n / 4, n / 2, n / 4 * 3, n - 8})
            mix(std::min(at, n - 8), 8);
    }
    return static_cast<std::size_t>(h >> 32) % slots;
}

// Text beyond 2047 bytes is cut, so the terminator has room.
void CopyField(char (&target)[2048], std::string_view text)
{
    const std::size_t length = std::min(text.size(), sizeof target - 1);
    std::memcpy(target, text.data(), length);
    target[length] = 0;
}

} // namespace

// A null cancelFlag falls back to the analyzer's own flag, so m_cancel can be dereferenced without
// a check. A flag that is passed in must outlive the analyzer, which writes to it as well.
CAnalyzer::CAnalyzer(CAnalyzerEnvironment* environment, const AnalyzerSettings& settings,
                     std::atomic<bool>* cancelFlag)
    : m_env(environment), m_settings(settings), m_cancel(cancelFlag ? cancelFlag : &m_ownCancel),
      m_pageExtensions(WrapList(settings.pageExtensions)),
      m_fileExtensions(WrapList(settings.downloadExtensions)),
      m_imageExtensions(WrapList(settings.imageExtensions)),
      m_multithreaded(settings.multithreaded), m_userMap(this, MakeUserMapSettings(settings))
{
    // Must see the environment's filters already in place, since ProcessHit relies on the answer
    // for each hit.
    CheckDeferredHitFilters();
    for (CFilter& filter : m_env->GetFilters())
        filter.ResetState();
}

CAnalyzer::~CAnalyzer()
{
    // No worker may outlive the sets it feeds.
    if (!m_workers.empty() || m_chunkQueue) {
        // This raises the shared cancel flag too, so destroying an analyzer with workers or a
        // queue still present cancels whoever else watches that flag.
        Cancel();
        StopWorkerThreads();
    }
    // Visits still waiting in the batch are freed here without being counted.
    DiscardVisitBatch();
}

// ---------------------------------------------------------------- classification

bool CAnalyzer::InList(const std::string& list, std::string_view wrapped)
{
    return list.find(wrapped) != std::string::npos;
}

// Returns the extension in lower case between two spaces, the form InList searches for: "HTML"
// gives " html ". No extension gives an empty view and "/" is passed through. The result may point
// into the caller's buffer, so it is valid only as long as that buffer.
std::string_view CAnalyzer::WrappedExtension(std::string_view url, char* buffer, std::size_t size)
{
    const std::string_view ext = UrlExtensionView(url);
    if (ext.empty())
        return std::string_view();
    if (ext == "/")
        return "/";
    // Two bytes go to the spaces, so a 64-byte buffer holds extensions of up to 62 characters.
    if (ext.size() + 2 > size)
        return std::string_view(" ", 1); // too long for any list: matches none
    buffer[0] = ' ';
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = ext[i];
        // Only A to Z are lowered, whatever the locale; list entries have to be in lower case to
        // match.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        buffer[i + 1] = c;
    }
    buffer[ext.size() + 1] = ' ';
    return std::string_view(buffer, ext.size() + 2);
}

bool CAnalyzer::IsPageFile(std::string_view url) const
{
    char buffer[64];
    const std::string_view wrapped = WrappedExtension(url, buffer, sizeof buffer);
    if (wrapped.empty())
        return false;
    if (wrapped == "/")
        return true;
    // The length test catches the lone space that stands for an overlong extension. Without it the
    // space would be found in every wrapped list. The image list wins over the page list, as in
    // ClassOfExtension.
    if (wrapped.size() < 3 || InList(m_imageExtensions, wrapped))
        return false;
    return InList(m_pageExtensions, wrapped);
}

// The order of the tests decides for an extension that stands in several lists: image comes before
// page, and page before download.
int32_t CAnalyzer::ClassOfExtension(std::string_view wrapped) const
{
    if (wrapped.empty())
        return kHitClassOther;
    if (wrapped == "/")
        return kHitClassPage;
    if (wrapped.size() < 3)
        return kHitClassOther;
    if (InList(m_imageExtensions, wrapped))
        return kHitClassImage;
    if (InList(m_pageExtensions, wrapped))
        return kHitClassPage;
    if (InList(m_fileExtensions, wrapped))
        return kHitClassDownload;
    return kHitClassOther;
}

void CAnalyzer::ClassifyHit(LogHit& hit)
{
    // Rewrites the URL in place, so it has to run before the extension is read from it.
    m_env->NormalizePageUrl(hit.url, sizeof hit.url);
    char buffer[64];
    const std::string_view url(hit.url, strnlen(hit.url, sizeof hit.url));
    const std::string_view wrapped = WrappedExtension(url, buffer, sizeof buffer);
    // The class of an extension is asked of the lists once while it stays
    // in its memo slot: a site has few extensions.
    if (wrapped.size() >= 3 && wrapped.size() <= sizeof(ExtensionMemo::text)) {
        // For " gif " the sum is 5 * 31 + 103 * 7 + 102 = 978, from the length and the first and
        // last letters, taken modulo the memo size.
        const std::size_t slot = (wrapped.size() * 31 + static_cast<unsigned char>(wrapped[1]) * 7 +
                                  static_cast<unsigned char>(wrapped[wrapped.size() - 2])) %
                                 kExtensionMemoSize;
        ExtensionMemo& memo = m_extensionMemo[slot];
        // The whole text is compared, so two extensions that share a slot merely replace each
        // other and never borrow a class.
        if (memo.length != wrapped.size() || std::memcmp(memo.text, wrapped.data(), wrapped.size()) != 0) {
            std::memcpy(memo.text, wrapped.data(), wrapped.size());
            memo.length = static_cast<uint8_t>(wrapped.size());
            memo.hitClass = ClassOfExtension(wrapped);
        }
        hit.hitClass = memo.hitClass;
    } else {
        hit.hitClass = ClassOfExtension(wrapped);
    }

    const std::string_view agent(hit.agent, strnlen(hit.agent, sizeof hit.agent));
    AgentMemo& memo = m_agentMemo[AgentMemoSlot(agent, kAgentMemoSize)];
    // The valid flag is needed for an empty agent, which would otherwise match a slot whose text
    // is still empty.
    if (!memo.valid || memo.agent != agent) {
        memo.agent.assign(agent);
        memo.valid = true;
        memo.spider = SpiderOfAgent(agent);
    }
    hit.spider = memo.spider ? 1 : 0;
}

bool CAnalyzer::SpiderOfAgent(std::string_view agent)
{
    // Called on the analysis thread only, which also numbers the visits: an
    // agent whose visit was numbered earlier in the round is answered by its
    // number, not asked of the rule table, whose cache holds fewer agents
    // than a long-tailed log has.
    const uint32_t number = m_textNumbering.Find(HitTextAgent, agent);
    // Counts the look-ups that the agent memo in ClassifyHit could not answer.
    ++m_spiderLookups;
    return !m_env
                ->LookupNumberedAgent(FilterEnvironment::SpiderRules, agent, m_textNumbering.Round(), number)
                .empty();
}

// One enabled filter of a deferring kind, alone or as an enabled criterion of a multiple-hit
// filter, postpones all hit filters: ProcessHit then skips the whole check and FinishVisit makes
// it instead.
void CAnalyzer::CheckDeferredHitFilters()
{
    m_deferredHitFilters = false;
    // FinishVisit runs postponed filters only when tracking code is on, so without it nothing may
    // be deferred.
    if (!m_settings.trackingCode)
        return;
    for (const CFilter& filter : m_env->GetFilters()) {
        if (!filter.Enabled)
            continue;
        if (filter.FilterCriteria == kFilterSingle && IsDeferringKind(filter.Filter)) {
            m_deferredHitFilters = true;
            return;
        }
        if (filter.FilterCriteria == kFilterMultipleHits) {
            for (const CFilter& criterion : filter.Criteria) {
                if (criterion.Enabled && IsDeferringKind(criterion.Filter)) {
                    m_deferredHitFilters = true;
                    return;
                }
            }
        }
    }
}

void CAnalyzer::ProcessHit(LogHit& hit)
{
    ClassifyHit(hit);
    // Tracker requests are noted before the hit filters run, so a filter that rejects the image
    // request does not lose its signal. The request then goes on like any other hit.
    if (m_settings.trackingCode && !hit.spider) {
        const std::string_view url(hit.url, strnlen(hit.url, sizeof hit.url));
        if (m_env->IsTrackerImageRequest(url)) {
            const std::string_view query(hit.query, strnlen(hit.query, sizeof hit.query));
            char value = 0;
            // Reads one character of the parameter v, at the start of the query or after an
            // ampersand: "v=1" gives '1', "a=5&v=0" gives '0', while "v=" and "xv=1" leave 0.
            // Values other than '0' and '1' are ignored below.
            if (query.substr(0, 2) == "v=") {
                value = query.size() > 2 ? query[2] : 0;
            } else {
                const std::size_t pos = query.find("&v=");
                if (pos != std::string_view::npos && pos + 3 < query.size())
                    value = query[pos + 3];
            }
            if ((value == '0' || value == '1') && !m_userMap.AddTrackerHit(hit, value == '1'))
                throw AnalysisError(kTooManyVisitorsMessage);
        }
    }
    if (!m_deferredHitFilters && !PassesLogHitFilters(m_env->GetFilters(), *m_env, hit)) {
        ++m_linesRejected.filtered;
        return;
    }
    // With deferred filters a hit counts as accepted here even if FinishVisit later removes it.
    ++m_hitsAccepted;
    if (!m_userMap.AddHit(hit))
        throw AnalysisError(kTooManyVisitorsMessage);
}

// ---------------------------------------------------------------- dispatch

void CAnalyzer::DispatchHit(PackedHitRecord hit)
{
    const int32_t time = hit.Time();
    if (time > m_lastHitTime)
        m_lastHitTime = time;
    // Zero means no time has been noted yet, so the first hit sets the lower bound whatever its
    // time.
    if (time < m_firstHitTime || m_firstHitTime == 0)
        m_firstHitTime = time;
    m_newData = true;
    for (auto& set : m_sets) {
        if (TakesHit(set->GetFlags(), hit.Status(), hit.Spider() != 0))
            set->ProcessHit(hit);
    }
}

namespace {

// Takes the hits the predicate selects out of the visit, in order.
template <class Select, class Take>
bool RemoveHits(VisitRecord& visit, Select&& select, Take&& take)
{
    bool removed = false;
    PackedHit* previous = nullptr;
    PackedHit* hit = visit.hits.head;
    while (hit) {
        // Read before take runs, because take may free the hit.
        PackedHit* next = hit->next;
        if (select(hit->Record())) {
            if (previous)
                previous->next = next;
            else
                visit.hits.head = next;
            if (visit.hits.tail == hit)
                visit.hits.tail = previous;
            --visit.hitCount;
            // Size and count are corrected while the hit still exists; after take its record may
            // be gone.
            visit.memorySize -= static_cast<int32_t>(hit->Record().Size() + kPackedHitOverhead);
            hit->next = nullptr;
            take(hit);
            removed = true;
        } else {
            previous = hit;
        }
        hit = next;
    }
    return removed;
}

} // namespace

// Each new visit goes through ProcessVisit while the original is still in FinishVisit, so in
// direct or batched counting the spider visits are numbered and handed on ahead of the visit they
// came from.
void CAnalyzer::SplitSpiderHits(VisitRecord& visit)
{
    std::vector<PackedHit*> moved;
    RemoveHits(
        visit, [](PackedHitRecord hit) { return hit.Spider() != 0; },
        [&](PackedHit* hit) { moved.push_back(hit); });
    // Every spider hit becomes a visit of its own holding a copy of the hit:
    // the original may live in this visit's slab, which goes with this visit.
    for (std::size_t i = 0; i < moved.size(); ++i) {
        VisitRecord* spider = nullptr;
        try {
            spider = NewVisitRecord();
            spider->memorySize = kVisitRecordMemory;
            spider->spiderVisit = 1;
            const PackedHitRecord record = moved[i]->Record();
            CUserMap::AppendPackedHit(
                spider, CopyPackedHitInto(spider->slab.Allocate(PackedHitCopySize(record)), record));
        } catch (...) {
            DeleteVisit(spider);
            // The original of hit i has not been freed yet, so the clean-up starts at i. In the
            // second handler below it has, so that one starts at i + 1.
            for (std::size_t j = i; j < moved.size(); ++j)
                FreePackedHit(moved[j]);
            throw;
        }
        FreePackedHit(moved[i]);
        bool taken = false;
        try {
            // No finishing here: the hit has already been marked and has passed any deferred
            // filters.
            taken = ProcessVisit(spider, false);
        } catch (...) {
            DeleteVisit(spider);
            for (std::size_t j = i + 1; j < moved.size(); ++j)
                FreePackedHit(moved[j]);
            throw;
        }
        if (!taken)
            DeleteVisit(spider);
    }
}

// The order of the steps matters. Hits are marked first so that the deferred filters see the
// spider mark, filtered next so that rejected hits do not become spider visits, and only then are
// times, referrer and view times worked out from the hits that remain.
void CAnalyzer::FinishVisit(VisitRecord& visit)
{
    if (m_settings.trackingCode) {
        bool marked = false;
        const char first = visit.trackerState[0];
        // A first byte that is neither zero nor the marked state means the field holds an agent
        // text, and the visit's hits with exactly that agent become spider hits.
        if (first != 0 && first != VisitRecord::kMarkedTrackerState) {
            const std::string_view agent(visit.trackerState, strnlen(visit.trackerState, sizeof visit.trackerState));
            for (PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
                const PackedHitRecord record = hit->Record();
                if (record.Agent() == agent) {
                    record.SetSpider(1);
                    record.SetTrackerSpider(1);
                    marked = true;
                }
            }
        }
        bool removed = false;
        if (m_deferredHitFilters) {
            removed = RemoveHits(
                visit,
                [&](PackedHitRecord hit) { return !PassesPackedHitFilters(m_env->GetFilters(), *m_env, hit); },
                [](PackedHit* hit) { FreePackedHit(hit); });
        }
        if (marked && !m_settings.spidersAsVisitors)
            SplitSpiderHits(visit);
        // Removed hits may have been the earliest or latest, so both bounds are found again by a
        // full scan that does not rely on the list being in time order. An emptied visit keeps its
        // old times, and ProcessVisit rejects it.
        if ((marked || removed) && visit.hits.head) {
            int32_t low = visit.hits.head->Record().Time();
            int32_t high = low;
            for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
                low = std::min(low, hit->Record().Time());
                high = std::max(high, hit->Record().Time());
            }
            visit.firstTime = low;
            visit.lastTime = high;
        }
    }

    // Referrer of the visit: its first hit's, or that of its first page view.
    visit.referrer[0] = 0;
    const PackedHit* firstHit = visit.hits.head;
    if (firstHit) {
        const PackedHit* source = firstHit;
        // With an image first and a page second, the page's referrer is taken; without a page view
        // the first hit's stays.
        if (firstHit->Record().HitClass() != kHitClassPage) {
            for (const PackedHit* hit = firstHit; hit; hit = hit->next)
                if (hit->Record().HitClass() == kHitClassPage) {
                    source = hit;
                    break;
                }
        }
        CopyField(visit.referrer, source->Record().Referrer());
    }

    // View time of a page view: the time until the next page view.
    PackedHitRecord previous;
    for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
        const PackedHitRecord record = hit->Record();
        if (record.HitClass() != kHitClassPage)
            continue;
        // Pages at 100 and 160 with an image at 120 give the first page 60. A failed page gets no
        // view time but still ends the one before it: pages at 100, 130 (failed) and 160 give the
        // first 30. The last page gets none.
        if (!previous.IsNull() && IsSuccessfulStatus(previous.Status()) && record.Time() > previous.Time())
            previous.SetViewTime(record.Time() - previous.Time());
        previous = record;
    }
}

// A true result means the visit has been taken over and the caller must not touch it again. False
// leaves it with the caller to free, both when it was rejected and when it was counted directly.
bool CAnalyzer::ProcessVisit(VisitRecord* visit, bool finish)
{
    // Finishing the visit waits for its hits to arrive from memory; the
    // numbering's table of addresses loads meanwhile.
    m_textNumbering.Prefetch(visit->clientIPv4);
    if (finish)
        FinishVisit(*visit);
    if (!visit->hits.head)
        return false;
    if (!PassesVisitFilters(m_env->GetFilters(), *m_env, *visit))
        return false;
    // Comes after the filters, so rejected visits are not numbered, and before the routes part, so
    // queued and batched visits already carry their numbers.
    m_textNumbering.NumberVisit(*visit);
    if (m_chunkQueue) {
        QueueVisit(visit);
        return true;
    }
    if (m_batchVisits) {
        // A full batch is counted before this visit joins it: should the
        // count fail, the visit is still the caller's to free.
        if (m_visitBatch.size() >= kVisitBatch)
            FlushVisitBatch();
        NoteVisitTimes(*visit);
        ++m_visitsCounted;
        m_visitBatch.push_back(visit);
        return true;
    }
    // On the direct route every set sees the visit's hits before any set is given the visit
    // itself.
    for (const PackedHit* hit = visit->hits.head; hit; hit = hit->next)
        DispatchHit(hit->Record());
    for (auto& set : m_sets) {
        const int32_t flags = set->GetFlags();
        if (!(flags & kProcessVisits))
            continue;
        if ((flags & kSkipSpiderVisits) && visit->spiderVisit)
            continue;
        set->ProcessVisit(*visit);
    }
    ++m_visitsCounted;
    return false;
}

// Does for a batched visit what DispatchHit does for single hits, since CountVisitBatch feeds the
// sets without going through DispatchHit.
void CAnalyzer::NoteVisitTimes(const VisitRecord& visit)
{
    m_newData = true;
    for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
        const int32_t time = hit->Record().Time();
        if (time > m_lastHitTime)
            m_lastHitTime = time;
        if (time < m_firstHitTime || m_firstHitTime == 0)
            m_firstHitTime = time;
    }
}

void CAnalyzer::FlushVisitBatch()
{
    if (m_visitBatch.empty())
        return;
    VisitRecord* const* visits = m_visitBatch.data();
    const auto count = static_cast<int32_t>(m_visitBatch.size());
    try {
        CountVisitBatch(visits, count);
    } catch (...) {
        // The batch is emptied on failure too. Some sets may already have counted it, so keeping
        // it would let a later flush count those visits twice.
        DiscardVisitBatch();
        throw;
    }
    DiscardVisitBatch();
}

// Works set by set rather than visit by visit, so a set that takes everything can be given the
// whole array in one call. Each set still gets the visits in the order they joined the batch.
void CAnalyzer::CountVisitBatch(VisitRecord* const* visits, int32_t count)
{
    for (auto& set : m_sets) {
        const int32_t flags = set->GetFlags();
        if (TakesEveryHitAndVisit(flags)) {
            set->ProcessVisits(visits, count);
            continue;
        }
        // A set with filters of its own is fed as DispatchHit and
        // ProcessVisit feed it.
        for (int32_t i = 0; i < count; ++i)
            FeedVisit(*set, flags, *visits[i]);
    }
}

void CAnalyzer::DiscardVisitBatch()
{
    for (VisitRecord* visit : m_visitBatch)
        DeleteVisit(visit);
    m_visitBatch.clear();
}

// Takes ownership; a null set is ignored. Sets are fed in the order they were added.
void CAnalyzer::AddProcessorSet(std::unique_ptr<CDataProcessor> set)
{
    if (set)
        m_sets.push_back(std::move(set));
}

// ---------------------------------------------------------------- progress and errors

void CAnalyzer::SetProgress(const std::string& text, int32_t percent, bool force)
{
    if (m_observer)
        m_observer->OnProgress(text, percent, force);
}

void CAnalyzer::SetCaption(const std::string& caption)
{
    if (m_observer)
        m_observer->OnCaption(caption);
}

// The three texts change under one lock, so GetError never returns a message with another error's
// title. A later error replaces an earlier one.
void CAnalyzer::SetError(const std::string& message, const std::string& title, const std::string& helpTopic)
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    m_errorMessage = message;
    m_errorTitle = title;
    m_errorHelp = helpTopic;
}

// Warnings only pile up; GetOutcome does not look at them.
void CAnalyzer::Warn(const std::string& message)
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    m_warnings.push_back(message);
}

std::vector<std::string> CAnalyzer::GetWarnings() const
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_warnings;
}

void CAnalyzer::GetError(std::string& message, std::string& title, std::string& helpTopic) const
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    message = m_errorMessage;
    title = m_errorTitle;
    helpTopic = m_errorHelp;
}

// An error comes first, because Fail also raises the cancel flag and would otherwise be reported
// as a cancellation. A report already written comes next, so a cancel that arrives afterwards
// still ends as Succeeded.
AnalysisOutcome CAnalyzer::GetOutcome() const
{
    {
        std::lock_guard<std::mutex> lock(m_errorLock);
        if (!m_errorMessage.empty())
            return AnalysisOutcome::Failed;
    }
    if (m_reportWritten.load())
        return AnalysisOutcome::Succeeded;
    return IsCancelled() ? AnalysisOutcome::Cancelled : AnalysisOutcome::Succeeded;
}

void CAnalyzer::SetReportWritten()
{
    // Set before the observer is told, so an observer that asks for the outcome in its callback
    // already finds it.
    m_reportWritten.store(true);
    if (m_observer)
        m_observer->OnReportWritten();
}

void CAnalyzer::Fail(const std::string& message, const std::string& title)
{
    // The message is stored before the flag goes up, so a thread that reacts to the flag finds the
    // reason in place. Unlike Cancel, this leaves the workers' own stop flags alone.
    SetError(message, title, "");
    m_cancel->store(true);
}

void CAnalyzer::Cancel()
{
    m_cancel->store(true);
    // The lock keeps the worker list from changing under the loop for code that takes the same
    // lock.
    std::lock_guard<std::mutex> lock(m_workerLock);
    for (auto& worker : m_workers)
        worker->stop.store(true);
}

void CAnalyzer::SetStep(int32_t kind, int32_t total, int32_t base)
{
    m_stepKind = kind;
    m_stepTotal = total;
    m_stepBase = base;
    // Lets the first progress text of the new step through even if it equals the last one sent.
    m_lastStepText.clear();
}

void CAnalyzer::SetStepProgress(int32_t done)
{
    char text[600];
    switch (m_stepKind) {
    case StepReport:
    case StepSave: {
        // A total of zero is taken as 1 to avoid dividing by zero.
        const int64_t total = m_stepTotal == 0 ? 1 : m_stepTotal;
        // Base 3, done 1 and total 8 give 400 / 8 = 50. The 64-bit product cannot overflow, and
        // the cap holds the result at 100 when the work exceeds the total.
        const int64_t percent = std::min<int64_t>((static_cast<int64_t>(m_stepBase) + done) * 100 / total, 100);
        std::string step;
        if (m_stepKind == StepReport) {
            step = "Creating " + ReportStepName();
        } else {
            step = m_stepName;
        }
        std::snprintf(text, sizeof text, "%s: %d%%", step.c_str(), static_cast<int>(percent));
        // Sends a text only when it changes: with a total of 1000 and base 0, steps 10 to 19 all
        // read 1% and cause one call.
        if (m_lastStepText != text) {
            m_lastStepText = text;
            SetProgress(text, static_cast<int32_t>(percent), true);
        }
        break;
    }
    // Here and for the log check, done is already a percentage; total and base are not used.
    case StepFlush:
        std::snprintf(text, sizeof text, "Processing advanced statistics: %d%%", static_cast<int>(done));
        SetProgress(text, done, done == 0 || done == 100);
        break;
    case StepCheckLogs:
        std::snprintf(text, sizeof text, "Checking log files: %d%%", static_cast<int>(done));
        SetProgress(text, done, done == 0 || done == 100);
        break;
    default: break;
    }
}

void CAnalyzer::SetFlushProgress(int32_t percent)
{
    // A caller has to begin with 0, since that call selects the step; otherwise the value is shown
    // under whichever step was set before.
    if (percent == 0)
        SetStep(StepFlush, 100);
    SetStepProgress(percent);
}
