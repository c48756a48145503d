/*
 * Turns a table definition into the plan a report table is counted and shown by, and finds or
 * creates the item nodes that hold its values. Prepare copies the definition and fills m_plan from
 * the copy, so it has to run before items are added or report parts are counted. An item look-up
 * goes from a time to a list, from the key text to its pool entry, and from both to a node. The
 * node's counters are reached through m_plan.slots, which maps fixed slot numbers to densely
 * packed counters, so the slots must not change while nodes exist. Nodes are placed in the arena
 * and given up through ClearLists.
 */
#include "processors/CustomTableProcessor.h"
#include "processors/TextHash.h"
#include "foundation/TextUtils.h"

#include "processors/ProcessorHost.h"
#include "processors/CustomTableKinds.h"
#include "processors/HardcodedTables.h"
#include "settings/AgentRules.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/ReportItems.h"
#include "settings/ValueColumns.h"

#include <cstring>

namespace {

// Column flags by slot (the first 21 rows of the value-column table).
constexpr int64_t kSlotFlags[kCustomSlotCount] = {
    ValueColumn::Country,          ValueColumn::Hits,           ValueColumn::IncompleteRequests,
    ValueColumn::FailedRequests,   ValueColumn::PageViews,      ValueColumn::TotalTimeTaken,
    ValueColumn::AverageTimeTaken, ValueColumn::TotalViewTime,  ValueColumn::AverageViewTime,
    ValueColumn::Visitors,         ValueColumn::VisitorShare,   ValueColumn::TotalStayLength,
    ValueColumn::AverageVisitLength, ValueColumn::Bounces,      ValueColumn::BounceRate,
    ValueColumn::Conversions,      ValueColumn::ConversionRate, ValueColumn::RankSum,
    ValueColumn::RankCount,        ValueColumn::AverageRanking, ValueColumn::Bandwidth};

} // namespace

int GetValueSlotIndex(int64_t flag)
{
    // Turns away 0, which marks an unused entry in the step table, and values past AverageRanking
    // before the search. Callers test for the -1.
    if (flag <= 0 || flag > ValueColumn::AverageRanking)
        return -1;
    // The position in kSlotFlags is the slot number, so the array has to keep the same order as
    // the CustomSlot constants.
    for (int slot = 0; slot < kCustomSlotCount; ++slot)
        if (kSlotFlags[slot] == flag)
            return slot;
    return -1;
}

// Counters are packed, so a slot number is not an index into them. If Hits got counter 0 and
// Visitors counter 1, slot 9 (Visitors) gives counters + 1, while slot 4 (PageViews), being off,
// gives null.
int64_t* GetValueSlotCounter(const CustomValueSlot* slots, int slot, int64_t* counters)
{
    if (slot < 0 || slot >= kCustomSlotCount || !slots[slot].on)
        return nullptr;
    return counters + slots[slot].counter;
}

// VisitorShare is not among these; Prepare tracks it apart in visitorShares. A slot of -1 gives
// false, so a table without a sort slot needs no extra test.
bool IsDerivedSlot(int slot)
{
    return slot == CustomSlot::AverageTimeTaken || slot == CustomSlot::AverageViewTime ||
           slot == CustomSlot::AverageVisitLength || slot == CustomSlot::BounceRate ||
           slot == CustomSlot::ConversionRate || slot == CustomSlot::AverageRanking;
}

// The helpers receive references to m_table, m_plan, m_items and m_keys, so those members must
// stay declared ahead of the helpers that use them.
CCustomTableProcessor::CCustomTableProcessor(bool singleList, bool customTable, CAnalyzerMemoryManager* arena)
    : CDataProcessor(singleList, customTable, arena),
      m_keys(*this, m_table, m_plan, m_items, *m_arena),
      m_writer(m_plan),
      m_loader(*this, m_plan, m_keys, [this](CAnalyzerStrNode* outer, std::string_view key) {
          // A loaded key without an outer node goes to time 0, which ListFor maps to the
          // whole-range list, but only for a single-list processor. Otherwise time 0 has no list
          // and the result is an empty item.
          return outer ? FindOrAddSubItem(outer, key) : FindOrAddItem(0, key);
      })
{
    m_flags = kProcessVisits;
    m_visitKeys.reserve(64);
}

CCustomTableProcessor::~CCustomTableProcessor()
{
    // Nodes live in the arena, which the base destructor frees last; the
    // lists run their nodes' destructors in place before that.
    ClearLists();
}

