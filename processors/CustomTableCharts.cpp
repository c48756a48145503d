// The charts of a custom table: the chart of the table's data (horizontal
// bars of the top items, a pie with an "Others" slice, bars over the hours of
// a day or the days of a week, a line over the periods of the report range,
// a map of countries or states) and the per-item activity chart. Each writer
// asks the report builder for a chart, gives it options, series and points
// and hands it back; drawing is the chart back end's business.

#include "foundation/TextUtils.h"
#include "processors/CustomTableKinds.h"
#include "processors/CustomTableProcessor.h"
#include "report/Chart.h"
#include "report/ReportBuilder.h"
#include "settings/Options.h"
#include "settings/ReportItems.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace {

// Dates on a chart are days since 30 December 1899; day 0 of Unix time is
// day 25569 there.
constexpr double kChartDayOfUnixEpoch = 25569.0;

// Enough rows for any key range of a chart: every hour, weekday or period of
// the report range is one row.
constexpr int64_t kWholeRange = 1000000;

// Takes seconds since 1970 and gives a whole chart day, so the time of day is dropped: 172800 is
// day 2 of Unix time and comes out as 25571.
double ChartDate(int64_t periodStart)
{
    return static_cast<double>(FloorDivide(periodStart, 86400)) + kChartDayOfUnixEpoch;
}

// Two-letter codes and English names of the US states and the District of
// Columbia: the regions a state map shows (territories and military codes
// have no region of their own there).
constexpr const char* kUsStates[][2] = {
    {"AK", "Alaska"},         {"AL", "Alabama"},        {"AR", "Arkansas"},       {"AZ", "Arizona"},
    {"CA", "California"},     {"CO", "Colorado"},       {"CT", "Connecticut"},    {"DC", "District of Columbia"},
    {"DE", "Delaware"},       {"FL", "Florida"},        {"GA", "Georgia"},        {"HI", "Hawaii"},
    {"IA", "Iowa"},           {"ID", "Idaho"},          {"IL", "Illinois"},       {"IN", "Indiana"},
    {"KS", "Kansas"},         {"KY", "Kentucky"},       {"LA", "Louisiana"},      {"MA", "Massachusetts"},
    {"MD", "Maryland"},       {"ME", "Maine"},          {"MI", "Michigan"},       {"MN", "Minnesota"},
    {"MO", "Missouri"},       {"MS", "Mississippi"},    {"MT", "Montana"},        {"NC", "North Carolina"},
    {"ND", "North Dakota"},   {"NE", "Nebraska"},       {"NH", "New Hampshire"},  {"NJ", "New Jersey"},
    {"NM", "New Mexico"},     {"NV", "Nevada"},         {"NY", "New York"},       {"OH", "Ohio"},
    {"OK", "Oklahoma"},       {"OR", "Oregon"},         {"PA", "Pennsylvania"},   {"RI", "Rhode Island"},
    {"SC", "South Carolina"}, {"SD", "South Dakota"},   {"TN", "Tennessee"},      {"TX", "Texas"},
    {"UT", "Utah"},           {"VA", "Virginia"},       {"VT", "Vermont"},        {"WA", "Washington"},
    {"WV", "West Virginia"},  {"WI", "Wisconsin"},      {"WY", "Wyoming"},
};

} // namespace

// Gives the column that names the value axis or series in the writers below. It has to follow the
// same slot as GetChartItemValue, or the caption would not match the numbers drawn.
int64_t CCustomTableProcessor::GetChartColumn() const
{
    // A sortSlot outside the slot array, such as a negative one for a table sorted by no slot,
    // must not index slots; the table's default sort column stands in for it.
    if (m_plan.sortSlot >= 0 && m_plan.sortSlot < kCustomSlotCount)
        return m_plan.slots[m_plan.sortSlot].flag;
    return m_table ? m_table->DefaultSort : 0;
}

// Gives the raw number in stored units; the writers pass it through GetChartValue before they draw
// it. With a negative sortSlot it is the sort value already kept in the node.
int64_t CCustomTableProcessor::GetChartItemValue(const CAnalyzerStrNode* item) const
{
    return m_plan.sortSlot >= 0 ? GetValue(item, m_plan.sortSlot) : item->sortValue;
}

