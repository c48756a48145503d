// Accumulation of the custom-table processor: the table's own conditions and
// filters, which keys a visit and its hits get, and how hit and visit values
// are added to the items of the day lists.

#include "processors/CustomTableProcessor.h"

#include "processors/FilterEnvironment.h"
#include "processors/HardcodedTables.h"
#include "processors/VisitRecord.h"
#include "processors/CustomTableKinds.h"
#include "processors/TextHash.h"
#include "settings/Options.h"
#include "settings/FilterMasks.h"
#include "settings/Profile.h"

#include <algorithm>
#include <cstring>

namespace {

// These are the kinds that a filter with a single condition tests against the visit as a whole.
// Host and country filters are not among them: PassesVisitFilters tests those two against the
// visit's first hit instead.
bool IsVisitFilterKind(int kind)
{
    return (kind >= 8 && kind <= 11) || kind == 18 || kind == 23 || kind == 24;
}

// Calls f for every part of a text cut at the multi-key separator.
template <class F>
void ForEachPart(std::string_view text, F&& f)
{
    // An empty text still gives one call, with an empty part, and separators side by side or at
    // the end give empty parts too. With a comma standing for the separator, "a,,b" gives "a", ""
    // and "b". After a trailing separator, at equals the text's size, which substr accepts and
    // answers with an empty view.
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(KeyMark::MultiSeparator, at);
        f(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            return;
        at = end + 1;
    }
}

// Byte sums can reach the end of the range (a log may claim huge sizes):
// they stop there instead of wrapping to a negative total.
inline void Add(int64_t* counter, int64_t value)
{
    *counter = AddCounter(*counter, value);
}

} // namespace

namespace {

// A filter PassesHitFilters tests.
bool IsHitTest(const CFilter& filter)
{
    // PassesHitFilters repeats this condition as onHit, and the two must change together. A kind
    // accepted there but not here could leave m_plan.hitFilters false, and the filter would then
    // not be asked at all.
    return filter.Enabled && (filter.FilterCriteria == kFilterMultipleHits ||
                              (filter.FilterCriteria == kFilterSingle && IsHitFilterKind(filter.Filter)));
}

// A filter PassesVisitFilters tests.
bool IsVisitTest(const CFilter& filter)
{
    // This must accept the same filters as the two branches of PassesVisitFilters, because
    // ProcessVisit calls that method only when some filter passes this test.
    return filter.Enabled &&
           (filter.FilterCriteria == kFilterMultipleVisitors ||
            (filter.FilterCriteria == kFilterSingle &&
             (IsVisitFilterKind(filter.Filter) || filter.Filter == FilterKindHost || filter.Filter == FilterKindCountry)));
}

} // namespace

// Sets the two flags that let the visit and hit loops skip filter tests. PrepareHitFilterMemo
// hands hitFilters on, so it has to run after this method.
void CCustomTableProcessor::PrepareFilterTests()
{
    // Without a filter of its kind (and, for hits, the conditions of a
    // tracked-file table or the table's own analysis settings) every hit or
    // visit passes: the test is then skipped. Most tables filter hits only.
    m_plan.hitFilters = m_table->iTableType == kTableTypeTrackedFile || m_table->bCustomAnalysisSettings;
    m_plan.visitFilters = false;
    for (const CFilter& filter : m_tableCopy->Filters) {
        m_plan.hitFilters = m_plan.hitFilters || IsHitTest(filter);
        m_plan.visitFilters = m_plan.visitFilters || IsVisitTest(filter);
    }
}

void CCustomTableProcessor::PrepareHitFilterMemo()
{
    // The memo gets two ways to ask: the complete verdict for a hit, and the answer of one filter
    // named by its index in m_tableCopy->Filters. Reordering or removing filters after this call
    // would make such an index point at another filter. The callbacks hold this, so the processor
    // must outlive their use.
    m_verdicts.Prepare(
        *m_table, m_tableCopy->Filters, m_plan.hitFilters, m_spidersAsVisitors, *this,
        [this](PackedHitRecord hit) { return PassesHitFilters(hit); },
        [this](std::size_t filter, PackedHitRecord hit) { return m_tableCopy->Filters[filter].MatchPackedHit(hit, *Env()); });
}