// Reads m_plan.grouped to tell which node types the lists hold, so the plan must still be the one
// the nodes were created under.
void CCustomTableProcessor::ClearLists()
{
    // The store's index and the pool entries' last-found items point at nodes, so they are dropped
    // before the nodes themselves.
    m_items.Clear();
    // Most nodes are plain ones, which hold nothing outside the arena: the
    // items of the day lists of a table without groups (only its whole list
    // can hold nodes with per-day tables) and the sub-items of a grouped
    // table. They are let go of without a visit each.
    if (m_plan.grouped) {
        // The cast holds because TopNodeKind gives Grouped for every top-level item of a grouped
        // table, and FindOrAddSubItem adds nothing but Plain nodes below them.
        auto abandonSubItems = [](CAnalyzerStrList& list) {
            for (CAnalyzerStrNode* node = list.First(); node; node = node->next)
                static_cast<CCustomTableGroupedNode*>(node)->subItems.AbandonNodes();
        };
        for (const auto& [day, list] : m_days)
            abandonSubItems(*list);
        abandonSubItems(m_whole);
        // Grouped nodes still go through the full deletion, after their sub-item lists have been
        // emptied.
        m_days.DeleteAll();
    } else {
        m_days.DeleteAllAbandoningNodes();
    }
    // The whole list gets the full removal in both cases: with a daily chart shown it holds Daily
    // or RatioDaily nodes, which are not plain.
    m_whole.RemoveAll();
    m_loader.ClearMergedRows();
}

// Gives 0 to 3. The flags come from Prepare, so the number means nothing before it has run.
int32_t CCustomTableProcessor::GetReportItemCount() const
{
    return (m_plan.tableShown ? 1 : 0) + (m_plan.chartShown ? 1 : 0) + (m_plan.dailyChartShown ? 1 : 0);
}

// Builds a bit set with one bit per text field: a kind whose textField is 2 adds 1u << 2, that is
// 4. A negative textField means the kind contributes no bit.
unsigned CCustomTableProcessor::GetNumberedTextFields() const
{
    if (!m_table)
        return 0;
    unsigned fields = 0;
    // The text a hit key, or the memo of a visit key, is numbered by.
    auto addKind = [&](int64_t kind) {
        const int field = CustomKindOps::Of(kind).textField;
        if (field >= 0)
            fields |= 1u << field;
    };
    addKind(m_table->MainData);
    if (m_plan.grouped)
        addKind(m_table->GroupData);
    // The remembered filter verdicts key on these.
    if (m_verdicts.Fields() & HitFilterFieldFile)
        fields |= 1u << HitTextUrl | 1u << HitTextQuery;
    if (m_verdicts.Fields() & HitFilterFieldAgent)
        fields |= 1u << HitTextAgent;
    return fields;
}

