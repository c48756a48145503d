// Which parts of a table a profile's report shows.
#include "settings/CustomReportTable.h"

#include "settings/BuiltinTables.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/ReportItems.h"
#include "settings/TableTitles.h"

// All three results start as false, so the early return means that no part is shown.
void CCustomReportTable::GetReportParts(const CProfile& profile, bool& table, bool& chart,
                                        bool& dailyChart, bool compactForm) const {
    table = chart = dailyChart = false;
    const COptions* options = profile.Options;
    const bool organisationLookups = options != nullptr && options->OrganisationLookups;
    // Missing options count as lookups being off.
    if (!organisationLookups &&
        (MainData == DataKind::Organization || GroupData == DataKind::Organization)) {
        return;
    }
    const CReportItems& items = profile.ReportItems;
    // A grouped table gets no chart, so HideTable is ignored for it; otherwise nothing of it would
    // remain.
    table = Enabled && items.IsVisible(id, kPartTable) && (!HideTable || GroupData != 0);
    chart = Enabled && GroupData == 0 && Chart && items.IsVisible(id, kPartChart);
    dailyChart = Enabled && GroupData == 0 && !IsTimeDataKind(MainData) && DailyChart &&
                 items.IsVisible(id, kPartDailyChart);
    if (id == kHostsTableId) {
        bool hostsOff;
        // A profile value above 0 overrides the global option: 2 turns the hosts table off, 1
        // keeps it even with DisableHostReporting set. With 0 the global option decides.
        if (profile.CustomAnalysisSettings && profile.AnalysisSettings.HostReporting > 0) {
            hostsOff = profile.AnalysisSettings.HostReporting == 2;
        } else {
            hostsOff = options != nullptr && options->DisableHostReporting;
        }
        if (hostsOff) table = false;
    }
    if (compactForm) {
        // The chart is settled first because the table gives way to it. A non-time table with
        // ChartType 0 loses its chart and may show its table; with ChartType 1 a visible chart
        // replaces the table.
        chart = chart && (IsTimeDataKind(MainData) || ChartType == 1);
        table = table && !chart && iTableType == kTableTypeOrdinary && GroupData == 0;
        dailyChart = false;
    }
}

void WriteUsedReportTables(CIniFile& ini, const std::vector<CCustomReportTable>& tables,
                           const CProfile& profile) {
    for (const CCustomReportTable& definition : tables) {
        bool table = false;
        bool chart = false;
        bool dailyChart = false;
        definition.GetReportParts(profile, table, chart, dailyChart, false);
        // Definitions with no visible part are left out. The others go into a section named by
        // their id.
        if (table || chart || dailyChart) definition.WriteIni(ini, definition.id);
    }
}