// The table's fixed conditions come first, then the filters. A matching exclude filter rejects the
// hit at once; include filters are alternatives, of which one match is enough. With includes A and
// B and exclude C, a hit matching only B passes, one matching B and C fails, and one matching none
// of them fails.
bool CCustomTableProcessor::PassesHitFilters(PackedHitRecord hit)
{
    const CCustomReportTable& t = *m_table;
    if (t.iTableType == kTableTypeTrackedFile) {
        if (hit.Url() != m_name || !IsSuccessfulStatus(hit.Status()))
            return false;
        if (hit.Spider() && !m_spidersAsVisitors)
            return false;
    }
    if (t.bCustomAnalysisSettings) {
        if (t.bExcludeFailedRequests && !IsSuccessfulStatus(hit.Status()))
            return false;
        // Counting spiders as visitors overrides the table's wish to leave them out, just as it
        // does for a tracked file above.
        if (t.bExcludeRequestsFromSpiders && !m_spidersAsVisitors && hit.Spider())
            return false;
    }
    FilterEnvironment* env = Env();
    bool includeSeen = false;
    bool includeMatched = false;
    for (CFilter& filter : m_tableCopy->Filters) {
        if (!filter.Enabled)
            continue;
        const bool onHit = filter.FilterCriteria == kFilterMultipleHits ||
                           (filter.FilterCriteria == kFilterSingle && IsHitFilterKind(filter.Filter));
        // Without an environment no filter can be evaluated, so each one is passed over and the
        // hit is judged by the conditions above alone.
        if (!onHit || !env)
            continue;
        if (filter.FilterType == kFilterExclude) {
            if (filter.MatchPackedHit(hit, *env))
                return false;
            continue;
        }
        includeSeen = true;
        // After one include match the other includes need no test, but the loop has to go on
        // because a later exclude filter can still reject the hit.
        if (!includeMatched && filter.MatchPackedHit(hit, *env))
            includeMatched = true;
    }
    return !includeSeen || includeMatched;
}

// Boils the table's settings and the column plan down to flat fields that the hit loops read
// without deciding again. It reads the slots, the grouping and the visit-level flags of m_plan, so
// these must be settled before it runs.
void CCustomTableProcessor::PrepareHitPassShape()
{
    const CCustomReportTable& t = *m_table;
    HitPassShape& shape = m_hitPassShape;
    shape.mainKind = t.MainData;
    shape.groupKind = t.GroupData;
    shape.visitValues = m_plan.slots[CustomSlot::Visitors].on || m_plan.slots[CustomSlot::TotalStayLength].on ||
                        m_plan.slots[CustomSlot::Bounces].on || m_plan.slots[CustomSlot::Conversions].on;
    // The option alone is not enough: a visit is tied to its first key only for kinds that
    // IsOneValueKind accepts. For such a side the visit's own values go under the first key, while
    // hit values keep each hit's key unless the kind is Browser, which the next two flags mark.
    shape.oneMain = t.MainOneHitValuePerVisitor && IsOneValueKind(t.MainData);
    shape.oneGroup = m_plan.grouped && t.GroupOneHitValuePerVisitor && IsOneValueKind(t.GroupData);
    shape.browserMain = shape.oneMain && t.MainData == DataKind::Browser;
    shape.browserGroup = shape.oneGroup && t.GroupData == DataKind::Browser;
    // The position in this array is the number of the hit value. The values array in
    // AddHitValuesOnce and the case numbers in AddPlainHitValues and AddHourSums use the same
    // order, so a change here must be made in all three, or one column would collect another's
    // sums.
    const int slots[kHitValueCount] = {CustomSlot::Hits,      CustomSlot::IncompleteRequests, CustomSlot::FailedRequests,
                                       CustomSlot::PageViews, CustomSlot::Bandwidth,          CustomSlot::TotalViewTime,
                                       CustomSlot::TotalTimeTaken};
    shape.shownHitValues = 0;
    for (int i = 0; i < kHitValueCount; ++i) {
        // Two forms are kept: hitCounters has an entry for every value, -1 when hidden, and
        // shownHitCounters lists just the shown ones without gaps. A table showing hits and
        // bandwidth gets two list entries, for values 0 and 4, so the plain loops make two rounds
        // instead of seven.
        shape.hitCounters[i] = m_plan.slots[slots[i]].on ? m_plan.slots[slots[i]].counter : -1;
        if (shape.hitCounters[i] >= 0)
            shape.shownHitCounters[shape.shownHitValues++] = HitValueCounter{shape.hitCounters[i], static_cast<int8_t>(i)};
    }
    shape.visitorsCounter = m_plan.slots[CustomSlot::Visitors].on ? m_plan.slots[CustomSlot::Visitors].counter : -1;
    shape.stayCounter = m_plan.slots[CustomSlot::TotalStayLength].on ? m_plan.slots[CustomSlot::TotalStayLength].counter : -1;
    // Decides whether AddPlainVisitValues may do the work itself. Bounces and conversions need the
    // visit's hits or goals, and a search phrase table needs the rank from the referrer, which
    // only AddVisitValuesOnce works out.
    shape.plainVisitValues = !m_plan.grouped && !m_plan.slots[CustomSlot::Bounces].on && !m_plan.slots[CustomSlot::Conversions].on &&
                             t.MainData != DataKind::VisitorSearchPhrase;
    shape.countryCounter = m_plan.slots[CustomSlot::Country].on ? m_plan.slots[CustomSlot::Country].counter : -1;
    for (int side = 0; side < 2; ++side) {
        const int64_t kind = side == 0 ? t.MainData : t.GroupData;
        KeyNumbering& numbering = shape.numbering[side];
        numbering = KeyNumbering::None;
        shape.textField[side] = -1;
        // A side whose key comes from the whole visit, or a group side that the table does not
        // have, takes no key from hits. It keeps the None and -1 set just above, which also clears
        // what an earlier preparation left.
        if ((side == 0 && m_plan.mainVisitLevel) || (side == 1 && (!m_plan.grouped || m_plan.groupVisitLevel)))
            continue;
        const CustomKindOps::Row& row = CustomKindOps::Of(kind);
        numbering = row.numbering;
        // The request/referrer column makes the key more than the code.
        if (numbering == KeyNumbering::Status && side == 0 && t.MainShowRequestReferrerColumn)
            numbering = KeyNumbering::None;
        if (numbering == KeyNumbering::Text || numbering == KeyNumbering::AgentText)
            shape.textField[side] = row.textField;
    }
}

