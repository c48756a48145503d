/*
 * Builds the titles, section names and labels of report tables and decides which value columns a
 * table can show. The title methods choose a pattern and fill in the table name, then hand the
 * text to MakeTitle, which puts in the item and adds the translation mark. Where an item is
 * present, the pattern is translated before the item goes in, so that the lookup sees the pattern
 * and not one of its many filled forms. IsColumnSupported stands apart and works from the data
 * kind and the table's visitor settings.
 */
#include "settings/TableTitles.h"

#include "settings/ValueColumns.h"
#include "settings/CustomReportTable.h"

namespace {

// A text shorter than the prefix is simply unequal, since compare cuts the range at the end of the
// text.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The item macro depends on the table type. GetSectionTitle can use "%Item%" directly, because it
// has returned for the two other types by then.
const char* ItemMacro(int32_t tableType) {
    if (tableType == kTableTypeTrackedFile) return "%TrackedFile%";
    if (tableType == kTableTypeGoal) return "%Goal%";
    return "%Item%";
}

}  // namespace

std::string MakeTranslatableText(const std::string& name) { return name + kTranslateMark; }

std::string MakeTranslatableTextEx(const std::string& name, const std::string& display) {
    std::string text = name;
    text += kTranslateMark;
    text += display;
    return text;
}

std::string MakeLiteralText(const std::string& text) { return kLiteralMark + text; }

std::string GetDataKindHeader(int64_t dataKind) { return DataKindOf(dataKind).header; }

std::string GetValueColumnLabel(int64_t column, int64_t mainDataKind, bool headerForm) {
    // Tested before the table lookup, so the header and the long form both read "Visits".
    if (column == ValueColumn::Visitors && mainDataKind == DataKind::UserName) return "Visits";
    const ValueColumnInfo* info = FindValueColumn(column);
    if (info == nullptr) return std::string();
    return headerForm ? info->header : info->longName;
}

bool IsTimeDataKind(int64_t dataKind) {
    // The stored rule, which also takes some values of several bits for time:
    // date, hour and weekday bits with nothing else in the high half, the
    // month alone, anything with the week or the year bit.
    using namespace DataKind;
    const uint64_t value = static_cast<uint64_t>(dataKind);
    constexpr uint64_t kDayKinds = ActivityByDate | ActivityByHourOfDay | ActivityByDayOfWeek;
    constexpr uint64_t kHighHalf = ~uint64_t{0} << 32;
    // The first test ignores the low 32 bits. The month must be the entire value, while a single
    // week or year bit is enough whatever else is set.
    return ((value & kHighHalf) != 0 && (value & kHighHalf & ~kDayKinds) == 0) || dataKind == ActivityByMonth ||
           (dataKind & (ActivityByWeek | ActivityByYear)) != 0;
}

std::string ReplaceMacro(const std::string& text, const std::string& macro,
                         const std::string& value) {
    // An empty macro would be found at pos again and again without moving on, and the loop would
    // not end.
    if (macro.empty()) return text;
    std::string result;
    std::size_t pos = 0;
    while (true) {
        const std::size_t found = text.find(macro, pos);
        if (found == std::string::npos) break;
        result.append(text, pos, found - pos);
        result += value;
        // Continues behind the macro in the source text, not in the result. Replacing "%x%" by
        // "%x%1" in "a%x%b" copies "a", adds the value, goes on at 4 and ends with "a%x%1b".
        pos = found + macro.size();
    }
    result.append(text, pos, std::string::npos);
    return result;
}

std::string CCustomReportTable::MakeTitle(std::string text, CReportTextSource* builder,
                                          const std::string& item, bool translate) const {
    // The caller's wish and the table's own setting must both ask for translation.
    translate = translate && Translate;
    if (builder != nullptr && builder->IsCompactForm() &&
        (StartsWith(text, "Top ") || StartsWith(text, "Most "))) {
        // The item is left out in the compact form. The section title is requested untranslated,
        // so that the mark is added once, on the next line.
        std::string section = GetSectionTitle(builder, std::string(), true, false, false);
        return translate ? MakeTranslatableText(section) : section;
    }
    // With no item there is no second text to prepare, and the mark alone follows the title.
    if (item.empty()) return translate ? MakeTranslatableText(text) : text;
    const std::string macro = ItemMacro(iTableType);
    if (!translate) return ReplaceMacro(text, macro, item);
    // For "Top %Item% pages" and the item "news", the name becomes "Top news pages" and the
    // display text is the translated pattern with "news" put in. Without a builder both parts are
    // the same.
    std::string translation = builder != nullptr ? builder->TranslateReportText(text) : text;
    return MakeTranslatableTextEx(ReplaceMacro(text, macro, item),
                                  ReplaceMacro(translation, macro, item));
}