// Gives each wanted column a counter, along with the columns it is worked out from. With only
// BounceRate asked for, BounceRate gets counter 0, Bounces 1 and Visitors 2. With Visitors asked
// for as well, its step comes first, so Visitors gets 0, BounceRate 1 and Bounces 2.
void CCustomTableProcessor::SetupValueSlots()
{
    for (CustomValueSlot& slot : m_plan.slots)
        slot = CustomValueSlot{};
    m_plan.counterCount = 0;
    if (!m_table)
        return;
    // Only the low 32 bits of Columns take part, matching the 32-bit test of each step.
    const uint32_t columns = static_cast<uint32_t>(static_cast<uint64_t>(m_table->Columns) & 0xFFFFFFFFu);
    // A flag may be asked for several times, as Visitors is by the share and by several rates. The
    // first request fixes its counter and later ones change nothing, so counterCount equals the
    // number of slots that are on.
    auto on = [&](int64_t flag) {
        const int slot = GetValueSlotIndex(flag);
        if (slot < 0 || m_plan.slots[slot].on)
            return;
        m_plan.slots[slot].on = true;
        m_plan.slots[slot].flag = flag;
        m_plan.slots[slot].counter = static_cast<int32_t>(m_plan.counterCount++);
    };
    struct Step {
        uint32_t test;
        int64_t flags[3];
    };
    // The order of the rows decides the counter numbers. Each row lists the column first, then its
    // inputs, padded with zeros that the loop skips.
    static constexpr Step kSteps[] = {
        {ValueColumn::Hits, {ValueColumn::Hits, 0, 0}},
        {ValueColumn::IncompleteRequests, {ValueColumn::IncompleteRequests, 0, 0}},
        {ValueColumn::FailedRequests, {ValueColumn::FailedRequests, 0, 0}},
        {ValueColumn::PageViews, {ValueColumn::PageViews, 0, 0}},
        {ValueColumn::Visitors, {ValueColumn::Visitors, 0, 0}},
        {ValueColumn::VisitorShare, {ValueColumn::VisitorShare, ValueColumn::Visitors, 0}},
        {ValueColumn::Bandwidth, {ValueColumn::Bandwidth, 0, 0}},
        {ValueColumn::AverageVisitLength, {ValueColumn::AverageVisitLength, ValueColumn::TotalStayLength, ValueColumn::Visitors}},
        {ValueColumn::Country, {ValueColumn::Country, 0, 0}},
        {ValueColumn::Bounces, {ValueColumn::Bounces, 0, 0}},
        {ValueColumn::BounceRate, {ValueColumn::BounceRate, ValueColumn::Bounces, ValueColumn::Visitors}},
        {ValueColumn::Conversions, {ValueColumn::Conversions, 0, 0}},
        {ValueColumn::ConversionRate, {ValueColumn::ConversionRate, ValueColumn::Conversions, ValueColumn::Visitors}},
        {ValueColumn::TotalStayLength, {ValueColumn::TotalStayLength, 0, 0}},
        {ValueColumn::TotalViewTime, {ValueColumn::TotalViewTime, 0, 0}},
        {ValueColumn::AverageViewTime, {ValueColumn::AverageViewTime, ValueColumn::TotalViewTime, ValueColumn::PageViews}},
        {ValueColumn::TotalTimeTaken, {ValueColumn::TotalTimeTaken, 0, 0}},
        {ValueColumn::AverageTimeTaken, {ValueColumn::AverageTimeTaken, ValueColumn::TotalTimeTaken, ValueColumn::Hits}},
        {ValueColumn::RankSum, {ValueColumn::RankSum, 0, 0}},
        {ValueColumn::RankCount, {ValueColumn::RankCount, 0, 0}},
        {ValueColumn::AverageRanking, {ValueColumn::AverageRanking, ValueColumn::RankSum, ValueColumn::RankCount}},
    };
    for (const Step& step : kSteps) {
        if (!(columns & step.test))
            continue;
        for (int64_t flag : step.flags)
            if (flag)
                on(flag);
    }
}

// True only when at least one enabled include filter exists and each of them asks for tracked
// files alone. Prepare then marks the table as counting nothing.
bool CCustomTableProcessor::NoHitCanPass() const
{
    // Include tests that ask only for the profile's tracked files, when it
    // tracks none: no hit matches any of them.
    if (!profile || !m_tableCopy)
        return false;
    // One enabled tracked file is enough for a hit to match, so the answer is no at once.
    for (const CTrackedFile& file : profile->TrackedFiles)
        if (file.Enabled)
            return false;
    bool includes = false;
    for (const CFilter& filter : m_tableCopy->Filters) {
        // Exclude filters can only take hits away, so they have no bearing on whether an include
        // could let one through.
        if (!filter.Enabled || filter.FilterType != kFilterInclude)
            continue;
        // Any other include filter might match a hit. The mask has to equal the placeholder as a
        // whole; a mask that merely contains it could have other parts that match.
        if (filter.FilterCriteria != kFilterSingle || filter.Filter != FilterKindFile ||
            LowerAsciiCopy(filter.Mask) != "%trackedfiles%")
            return false;
        includes = true;
    }
    return includes;
}