// Combines filters as PassesHitFilters does: a matching exclude rejects, one matching include
// suffices, and without include filters the visit passes. Filters on hits are ignored here and do
// not count as includes that were seen.
bool CCustomTableProcessor::PassesVisitFilters(const VisitRecord& visit)
{
    FilterEnvironment* env = Env();
    bool includeSeen = false;
    bool includeMatched = false;
    for (CFilter& filter : m_tableCopy->Filters) {
        if (!filter.Enabled || !env)
            continue;
        bool matched = false;
        if (filter.FilterCriteria == kFilterMultipleVisitors ||
            (filter.FilterCriteria == kFilterSingle && IsVisitFilterKind(filter.Filter))) {
            // A further include cannot change the outcome once one has matched, so the costlier
            // visit test is saved. Exclude filters are still evaluated.
            if (filter.FilterType == kFilterInclude && includeMatched) {
                includeSeen = true;
                continue;
            }
            matched = filter.MatchVisit(visit, *env);
        } else if (filter.FilterCriteria == kFilterSingle &&
                   (filter.Filter == FilterKindHost || filter.Filter == FilterKindCountry)) {
            if (filter.FilterType == kFilterInclude && includeMatched) {
                includeSeen = true;
                continue;
            }
            // The first hit stands for the visit here. A visit without hits does not match, so it
            // fails an include filter but is not rejected by an exclude filter.
            matched = visit.hits.head && filter.MatchPackedHit(visit.hits.head->Record(), *env);
        } else {
            continue;
        }
        if (filter.FilterType == kFilterExclude) {
            if (matched)
                return false;
            continue;
        }
        includeSeen = true;
        includeMatched = includeMatched || matched;
    }
    return !includeSeen || includeMatched;
}

// In a table of goals the key is itself a goal name, so the answer differs from item to item; if
// m_name is set as well, the visit must have reached both goals. In other tables the key plays no
// part, which is what lets AddVisitValuesOnce keep one answer per visit.
bool CCustomTableProcessor::IsConversion(const VisitRecord& visit, std::string_view key) const
{
    FilterEnvironment* env = Env();
    if (!env)
        return false;
    if (m_table->MainData == DataKind::Goal) {
        if (!env->IsGoalReachedInVisit(visit, key))
            return false;
        return m_name.empty() || env->IsGoalReachedInVisit(visit, m_name);
    }
    if (m_table->iTableType == kTableTypeGoal)
        return env->IsGoalReachedInVisit(visit, m_name);
    return env->IsGoalReachedInVisit(visit, std::string_view());
}

namespace {

// A bounce has exactly one successful page hit. Failed requests and hits of other classes are not
// counted, so one good page with a failed page and ten other files is still a bounce, while a
// visit with no successful page is not. The walk ends at the second page.
bool IsBounceVisit(const VisitRecord& visit)
{
    int pages = 0;
    for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
        const HitFacts r = FactsOf(*hit);
        if (IsSuccessfulStatus(r.status) && r.hitClass == kHitClassPage && ++pages > 1)
            return false;
    }
    return pages == 1;
}

} // namespace

// Finds or creates the items that a key pair counts under. In a grouped table outer is the group's
// item in the day list and inner the main key's item below it; otherwise outer is the main key's
// item and inner stays as the caller made it. A null or empty key that the table needs returns
// false before anything is created.
inline bool CCustomTableProcessor::ItemsOf(int64_t time, PooledText* main, PooledText* group, Item& outer,
                                           Item& inner)
{
    if (!main || main->size == 0 || (m_plan.grouped && (!group || group->size == 0)))
        return false;
    CAnalyzerStrList* list = ListFor(time);
    if (m_plan.grouped) {
        outer = FindOrAddPooled(list, group, TopNodeKind(list));
        if (!outer.node)
            return false;
        // The cast relies on TopNodeKind having given the list's top items the grouped node type
        // in a grouped table.
        inner = FindOrAddPooled(&static_cast<CCustomTableGroupedNode*>(outer.node)->subItems, main, NodeKind::Plain);
        return true;
    }
    outer = FindOrAddPooled(list, main, TopNodeKind(list));
    return outer.node != nullptr;
}