std::string CCustomReportTable::GetTableTitle(CReportTextSource* builder, const std::string& item,
                                              bool translate) const {
    std::string text = Title;
    // A table by date without grouping takes the daily chart title when either replacement setting
    // is on; the table's own title then survives only where that pattern has "%TableName%".
    if (MainData == DataKind::ActivityByDate && GroupData == 0 &&
        (AllowActivityByDateReplacement || AllowActivityByDateReplacementInDynamicReports)) {
        text = ReplaceMacro(DailyChartTitle, "%TableName%", Title);
    }
    return MakeTitle(std::move(text), builder, item, translate);
}

std::string CCustomReportTable::GetChartTitle(CReportTextSource* builder, const std::string& item,
                                              bool translate) const {
    // The same condition as in GetTableTitle. The two must change together, or a table and its
    // chart would disagree on the replacement.
    const bool replaced =
        MainData == DataKind::ActivityByDate && GroupData == 0 &&
        (AllowActivityByDateReplacement || AllowActivityByDateReplacementInDynamicReports);
    std::string text = ReplaceMacro(replaced ? DailyChartTitle : ChartTitle, "%TableName%", Title);
    return MakeTitle(std::move(text), builder, item, translate);
}

std::string CCustomReportTable::GetPeriodChartTitle(int period, const std::string& item,
                                                    CReportTextSource* builder,
                                                    bool translate) const {
    // Periods other than 2, 3 and 4 use the daily title.
    const std::string* source = &DailyChartTitle;
    if (period == 2) source = &WeeklyChartTitle;
    else if (period == 3) source = &MonthlyChartTitle;
    else if (period == 4) source = &YearlyChartTitle;
    return MakeTitle(ReplaceMacro(*source, "%TableName%", Title), builder, item, translate);
}

std::string CCustomReportTable::GetCategory() const {
    if (iTableType == kTableTypeTrackedFile) return "Tracked Files";
    if (iTableType == kTableTypeGoal) return "Goals";
    return Category;
}

std::string CCustomReportTable::GetSectionTitle(CReportTextSource* builder,
                                                const std::string& item, bool literal,
                                                bool translate, bool appendItem) const {
    translate = translate && Translate;
    // For these types the item is itself the section title; translate and appendItem have no
    // effect. The literal mark is used only here.
    if (iTableType == kTableTypeTrackedFile || iTableType == kTableTypeGoal) {
        return literal ? MakeLiteralText(item) : item;
    }
    std::string text = ReplaceMacro(Section, "%TableName%", Title);
    // Without an item, "%Item%" stays in the text and nothing is appended, even when appendItem is
    // set.
    if (item.empty()) return translate ? MakeTranslatableText(text) : text;
    if (!translate) {
        text = ReplaceMacro(text, "%Item%", item);
        if (appendItem) text += " > " + item;
        return text;
    }
    // Translated before the item is filled in, as in MakeTitle; the appended item is the same in
    // both texts.
    std::string translation = builder != nullptr ? builder->TranslateReportText(text) : text;
    text = ReplaceMacro(text, "%Item%", item);
    translation = ReplaceMacro(translation, "%Item%", item);
    if (appendItem) {
        text += " > " + item;
        translation += " > " + item;
    }
    return MakeTranslatableTextEx(text, translation);
}

bool CCustomReportTable::IsColumnSupported(int64_t column) const {
    using namespace ValueColumn;
    const DataKindInfo& kind = DataKindOf(MainData);
    // A rule set that collects every match gives one hit several rows.
    if ((kind.traits & KindTrait::CollectAll) != 0 && MainRuleSet.UseRules && MainRuleSet.MatchAllRules) {
        // Comes before the test for hit sums, so such a table supports no column at all.
        return false;
    }
    // Sums over the hits of the rows add up whatever the kind.
    constexpr int64_t kHitSums = (HitColumns & ~Visitors) | TimeTakenColumns;
    const uint64_t bits = static_cast<uint64_t>(column);
    // Only a single flag passes: 8 & 7 is 0, but 12 & 11 is 8. Zero passes this half and fails the
    // other. The unsigned type keeps the subtraction defined for the lowest signed value.
    if ((bits & (bits - 1)) == 0 && (column & kHitSums) != 0) return true;
    // Refused before the time kinds are looked at, so these two are not supported there either.
    if (column == ValueColumn::Country || column == AverageRanking) return false;
    const bool visitorColumn = column == Visitors || column == VisitorShare;
    if (IsTimeDataKind(MainData)) return true;
    // Always admits the columns still in question, while the two conditional cases admit only
    // Visitors and VisitorShare, and only with their settings on.
    switch (kind.visitorTotals) {
        case VisitorTotals::Always: return true;
        case VisitorTotals::WhenAsked: return visitorColumn && MainAlwaysShowVisitorTotals;
        case VisitorTotals::WhenOneValueOrAsked:
            return visitorColumn && (MainOneHitValuePerVisitor || MainAlwaysShowVisitorTotals);
        case VisitorTotals::Never: break;
    }
    return false;
}