// Packs the enabled goals' names into one text, split by MultiSeparator. Goals "Sale", "sale" and
// "Lead" give "Sale", the separator, then "Lead": names are compared without letter case and the
// first spelling stays. The list is empty when the profile does not track goals.
void CCustomTableProcessor::BuildGoalKeyList()
{
    std::string& goals = m_keys.GoalKeys();
    goals.clear();
    if (!profile || !profile->TrackPaidSearchAndGoals)
        return;
    std::string lowered;
    for (const CConversionGoal& goal : profile->Goals) {
        if (!goal.Enabled)
            continue;
        std::string name = goal.Name;
        // A separator byte inside a name would split it into two keys, so it is replaced by the
        // neutral mark.
        for (char& c : name)
            if (c == KeyMark::MultiSeparator)
                c = KeyMark::Neutral;
        // With a separator on both sides only whole names match: "Sale" is not taken for a repeat
        // because "Presale" is already listed.
        const std::string wrapped = LowerAsciiCopy(std::string(1, KeyMark::MultiSeparator) + name + KeyMark::MultiSeparator);
        if (lowered.find(wrapped) != std::string::npos)
            continue;
        if (goals.empty())
            goals = std::string(1, KeyMark::MultiSeparator) + name + KeyMark::MultiSeparator;
        else
            goals += name + KeyMark::MultiSeparator;
        lowered = LowerAsciiCopy(goals);
    }
    // The outer separators were needed only for the search and are cut off now. If nothing but
    // separators remains, as with a single goal of an empty name, the list becomes empty.
    const std::size_t first = goals.find_first_not_of(KeyMark::MultiSeparator);
    if (first == std::string::npos) {
        goals.clear();
        return;
    }
    const std::size_t last = goals.find_last_not_of(KeyMark::MultiSeparator);
    goals = goals.substr(first, last - first + 1);
}

// Converts the table in use to activity by date for one item of the parent table. The %Item%
// placeholders stay in the titles.
void CCustomTableProcessor::PrepareDailySubTable()
{
    if (!m_table)
        return;
    // The shared definition must not be changed, so a copy is made unless m_table already points
    // at one.
    if (m_table != m_tableCopy.get()) {
        m_tableCopy = std::make_unique<CCustomReportTable>(*m_table);
        m_table = m_tableCopy.get();
    }
    CCustomReportTable& copy = *m_tableCopy;
    // Has to be read before MainData is overwritten below; GetParentKind relies on it afterwards.
    m_parentKind = copy.MainData;
    copy.AllowActivityByDateReplacement = true;
    copy.MainData = DataKind::ActivityByDate;
    copy.Chart = true;
    copy.DailyChart = false;
    // Uses the parent's title, so it must come before Title is replaced.
    ReplaceAll(copy.Section, "%TableName%", copy.Title);
    copy.Title = "Daily Activity for %Item%";
    copy.ChartTitle = "Daily Activity for %Item%";
    copy.DailyChartTitle = "Daily Activity for %Item%";
    copy.WeeklyChartTitle = "Weekly Activity for %Item%";
    copy.MonthlyChartTitle = "Monthly Activity for %Item%";
    copy.YearlyChartTitle = "Yearly Activity for %Item%";
}

// Switches an activity-by-date table to the period of the profile's charts. With period 3,
// MainData becomes ActivityByMonth, both titles come from MonthlyChartTitle with %TableName%
// filled in, and m_rekeyByPeriod is set.
void CCustomTableProcessor::ApplyActivityByDateReplacement()
{
    // The definition the replacement starts from: the factory's for an
    // ordinary table, the converted copy for a daily sub-table.
    const CCustomReportTable* base = m_plan.dailySubTable ? m_tableCopy.get() : m_source;
    if (!m_singleList || !base || base->MainData != DataKind::ActivityByDate || base->GroupData != 0 ||
        !base->AllowActivityByDateReplacement)
        return;
    // Taken as a value, not a reference: base may be the very copy whose Title is overwritten
    // further down.
    const std::string originalTitle = base->Title;
    if (!m_plan.dailySubTable) {
        m_tableCopy = std::make_unique<CCustomReportTable>(*m_source);
        m_table = m_tableCopy.get();
    }
    CCustomReportTable& copy = *m_tableCopy;
    std::string title;
    switch (m_chartPeriod) {
    case 1:
        copy.MainData = DataKind::ActivityByDate;
        title = copy.DailyChartTitle;
        break;
    case 2:
        copy.MainData = DataKind::ActivityByWeek;
        title = copy.WeeklyChartTitle;
        break;
    case 3:
        copy.MainData = DataKind::ActivityByMonth;
        title = copy.MonthlyChartTitle;
        break;
    case 4:
        copy.MainData = DataKind::ActivityByYear;
        title = copy.YearlyChartTitle;
        break;
    default:
        // An unknown period leaves the kind and titles as they are and does not set m_replaced.
        return;
    }
    copy.Title = title;
    copy.ChartTitle = title;
    ReplaceAll(copy.Title, "%TableName%", originalTitle);
    ReplaceAll(copy.ChartTitle, "%TableName%", originalTitle);
    m_replaced = true;
    // Period 1 stays with days, so the day keys remain usable; weeks, months and years need other
    // keys.
    m_rekeyByPeriod = m_chartPeriod != 1;
}