// Adds one hit under one key pair. In a grouped table the same values go to the group's item and
// to the main item below it, so the group's totals need no later summing.
void CCustomTableProcessor::AddHitValuesOnce(const HitFacts& hit, PooledText* main, PooledText* group)
{
    Item outer, inner;
    if (!ItemsOf(hit.time, main, group, outer, inner))
        return;
    const int32_t status = hit.status;
    // A spider's page hit still counts as a hit and adds its bytes, but it is a page view only
    // when spiders count as visitors.
    const bool page = hit.hitClass == kHitClassPage && (m_spidersAsVisitors || !hit.spider);
    // The counters of the hit values the table shows, -1 for one it does not.
    const int32_t* counter = m_hitPassShape.hitCounters;
    // The order must be that of the slots array in PrepareHitPassShape, since counter is indexed
    // by the same number.
    const int64_t values[kHitValueCount] = {1,
                                            status == 206 ? 1 : 0,
                                            !IsSuccessfulStatus(status) ? 1 : 0,
                                            page ? 1 : 0,
                                            hit.bytes,
                                            hit.viewTime,
                                            hit.timeTakenMs};
    for (CCustomDataNode* data : {outer.data, inner.data}) {
        if (!data)
            continue;
        int64_t* c = data->counters;
        for (int i = 0; i < kHitValueCount; ++i)
            if (counter[i] >= 0 && values[i] != 0)
                Add(c + counter[i], values[i]);
    }
    // The country is stored, not summed: 0 means not set yet, and the first hit that yields
    // another value fixes it for the item.
    if (m_hitPassShape.countryCounter >= 0) {
        CCustomDataNode* data = m_plan.grouped ? inner.data : outer.data;
        int64_t* country = data->counters + m_hitPassShape.countryCounter;
        if (*country == 0)
            *country = m_keys.CountryValue(hit.clientIPv4);
    }
}

namespace {

// Calls f for the pool entry of every part of a packed multi-key.
template <class Pool, class F>
void ForEachPooledPart(std::string_view text, Pool&& pool, F&& f)
{
    // An empty part is passed on as null instead of being pooled; ItemsOf then refuses it, so
    // stray separators create no item.
    ForEachPart(text, [&](std::string_view part) { f(part.empty() ? nullptr : pool(part)); });
}

// Calls f(main part, group part) for every pair of parts of a split key: the
// main key's parts, each with every part of the group key in a grouped
// table, else with the group key as it is. Pooled texts live in the arena,
// so the views stay valid while parts are pooled.
template <class Pool, class F>
void ForEachSplitPair(CustomPooledText* main, CustomPooledText* group, bool grouped, Pool&& pool, F&& f)
{
    // A missing group gives an empty text, hence one null part, and a grouped table then counts
    // nothing. Main "a,b" with group "x,y", a comma standing for the separator, gives the pairs
    // a-x, a-y, b-x and b-y. Each pair is a count of its own, so group x receives the hit or visit
    // twice, once for a and once for b.
    const std::string_view groupText = group ? group->View() : std::string_view();
    ForEachPooledPart(main->View(), pool, [&](CustomPooledText* m) {
        if (!grouped) {
            f(m, group);
            return;
        }
        ForEachPooledPart(groupText, pool, [&](CustomPooledText* g) { f(m, g); });
    });
}

} // namespace

void CCustomTableProcessor::AddHitValues(const HitFacts& hit, PooledText* main, PooledText* group, bool split)
{
    if (!split) {
        AddHitValuesOnce(hit, main, group);
        return;
    }
    // ForEachSplitPair reads main without a test, so a hit without a main key has to leave here.
    if (!main)
        return;
    ForEachSplitPair(main, group, m_plan.grouped, [this](std::string_view part) { return PoolEntry(part); },
                     [&](PooledText* m, PooledText* g) { AddHitValuesOnce(hit, m, g); });
}

// Adds one visit under one key pair, in the day list of the visit's start. It may run several
// times for a visit with several keys, so the bounce and conversion answers are kept in
// m_visitBounce and m_visitConversion. Whoever starts a visit must set both to -1 first, or the
// previous visit's answers would be reused.
void CCustomTableProcessor::AddVisitValuesOnce(const VisitRecord& visit, PooledText* main, PooledText* group)
{
    Item outer, inner;
    if (!ItemsOf(visit.firstTime, main, group, outer, inner))
        return;
    // The hits are walked only if the column is shown, and once per visit however many keys it
    // has.
    if (m_plan.slots[CustomSlot::Bounces].on && m_visitBounce < 0)
        m_visitBounce = IsBounceVisit(visit) ? 1 : 0;
    const bool bounce = m_plan.slots[CustomSlot::Bounces].on && m_visitBounce == 1;
    bool conversion = false;
    if (m_plan.slots[CustomSlot::Conversions].on) {
        // Only goal items depend on the key; any other answer holds for the whole visit.
        if (m_table->MainData == DataKind::Goal) {
            conversion = IsConversion(visit, main->View());
        } else {
            if (m_visitConversion < 0)
                m_visitConversion = IsConversion(visit, main->View()) ? 1 : 0;
            conversion = m_visitConversion == 1;
        }
    }
    int32_t position = 0;
    if (m_table->MainData == DataKind::VisitorSearchPhrase && options &&
        (m_plan.slots[CustomSlot::RankSum].on || m_plan.slots[CustomSlot::RankCount].on)) {
        std::string phraseText;
        // The referrer is a fixed-size array that may be filled to its last byte without a
        // terminator, so the length search is bounded by its size.
        const std::string_view referrer(visit.referrer, strnlen(visit.referrer, sizeof visit.referrer));
        if (!options->FindSearchEngine(referrer, phraseText, &position))
            position = 0;
    }
    // Both times are widened before subtracting, and the distance is taken without a sign: from
    // 100 to 160 and from 160 to 100 both give 60. Times out of order therefore cannot lower the
    // total.
    const int64_t stay = visit.lastTime >= visit.firstTime ? int64_t{visit.lastTime} - visit.firstTime
                                                          : int64_t{visit.firstTime} - visit.lastTime;
    for (CCustomDataNode* data : {outer.data, inner.data}) {
        if (!data)
            continue;
        int64_t* c = data->counters;
        if (m_plan.slots[CustomSlot::Visitors].on)
            Add(c + m_plan.slots[CustomSlot::Visitors].counter, 1);
        if (bounce)
            Add(c + m_plan.slots[CustomSlot::Bounces].counter, 1);
        if (conversion)
            Add(c + m_plan.slots[CustomSlot::Conversions].counter, 1);
        if (m_plan.slots[CustomSlot::TotalStayLength].on)
            Add(c + m_plan.slots[CustomSlot::TotalStayLength].counter, stay);
        // A referrer with no recognised engine or no position leaves 0 here. It adds to neither
        // the sum nor the count, so the two keep describing the same visits.
        if (position > 0) {
            if (m_plan.slots[CustomSlot::RankSum].on)
                Add(c + m_plan.slots[CustomSlot::RankSum].counter, position);
            if (m_plan.slots[CustomSlot::RankCount].on)
                Add(c + m_plan.slots[CustomSlot::RankCount].counter, 1);
        }
    }
    if (m_plan.slots[CustomSlot::Country].on) {
        int64_t* country = outer.data->counters + m_plan.slots[CustomSlot::Country].counter;
        if (*country == 0)
            *country = m_keys.CountryValue(visit.clientIPv4);
    }
}