// Turns a stored integer into the unit the axis shows. With pie set, times, rates and rankings
// stay as stored, because dividing all values by one factor leaves the shares the same. The map
// passes pie as well.
double CCustomTableProcessor::GetChartValue(int64_t value, bool pie) const
{
    switch (m_plan.sortSlot) {
    case CustomSlot::Bandwidth:
        // An integer division, in pies too: 1535 gives 1, and anything from 0 to 1023 gives 0.
        return static_cast<double>(value / 1024);
    case CustomSlot::TotalTimeTaken:
        // Stored in milliseconds (the log readers turn every time-taken
        // field into milliseconds); the axis says seconds. A pie shows
        // shares, which whole seconds would only blur.
        return static_cast<double>(pie ? value : value / 1000);
    case CustomSlot::BounceRate:
    case CustomSlot::ConversionRate:
        // Rates are kept as integers in hundredths, so a stored 4250 is drawn as 42.5.
        return pie ? static_cast<double>(value) : static_cast<double>(value) / 100.0;
    case CustomSlot::AverageRanking:
        // Average rankings are kept in tenths: a stored 37 is drawn as 3.7.
        return pie ? static_cast<double>(value) : static_cast<double>(value) / 10.0;
    default:
        return static_cast<double>(value);
    }
}

// Formats a key as the main field's text. The result can be empty, and the bar, pie and daily
// writers then draw no point or series of its own for that item.
std::string CCustomTableProcessor::GetChartLabel(CReportBuilder* builder, const std::string& key) const
{
    // GetItemText needs a variable to report into; a chart label has no use for the answer, so it
    // is dropped.
    bool needsFormatting = false;
    return GetItemText(builder, MainKind(), key, false, true, false, false, needsFormatting);
}

// Common start of the writers: it builds the titles and registers the chart with the builder. The
// result can be null, so callers test it before adding anything, and they call FinishChart in
// either case.
CChart* CCustomTableProcessor::OpenChart(CReportBuilder* b, const char* part, int chartType, bool mapAsked,
                                         bool mapDrawn)
{
    const CCustomReportTable& t = *m_table;
    const std::string caption = GetItemCaption(b);
    const bool daily = m_plan.dailySubTable || m_dailySubProcessor;
    // The conversion to std::string makes this compare the characters of the part name; two plain
    // char pointers would be compared by address. The daily chart's title depends on the chosen
    // period, the others' does not.
    const std::string title = std::string(part) == kPartDailyChart
                                  ? t.GetPeriodChartTitle(m_chartPeriod, caption, b, true)
                                  : t.GetChartTitle(b, caption, true);
    CChart* chart = b->AddChart(MakeTableText(t.GetCategory()), t.GetSectionTitle(b, caption, false, true, daily),
                                title, t.id, part, chartType, std::string());
    // Told to the builder before the null test in the callers, so it also happens when no chart
    // was made.
    b->OnChartAdded(mapAsked, mapDrawn);
    return chart;
}

// Negative row counts become 0, which lets the writers use the result as a loop bound or slice
// count without a check of their own.
int64_t CCustomTableProcessor::GetChartRowLimit(const char* part) const
{
    // A limit of none draws no point: the builder then writes no picture.
    return std::max<int64_t>(0, GetItemRowCount(m_table->id, part));
}

// Expects the list already sorted, as it takes items from the front. The value goes in as x and
// the row as y, since the bars lie on their side.
void CCustomTableProcessor::WriteBarChart(CReportBuilder* b, const CAnalyzerStrListSorter& list, bool mapAsked,
                                          bool mapDrawn)
{
    CChart* chart = OpenChart(b, kPartChart, ChartTypeHorizBar, mapAsked, mapDrawn);
    if (chart) {
        const std::string column = MakeTableText(GetValueColumnName(GetChartColumn(), true));
        chart->SetOptions(column, std::string(), XValuePlain, false, false, GetChartLabelTruncation());
        chart->AddSeries(column, ChartAutoColor);
        const int64_t count = static_cast<int64_t>(list.GetCount());
        // An item without a label gives its place to the next one.
        int64_t limit = std::min(count, GetChartRowLimit(kPartChart));
        int64_t shown = 0;
        // The limit grows with each unlabelled item while count still bounds the loop. With a
        // limit of 10 and two empty labels among the first 12 items, 12 items are read and 10 bars
        // drawn.
        for (int64_t i = 0; i < std::min(count, limit); ++i) {
            const CAnalyzerStrNode* item = list[static_cast<std::size_t>(i)];
            const std::string label = GetChartLabel(b, item->key);
            if (label.empty()) {
                ++limit;
                continue;
            }
            // The first item on top, later ones below it, in list order.
            chart->AddPoint(GetChartValue(GetChartItemValue(item), false), static_cast<double>(-shown), label,
                            ChartAutoColor);
            // Counts drawn bars and not items read, so the rows 0, -1, -2 and so on have no gap
            // where an item was passed over.
            ++shown;
        }
    }
    // Stands outside the null test so that the builder's chart is ended even if there was nothing
    // to fill.
    b->FinishChart();
}

