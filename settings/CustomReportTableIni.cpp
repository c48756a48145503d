// Reading and writing report table definitions as INI sections.
#include "settings/CustomReportTable.h"

#include "foundation/IniFile.h"
#include "settings/TableTitles.h"

namespace {

// A stored filter count above this limit is treated as damaged and read as 0, not cut down to the
// limit: 10000 loads 10000 filters, 10001 loads none.
constexpr int kMaxFilters = 10000;

// Rule lines are separated by CR LF in memory and by "%NL%" in INI text.
std::string RulesToIni(const std::string& rules) { return ReplaceMacro(rules, "\r\n", "%NL%"); }
// Must stay the exact inverse of RulesToIni. An INI value takes one line, so the rule lines "a"
// and "b" are stored as a%NL%b and split again here.
std::string RulesFromIni(const std::string& text) { return ReplaceMacro(text, "%NL%", "\r\n"); }

// True when the two values share at least one bit. A kind of 0 (no grouping) shares none, so every
// option tested this way is skipped for it.
bool HasBit(int64_t value, int64_t mask) { return (value & mask) != 0; }

// One walk over the keys of a definition serves both directions, so reading
// and writing cannot disagree on keys, order or conditions. While reading,
// the conditions are tested on the values read so far.
class TableWriter {
public:
    // Keeps references, not copies: the INI object and the section string must outlive the walker.
    TableWriter(CIniFile& ini, const std::string& section) : m_ini(ini), m_section(section) {}
    // Selects the branches of the walk at compile time, so steps that repair values just read do
    // not run while writing.
    static constexpr bool kReading = false;

    // The unnamed default is accepted and ignored, which lets the walk make the same call in both
    // directions. A value equal to its default is still written.
    void Bool(const std::string& key, bool& value, bool = false) {
        m_ini.SetValueI(m_section, key, value ? 1 : 0);
    }
    void Int(const std::string& key, int32_t& value, int32_t = 0) {
        m_ini.SetValueI(m_section, key, value);
    }
    void Int64(const std::string& key, int64_t& value) {
        m_ini.SetValueI64(m_section, key, value);
    }
    void Text(const std::string& key, std::string& value, const std::string& = {}) {
        m_ini.SetValue(m_section, key, value);
    }
    void Rules(const std::string& key, std::string& value) {
        m_ini.SetValue(m_section, key, RulesToIni(value));
    }

private:
    CIniFile& m_ini;
    const std::string& m_section;
};

// Has the same method names and parameters as TableWriter, since the walk is a template that calls
// either one. A new value type needs a method in both classes.
class TableReader {
public:
    TableReader(const CIniFile& ini, const std::string& section) : m_ini(ini), m_section(section) {}
    static constexpr bool kReading = true;