void CCustomTableProcessor::AddVisitValues(const VisitRecord& visit, PooledText* main, PooledText* group, bool split)
{
    // Leaving before the keys are looked up keeps a table without these columns from getting items
    // that only a visit would have created.
    if (!m_plan.slots[CustomSlot::Visitors].on && !m_plan.slots[CustomSlot::Bounces].on &&
        !m_plan.slots[CustomSlot::Conversions].on && !m_plan.slots[CustomSlot::TotalStayLength].on)
        return;
    if (!split) {
        AddVisitValuesOnce(visit, main, group);
        return;
    }
    if (!main)
        return;
    ForEachSplitPair(main, group, m_plan.grouped, [this](std::string_view part) { return PoolEntry(part); },
                     [&](PooledText* m, PooledText* g) { AddVisitValuesOnce(visit, m, g); });
}

void CCustomTableProcessor::ProcessVisits(VisitRecord* const* visits, int32_t count)
{
    m_items.DeferLinks();
    // A whole batch: the sums by the hour when they stand for its hits,
    // else the one-visit step for each visit.
    const int32_t flags = GetFlags();
    // With this flag the base class drives the batch, and none of the visit paths below run.
    if (flags & kProcessHits) {
        CDataProcessor::ProcessVisits(visits, count);
        return;
    }
    if (!(flags & kProcessVisits) || m_plan.countsNothing)
        return;
    // The sums replace the walk over the visits only if the batch can supply them; when Hours
    // returns null, control falls through to the loop, which gives the same counts visit by visit.
    if (m_plan.byHourSums && visitBatch) {
        if (const CVisitBatch::HourSums* sums = visitBatch->Hours()) {
            AddHourSums(*sums, !(flags & kSkipSpiderVisits));
            return;
        }
    }
    for (int32_t i = 0; i < count; ++i)
        ProcessBatchVisit(BatchVisit::Of(*visits[i]));
}

// False for a table that takes the batch's hour sums in ProcessVisits, since counting its visits
// singly as well would count them twice, and for one that counts nothing.
bool CCustomTableProcessor::CountsBatchVisitByVisit() const
{
    return !m_plan.byHourSums && !m_plan.countsNothing;
}

void CCustomTableProcessor::ProcessBatchVisit(const BatchVisit& visit)
{
    m_items.DeferLinks();
    const int32_t flags = GetFlags();
    if (flags & kProcessHits) {
        CDataProcessor::ProcessBatchVisit(visit);
        return;
    }
    // Spider visits are dropped here because ProcessVisit does not look at this flag.
    if (!(flags & kProcessVisits) || ((flags & kSkipSpiderVisits) && visit.spiderVisit != 0))
        return;
    // What ProcessVisit decides for every visit is known for a plain table.
    if (m_plan.plainWalk) {
        // This path goes round ProcessVisit, so the per-visit answers must be reset here as well:
        // AddPlainVisitValues can still end in AddVisitValuesOnce, which reads them.
        m_visitBounce = -1;
        m_visitConversion = -1;
        ProcessPlainVisitHits(visit);
        return;
    }
    // The class name in the call bypasses virtual dispatch, so an override in a derived class
    // would not be reached from here.
    CCustomTableProcessor::ProcessVisit(*visit.record);
}

