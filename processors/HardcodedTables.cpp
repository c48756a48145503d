/*
 * Answers, for one processor, which analysis switches apply and how its tables are shown. Each
 * call looks the answer up afresh, taking the profile's own settings before the global options.
 * Visibility, row count and sort queries share ProcessorReportItems, so they all follow the same
 * report contents, while per-table overrides come from the processor's separate string map. The
 * processor's pointers may be null: a lookup then moves to the next source or a fixed default.
 */
#include "processors/HardcodedTables.h"

#include "processors/ProcessorHost.h"
#include "processors/DataProcessor.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/ReportItems.h"

#include <charconv>

bool SpidersCountAsVisitors(const CDataProcessor& processor)
{
    const CProfile* profile = processor.profile;
    // A mode of 0 or less counts as unset and falls through to the options; a set mode other than
    // 1 means no.
    if (profile && profile->CustomAnalysisSettings && profile->AnalysisSettings.SpidersAsVisitors > 0)
        return profile->AnalysisSettings.SpidersAsVisitors == 1;
    if (processor.options)
        return processor.options->SpidersAsVisitors;
    if (processor.analyzer)
        return processor.analyzer->GetSettings().spidersAsVisitors;
    return false;
}

bool HostReportingEnabled(const CDataProcessor& processor)
{
    const CProfile* profile = processor.profile;
    if (profile && profile->CustomAnalysisSettings && profile->AnalysisSettings.HostReporting > 0)
        return profile->AnalysisSettings.HostReporting != 2;
    if (processor.options)
        return !processor.options->DisableHostReporting;
    return true;
}

const CReportItems* ProcessorReportItems(const CDataProcessor& processor)
{
    // A profile with report contents of its own decides which rows and
    // columns its report shows; every other profile shows the global defaults.
    if (processor.profile && processor.profile->CustomReportContents)
        return &processor.profile->ReportItems;
    return processor.options ? &processor.options->ReportItems : nullptr;
}

bool IsTableShown(const CDataProcessor& processor, const std::string& tableId)
{
    const CReportItems* items = ProcessorReportItems(processor);
    return !items || items->IsVisible(tableId, kPartTable);
}

bool IsColumnShown(const CDataProcessor& processor, const std::string& tableId, int64_t flag)
{
    const CReportItems* items = ProcessorReportItems(processor);
    const int64_t hidden = items ? items->GetHiddenColumns(tableId, kPartTable) : 0;
    // With flag 6 and hidden 2, bit 4 remains and the column is shown; a flag of 0 is never shown.
    return (flag & ~hidden) != 0;
}

int32_t GetTableRowCount(const CDataProcessor& processor, const std::string& tableId)
{
    const CReportItems* items = ProcessorReportItems(processor);
    return items ? items->GetRowCount(tableId, kPartTable) : 50;
}

int64_t GetTableSortColumn(const CDataProcessor& processor, const std::string& tableId, int64_t fallback)
{
    const CReportItems* items = ProcessorReportItems(processor);
    // Known report items may still lack this table, and the caller's fallback applies then too.
    if (!items || !items->HasItem(tableId, kPartTable))
        return fallback;
    return items->GetSortColumn(tableId, kPartTable);
}

int64_t GetTableSetting(const CDataProcessor& processor, const std::string& tableId, const std::string& name,
                        int64_t defaultValue)
{
    if (!processor.tableSettings)
        return defaultValue;
    const auto it = processor.tableSettings->find(tableId + "." + name);
    if (it == processor.tableSettings->end())
        return defaultValue;
    int64_t value = 0;
    const char* begin = it->second.data();
    const char* end = begin + it->second.size();
    const auto result = std::from_chars(begin, end, value);
    // The whole text must be a number: "12px" stops at the p, and empty or out-of-range text sets
    // ec, so each gives the default.
    if (result.ec != std::errc() || result.ptr != end)
        return defaultValue;
    return value;
}