    void Bool(const std::string& key, bool& value, bool defaultValue = false) {
        // A missing key gives the default. Of the stored numbers, 1 and 2 read as true, 0 and -1
        // as false.
        value = m_ini.GetValueI(m_section, key, defaultValue ? 1 : 0) > 0;
    }
    void Int(const std::string& key, int32_t& value, int32_t defaultValue = 0) {
        value = m_ini.GetValueI(m_section, key, defaultValue);
    }
    void Int64(const std::string& key, int64_t& value) {
        value = m_ini.GetValueI64(m_section, key, 0);
    }
    void Text(const std::string& key, std::string& value, const std::string& defaultValue = {}) {
        value = m_ini.GetValue(m_section, key, defaultValue);
    }
    void Rules(const std::string& key, std::string& value) {
        value = RulesFromIni(m_ini.GetValue(m_section, key, ""));
    }

private:
    const CIniFile& m_ini;
    const std::string& m_section;
};

// The prefix keeps the main and group rule sets apart in one section, as in
// "MainRulesData-UseRules" and "GroupRulesData-UseRules". When reading, a rule set that is not
// stored, or whose UseRules is false, keeps its remaining fields as they were.
template <class Io>
void WalkRuleSet(Io& io, const std::string& prefix, CTableRuleSet& rules, bool stored,
                 bool matchAllStored) {
    if (!stored) return;
    io.Bool(prefix + "UseRules", rules.UseRules);
    if (!rules.UseRules) return;
    io.Rules(prefix + "Rules", rules.Rules);
    io.Bool(prefix + "KeepOriginalIfNoMatchingRules", rules.KeepOriginalIfNoMatchingRules);
    if (matchAllStored) io.Bool(prefix + "MatchAllRules", rules.MatchAllRules);
}

// The keys after Hardcoded and Enabled, up to ChartType.
template <class Io>
void WalkBody(Io& io, CCustomReportTable& t) {
    using namespace DataKind;
    io.Bool("VisibleByDefault", t.VisibleByDefault);
    io.Int("IndexInDashboardByDefault", t.IndexInDashboardByDefault);
    io.Bool("BlockUpdates", t.BlockUpdates);
    io.Text("Title", t.Title);
    if (t.iTableType == kTableTypeOrdinary) {
        io.Text("Category", t.Category);
        io.Text("Section", t.Section, "%TableName%");
    }
    if constexpr (Io::kReading) {
        io.Int("iTableType", t.iTableType, -1);
        // -1 stands for a missing key here. The type then comes from bTrackedFileTable: a value
        // above 0 gives a tracked file table, and 0 or no key an ordinary one. The writer stores
        // iTableType alone.
        if (t.iTableType == -1) {
            int32_t trackedFileTable = 0;
            io.Int("bTrackedFileTable", trackedFileTable);
            t.iTableType = trackedFileTable > 0 ? kTableTypeTrackedFile : kTableTypeOrdinary;
        }
    } else {
        io.Int("iTableType", t.iTableType);
    }
    io.Bool("bCustomAnalysisSettings", t.bCustomAnalysisSettings);
    io.Bool("bExcludeFailedRequests", t.bExcludeFailedRequests);
    io.Bool("bExcludeRequestsFromSpiders", t.bExcludeRequestsFromSpiders);
    io.Int64("MainData", t.MainData);
    io.Int64("GroupData", t.GroupData);
    // The masks build on each other, so the order of these reads matters: MainData limits
    // GroupData, both limit Columns, and Columns limits DefaultSort. With Columns 0x3, a stored
    // DefaultSort of 0x4 becomes 0. Moving a read above the one it depends on would mask it with a
    // stale value.
    if constexpr (Io::kReading) t.GroupData &= GetAllowedGroupKinds(t.MainData);
    io.Int64("Columns", t.Columns);
    if constexpr (Io::kReading) t.Columns &= GetAllowedColumns(t.MainData, t.GroupData);
    io.Int64("DefaultSort", t.DefaultSort);
    if constexpr (Io::kReading) t.DefaultSort &= t.Columns;
    io.Int("SortOrder", t.SortOrder);
    if constexpr (Io::kReading) {
        // Anything but 0 or 1 falls back to 0, so a stored 5 does not reach the code that uses the
        // order.
        if (t.SortOrder != 0 && t.SortOrder != 1) t.SortOrder = 0;
    }
    io.Bool("CustomMainFieldName", t.CustomMainFieldName);
    if (t.CustomMainFieldName) io.Text("MainFieldName", t.MainFieldName, GetDataKindHeader(t.MainData));
    // These keys belong to goal tables that have a group kind. MainData is compared as a whole
    // value, not as a bit mask.
    const bool goalGroups = t.MainData == Goal && t.GroupData != 0;
    if (goalGroups) {
        io.Bool("CustomGroupFieldName", t.CustomGroupFieldName);
        if (t.CustomGroupFieldName) {
            io.Text("GroupFieldName", t.GroupFieldName, GetDataKindHeader(t.GroupData));
        }
        io.Bool("GroupedInColumns", t.GroupedInColumns);
        io.Int("GroupedColumnItemsCount", t.GroupedColumnItemsCount, 3);
    }
    // The main and group rule sets are each walked twice, under different prefixes and with
    // conditions that exclude each other. UserAgent is itself one of RuleKinds, so without the "!=
    // UserAgent" tests below, the second walk would also run for it and, finding no UseRules key
    // under its prefix, would switch the rules just read off again.
    WalkRuleSet(io, "MainUserAgentData-", t.MainRuleSet, t.MainData == UserAgent, true);
    WalkRuleSet(io, "GroupUserAgentData-", t.GroupRuleSet, t.GroupData == UserAgent, true);
    WalkRuleSet(io, "MainRulesData-", t.MainRuleSet,
                HasBit(t.MainData, RuleKinds) && t.MainData != UserAgent,
                IsAgentOrParameterData(t.MainData));
    WalkRuleSet(io, "GroupRulesData-", t.GroupRuleSet,
                HasBit(t.GroupData, RuleKinds) && t.GroupData != UserAgent,
                IsAgentOrParameterData(t.GroupData));
    if (t.MainData == QueryParameterValue) io.Text("MainParameterName", t.MainParameterName);
    if (t.GroupData == QueryParameterValue) io.Text("GroupParameterName", t.GroupParameterName);
    // HitLevelKinds contains all of OneHitValueKinds and more. Browser is in both, so it stores
    // both options; FileName stores just the visitor totals option; Host stores neither.
    if (HasBit(t.MainData, OneHitValueKinds)) {
        io.Bool("MainOneHitValuePerVisitor", t.MainOneHitValuePerVisitor);
    }
    if (HasBit(t.MainData, HitLevelKinds)) {
        io.Bool("MainAlwaysShowVisitorTotals", t.MainAlwaysShowVisitorTotals);
    }
    if (HasBit(t.GroupData, OneHitValueKinds)) {
        io.Bool("GroupOneHitValuePerVisitor", t.GroupOneHitValuePerVisitor);
    }
    if (t.MainData == ActivityByDate && t.GroupData == 0) {
        io.Bool("AllowActivityByDateReplacement", t.AllowActivityByDateReplacement);
        io.Bool("AllowActivityByDateReplacementInDynamicReports",
                t.AllowActivityByDateReplacementInDynamicReports);
    }
    if (HasBit(t.MainData, ReferrerKinds)) {
        io.Bool("MainAlwaysShowInternalReferrers", t.MainAlwaysShowInternalReferrers);
    }
    // VisitorReferrerKinds is the visit-level part of ReferrerKinds: VisitorReferringSite stores
    // all three referrer options, while the hit-level ReferringSite skips this one.
    if (HasBit(t.MainData, VisitorReferrerKinds)) {
        io.Bool("MainAlwaysShowSearchEngineReferrers", t.MainAlwaysShowSearchEngineReferrers);
    }
    if (HasBit(t.MainData, ReferrerKinds)) {
        io.Bool("MainShowMissingReferrers", t.MainShowMissingReferrers);
    }
    if (HasBit(t.MainData, Browser)) io.Bool("MainShowBrowserVersions", t.MainShowBrowserVersions);
    if (HasBit(t.MainData, FileNameKinds)) io.Bool("MainShowFileNamesOnly", t.MainShowFileNamesOnly);
    if (HasBit(t.MainData, ErrorCodeKinds)) {
        io.Bool("MainShowRequestReferrerColumn", t.MainShowRequestReferrerColumn);
        io.Bool("HideMainColumn", t.HideMainColumn);
    }
    // The group side repeats the tests on GroupData, which has already been masked when reading,
    // so a group kind that was not allowed brings none of its options along.
    if (HasBit(t.GroupData, ReferrerKinds)) {
        io.Bool("GroupAlwaysShowInternalReferrers", t.GroupAlwaysShowInternalReferrers);
    }
    if (HasBit(t.GroupData, VisitorReferrerKinds)) {
        io.Bool("GroupAlwaysShowSearchEngineReferrers", t.GroupAlwaysShowSearchEngineReferrers);
    }
    if (HasBit(t.GroupData, ReferrerKinds)) {
        io.Bool("GroupShowMissingReferrers", t.GroupShowMissingReferrers);
    }
    if (HasBit(t.GroupData, Browser)) {
        io.Bool("GroupShowBrowserVersions", t.GroupShowBrowserVersions);
    }
    if (HasBit(t.GroupData, FileNameKinds)) {
        io.Bool("GroupShowFileNamesOnly", t.GroupShowFileNamesOnly);
    }
    io.Bool("Translate", t.Translate);
    io.Bool("HideTable", t.HideTable);
    io.Bool("Chart", t.Chart);
    io.Bool("DailyChart", t.DailyChart);
    io.Text("ChartTitle", t.ChartTitle, "%TableName%");
    io.Text("DailyChartTitle", t.DailyChartTitle, "Daily %TableName%");
    io.Text("WeeklyChartTitle", t.WeeklyChartTitle, "%TableName%");
    io.Text("MonthlyChartTitle", t.MonthlyChartTitle, "%TableName%");
    io.Text("YearlyChartTitle", t.YearlyChartTitle, "%TableName%");
    io.Int("ChartType", t.ChartType);
    if constexpr (Io::kReading) {
        // GetReportParts compares the type with 1 for the compact form, so an out-of-range number
        // is brought back to 0 here.
        if (t.ChartType != 0 && t.ChartType != 1) t.ChartType = 0;
    }
}

}  // namespace