// Picks the way a visit is counted. If a key depends on the hit, the hits are walked, by the short
// loop for a table without groups and multi-keys and by ProcessVisitHits otherwise. If all keys
// belong to the whole visit, its values are added once without a walk.
void CCustomTableProcessor::ProcessVisit(VisitRecord& visit)
{
    m_items.DeferLinks();
    if (!m_table || m_plan.countsNothing)
        return;
    // A spider's visit is dropped whole only if one of the keys describes the visit. With keys of
    // hits it goes on, because its hits still count; the loops then leave out just its visit
    // values.
    if (visit.spiderVisit && !m_spidersAsVisitors && (m_plan.mainVisitLevel || (m_plan.grouped && m_plan.groupVisitLevel)))
        return;
    if (m_plan.visitFilters && !PassesVisitFilters(visit))
        return;
    m_visitBounce = -1;
    m_visitConversion = -1;
    PooledText* mainKey = nullptr;
    PooledText* groupKey = nullptr;
    if (m_plan.mainVisitLevel)
        mainKey = m_keys.QuickVisitKey(visit, 0, m_table->MainData);
    if (m_plan.grouped && m_plan.groupVisitLevel)
        groupKey = m_keys.QuickVisitKey(visit, 1, m_table->GroupData);
    if (!m_plan.mainVisitLevel || (m_plan.grouped && !m_plan.groupVisitLevel)) {
        if (!m_plan.grouped && !m_plan.mainVisitLevel && !m_plan.splitMultiKeys) {
            ProcessPlainVisitHits(BatchVisit::Of(visit));
            return;
        }
        // A null argument tells nothing by itself: ProcessVisitHits reads a visit key only for a
        // side that the plan marks as visit level.
        ProcessVisitHits(visit, m_plan.grouped && m_plan.groupVisitLevel ? groupKey : nullptr,
                         m_plan.mainVisitLevel ? mainKey : nullptr);
        return;
    }
    if (!m_plan.grouped && !m_plan.splitMultiKeys) {
        if (m_hitPassShape.visitValues)
            AddPlainVisitValues(BatchVisit::Of(visit), mainKey);
        return;
    }
    AddVisitValues(visit, mainKey, groupKey, m_plan.splitMultiKeys);
}

// Gives the counters of the main key's item in the day list of time, creating the item if needed.
// It is meant for tables without groups, as it looks at the top level only. Null means there is
// nothing to count under, and callers must test for it.
inline int64_t* CCustomTableProcessor::PlainCounters(int64_t time, PooledText* key)
{
    if (!key || key->size == 0)
        return nullptr;
    CAnalyzerStrList* list = ListFor(time);
    const Item item = FindOrAddPooled(list, key, TopNodeKind(list));
    return item.node ? item.data->counters : nullptr;
}

inline void CCustomTableProcessor::AddPlainHitValues(const HitFacts& hit, PooledText* key)
{
    // AddHitValuesOnce for a table without groups, counting only the
    // values the table shows.
    int64_t* c = PlainCounters(hit.time, key);
    if (!c)
        return;
    const HitPassShape& shape = m_hitPassShape;
    for (int i = 0; i < shape.shownHitValues; ++i) {
        const HitValueCounter& shown = shape.shownHitCounters[i];
        int64_t value = 0;
        // The case numbers are positions in the slots array of PrepareHitPassShape; default is the
        // last one, 6.
        switch (shown.value) {
        case 0:
            value = 1;
            break;
        case 1:
            value = hit.status == 206 ? 1 : 0;
            break;
        case 2:
            value = !IsSuccessfulStatus(hit.status) ? 1 : 0;
            break;
        case 3:
            value = hit.hitClass == kHitClassPage && (m_spidersAsVisitors || !hit.spider) ? 1 : 0;
            break;
        case 4:
            value = hit.bytes;
            break;
        case 5:
            value = hit.viewTime;
            break;
        default:
            value = hit.timeTakenMs;
            break;
        }
        if (value != 0)
            Add(c + shown.counter, value);
    }
    if (shape.countryCounter >= 0) {
        int64_t* country = c + shape.countryCounter;
        if (*country == 0)
            *country = m_keys.CountryValue(hit.clientIPv4);
    }
}