// Gives the slot to sort by, or -1 when the sort column is not a value column. The direction is
// set in both cases. When report items are available, their choice of column replaces the
// definition's default.
int CCustomTableProcessor::ChooseSortSlot(bool& ascending) const
{
    ascending = m_table && m_table->SortOrder == 1;
    if (!m_table)
        return -1;
    int64_t column = m_table->DefaultSort;
    if (const CReportItems* items = ProcessorReportItems(*this))
        column = m_table->GetSortColumn(*items);
    if (column < 2)
        return -1;
    return GetValueSlotIndex(column);
}

// Works in a fixed order: copy the definition, settle which parts are shown, convert the copy
// where needed, then derive the flags, rules, filters and shortcuts. Later steps read what earlier
// ones stored in m_plan and m_table, so moving one can leave the plan describing a different
// table.
void CCustomTableProcessor::Prepare()
{
    if (!m_source)
        return;
    // The processor works on its own copy: its filters keep match caches of
    // their own, and conversions never touch the shared definition.
    m_tableCopy = std::make_unique<CCustomReportTable>(*m_source);
    m_table = m_tableCopy.get();
    // Which parts of the table the report shows.
    auto askParts = [&] {
        // Called twice, since the definition in use can be converted or replaced between the
        // calls.
        if (profile) {
            m_table->GetReportParts(*profile, m_plan.tableShown, m_plan.chartShown, m_plan.dailyChartShown, false);
        } else {
            // Without a profile the definition alone decides. A grouped table is shown even with
            // HideTable set, and it gets neither chart; time kinds get no daily chart.
            m_plan.tableShown = m_table->Enabled && (!m_table->HideTable || m_table->GroupData != 0);
            m_plan.chartShown = m_table->Enabled && m_table->GroupData == 0 && m_table->Chart;
            m_plan.dailyChartShown = m_table->Enabled && m_table->GroupData == 0 &&
                                !IsTimeKind(m_table->MainData) && m_table->DailyChart;
        }
    };
    askParts();
    m_plan.perItemLinks = m_plan.dailyChartShown && m_table->iTableType == kTableTypeOrdinary;
    // A single-list processor that was given a name becomes the daily sub-table itself instead of
    // linking to one for each item.
    if (m_singleList && m_plan.perItemLinks && !m_name.empty()) {
        m_plan.perItemLinks = false;
        m_plan.dailySubTable = true;
        if (!m_customTable)
            PrepareDailySubTable();
    }
    // 2, 3.
    m_keys.SetOwnDomain(profile ? LowerAsciiCopy(profile->GetDomainHost()) : std::string());
    m_spidersAsVisitors = SpidersCountAsVisitors(*this);
    // 4, 5.
    SetupValueSlots();
    m_plan.derivedColumns = (m_table->Columns & (ValueColumn::AverageTimeTaken | ValueColumn::AverageViewTime |
                                           ValueColumn::AverageVisitLength | ValueColumn::BounceRate |
                                           ValueColumn::ConversionRate | ValueColumn::AverageRanking)) != 0;
    m_plan.visitorShares = (m_table->Columns & ValueColumn::VisitorShare) != 0;
    m_plan.grouped = m_table->GroupData != 0;
    m_plan.mainVisitLevel = IsVisitLevelKind(m_table->MainData);
    m_plan.groupVisitLevel = m_plan.grouped && IsVisitLevelKind(m_table->GroupData);
    m_plan.mainTime = IsTimeKind(m_table->MainData);
    m_plan.groupTime = m_plan.grouped && IsTimeKind(m_table->GroupData);
    // Anything but an enabled period from 1 to 4 falls back to 1, days. This must be settled
    // before ApplyActivityByDateReplacement reads it.
    m_chartPeriod = profile && profile->PeriodCharts && profile->ChartPeriod >= 1 && profile->ChartPeriod <= 4
                        ? profile->ChartPeriod
                        : 1;
    if (m_customTable)
        ApplyActivityByDateReplacement();
    // A time side of a grouped table follows a visit-level other side.
    if (m_plan.grouped) {
        // Both keys of a pair then come from the visit. With weekday-like time on the main side
        // and a visit-level group, the main side is marked visit-level too; the next test does the
        // same the other way round.
        if (m_plan.mainTime && m_plan.groupVisitLevel)
            m_plan.mainVisitLevel = true;
        if (m_plan.groupTime && m_plan.mainVisitLevel)
            m_plan.groupVisitLevel = true;
    }
    askParts();
    if (m_plan.dailySubTable) {
        // The copy shows a chart and no daily chart of its own.
        m_plan.dailyChartShown = false;
    }
    m_plan.sortSlot = ChooseSortSlot(m_plan.sortAscending);
    // TopNodeKind uses this to choose RatioDaily over Daily nodes for the whole list. A sort slot
    // of -1 counts as not derived.
    m_plan.sortSlotDerived = IsDerivedSlot(m_plan.sortSlot);
    // In a grouped table the group's items form the top list and the main items sit below them, so
    // each level takes its caching from its own kind.
    if (m_plan.grouped) {
        m_plan.topCaching = UsesLastFoundCache(m_table->GroupData);
        m_plan.innerCaching = UsesLastFoundCache(m_table->MainData);
    } else {
        m_plan.topCaching = UsesLastFoundCache(m_table->MainData);
        m_plan.innerCaching = false;
    }
    m_whole.SetCaching(m_plan.topCaching);
    m_days.SetCaching(m_plan.topCaching);
    // The table's own rules.
    auto makeRules = [&](int64_t kind, const CTableRuleSet& set, std::unique_ptr<CAgentRuleTable>& out) {
        // Clears rules left from an earlier Prepare even when this side uses none now.
        out.reset();
        if (!IsRuleKind(kind) || !set.UseRules)
            return;
        out = std::make_unique<CAgentRuleTable>();
        out->LoadText(set.Rules);
        out->SetKeepInput(set.KeepOriginalIfNoMatchingRules);
        out->SetCollectAll(IsCollectAllKind(kind) && set.MatchAllRules);
        out->SetSeparator(KeyMark::MultiSeparator);
        out->EnableMemo(true);
        // With all matching rules collected, one hit can yield several keys joined by
        // MultiSeparator, and counting has to split them again.
        if (out->GetCollectAll())
            m_plan.splitMultiKeys = true;
    };
    makeRules(m_table->MainData, m_table->MainRuleSet, m_keys.Rules(true));
    if (m_plan.grouped)
        makeRules(m_table->GroupData, m_table->GroupRuleSet, m_keys.Rules(false));
    if (m_table->MainData == DataKind::VisitorSearchKeyword || m_table->GroupData == DataKind::VisitorSearchKeyword)
        m_plan.splitMultiKeys = true;
    if (m_table->MainData == DataKind::Goal) {
        BuildGoalKeyList();
        m_plan.splitMultiKeys = true;
    }
    for (CFilter& filter : m_tableCopy->Filters)
        filter.ResetState();
    PrepareFilterTests();
    PrepareHitFilterMemo();
    PrepareHitPassShape();
    // The short walk handles one plain hit-level key per hit. Grouping, visit-level keys, packed
    // keys or visit filters each rule it out, so everything read here must be settled by now.
    m_plan.plainWalk = !m_plan.grouped && !m_plan.mainVisitLevel && !m_plan.splitMultiKeys && !m_plan.visitFilters;
    for (int side = 0; side < 2; ++side) {
        const int64_t kind = side == 0 ? m_table->MainData : m_table->GroupData;
        // An ungrouped table has no second side, so its entry stays false whatever GroupData maps
        // to.
        m_plan.referrerVisitKey[side] =
            (side == 0 || m_plan.grouped) && CustomKindOps::Of(kind).visitMemo == VisitKeyMemo::Referrer;
    }
    {
        const HitPassShape& shape = m_hitPassShape;
        // Sums by the hour replace counting visit by visit, which works only if the time alone
        // decides the item. A hit filter, a country column or visit values beyond the plain ones
        // would need the single visits.
        m_plan.byHourSums = m_plan.plainWalk && !m_plan.hitFilters && m_plan.mainTime && shape.numbering[0] == KeyNumbering::Time &&
                       shape.countryCounter < 0 && !shape.browserMain &&
                       (!shape.visitValues || shape.plainVisitValues);
    }
    // Needs the goal list built above: a goal table without goals can never produce a key.
    m_plan.countsNothing = (m_table->MainData == DataKind::Goal && m_keys.GoalKeys().empty()) || NoHitCanPass();
    // Remembered keys may stem from earlier rules or definitions, so they are dropped once the new
    // ones are in place.
    m_keys.ClearMemos();
    m_plan.trackedFilesTable = false;
    if (!m_plan.grouped && m_table->MainData == DataKind::FileName) {
        for (const CFilter& filter : m_table->Filters) {
            if (filter.Enabled && filter.FilterCriteria == kFilterSingle && filter.FilterType == kFilterInclude &&
                filter.Filter == FilterKindFile && LowerAsciiCopy(filter.Mask).find("%trackedfiles%") != std::string::npos)
                m_plan.trackedFilesTable = true;
        }
    }
}