// Walks the whole list, not just the top items, because the rest must be summed for the last
// slice. With 5 slices, 5 labelled items get a slice each; with 6, the first 4 do and the other 2
// are added together.
void CCustomTableProcessor::WritePieChart(CReportBuilder* b, const CAnalyzerStrListSorter& list, bool mapAsked,
                                          bool mapDrawn)
{
    CChart* chart = OpenChart(b, kPartChart, ChartTypePie, mapAsked, mapDrawn);
    if (chart) {
        const std::string column = MakeTableText(GetValueColumnName(GetChartColumn(), true));
        chart->SetOptions(std::string(), std::string(), XValuePlain, false, false, GetChartLabelTruncation());
        chart->AddSeries(column, ChartAutoColor);
        const int64_t slices = GetChartRowLimit(kPartChart);
        const int64_t n = static_cast<int64_t>(list.GetCount());
        double others = 0;
        int64_t skipped = 0;
        // With a slice count of 0 the loop never starts and the sum stays 0, so the pie gets no
        // point at all.
        for (int64_t i = 0; i < n && slices > 0; ++i) {
            const CAnalyzerStrNode* item = list[static_cast<std::size_t>(i)];
            const double value = GetChartValue(GetChartItemValue(item), true);
            // R slices when the list holds exactly R labelled items, else
            // R - 1 and "Others" for the rest.
            if (i - skipped < slices - 1 || (n - skipped == slices && others == 0)) {
                const std::string label = GetChartLabel(b, item->key);
                if (label.empty()) {
                    // An unlabelled item still counts towards the whole, so the shares stay right.
                    // Once this sum is above 0 it needs a slice itself: with 5 slices and 6 items,
                    // one of the first unlabelled and not zero, 4 labelled slices are drawn and
                    // the last item joins the sum.
                    others += value;
                    ++skipped;
                } else {
                    chart->AddPoint(0, value, label, ChartAutoColor);
                }
            } else {
                others += value;
            }
        }
        // Stays 0 when the items all got slices of their own; the test then avoids an empty slice.
        if (others > 0)
            chart->AddPoint(0, others, MakeTableText("Others"), ChartAutoColor);
    }
    b->FinishChart();
}

// Draws by key and not by rank: the order of the list does not matter, as the items are looked up
// by hour or weekday number.
void CCustomTableProcessor::WriteHourWeekdayChart(CReportBuilder* b, const CAnalyzerStrListSorter& list,
                                                  bool mapAsked, bool mapDrawn)
{
    CChart* chart = OpenChart(b, kPartChart, ChartTypeBar, mapAsked, mapDrawn);
    if (chart) {
        const int64_t kind = MainKind();
        const std::string column = MakeTableText(GetValueColumnName(GetChartColumn(), true));
        const std::string xTitle =
            kind == DataKind::ActivityByDayOfWeek ? std::string() : MakeTableText(GetMainFieldName());
        chart->SetOptions(xTitle, column, XValuePlain, false, false, GetChartLabelTruncation());
        chart->AddSeries(column, ChartAutoColor);
        // Keyed by the number read from the key text. If two keys read as the same number, emplace
        // keeps the first item and ignores the later one.
        std::map<int64_t, const CAnalyzerStrNode*> byKey;
        for (const CAnalyzerStrNode* item : list)
            byKey.emplace(ReadTimeKey(item->key), item);
        // Every hour or weekday is a bar, those without traffic at zero.
        const RowWindow w = GetRowWindow(static_cast<int64_t>(list.GetCount()), kind, kWholeRange, 1);
        // The window's rows serve as the keys themselves, both ends included. The number is turned
        // back into text for the label, so a bar without an item is labelled like the others.
        for (int64_t x = w.firstRow; x <= w.lastRow; ++x) {
            const auto found = byKey.find(x);
            const double value = found == byKey.end() ? 0.0 : GetChartValue(GetChartItemValue(found->second), false);
            chart->AddPoint(static_cast<double>(x), value, GetChartLabel(b, Int64ToString(x)), ChartAutoColor);
        }
    }
    b->FinishChart();
}

