/*
 * Checks the charts that a custom table processor writes, by sending made-up visits through the
 * whole path of a report. A Fixture feeds visits to a per-day processor, saves that to a cache on
 * disk, and a second, single-list processor loads a range of days from it and writes to a
 * ChartBuilder. The builder hands the writer a RecordingChart, which copies titles, series and
 * points into a plain Chart that the tests compare with expected values. The order is fixed:
 * visits are added before the save, and the load comes before WriteReport. Two tests load and
 * write in separate steps, to change a stored value in between or to write the same data twice.
 */
#include "processors/CustomTableProcessor.h"

#include "analysis/Analyzer.h"
#include "analysis/EngineTestUtil.h"
#include "processors/AnalysisCache.h"
#include "report/Chart.h"
#include "report/ReportBuilder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/ReportItems.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <memory>

using enginetest::HitSpec;

namespace {

// Column bits. They can be or-ed together for a table's Columns, while DefaultSort takes a single
// one, which also decides the value that is charted.
constexpr int64_t kHits = 0x2, kVisitors = 0x8, kBandwidth = 0x10, kBounces = 0x400, kBounceRate = 0x800,
                  kTimeTaken = 0x8000;

// Takes month and day counted from 1; struct tm wants months from 0 and years from 1900. timegm
// reads the fields as UTC, so the expected times don't shift with the time zone of the machine.
int64_t Utc(int year, int month, int day, int hour = 0)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    return static_cast<int64_t>(timegm(&t));
}

// The chart library's date of a day: days since 30 December 1899.
double ChartDay(int year, int month, int day)
{
    // Both times are midnights in UTC, so the division leaves no remainder, even though the base
    // date lies before 1970 and is negative. 1 January 1900 gives 2.
    return static_cast<double>((Utc(year, month, day) - Utc(1899, 12, 30)) / 86400);
}

struct Point {
    double x = 0, y = 0;
    std::string label;
    COLORREF colour = 0;
};
struct Series {
    std::string title;
    COLORREF colour = 0;
    std::vector<Point> points;
};
// What one chart received. The values of -1 mark settings that were not passed on yet, so that a
// missing call differs from a real 0; optionsCalls, pointWithoutSeries and finished record whether
// the writer kept to the order of calls.
struct Chart {
    std::string category, section, title, id, item;
    int type = 0;
    std::string xTitle, yTitle;
    int xKind = -1;
    bool legend = false, vertical = false;
    int truncate = -1;
    int context[2] = {-1, -1};
    std::vector<Series> series;
    int optionsCalls = 0;
    bool pointWithoutSeries = false;
    bool finished = false;

    // Uses at(), which throws when the series doesn't exist, so a test that asks for a missing
    // line fails instead of reading past the vector. Xs and Labels do the same.
    std::vector<double> Ys(std::size_t s = 0) const
    {
        std::vector<double> ys;
        for (const Point& p : series.at(s).points)
            ys.push_back(p.y);
        return ys;
    }
    std::vector<double> Xs(std::size_t s = 0) const
    {
        std::vector<double> xs;
        for (const Point& p : series.at(s).points)
            xs.push_back(p.x);
        return xs;
    }
    std::vector<std::string> Labels(std::size_t s = 0) const
    {
        std::vector<std::string> labels;
        for (const Point& p : series.at(s).points)
            labels.push_back(p.label);
        return labels;
    }
};

// Records what a writer gives its chart, texts in their display form as
// the report's chart adapters pass them on.
class RecordingChart : public CChart {
public:
    // Keeps references only: the Chart has to stay at its address and the builder alive for as
    // long as this adapter is in use.
    RecordingChart(Chart& chart, CReportBuilder& builder) : m_chart(chart), m_builder(builder) {}
    void SetOptions(const std::string& xTitle, const std::string& yTitle, int xKind, bool legend, bool vertical,
                    int truncate) override
    {
        m_chart.xTitle = m_builder.GetItemDisplayText(xTitle);
        m_chart.yTitle = m_builder.GetItemDisplayText(yTitle);
        m_chart.xKind = xKind;
        m_chart.legend = legend;
        m_chart.vertical = vertical;
        m_chart.truncate = truncate;
        // Counted rather than flagged, because Fixture::Write requires exactly one call for a
        // chart.
        ++m_chart.optionsCalls;
    }
    void AddSeries(const std::string& title, COLORREF colour) override
    {
        m_chart.series.push_back({m_builder.GetItemDisplayText(title), colour, {}});
    }
    void AddPoint(double x, double y, const std::string& label, COLORREF colour) override
    {
        // A point belongs to the series added last. Without a series, back() on the empty vector
        // would be undefined, so the point is dropped and the flag makes the check in
        // Fixture::Write fail.
        if (m_chart.series.empty()) {
            m_chart.pointWithoutSeries = true;
            return;
        }
        m_chart.series.back().points.push_back({x, y, m_builder.GetItemDisplayText(label), colour});
    }
    // Points decide, not series: a chart whose series were added but got no points still counts as
    // empty.
    bool IsEmpty() override
    {
        for (const Series& s : m_chart.series)
            if (!s.points.empty())
                return false;
        return true;
    }

private:
    Chart& m_chart;
    CReportBuilder& m_builder;
};