inline void CCustomTableProcessor::ProcessPlainVisitHits(const BatchVisit& visit)
{
    // ProcessVisitHits for the most common table: no groups, keys of hits
    // (not of the whole visit), no multi-keys. The same counts, with less
    // to decide per hit.
    const HitPassShape& shape = m_hitPassShape;
    const bool visitValues = shape.visitValues && (m_spidersAsVisitors || !visit.spiderVisit);
    // One value per visitor: every hit counts under the visit's first key.
    PooledText* first = nullptr;
    PooledText* visitTime = nullptr;
    bool visitTimeMade = false;
    // The visit's keys: most visits have one, kept here; the list holds
    // them only once a second one comes.
    PooledText* only = nullptr;
    bool many = false;
    for (const PackedHit* packed = visit.hits; packed; packed = packed->next) {
        const HitFacts hit = FactsOf(*packed);
        // A hit that fails the filters gives the visit no key either, so a visit in which no hit
        // passes is not counted as a visitor.
        if (m_plan.hitFilters && !m_verdicts.QuickPasses(*packed, hit))
            continue;
        PooledText* key = QuickHitKey(*packed, hit, 0);
        // In a browser table with one value per visitor, the hits after the first key follow it
        // too. For a spider visit whose visit values are not counted, first stays null and each
        // hit keeps its own key.
        AddPlainHitValues(hit, shape.browserMain && first ? first : key);
        if (!visitValues)
            continue;
        // A visit counts in the period it started.
        if (m_plan.mainTime) {
            // The flag, not the pointer, records that the key was asked for, so a null answer is
            // not requested again for each hit.
            if (!visitTimeMade) {
                visitTime = m_keys.VisitKeyOf(*visit.record, shape.mainKind, true);
                visitTimeMade = true;
            }
            key = visitTime;
        }
        if (!key || key->size == 0)
            continue;
        // Only the first usable key matters for the visit, but the loop continues because the
        // remaining hits still have values to add.
        if (shape.oneMain) {
            if (!first)
                first = key;
            continue;
        }
        // For the keys A, A, B, A the first two leave only at A without touching the list. B then
        // starts the list with A and B, and the last A is appended, to be removed as a duplicate
        // after the loop.
        if (!many) {
            if (!only || only == key) {
                only = key;
                continue;
            }
            many = true;
            m_visitKeys.clear();
            m_visitKeys.emplace_back(only, nullptr);
        }
        // Comparing with the last entry alone cheaply drops runs of the same key; repeats further
        // apart are left to the sort below.
        if (m_visitKeys.back().first != key)
            m_visitKeys.emplace_back(key, nullptr);
    }
    if (!visitValues)
        return;
    if (shape.oneMain) {
        if (first)
            AddPlainVisitValues(visit, first);
        return;
    }
    if (!many) {
        if (only)
            AddPlainVisitValues(visit, only);
        return;
    }
    // Sorting by address just brings equal entries together for unique. It relies on equal texts
    // sharing one pool entry; two entries with the same text would count the visit twice.
    std::sort(m_visitKeys.begin(), m_visitKeys.end());
    m_visitKeys.erase(std::unique(m_visitKeys.begin(), m_visitKeys.end()), m_visitKeys.end());
    for (const auto& entry : m_visitKeys)
        AddPlainVisitValues(visit, entry.first);
    m_visitKeys.clear();
}

void CCustomTableProcessor::AddHourSums(const CVisitBatch::HourSums& sums, bool spiderVisits)
{
    // ProcessPlainVisitHits for every visit of the batch at once: a hit's
    // key and day are those of any hit of its hour, a visit's those of any
    // visit that started in its hour.
    const HitPassShape& shape = m_hitPassShape;
    // Side 0 holds the ordinary visits and side 1 those of spiders, which is left out when the
    // caller skips spider visits.
    for (int side = 0; side < (spiderVisits ? 2 : 1); ++side) {
        for (const CVisitBatch::HourHits& hour : sums.hits[side]) {
            int64_t* c = PlainCounters(hour.time, m_keys.HitTimeKey(hour.time, shape.mainKind));
            if (!c)
                continue;
            for (int i = 0; i < shape.shownHitValues; ++i) {
                const HitValueCounter& shown = shape.shownHitCounters[i];
                int64_t value = 0;
                switch (shown.value) {
                case 0:
                    value = static_cast<int64_t>(hour.hits);
                    break;
                case 1:
                    value = static_cast<int64_t>(hour.incomplete);
                    break;
                case 2:
                    value = static_cast<int64_t>(hour.failed);
                    break;
                case 3:
                    // Spider pages are taken off as in the walk over single hits: of 10 pages with
                    // 3 by spiders, 7 are counted, or all 10 if spiders count as visitors.
                    value = static_cast<int64_t>(m_spidersAsVisitors ? hour.pages : hour.pages - hour.spiderPages);
                    break;
                case 4:
                    value = hour.bytes;
                    break;
                case 5:
                    value = hour.viewTime;
                    break;
                default:
                    value = hour.timeTaken;
                    break;
                }
                Add(c + shown.counter, value);
            }
        }
        // Hits of spider visits have been added above, but the visits themselves count only if
        // spiders are treated as visitors, as visitValues decides in the walk over hits.
        if (!shape.visitValues || (side == 1 && !m_spidersAsVisitors))
            continue;
        for (const CVisitBatch::HourVisits& hour : sums.visits[side]) {
            int64_t* c = PlainCounters(hour.sample->firstTime, m_keys.VisitKeyOf(*hour.sample, shape.mainKind, true));
            if (!c)
                continue;
            if (shape.visitorsCounter >= 0)
                Add(c + shape.visitorsCounter, static_cast<int64_t>(hour.visits));
            // The sum is capped before the cast, as a larger one would not fit and could turn
            // negative.
            if (shape.stayCounter >= 0)
                Add(c + shape.stayCounter, hour.stay > INT64_MAX ? INT64_MAX : static_cast<int64_t>(hour.stay));
        }
    }
}