// ---------------------------------------------------------------- lists

CCustomTableProcessor::Item CCustomTableProcessor::FindOrAddIn(CAnalyzerStrList* list, std::string_view key,
                                                              NodeKind kind)
{
    // ListFor gives null when a time has no list, and the empty item passes that on to the caller.
    if (!list)
        return Item{};
    return FindOrAddPooled(list, PoolEntry(key), kind);
}

CCustomTableProcessor::Item CCustomTableProcessor::AddPooled(CAnalyzerStrList* list, PooledText* key, NodeKind kind)
{
    // The caller names the node kind and the callback builds it, so the store does not have to
    // know the node classes.
    return m_items.FindOrAdd(list, key, [&] { return NewItem(kind); });
}

// Places the node in the arena, with counterCount counters addressed through the plan's slots.
// SetupValueSlots must therefore have run. The same object fills both fields of the item, as list
// node and as value holder.
CCustomTableProcessor::Item CCustomTableProcessor::NewItem(NodeKind kind)
{
    switch (kind) {
    case NodeKind::Daily: {
        auto* node = new (*m_arena) CCustomTableDailyNode(m_plan.counterCount, *m_arena, m_plan.slots);
        return Item{node, node};
    }
    case NodeKind::RatioDaily: {
        auto* node = new (*m_arena) CCustomTableRatioDailyNode(m_plan.counterCount, *m_arena, m_plan.slots);
        return Item{node, node};
    }
    case NodeKind::Grouped: {
        auto* node = new (*m_arena) CCustomTableGroupedNode(m_plan.slots, m_plan.counterCount, *m_arena);
        // Prepare can set caching only on the top lists; inner lists come into being here and take
        // the setting at birth.
        node->subItems.SetCaching(m_plan.innerCaching);
        return Item{node, node};
    }
    case NodeKind::Plain:
        break;
    }
    auto* node = new (*m_arena) CCustomTableNode(m_plan.counterCount, *m_arena, m_plan.slots);
    return Item{node, node};
}