// Like the hour and weekday chart it fills gaps from a map of keys, but the x values depend on the
// kind of period: dates for days and weeks, period numbers for months and years.
void CCustomTableProcessor::WriteTimeChart(CReportBuilder* b, const CAnalyzerStrListSorter& list, bool mapAsked,
                                           bool mapDrawn)
{
    CChart* chart = OpenChart(b, kPartChart, ChartTypeLine, mapAsked, mapDrawn);
    if (chart) {
        const int64_t kind = MainKind();
        const char* xTitle = "Date";
        int xKind = XValueDateTime;
        // Day is the default for kinds not named below. The number is the one GetPeriodStart
        // takes: 1 day, 2 week, 3 month, 4 year.
        int period = 1;
        if (kind == DataKind::ActivityByWeek) {
            xTitle = "Week Start";
            xKind = XValueDateLabels;
            period = 2;
        } else if (kind == DataKind::ActivityByMonth) {
            xTitle = "Month";
            xKind = XValueMonth;
            period = 3;
        } else if (kind == DataKind::ActivityByYear) {
            xTitle = "Year";
            xKind = XValueYear;
            period = 4;
        }
        const std::string column = MakeTableText(GetValueColumnName(GetChartColumn(), true));
        chart->SetOptions(MakeTableText(xTitle), column, xKind, false, false, TruncateAuto);
        chart->AddSeries(column, ChartAutoColor);
        std::map<int64_t, const CAnalyzerStrNode*> byKey;
        for (const CAnalyzerStrNode* item : list)
            byKey.emplace(ReadTimeKey(item->key), item);
        // Every period of the report range, those without traffic at zero.
        const RowWindow w = GetRowWindow(static_cast<int64_t>(list.GetCount()), kind, kWholeRange, 1);
        for (int64_t k = w.firstRow; k <= w.lastRow; ++k) {
            const auto found = byKey.find(k);
            const double value = found == byKey.end() ? 0.0 : GetChartValue(GetChartItemValue(found->second), false);
            // Days and weeks sit at the date they start on and need no label. Months and years
            // differ in length, so they are placed by number, one apart, and carry their name as
            // text.
            if (period <= 2)
                chart->AddPoint(ChartDate(GetPeriodStart(k, period)), value, std::string(), ChartAutoColor);
            else
                chart->AddPoint(static_cast<double>(k), value, GetChartLabel(b, Int64ToString(k)), ChartAutoColor);
        }
    }
    b->FinishChart();
}

// Draws one line per item over the report range. It reads the period values held in the items'
// nodes, so these must be loaded for the rows shown before it runs; an item without them gives a
// line at zero.
void CCustomTableProcessor::WriteDailyChart(CReportBuilder* b, const CAnalyzerStrListSorter& list, bool mapAsked,
                                            bool mapDrawn)
{
    CChart* chart = OpenChart(b, kPartDailyChart, ChartTypePaletteLine, mapAsked, mapDrawn);
    if (chart) {
        // Also keeps the index into the titles below within its four entries; a period outside 1
        // to 4 is drawn by day.
        const int period = m_chartPeriod >= 1 && m_chartPeriod <= 4 ? m_chartPeriod : 1;
        static const char* const kTitles[] = {"Date", "Week Start", "Month", "Year"};
        const std::string column = MakeTableText(GetValueColumnName(GetChartColumn(), true));
        chart->SetOptions(MakeTableText(kTitles[period - 1]), column, period, true, false,
                          GetChartLabelTruncation());
        // Used for the labels of months and years. Days fall through to the year kind without
        // effect, since points of periods 1 and 2 are placed by date and never read it.
        const int64_t periodKind = period == 2   ? DataKind::ActivityByWeek
                                   : period == 3 ? DataKind::ActivityByMonth
                                                 : DataKind::ActivityByYear;
        const int64_t n = static_cast<int64_t>(list.GetCount());
        const int64_t limit = std::min(n, GetChartRowLimit(kPartDailyChart));
        // Held in 64 bits, although the range fields are 32 bits wide, so that stepping a day past
        // a late end cannot overflow.
        const int64_t from = rangeFrom;
        // A range whose end lies before its start covers its first day.
        const int64_t to = std::max<int64_t>(rangeFrom, rangeTo);
        int64_t skipped = 0;
        // Unlabelled items do not use up the limit: with a limit of 5 and two of them skipped, up
        // to 7 items are read for 5 lines.
        for (int64_t i = 0; i < std::min(n, limit + skipped); ++i) {
            const CAnalyzerStrNode* item = list[static_cast<std::size_t>(i)];
            const std::string label = GetChartLabel(b, item->key);
            if (label.empty()) {
                ++skipped;
                continue;
            }
            // AddPoint names no series, so the item's series has to be added right before its
            // points.
            chart->AddSeries(label, ChartAutoColor);
            // The node's type decides how its period values are stored: one value per period, or
            // three of which the last is drawn. A node of neither type keeps 0 throughout.
            const auto* single = dynamic_cast<const CCustomTableDailyNode*>(item);
            const auto* triple = dynamic_cast<const CCustomTableRatioDailyNode*>(item);
            int64_t previous = INT64_MIN;
            // Steps by day whatever the period and draws a period when its number first appears.
            // The 31 days of a month share one number and give one point; comparing with the
            // previous number is enough because time only moves forward.
            for (int64_t t = from; t <= to; t += 86400) {
                const int64_t key = GetPeriodNumber(t, period);
                if (key == previous)
                    continue;
                previous = key;
                // Periods are stored under their number; one the item was
                // never seen in counts 0.
                int64_t value = 0;
                // The store is searched by a 32-bit number. Without this test the cast would wrap
                // a number outside that range and could find another period's value.
                if (key >= 0 && key <= UINT32_MAX) {
                    const auto day = static_cast<uint32_t>(key);
                    if (single) {
                        if (const DaySingleEntry* e = single->days.FindSingle(day))
                            value = e->value;
                    } else if (triple) {
                        if (const DayTripleEntry* e = triple->days.FindTriple(day))
                            value = e->values[2];
                    }
                }
                const double y = GetChartValue(value, false);
                if (period <= 2)
                    chart->AddPoint(ChartDate(GetPeriodStart(key, period)), y, std::string(), ChartAutoColor);
                else
                    chart->AddPoint(static_cast<double>(key), y,
                                    [&] {
                                        bool needs = false;
                                        return GetItemText(b, periodKind, Int64ToString(key), false, true, false,
                                                           false, needs);
                                    }(),
                                    ChartAutoColor);
            }
        }
    }
    b->FinishChart();
}