inline void CCustomTableProcessor::AddPlainVisitValues(const BatchVisit& visit, PooledText* key)
{
    // AddVisitValuesOnce for a table without groups whose visit columns are
    // visitors and stay length only (bounces and conversions go the general
    // way; a ranking needs a visit-level key).
    const HitPassShape& shape = m_hitPassShape;
    // The general way reads the visit record and the per-visit answers; null stands for the group,
    // as only tables without groups come here.
    if (!shape.plainVisitValues) {
        AddVisitValuesOnce(*visit.record, key, nullptr);
        return;
    }
    int64_t* c = PlainCounters(visit.firstTime, key);
    if (!c)
        return;
    if (shape.visitorsCounter >= 0)
        Add(c + shape.visitorsCounter, 1);
    if (shape.stayCounter >= 0) {
        const int64_t stay = visit.lastTime >= visit.firstTime ? int64_t{visit.lastTime} - visit.firstTime
                                                              : int64_t{visit.firstTime} - visit.lastTime;
        Add(c + shape.stayCounter, stay);
    }
    if (shape.countryCounter >= 0) {
        int64_t* country = c + shape.countryCounter;
        if (*country == 0)
            *country = m_keys.CountryValue(visit.clientIPv4);
    }
}

// The full form of the hit walk, for groups, multi-keys and mixed levels. Hit values are added
// during the loop, while the visit's key pairs are collected in m_visitKeys and counted
// afterwards, so that a visit counts once under each distinct pair however many of its hits share
// it.
void CCustomTableProcessor::ProcessVisitHits(VisitRecord& visit, PooledText* visitGroupKey, PooledText* visitMainKey)
{
    const HitPassShape& shape = m_hitPassShape;
    const bool visitValues = shape.visitValues && (m_spidersAsVisitors || !visit.spiderVisit);
    const bool oneMain = shape.oneMain;
    const bool oneGroup = shape.oneGroup;
    const bool browserMain = shape.browserMain;
    const bool browserGroup = shape.browserGroup;
    PooledText* firstMain = nullptr;
    PooledText* firstGroup = nullptr;
    m_visitKeys.clear();

    PooledText* visitTimeMain = nullptr;
    PooledText* visitTimeGroup = nullptr;
    bool visitTimeMainMade = false, visitTimeGroupMade = false;

    for (PackedHit* packed = visit.hits.head; packed; packed = packed->next) {
        const HitFacts hit = FactsOf(*packed);
        if (m_plan.hitFilters && !m_verdicts.Passes(*packed, hit))
            continue;
        PooledText* main = m_plan.mainVisitLevel ? visitMainKey : QuickHitKey(*packed, hit, 0);
        PooledText* group = nullptr;
        if (m_plan.grouped)
            group = m_plan.groupVisitLevel ? visitGroupKey : QuickHitKey(*packed, hit, 1);
        PooledText* const countedMain = browserMain && firstMain ? firstMain : main;
        PooledText* const countedGroup = browserGroup && firstGroup ? firstGroup : group;
        if (m_plan.splitMultiKeys)
            AddHitValues(hit, countedMain, countedGroup, true);
        else
            AddHitValuesOnce(hit, countedMain, countedGroup);
        if (!visitValues)
            continue;
        // A visit counts in the period it started.
        if (m_plan.mainTime && !m_plan.mainVisitLevel) {
            if (!visitTimeMainMade) {
                visitTimeMain = m_keys.VisitKeyOf(visit, shape.mainKind, true);
                visitTimeMainMade = true;
            }
            main = visitTimeMain;
        }
        if (m_plan.grouped && m_plan.groupTime && !m_plan.groupVisitLevel) {
            if (!visitTimeGroupMade) {
                visitTimeGroup = m_keys.VisitKeyOf(visit, shape.groupKind, false);
                visitTimeGroupMade = true;
            }
            group = visitTimeGroup;
        }
        std::pair<PooledText*, PooledText*> entry;
        if (m_plan.grouped) {
            // A pair lacking one key is not collected, and it cannot supply the first keys either,
            // so both first keys come from a hit that has a complete pair.
            if (!main || main->size == 0 || !group || group->size == 0)
                continue;
            if (oneMain && !firstMain)
                firstMain = main;
            if (oneGroup && !firstGroup)
                firstGroup = group;
            // A one-value side is left null in the entry so that pairs differing only there become
            // equal. If main is such a side, the pairs M1-G1, M2-G1 and M2-G2 shrink to two
            // entries, for G1 and G2, and the visit counts under M1 in both groups.
            entry = {oneMain ? nullptr : main, oneGroup ? nullptr : group};
        } else {
            if (!main || main->size == 0)
                continue;
            if (oneMain && !firstMain)
                firstMain = main;
            entry = {oneMain ? nullptr : main, nullptr};
        }
        if (m_visitKeys.empty() || m_visitKeys.back() != entry)
            m_visitKeys.push_back(entry);
    }
    if (!visitValues)
        return;
    if (m_visitKeys.size() > 1) {
        std::sort(m_visitKeys.begin(), m_visitKeys.end());
        m_visitKeys.erase(std::unique(m_visitKeys.begin(), m_visitKeys.end()), m_visitKeys.end());
    }
    for (const auto& [mainPart, groupPart] : m_visitKeys) {
        // Puts the first key back where the entry was left null for a one-value side.
        PooledText* m = oneMain && firstMain ? firstMain : mainPart;
        PooledText* g = m_plan.grouped ? (oneGroup && firstGroup ? firstGroup : groupPart) : nullptr;
        AddVisitValues(visit, m, g, m_plan.splitMultiKeys);
    }
    m_visitKeys.clear();
}