void CCustomReportTable::WriteIni(CIniFile& ini, const std::string& section) const {
    // The walk takes its fields by reference; writing changes nothing, so it
    // walks a copy.
    CCustomReportTable copy(*this);
    TableWriter io(ini, section);
    // Written just when true; the reader takes a missing key as false.
    if (copy.Hardcoded) io.Bool("Hardcoded", copy.Hardcoded);
    io.Bool("Enabled", copy.Enabled);
    WalkBody(io, copy);
    // The filters are numbered from 0, and the count is what tells the reader how many to load.
    ini.SetValueI(section, "Filters-Count", static_cast<int>(Filters.size()));
    for (std::size_t i = 0; i < Filters.size(); ++i) {
        Filters[i].Save(ini, section, "Filters-", std::to_string(i), true);
    }
}

// Fills the object in place. A field whose condition fails in the walk is not assigned and keeps
// the value it had before the call.
void CCustomReportTable::ReadIni(const CIniFile& ini, const std::string& section,
                                 const COptions* options) {
    TableReader io(ini, section);
    io.Bool("Hardcoded", Hardcoded);
    io.Bool("Enabled", Enabled);
    // Hardcoded has to be read before this test. When FixErrorTable returns true, the rest of the
    // section, filters included, is not read; Enabled has been taken from it by then.
    if (Hardcoded && FixErrorTable()) return;
    WalkBody(io, *this);
    int count = ini.GetValueI(section, "Filters-Count", 0);
    if (count < 0 || count > kMaxFilters) count = 0;
    // Clearing first makes resize build new filters, so Load does not run on elements left from an
    // earlier read.
    Filters.clear();
    Filters.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Filters[static_cast<std::size_t>(i)].Load(ini, section, "Filters-", std::to_string(i),
                                                  options);
    }
}