class ChartBuilder : public CReportBuilder {
public:
    // Appends a new Chart and returns an adapter that writes into it. The builder owns the
    // adapter, and the pointer is good until FinishChart or the next AddChart. A writer that
    // starts a second chart before finishing the first fails the expectation here.
    CChart* AddChart(const std::string& category, const std::string& section, const std::string& title,
                     const std::string& id, const std::string& item, int type, const std::string& dateFormat) override
    {
        EXPECT_EQ(dateFormat, "") << "the report's own date format is used";
        EXPECT_FALSE(m_current) << "one chart at a time";
        Chart c;
        c.category = category;
        c.section = section;
        c.title = title;
        c.id = id;
        c.item = item;
        c.type = type;
        charts.push_back(c);
        m_current = std::make_unique<RecordingChart>(charts.back(), *this);
        return m_current.get();
    }
    // Applies to the chart added last, so it has to follow AddChart. Storing 0 or 1 over the
    // initial -1 also shows that the call was made at all.
    void OnChartAdded(bool mapAsked, bool mapDrawn) override
    {
        charts.back().context[0] = mapAsked ? 1 : 0;
        charts.back().context[1] = mapDrawn ? 1 : 0;
    }
    // Releases the adapter, after which AddChart accepts the next chart. The recorded Chart stays
    // in the deque for the test to read.
    void FinishChart() override
    {
        EXPECT_TRUE(m_current) << "FinishChart after AddChart";
        if (!charts.empty())
            charts.back().finished = true;
        m_current.reset();
    }
    // Answers just the option for inline bars, from a field the test can set; other names get an
    // empty text.
    std::string GetOption(const std::string& name) override { return name == "InlineTableBarCharts" ? bars : ""; }
    bool DrawsMaps() override { return maps; }
    // The contents of tables don't matter here, so they are counted and their arguments ignored.
    void BeginTableEx(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, int, const int64_t*) override
    {
        ++tables;
    }

    const Chart* Find(const std::string& item) const
    {
        for (const Chart& c : charts)
            if (c.item == item)
                return &c;
        return nullptr;
    }

    // A deque, because push_back leaves references to its existing elements valid and the current
    // adapter holds one to its Chart.
    std::deque<Chart> charts;
    std::string bars = "0";
    bool maps = false;
    int tables = 0;

private:
    std::unique_ptr<RecordingChart> m_current;
};

// Turns hit descriptions into the visit record that a processor takes. The list must not be empty
// and should be in time order, as the first and last hits give the times of the visit, and the
// first one also gives its host. The packed hits are allocated for the record and released by the
// destructor.
struct Visit {
    VisitRecord record;
    explicit Visit(const std::vector<HitSpec>& hits)
    {
        record.firstTime = static_cast<int32_t>(hits.front().time);
        record.lastTime = static_cast<int32_t>(hits.back().time);
        enginetest::Set(record.key, hits.front().host);
        for (const HitSpec& spec : hits) {
            auto hit = enginetest::MakeHit(spec);
            record.hits.Append(MakePackedHit(*hit));
            ++record.hitCount;
        }
    }
    ~Visit() { FreeHitList(record.hits); }
};

// Leaves the other fields of HitSpec at their defaults; an empty referrer stands for a visit that
// came from nowhere.
HitSpec Hit(const std::string& url, int64_t time, const std::string& referrer = "")
{
    HitSpec spec;
    spec.url = url;
    spec.time = static_cast<time_t>(time);
    spec.referrer = referrer;
    return spec;
}

// The smallest table that draws a chart: one column of hits, sorted by hits, with the chart part
// on. Tests change the returned copy before they give it to a Fixture.
CCustomReportTable MakeTable(int64_t mainData, int64_t columns = kHits)
{
    CCustomReportTable t;
    t.id = "CHART-TABLE";
    t.Title = "Test";
    // The placeholder is replaced by the table's title, so the chart is expected to be called
    // "Chart of Test".
    t.ChartTitle = "Chart of %TableName%";
    t.MainData = mainData;
    t.Columns = columns;
    t.DefaultSort = kHits;
    t.Chart = true;
    return t;
}

// Countries of client addresses: the last byte of 10.0.0.x picks one.
struct PlaceEnvironment : BasicAnalyzerEnvironment {
    void LookupPlace(uint32_t address, Place& place) override
    {
        static const char* const codes[] = {"", "us", "de"};
        const uint32_t last = address & 0xFF;
        place.countryCode = last < 3 ? codes[last] : "";
    }
    std::string ResolveCountryAlias(std::string_view code) override { return std::string(code); }
};

// Visits go through a per-day processor into a cache; the report processor
// loads the report range from it and writes its report, as a report does.
struct Fixture {
    // The order of these members matters. The analyzer is built from env and settings, so they
    // come first, and the processors, which point to the analyzer, the options and the table, come
    // last so that they are destroyed before them.
    PlaceEnvironment env;
    AnalyzerSettings settings;
    std::unique_ptr<CAnalyzer> analyzer = std::make_unique<CAnalyzer>(&env, settings);
    nvltest::TempDir dir;
    COptions options;
    CCustomReportTable table;
    std::unique_ptr<CCustomTableProcessor> day;
    std::unique_ptr<CCustomTableProcessor> p;