// Builds the set of known regions first, then places the items on it and fills in the rest.
// Countries come from the options; without options the set is empty and the map gets no points.
void CCustomTableProcessor::WriteMapChart(CReportBuilder* b, const CAnalyzerStrListSorter& list, bool mapAsked,
                                          bool mapDrawn)
{
    CChart* chart = OpenChart(b, "Map", ChartTypeMap, mapAsked, mapDrawn);
    if (chart) {
        const bool states = MainKind() == DataKind::State;
        chart->SetOptions(states ? "USState" : "Country", std::string(), XValuePlain, false, false,
                          GetChartLabelTruncation());
        chart->AddSeries(MakeTableText(GetValueColumnName(GetChartColumn(), true)), ChartAutoColor);
        // code -> (name, used); codes in upper case, as the items' keys.
        std::map<std::string, std::pair<std::string, bool>> regions;
        if (states) {
            for (const auto& row : kUsStates)
                regions.emplace(row[0], std::make_pair(std::string(row[1]), false));
        } else if (options) {
            for (const auto& [code, name] : options->Domains.GetCountries()) {
                // The point's x value is made from exactly two characters, so codes of another
                // length cannot be placed.
                if (code.size() != 2)
                    continue;
                const bool translate = m_table && m_table->Translate;
                std::string upper = code;
                MakeUpperAscii(upper);
                regions.emplace(upper,
                                std::make_pair(GetCountryDisplayName(b, LowerAsciiCopy(code), options, translate),
                                               false));
            }
        }
        // Packs a code into one number, first letter high: "US" is 256 * 85 + 83 = 21843. It reads
        // two characters unchecked, which holds because it is called just for codes found in the
        // regions.
        auto codeValue = [](const std::string& code) {
            return 256.0 * static_cast<unsigned char>(code[0]) + static_cast<unsigned char>(code[1]);
        };
        for (const CAnalyzerStrNode* item : list) {
            // A null key becomes an empty text, which matches no region, so the item is passed
            // over like one with an unknown code. The search is case-sensitive.
            const std::string key = item->key ? item->key : "";
            const auto found = regions.find(key);
            if (found == regions.end())
                continue;
            chart->AddPoint(codeValue(key), GetChartValue(GetChartItemValue(item), true), GetChartLabel(b, key),
                            ChartAutoColor);
            // Keeps the loop below from adding a second point, at zero, for a region that already
            // has its value.
            found->second.second = true;
        }
        // Every other region at zero, so that the map shows them all.
        for (const auto& [code, region] : regions)
            if (!region.second && !region.first.empty())
                chart->AddPoint(codeValue(code), 0, region.first, ChartAutoColor);
    }
    b->FinishChart();
}
