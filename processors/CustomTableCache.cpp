// The custom tables in the analysis cache: what the processor hands its
// cache writer and loader (streams, slots, the passes of a report load).

#include "processors/CustomTableProcessor.h"

#include "processors/AnalysisCache.h"
#include "processors/HardcodedTables.h"
#include "processors/ProcessorHost.h"
#include "processors/CustomTableKinds.h"
#include "report/ReportBuilder.h"
#include "settings/ReportItems.h"
#include "settings/TableTitles.h"

#include <algorithm>

std::vector<std::string> CCustomTableProcessor::GetCacheKeyPath() const
{
    if (!m_table)
        return {};
    if (m_table->iTableType == kTableTypeTrackedFile)
        return {kTrackedFilePrefixId, m_name, m_table->id};
    if (m_table->iTableType == kTableTypeGoal)
        return {kGoalPrefixId, m_name, m_table->id};
    return {m_table->id};
}

std::vector<int> CCustomTableProcessor::GetSavedSlots() const
{
    return CustomTableCacheWriter::SavedSlots(m_plan);
}

CacheResult CCustomTableProcessor::SaveToCache(CAnalysisCache* cache)
{
    LinkPending();
    if (!m_table || !cache)
        return m_table ? SaveFailed(cache) : CacheResult::Done();
    return m_writer.Save(cache, GetCacheKeyPath(), m_days, m_items);
}

std::string CCustomTableProcessor::TooMuchMemoryText() const
{
    std::string text = kTooMuchMemoryPrefix;
    text += '"';
    text += m_table->GetCategory();
    text += " > ";
    text += m_table->GetSectionTitle(nullptr, m_name, false, false, false);
    text += " > ";
    text += m_table->GetTableTitle(nullptr, m_name, false);
    text += "\".";
    return text;
}

CustomTableLoader::Source CCustomTableProcessor::LoadSource() const
{
    CustomTableLoader::Source source;
    source.keyPath = GetCacheKeyPath();
    source.saved = GetSavedSlots();
    source.tooMuchMemory = TooMuchMemoryText();
    source.parentItem = m_name;
    source.mainKind = m_table->MainData;
    source.chartPeriod = m_chartPeriod;
    source.rekeyByPeriod = m_rekeyByPeriod;
    return source;
}

CacheResult CCustomTableProcessor::LoadRange(CAnalysisCache* cache, bool restrict,
                                             const SelectedKeys* selected, bool selectionPass)
{
    LinkPending();
    if (!m_table || !cache)
        return CacheResult::Done();
    const bool loadAll = !restrict || m_table->MainData == DataKind::Goal ||
                         (m_plan.grouped && m_table->GroupedInColumns) || (!m_plan.grouped && !m_plan.dailyChartShown);
    // The items a load adds are linked into their lists together once it
    // ends: one sort of them costs far fewer key compares than an ordered
    // insert of each.
    m_items.DeferLinks();
    CacheResult loaded = m_loader.LoadRecords(cache, LoadSource(), loadAll, selected);
    LinkPending();
    if (loaded.IsDone() && !loadAll && !selected && selectionPass && (m_plan.grouped || m_plan.dailyChartShown)) {
        // The second pass: the inner rows or period values of the rows shown.
        SelectedKeys keysShown;
        if (m_plan.grouped)
            SelectGroupRowItems(keysShown);
        else
            SelectDailyChartItems(keysShown);
        return LoadRange(cache, true, &keysShown, false);
    }
    return loaded;
}

std::optional<CacheResult> CCustomTableProcessor::LoadRowsMerged(CAnalysisCache* cache, int64_t limit)
{
    LinkPending();
    return m_loader.LoadRowsMerged(cache, LoadSource(), limit);
}

int64_t CCustomTableProcessor::GetLoadedItemCount() const
{
    return m_loader.Rows() ? m_loader.ItemCount() : static_cast<int64_t>(m_whole.itemCount);
}

bool CCustomTableProcessor::CanMergeRows() const
{
    // Grouped tables (inner items per outer row), time tables (a row per
    // period), the daily sub-tables and period re-keying, goal tables and the
    // second-flag sort values keep the plain load. So do tables whose chart
    // sums every item (the pie's "Others") or may pass over many items for
    // their empty labels (country, state and organisation names, which the
    // map also walks whole); all of them have few items.
    if (!m_table || m_plan.grouped || m_plan.mainTime || m_plan.dailySubTable || m_dailySubProcessor || m_rekeyByPeriod ||
        m_customTable || !m_arena)
        return false;
    const int64_t main = m_table->MainData;
    if (main == DataKind::Goal || main == DataKind::Country || main == DataKind::State ||
        main == DataKind::Organization)
        return false;
    return !(m_plan.chartShown && m_table->ChartType != 0 && !m_plan.sortSlotDerived);
}

int64_t CCustomTableProcessor::GetMergedRowLimit(CReportBuilder* builder) const
{
    // Room for chart items whose label comes out empty and so are passed over.
    constexpr int64_t kLabelSlack = 16;
    const bool compact = builder && builder->IsCompactForm();
    int64_t rows = compact ? 12 : GetItemRowCount(m_table->id, kPartTable);
    if (m_plan.chartShown)
        rows = std::max<int64_t>(rows, GetItemRowCount(m_table->id, kPartChart));
    if (m_plan.dailyChartShown) {
        const CReportItems* items = ProcessorReportItems(*this);
        rows = std::max<int64_t>(rows, items ? items->GetRowCount(m_table->id, kPartDailyChart) : 6);
    }
    return std::max<int64_t>(rows, 1) + kLabelSlack;
}

CacheResult CCustomTableProcessor::LoadFromCache(CAnalysisCache* cache, time_t from, time_t to)
{
    LinkPending();
    rangeFrom = static_cast<int32_t>(from);
    rangeTo = static_cast<int32_t>(to);
    if (m_loaded)
        return CacheResult::Done();
    m_loaded = true;
    return LoadRange(cache, false, nullptr, false);
}

CacheResult CCustomTableProcessor::LoadForReport(CAnalysisCache* cache, time_t from, time_t to,
                                                 CReportBuilder* builder)
{
    LinkPending();
    rangeFrom = static_cast<int32_t>(from);
    rangeTo = static_cast<int32_t>(to);
    if (builder) {
        const int period = builder->ChartPeriod;
        if (period >= 1 && period <= 4)
            m_chartPeriod = period;
    }
    ApplyActivityByDateReplacement();
    // Every load starts from empty lists: loading the same range twice must
    // not count it twice.
    ClearLists();
    m_loaded = true;
    const bool selectionPass = !(builder && builder->IsCompactForm());
    std::optional<CacheResult> merged;
    if (boundedReportLoad && CanMergeRows()) {
        merged = LoadRowsMerged(cache, GetMergedRowLimit(builder));
        if (merged && !merged->IsDone())
            return std::move(*merged);
        if (!merged)
            ClearLists();
    }
    CacheResult loaded = CacheResult::Done();
    if (!merged) {
        loaded = LoadRange(cache, true, nullptr, selectionPass);
    } else if (m_plan.dailyChartShown && selectionPass && !(analyzer && analyzer->IsCancelled())) {
        // The daily chart's period values, for its rows only.
        SelectedKeys keysShown;
        SelectDailyChartItems(keysShown);
        loaded = LoadRange(cache, true, &keysShown, false);
    }
    return loaded;
}