CCustomTableProcessor::Item CCustomTableProcessor::FindOrAddItem(int64_t time, std::string_view key)
{
    // Days are cut to multiples of 86400: time 1000000 goes to the list of 950400. In a
    // single-list processor, time 0 means the whole range.
    CAnalyzerStrList* list = ListFor(time);
    return FindOrAddIn(list, key, TopNodeKind(list));
}

CCustomTableProcessor::Item CCustomTableProcessor::FindOrAddSubItem(CAnalyzerStrNode* outer, std::string_view key)
{
    // The cast is unchecked, so outer must be a top-level node of a grouped table and not null.
    auto* grouped = static_cast<CCustomTableGroupedNode*>(outer);
    return FindOrAddIn(&grouped->subItems, key, NodeKind::Plain);
}

CCustomDataNode* CCustomTableProcessor::DataOf(CAnalyzerStrNode* node)
{
    // The cast is checked at run time, so a node without a value part gives null instead of a
    // wrong pointer.
    return node ? dynamic_cast<CCustomDataNode*>(node) : nullptr;
}

// A result of 0 can mean a real zero, a column that is off, or a node without values; callers that
// need to tell these apart must look at the slots.
int64_t CCustomTableProcessor::GetValue(const CAnalyzerStrNode* node, int slot) const
{
    // DataOf takes a non-const node, hence the const_cast; the node is only read here.
    CCustomDataNode* data = DataOf(const_cast<CAnalyzerStrNode*>(node));
    if (!data)
        return 0;
    const int64_t* counter = GetValueSlotCounter(m_plan.slots, slot, data->counters);
    return counter ? *counter : 0;
}