    // Copies the table, since both processors keep a pointer to it. The start of the week and the
    // table's report items are in the options before Make runs. Row counts can still be changed
    // later, up to the writing of the report.
    explicit Fixture(const CCustomReportTable& t, bool mondayWeeks = false) : table(t)
    {
        options.WeekStartsMonday = mondayWeeks;
        table.RegisterReportItems(options.ReportItems);
        day = Make(false);
        p = Make(true);
    }
    // With single false the processor keeps lists per day and takes visits; with single true it is
    // the one that loads a range and writes. Table, analyzer and options are set before Prepare is
    // called.
    std::unique_ptr<CCustomTableProcessor> Make(bool single)
    {
        auto made = std::make_unique<CCustomTableProcessor>(single, false, nullptr);
        made->SetTable(&table);
        made->analyzer = analyzer.get();
        made->options = &options;
        made->Prepare();
        return made;
    }
    // Sets the row limit of one part of this table, such as its bar chart or its daily chart. Zero
    // doesn't mean no rows but a fall back to the default.
    void Rows(const char* part, int rows) { options.ReportItems.SetRowCount(table.id, part, rows); }
    // The record lives just for this call: its hits are freed when v goes out of scope, after the
    // processor has counted them.
    void Add(const std::vector<HitSpec>& hits)
    {
        Visit v(hits);
        day->ProcessVisit(v.record);
    }
    // `count` visits of one hit each.
    void Add(const std::string& url, int64_t time, int count, const std::string& referrer = "")
    {
        // The visits start one second apart, so a start near midnight with a large count would
        // spill into the next day.
        for (int i = 0; i < count; ++i)
            Add({Hit(url, time + i, referrer)});
    }
    // Writes what the per-day processor has counted to a cache in the fixture's own temporary
    // folder. The cache is closed before returning so that the caller can open it again for
    // loading.
    std::string Save()
    {
        const std::string path = dir / "cache.db";
        CAnalysisCache cache;
        EXPECT_TRUE(cache.Open(path, 0));
        EXPECT_TRUE(day->SaveToCache(&cache).IsDone());
        EXPECT_TRUE(cache.Close());
        return path;
    }
    // The report of the days from..to (day starts).
    void Write(ChartBuilder& b, int64_t from, int64_t to)
    {
        // Saving comes first, so all visits must have been added by now. A failed assertion below
        // leaves only this function; the caller goes on and notices through its own checks on the
        // number of charts or tables.
        const std::string path = Save();
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path, 2));
        b.PeriodStart = from;
        b.PeriodEnd = to;
        const CacheResult loaded = p->LoadAndWriteReport(&cache, static_cast<time_t>(from), static_cast<time_t>(to), &b);
        ASSERT_TRUE(loaded.IsDone()) << loaded.Message();
        cache.Close();
        // Rules that hold for every chart, whatever its type, are checked here once instead of in
        // each test: it was finished, got its options one time, had a series before its points,
        // and left all colours to the chart library.
        for (const Chart& c : b.charts) {
            EXPECT_TRUE(c.finished) << c.item;
            EXPECT_EQ(c.optionsCalls, 1) << c.item;
            EXPECT_FALSE(c.pointWithoutSeries) << c.item;
            for (const Series& s : c.series) {
                EXPECT_EQ(s.colour, ChartAutoColor) << c.item;
                for (const Point& pt : s.points)
                    EXPECT_EQ(pt.colour, ChartAutoColor) << c.item;
            }
        }
    }
};

// The weekday matters: the weekday chart expects its hits in bar 6 when weeks start on Sunday and
// in bar 5 when they start on Monday.
const int64_t kDay = Utc(2026, 12, 12); // a Saturday

} // namespace

// Covers the choice of items under a row limit. Bars skip an item without a label and move up the
// next one, while a pie must keep the total, so what has no slice of its own is summed as
// "Others".
TEST(CustomTableCharts, BarAndPieChartsOfTheTopItems)
{
    struct Case {
        const char* name;
        int32_t chartType;  // of the table: 0 bars, 1 pie
        int rows;           // of the "Chart" part, through the default when below 1
        std::vector<std::pair<std::string, int>> items;  // referring site ("" none) and hits
        std::vector<std::string> labels;
        std::vector<double> values;
    };
    // With 3 slices and items of 6, 5, 3 and 2, the first two keep their slices and the third
    // becomes Others with 3 + 2 = 5. With an unlabelled 9 and then 5, 3 and 1, the 9 is passed
    // over, 5 and 3 get slices, and Others is 9 + 1 = 10.
    const std::vector<Case> cases = {
        {"bars: an item without a label gives its place to the next",
         0, 2, {{"", 9}, {"a.example", 5}, {"b.example", 3}, {"c.example", 1}},
         {"http://a.example", "http://b.example"}, {5, 3}},
        {"bars: fewer items than rows", 0, 10, {{"a.example", 2}, {"b.example", 1}},
         {"http://a.example", "http://b.example"}, {2, 1}},
        {"bars: a row limit of none, no points", 0, 0, {{"a.example", 2}}, {}, {}},
        {"bars: a negative row limit, no points", 0, -4, {{"a.example", 2}}, {}, {}},
        {"pie: a row limit of none, no points", 1, 0, {{"a.example", 2}}, {}, {}},
        {"pie: exactly as many items as slices, no Others", 1, 3,
         {{"a.example", 5}, {"b.example", 3}, {"c.example", 2}}, {"http://a.example", "http://b.example", "http://c.example"}, {5, 3, 2}},
        {"pie: one item more, the last two are Others", 1, 3,
         {{"a.example", 6}, {"b.example", 5}, {"c.example", 3}, {"d.example", 2}},
         {"http://a.example", "http://b.example", "Others"}, {6, 5, 5}},
        {"pie: an item without a label goes to Others", 1, 3,
         {{"", 9}, {"a.example", 5}, {"b.example", 3}, {"c.example", 1}},
         {"http://a.example", "http://b.example", "Others"}, {5, 3, 10}},
        {"pie: fewer items than slices", 1, 10, {{"a.example", 2}}, {"http://a.example"}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCustomReportTable table = MakeTable(DataKind::ReferringSite);
        // Keeps hits without a referrer in the list, which gives the cases their item without a
        // label.
        table.MainShowMissingReferrers = true;
        table.ChartType = c.chartType;
        Fixture f(table);
        f.Rows(kPartChart, std::max(c.rows, 0));
        if (c.rows < 1) {
            // Row counts below 1 stand for the default, which may be none.
            f.options.DefaultRowsChartType0 = c.rows;
            // Both defaults get the same value, so the case holds for bars and pies alike,
            // whichever of the two the writer reads.
            f.options.DefaultRowsOtherCharts = c.rows;
        }
        // Each site gets a page of its own and as many one-hit visits as the case asks for. The
        // referrer ends in "/x", but the expected labels stop at the host, as the table groups by
        // site.
        int n = 0;
        for (const auto& [site, hits] : c.items)
            f.Add("/p" + std::to_string(n++) + ".html", kDay, hits, site.empty() ? "" : "http://" + site + "/x");
        ChartBuilder b;
        f.Write(b, kDay, kDay);
        ASSERT_EQ(b.charts.size(), 1u);
        const Chart& chart = b.charts[0];
        // A horizontal bar has its value along x, so the x axis carries the title "Hits"; a pie
        // has no axes and both titles stay empty.
        const bool pie = c.chartType != 0;
        EXPECT_EQ(chart.type, pie ? ChartTypePie : ChartTypeHorizBar);
        EXPECT_EQ(chart.item, "Chart");
        EXPECT_EQ(chart.id, "CHART-TABLE");
        EXPECT_EQ(chart.title, "Chart of Test");
        EXPECT_EQ(chart.xTitle, pie ? "" : "Hits");
        EXPECT_EQ(chart.yTitle, "");
        EXPECT_EQ(chart.xKind, XValuePlain);
        EXPECT_FALSE(chart.legend);
        EXPECT_FALSE(chart.vertical);
        EXPECT_EQ(chart.truncate, TruncateKeepStart) << "referrers keep their start";
        ASSERT_EQ(chart.series.size(), 1u);
        EXPECT_EQ(chart.series[0].title, "Hits");
        EXPECT_EQ(chart.Labels(), c.labels);
        // The two types store their values in different places: a pie in y with x at 0, bars in x
        // with y as the position, counting down 0, -1, -2. When no points are expected, the chart
        // and its series must still be there.
        if (pie) {
            EXPECT_EQ(chart.Ys(), c.values);
            for (double x : chart.Xs())
                EXPECT_EQ(x, 0);
        } else {
            EXPECT_EQ(chart.Xs(), c.values);
            // The first item on top, the others below it in list order.
            for (std::size_t i = 0; i < chart.series[0].points.size(); ++i)
                EXPECT_EQ(chart.series[0].points[i].y, -static_cast<double>(i));
        }
    }
}

// Hours and weekdays are a fixed cycle, so 24 or 7 bars are expected although just one of them has
// hits. The others must be present with a value of 0.
TEST(CustomTableCharts, HourAndWeekdayChartsShowTheWholeCycle)
{
    struct Case {
        const char* name;
        int64_t kind;
        bool monday;
        std::size_t bars;
        std::size_t busy;  // the bar of the busy hour or day
        std::string firstLabel, busyLabel;
        std::string xTitle;
    };
    const Case cases[] = {
        {"hours", DataKind::ActivityByHourOfDay, false, 24, 7, "0", "7", "Hour"},
        {"weekdays, weeks from Sunday", DataKind::ActivityByDayOfWeek, false, 7, 6, "Sunday", "Saturday", ""},
        {"weekdays, weeks from Monday", DataKind::ActivityByDayOfWeek, true, 7, 5, "Monday", "Saturday", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCustomReportTable table = MakeTable(c.kind);
        // The name below is set in all cases, but the switch is on for hours alone. The weekday
        // cases therefore expect an empty axis title.
        table.CustomMainFieldName = c.kind == DataKind::ActivityByHourOfDay;
        table.MainFieldName = "Hour";
        table.ChartType = 1; // time tables chart their periods whatever the type
        Fixture f(table, c.monday);
        // Saturday 07:00 three times; nothing else.
        f.Add("/a.html", kDay + 7 * 3600, 3);
        ChartBuilder b;
        f.Write(b, kDay, kDay);
        ASSERT_EQ(b.charts.size(), 1u);
        const Chart& chart = b.charts[0];
        EXPECT_EQ(chart.type, ChartTypeBar);
        EXPECT_EQ(chart.xTitle, c.xTitle);
        EXPECT_EQ(chart.yTitle, "Hits");
        EXPECT_EQ(chart.truncate, TruncateAuto);
        ASSERT_EQ(chart.series.size(), 1u);
        ASSERT_EQ(chart.series[0].points.size(), c.bars);
        // The position of a bar is its place in the cycle, not its rank by hits. Saturday is 6
        // from Sunday and 5 from Monday, and the hour 07:00 is 7 in either setting.
        for (std::size_t i = 0; i < c.bars; ++i) {
            EXPECT_EQ(chart.series[0].points[i].x, static_cast<double>(i));
            EXPECT_EQ(chart.series[0].points[i].y, i == c.busy ? 3 : 0) << "bar " << i;
        }
        EXPECT_EQ(chart.Labels().front(), c.firstLabel);
        EXPECT_EQ(chart.Labels()[c.busy], c.busyLabel);
    }
}

// Time charts take their points from the report range rather than from the stored items: a period
// without hits becomes a point at 0, and the line has no gaps.
TEST(CustomTableCharts, TimeChartsRunOverEveryPeriodOfTheRange)
{
    struct Case {
        const char* name;
        int64_t kind;
        bool monday;
        int64_t from, to;
        std::vector<int64_t> hits;  // times of hits
        int xKind;
        std::string xTitle;
        std::vector<double> xs, ys;
        std::vector<std::string> labels;
    };
    // Weeks are placed at their first day, which may lie before the range: 26 December 2026 falls
    // in the week of the 20th, or of the 21st with Monday weeks. There the hits of the 26th and
    // 27th share a week, giving 2, 0, 1 instead of 1, 1, 1. A month's x is year * 12 + month - 1,
    // so November 2026 is 2026 * 12 + 10 and January 2027 follows December without a jump.
    const std::vector<Case> cases = {
        {"days with gaps", DataKind::ActivityByDate, false, Utc(2026, 12, 30), Utc(2027, 1, 2),
         {Utc(2026, 12, 30, 5), Utc(2026, 12, 30, 6), Utc(2027, 1, 2, 3)}, XValueDateTime, "Date",
         {ChartDay(2026, 12, 30), ChartDay(2026, 12, 31), ChartDay(2027, 1, 1), ChartDay(2027, 1, 2)},
         {2, 0, 0, 1}, {"", "", "", ""}},
        {"a single day", DataKind::ActivityByDate, false, Utc(2027, 1, 2), Utc(2027, 1, 2), {Utc(2027, 1, 2, 3)},
         XValueDateTime, "Date", {ChartDay(2027, 1, 2)}, {1}, {""}},
        {"weeks from Sunday over a year end", DataKind::ActivityByWeek, false, Utc(2026, 12, 26), Utc(2027, 1, 5),
         {Utc(2026, 12, 26), Utc(2026, 12, 27), Utc(2027, 1, 4)}, XValueDateLabels, "Week Start",
         {ChartDay(2026, 12, 20), ChartDay(2026, 12, 27), ChartDay(2027, 1, 3)}, {1, 1, 1}, {"", "", ""}},
        {"weeks from Monday over a year end", DataKind::ActivityByWeek, true, Utc(2026, 12, 26), Utc(2027, 1, 5),
         {Utc(2026, 12, 26), Utc(2026, 12, 27), Utc(2027, 1, 4)}, XValueDateLabels, "Week Start",
         {ChartDay(2026, 12, 21), ChartDay(2026, 12, 28), ChartDay(2027, 1, 4)}, {2, 0, 1}, {"", "", ""}},
        {"months over a year end", DataKind::ActivityByMonth, false, Utc(2026, 11, 15), Utc(2027, 2, 3),
         {Utc(2026, 11, 20), Utc(2027, 1, 1), Utc(2027, 1, 31)}, XValueMonth, "Month",
         {2026 * 12 + 10, 2026 * 12 + 11, 2027 * 12 + 0, 2027 * 12 + 1}, {1, 0, 2, 0},
         {"Nov 2026", "Dec 2026", "Jan 2027", "Feb 2027"}},
        {"years", DataKind::ActivityByYear, false, Utc(2026, 12, 31), Utc(2027, 1, 1), {Utc(2027, 1, 1)}, XValueYear,
         "Year", {2026, 2027}, {0, 1}, {"2026", "2027"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(MakeTable(c.kind), c.monday);
        for (int64_t t : c.hits)
            f.Add("/a.html", t, 1);
        ChartBuilder b;
        f.Write(b, c.from, c.to);
        ASSERT_EQ(b.charts.size(), 1u);
        const Chart& chart = b.charts[0];
        EXPECT_EQ(chart.type, ChartTypeLine);
        EXPECT_EQ(chart.xKind, c.xKind);
        EXPECT_EQ(chart.xTitle, c.xTitle);
        EXPECT_EQ(chart.yTitle, "Hits");
        EXPECT_FALSE(chart.legend);
        EXPECT_EQ(chart.truncate, TruncateAuto);
        ASSERT_EQ(chart.series.size(), 1u);
        // Exact comparison of doubles is fine here, as all expected values are whole numbers.
        EXPECT_EQ(chart.Xs(), c.xs);
        EXPECT_EQ(chart.Ys(), c.ys);
        EXPECT_EQ(chart.Labels(), c.labels);
    }
}

// Each line is one item, split over the periods of the range. Items are ranked by their hits over
// the whole range, and all lines share the same x values, with 0 where an item had no hits.
TEST(CustomTableCharts, DailyChartsDrawOneLinePerTopItem)
{
    struct Case {
        const char* name;
        // 1 is days, 2 weeks and 3 months. The same number is expected back as the chart's xKind.
        int period;
        bool monday;
        int64_t from, to;
        std::vector<double> xs;
        std::vector<std::string> labels;
        std::vector<double> a, b, c;  // the points of the three lines
    };
    // Item c has 2 hits on Sunday 27 December and 1 on 1 January. With Sunday weeks both fall in
    // the week of the 27th, giving 0 and 3; with Monday weeks the first two belong to the week of
    // the 21st, giving 2 and 1.
    const Case cases[] = {
        {"months", 3, false, Utc(2026, 11, 20), Utc(2027, 1, 10), {2026 * 12 + 10, 2026 * 12 + 11, 2027 * 12 + 0},
         {"Nov 2026", "Dec 2026", "Jan 2027"}, {0, 2, 4}, {0, 4, 0}, {0, 2, 1}},
        {"weeks from Sunday in 10 days", 2, false, Utc(2026, 12, 24), Utc(2027, 1, 2),
         {ChartDay(2026, 12, 20), ChartDay(2026, 12, 27)}, {"", ""}, {0, 6}, {0, 4}, {0, 3}},
        {"weeks from Monday in 10 days", 2, true, Utc(2026, 12, 24), Utc(2027, 1, 2),
         {ChartDay(2026, 12, 21), ChartDay(2026, 12, 28)}, {"", ""}, {0, 6}, {0, 4}, {2, 1}},
        {"days", 1, false, Utc(2026, 12, 27), Utc(2027, 1, 1),
         {ChartDay(2026, 12, 27), ChartDay(2026, 12, 28), ChartDay(2026, 12, 29), ChartDay(2026, 12, 30),
          ChartDay(2026, 12, 31), ChartDay(2027, 1, 1)},
         {"", "", "", "", "", ""}, {0, 0, 0, 2, 0, 4}, {0, 0, 0, 4, 0, 0}, {2, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCustomReportTable table = MakeTable(DataKind::ReferringSite);
        table.MainShowMissingReferrers = true;
        // The ordinary chart is turned off, so the daily chart is the single one the builder sees.
        table.Chart = false;
        table.DailyChart = true;
        Fixture f(table, c.monday);
        // Three lines out of five items. The first by hits has no label and takes no place, so a,
        // b and c are drawn and d falls outside the limit.
        f.Rows(kPartDailyChart, 3);
        // By hits: no referrer (no label) 9, a 6, b 4, c 3, d 1. Sunday 27
        // December starts a week only when weeks start on Sunday.
        const int64_t dec27 = Utc(2026, 12, 27, 12), dec30 = Utc(2026, 12, 30, 12), jan1 = Utc(2027, 1, 1, 12);
        f.Add("/none.html", dec30, 9);
        f.Add("/a.html", dec30, 2, "http://a.example/");
        f.Add("/a.html", jan1, 4, "http://a.example/");
        f.Add("/b.html", dec30, 4, "http://b.example/");
        f.Add("/c.html", dec27, 2, "http://c.example/");
        f.Add("/c.html", jan1, 1, "http://c.example/");
        f.Add("/d.html", jan1, 1, "http://d.example/");
        ChartBuilder b;
        b.ChartPeriod = c.period;
        f.Write(b, c.from, c.to);
        ASSERT_EQ(b.charts.size(), 1u);
        const Chart& chart = b.charts[0];
        EXPECT_EQ(chart.item, "Daily Chart");
        EXPECT_EQ(chart.type, ChartTypePaletteLine);
        EXPECT_EQ(chart.xKind, c.period);
        EXPECT_EQ(chart.xTitle, c.period == 3 ? "Month" : c.period == 2 ? "Week Start" : "Date");
        EXPECT_EQ(chart.yTitle, "Hits");
        EXPECT_TRUE(chart.legend);
        EXPECT_EQ(chart.truncate, TruncateKeepStart);
        ASSERT_EQ(chart.series.size(), 3u) << "the item without a label is passed over";
        const char* titles[] = {"http://a.example", "http://b.example", "http://c.example"};
        const std::vector<double>* values[] = {&c.a, &c.b, &c.c};
        for (std::size_t s = 0; s < 3; ++s) {
            SCOPED_TRACE(titles[s]);
            EXPECT_EQ(chart.series[s].title, titles[s]);
            EXPECT_EQ(chart.Xs(s), c.xs);
            EXPECT_EQ(chart.Labels(s), c.labels);
            EXPECT_EQ(chart.Ys(s), *values[s]);
        }
    }
}

// Checks the conversion from stored to charted values, first by direct calls and then through a
// written chart. The value has to match the unit named in the title.
TEST(CustomTableCharts, ValuesAreChartedInTheUnitsOfTheirTitles)
{
    struct Case {
        const char* name;
        int64_t column;
        int64_t stored;
        double charted, inPie;
        const char* title;
    };
    // 3000000 / 1024 is 2929.7 and is cut to 2929; 12345 / 1000 is cut to 12; 4550 / 100 keeps its
    // fraction as 45.5. In a pie, time and rate stay as stored, while bandwidth is still divided.
    const Case cases[] = {
        {"bandwidth in KB", kBandwidth, 3000000, 2929, 2929, "Bandwidth (KB)"},
        {"total time taken in seconds", kTimeTaken, 12345, 12, 12345, "Total Time Taken (s)"},
        {"bounce rate in percent", kBounceRate, 4550, 45.5, 4550, "Bounce Rate (%)"},
        {"hits as they are", kHits, 77, 77, 77, "Hits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCustomReportTable table = MakeTable(DataKind::FileName, kHits | kVisitors | kBounces | c.column);
        table.DefaultSort = c.column;
        table.MainAlwaysShowVisitorTotals = true;
        Fixture f(table);
        // No visits are needed: the stored number is passed in, and the column comes from the
        // table's sort.
        EXPECT_EQ(f.p->GetChartValue(c.stored, false), c.charted);
        EXPECT_EQ(f.p->GetChartValue(c.stored, true), c.inPie);
        EXPECT_EQ(f.p->GetValueColumnName(f.p->GetChartColumn(), true), c.title);
    }

    // Through a bar chart: the stored value of the item is set after loading.
    CCustomReportTable table = MakeTable(DataKind::FileName, kHits | kTimeTaken);
    table.DefaultSort = kTimeTaken;
    Fixture f(table);
    f.Add("/slow.html", kDay, 1);
    // Saved and loaded by hand instead of through Write, because the counter has to be changed
    // between loading and writing.
    f.Save();
    {
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(f.dir / "cache.db", 2));
        const CacheResult loaded = f.p->LoadFromCache(&cache, kDay, kDay);
        ASSERT_TRUE(loaded.IsDone()) << loaded.Message();
        cache.Close();
    }
    // The list holds the single page added above. The check for null comes before its counters are
    // reached through the node.
    CAnalyzerStrNode* item = f.p->GetWholeList().First();
    ASSERT_NE(item, nullptr);
    *GetValueSlotCounter(f.p->GetSlots(), CustomSlot::TotalTimeTaken, CCustomTableProcessor::DataOf(item)->counters) =
        90500;
    // The 90500 set above is charted as 90: divided by 1000, with the half second cut off.
    ChartBuilder b;
    f.p->WriteReport(&b);
    ASSERT_EQ(b.charts.size(), 1u);
    EXPECT_EQ(b.charts[0].xTitle, "Total Time Taken (s)");
    EXPECT_EQ(b.charts[0].Xs(), std::vector<double>{90});
}

// Goes through the conditions that decide between bars, pie, line and no chart. Inline bars in the
// table replace a horizontal bar chart but leave pies and time charts alone, and a pie gives way
// to bars when the sort column is a rate, whose values don't add up to a whole.
TEST(CustomTableCharts, TheChartPartPicksItsWriter)
{
    struct Case {
        const char* name;
        int64_t kind;
        int32_t chartType;
        int64_t sort;
        std::string inlineBars;
        bool chartShown;
        int expectedType;  // 0: no chart
    };
    const Case cases[] = {
        {"bars", DataKind::FileName, 0, kHits, "0", true, ChartTypeHorizBar},
        {"inline bars instead of a bar chart", DataKind::FileName, 0, kHits, "1", true, 0},
        {"a pie is not suppressed by inline bars", DataKind::FileName, 1, kHits, "1", true, ChartTypePie},
        {"a rate sorts: bars, not a pie", DataKind::FileName, 1, kBounceRate, "0", true, ChartTypeHorizBar},
        {"hours are bars by the hour", DataKind::ActivityByHourOfDay, 0, kHits, "1", true, ChartTypeBar},
        {"dates are a line", DataKind::ActivityByDate, 0, kHits, "1", true, ChartTypeLine},
        {"the chart part hidden", DataKind::FileName, 0, kHits, "0", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCustomReportTable table = MakeTable(c.kind, kHits | kVisitors | kBounces | kBounceRate);
        table.ChartType = c.chartType;
        table.DefaultSort = c.sort;
        table.MainAlwaysShowVisitorTotals = true;
        Fixture f(table);
        // The report contents of a profile hide or show the part.
        CProfile profile;
        profile.Options = &f.options;
        // The profile has its own report items, separate from those in the options, so the table
        // is registered there too before its parts are shown or hidden.
        table.RegisterReportItems(profile.ReportItems);
        // The table part is shown in all cases. The check for one table further down thus proves
        // that the report was written, even where no chart is expected.
        profile.ReportItems.SetShown(table.id, kPartTable, true);
        profile.ReportItems.SetShown(table.id, kPartChart, c.chartShown);
        // Replaces the report processor of the fixture with one that has the profile set before
        // Prepare is called. The per-day processor stays as it was.
        f.p = std::make_unique<CCustomTableProcessor>(true, false, nullptr);
        f.p->SetTable(&f.table);
        f.p->analyzer = f.analyzer.get();
        f.p->options = &f.options;
        f.p->profile = &profile;
        f.p->Prepare();
        f.Add("/a.html", kDay, 2);
        ChartBuilder b;
        b.bars = c.inlineBars;
        f.Write(b, kDay, kDay);
        EXPECT_EQ(b.tables, 1);
        if (c.expectedType == 0) {
            EXPECT_TRUE(b.charts.empty());
            continue;
        }
        ASSERT_EQ(b.charts.size(), 1u);
        EXPECT_EQ(b.charts[0].type, c.expectedType);
        // A file or time table has no map, so the builder must be told that none was asked for and
        // none drawn.
        EXPECT_EQ(b.charts[0].context[0], 0);
        EXPECT_EQ(b.charts[0].context[1], 0);
    }
}

// One load is followed by two reports from the same processor, first for a builder without maps
// and then for one with them. The first report must therefore leave the loaded list as it was.
TEST(CustomTableCharts, MapsForBuildersThatDrawThem)
{
    CCustomReportTable table = MakeTable(DataKind::Country, kHits);
    Fixture f(table);
    // Names the regions. France gets no visits, to show that the map also covers countries that
    // are missing from the list.
    f.options.Domains.LoadText("us=United States\nde=Germany\nfr=France\n");
    auto from = [](uint32_t last) {
        HitSpec spec = Hit("/a.html", kDay);
        spec.clientIPv4 = 0x0A000000u | last;
        return spec;
    };
    f.Add({from(1)});
    f.Add({from(1)});
    f.Add({from(2)});
    // Three hits put the unknown country first in the list, ahead of 2 for the United States and 1
    // for Germany, so the map has to skip its first item while the bars start with it.
    for (int i = 0; i < 3; ++i)
        f.Add({from(9)}); // no country
    f.Save();
    {
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(f.dir / "cache.db", 2));
        const CacheResult loaded = f.p->LoadFromCache(&cache, kDay, kDay);
        ASSERT_TRUE(loaded.IsDone()) << loaded.Message();
        cache.Close();
    }
    ChartBuilder plain;
    f.p->WriteReport(&plain);
    ASSERT_EQ(plain.charts.size(), 1u) << "no map for a builder that draws none";
    EXPECT_EQ(plain.charts[0].type, ChartTypeHorizBar);

    ChartBuilder b;
    b.maps = true;
    f.p->WriteReport(&b);
    ASSERT_EQ(b.charts.size(), 2u);
    // The map comes before the bar chart. Its region codes are the two capital letters as one
    // number, 256 * first + second, so "US" is 256 * 85 + 83 = 21843.
    const Chart& map = b.charts[0];
    EXPECT_EQ(map.item, "Map");
    EXPECT_EQ(map.type, ChartTypeMap);
    EXPECT_EQ(map.xTitle, "Country");
    EXPECT_EQ(map.context[0], 1);
    EXPECT_EQ(map.context[1], 0);
    ASSERT_EQ(map.series.size(), 1u);
    // The items with a known code in list order, then every other region at
    // zero; the unknown country is no region.
    EXPECT_EQ(map.Xs(), (std::vector<double>{256.0 * 'U' + 'S', 256.0 * 'D' + 'E', 256.0 * 'F' + 'R'}));
    EXPECT_EQ(map.Ys(), (std::vector<double>{2, 1, 0}));
    EXPECT_EQ(map.Labels(), (std::vector<std::string>{"United States", "Germany", "France"}));
    const Chart& bars = b.charts[1];
    EXPECT_EQ(bars.type, ChartTypeHorizBar);
    // The second flag tells of a map drawn before this chart: it is 0 for the map itself and 1 for
    // the bars that follow it.
    EXPECT_EQ(bars.context[0], 1);
    EXPECT_EQ(bars.context[1], 1);
    EXPECT_EQ(bars.Labels(), (std::vector<std::string>{"Unknown", "United States", "Germany"}));
}
