/*
 * Drives CCustomTableProcessor from made-up hits to finished tables and checks the cells it hands
 * to a report builder. Hits become a visit, a per-day processor takes the visits and saves them to
 * a cache file, and a second processor loads that file and writes into a Recorder, whose rows the
 * tests then read. Loading has to come after the last visit is added and before anything is
 * written. The text tests skip that path and ask the processor directly. The last group of tests
 * puts conversion goals in columns, with the goals and the number of rows taken from a profile.
 */
#include "processors/CustomTableProcessor.h"

#include "analysis/Analyzer.h"
#include "analysis/EngineTestUtil.h"
#include "processors/AnalysisCache.h"
#include "report/ReportBuilder.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/ReportItems.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

using enginetest::HitSpec;
using enginetest::kSaturday;

namespace {

// Start of the one day all hits belong to. The hour test adds 7 * 3600 and expects the row 07:00,
// and Load asks for the range kDay to kDay, so offsets have to stay below 24 hours.
constexpr int32_t kDay = static_cast<int32_t>(kSaturday);
// Single bits, joined with | to choose a table's columns. The same values come back one per column
// in the flags of BeginTableEx, which is how the tests recognize a column.
constexpr int64_t kHits = 0x2, kVisitors = 0x8, kBounces = 0x400, kBounceRate = 0x800,
                  kShare = 0x80;

// Records the tables as the processor hands them over.
struct Row {
    // Rows from AddRow keep the ReportRow constant they came with, title and summary rows
    // included, so rows[0] is the title row in these tests and not the first item.
    int kind = 0; // 0 for a solid row
    std::vector<std::string> cells;
};
struct Table {
    std::string title, id;
    int columns = 0;
    // One entry per column. The rank and item columns in front have the flag 0, so value columns
    // start at index 2 where a table has both.
    std::vector<int64_t> flags;
    std::vector<Row> rows;
};

// Rows are added to the last table begun, so BeginTableEx has to come before any row: with no
// table, back() would have nothing to refer to.
class Recorder : public CReportBuilder {
public:
    void BeginTableEx(const std::string&, const std::string&, const std::string& title, const std::string& id,
                      const std::string&, int columns, const int64_t* flags) override
    {
        Table t{title, id, columns, {}, {}};
        // The flags arrive as a bare pointer whose length is the column count, and are copied to
        // outlast the call. A null pointer leaves the list empty.
        if (flags)
            t.flags.assign(flags, flags + columns);
        tables.push_back(t);
    }
    // A solid row is kept as one cell whatever the table's column count, so its text is read from
    // cells[0].
    void AddSolidRow(const std::string& text, bool) override { tables.back().rows.push_back({0, {text}}); }
    void AddRow(int kind, const std::vector<std::string>& cells, const std::vector<std::string>*, int) override
    {
        tables.back().rows.push_back({kind, cells});
    }
    // Plain digits without separators, so that Number can turn a cell back into a value and 1234
    // is expected as "1234".
    std::string FormatNumber(int64_t value) override { return std::to_string(value); }
    // Only the inline bar option has a setting here; each other option reads as empty.
    std::string GetOption(const std::string& name) override { return name == "InlineTableBarCharts" ? bars : ""; }
    std::vector<Table> tables;
    std::string bars = "0";
};

// With groupData left at 0 the table has one flat list of items. The sort column is hits even if
// the table does not show them, so tests that order by something else set DefaultSort afterwards.
CCustomReportTable MakeTable(int64_t mainData, int64_t columns, int64_t groupData = 0)
{
    CCustomReportTable t;
    t.id = "TEST-TABLE";
    t.Title = "Test";
    t.MainData = mainData;
    t.GroupData = groupData;
    t.Columns = columns;
    t.DefaultSort = kHits;
    return t;
}

// Owns the packed hits of its record and frees them at its end. In Fixture::Add that is right
// after ProcessVisit, so a processor can't go on using pointers into these hits.
struct Visit {
    VisitRecord record;
    // Needs at least one hit, in order of time: the visit's first and last times are those of the
    // front and back hits, not a minimum and maximum. The key comes from the first hit's host
    // alone.
    explicit Visit(const std::vector<HitSpec>& hits)
    {
        record.firstTime = static_cast<int32_t>(hits.front().time);
        record.lastTime = static_cast<int32_t>(hits.back().time);
        enginetest::Set(record.key, hits.front().host);
        for (const HitSpec& spec : hits) {
            auto hit = enginetest::MakeHit(spec);
            record.hits.Append(MakePackedHit(*hit));
            // The count is kept beside the list by hand, so each appended hit has to raise it.
            ++record.hitCount;
        }
    }
    ~Visit() { FreeHitList(record.hits); }
};

// Sets no host, so all visits built from these hits have the same key. The expected totals still
// count each visit added: 30 visits give 30 visitors.
HitSpec Hit(const std::string& url, int32_t time = kDay, int32_t status = 200)
{
    HitSpec spec;
    spec.url = url;
    spec.time = time;
    spec.status = status;
    return spec;
}

// Goals a visit reaches: the names after "/goal/" in the paths of its hits
// (any of them for the question "some goal").
struct GoalEnvironment : BasicAnalyzerEnvironment {
    // Walks the visit's hits until one fits. For "/goal/Beta" the part from position 6 is "Beta",
    // which has to equal the goal's name in full; an empty goal accepts any path with the prefix.
    bool IsGoalReachedInVisit(const VisitRecord& visit, std::string_view goal) override
    {
        for (const PackedHit* hit = visit.hits.head; hit; hit = hit->next) {
            const std::string_view url = hit->Record().Url();
            // The prefix is compared first because substr(6) throws on a path shorter than six
            // characters, while substr(0, 6) just returns what there is.
            if (url.substr(0, 6) == "/goal/" && (goal.empty() || url.substr(6) == goal))
                return true;
        }
        return false;
    }
};

// Visits go through a per-day processor into a cache; the report
// processor loads the whole range back from it, as a report does.
struct Fixture {
    // Declared ahead of the analyzer, which is given its address, and of the processors, which
    // point to the analyzer. Members are destroyed in reverse order, so each user goes before what
    // it uses.
    GoalEnvironment env;
    AnalyzerSettings settings;
    std::unique_ptr<CAnalyzer> analyzer = std::make_unique<CAnalyzer>(&env, settings);
    nvltest::TempDir dir;
    // A copy, because tests pass a temporary table and the processors are given a pointer.
    // Changing the test's own table after the fixture is built has no effect here.
    CCustomReportTable table;
    std::unique_ptr<CCustomTableProcessor> day;
    std::unique_ptr<CCustomTableProcessor> p;

    // Not owned: the tests declare the profile before the fixture so that it outlives it. It is
    // already set when the constructor's body calls Make.
    CProfile* profile = nullptr;

    explicit Fixture(const CCustomReportTable& t, CProfile* withProfile = nullptr) : table(t), profile(withProfile)
    {
        // Visits go only into this processor; the other one, made below, stays empty until Load.
        day = Make(false);
        p = Make(true);
    }
    // Both processors get the same table, analyzer and profile, all set before Prepare runs. They
    // differ only in the flag passed on to the constructor.
    std::unique_ptr<CCustomTableProcessor> Make(bool single)
    {
        auto made = std::make_unique<CCustomTableProcessor>(single, false, nullptr);
        made->SetTable(&table);
        made->analyzer = analyzer.get();
        made->profile = profile;
        made->Prepare();
        return made;
    }
    void Add(const std::vector<HitSpec>& hits)
    {
        Visit v(hits);
        day->ProcessVisit(v.record);
    }
    // Saves what was added and loads it into the report processor.
    void Load()
    {
        const std::string path = dir / "cache.db";
        {
            // The inner block ends the writing cache before the same file is opened again, so what
            // is loaded comes from the file and not from an object still open.
            CAnalysisCache cache;
            ASSERT_TRUE(cache.Open(path, 0));
            ASSERT_TRUE(day->SaveToCache(&cache).IsDone());
            ASSERT_TRUE(cache.Close());
        }
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(path, 2));
        p->rangeFrom = kDay;
        p->rangeTo = kDay;
        const CacheResult loaded = p->LoadFromCache(&cache, kDay, kDay);
        ASSERT_TRUE(loaded.IsDone()) << loaded.Message();
        cache.Close();
    }
    // Loads first, so it suits tests that change nothing in between. Tests that set counters or
    // options after loading call Load and WriteReport themselves.
    void Write(CReportBuilder& b)
    {
        Load();
        p->WriteReport(&b);
    }
};

// An empty cell counts as 0, since stoll throws on empty text. It throws on "N/A" as well, so
// columns summed through this function have to show numbers.
int64_t Number(const std::string& text)
{
    return text.empty() ? 0 : std::stoll(text);
}

} // namespace

// No visit is added here: the texts follow from the kind, the key and the flags alone.
TEST(CustomTableTexts, ItemTextsByKind)
{
    struct Case {
        const char* name;
        int64_t kind;
        std::string key;
        bool forTable;
        bool labelEmpty;
        std::string expected;
    };
    // A key of this one character stands for the items without a value of their own. Its text
    // depends on the kind: "No Extension", "Others" or "No Referrer".
    const std::string marker(1, '\x04');
    // Several keys carry marks that the text must not show. The first character of a search engine
    // key tells organic (!) from paid ("), a path has a line break after each step, and a path
    // ending in \x01 instead of a line break goes on, shown as "...".
    const Case cases[] = {
        {"status with its name", DataKind::StatusCode, "404", true, false, "404 Not Found"},
        {"status 0 has no number", DataKind::StatusCode, "0", true, false, "Unknown"},
        {"301 keeps its report name", DataKind::StatusCode, "301", true, false, "301 Permanent Redirect"},
        {"unknown status", DataKind::StatusCode, "299", true, false, "299 Unknown"},
        {"hour in a table", DataKind::ActivityByHourOfDay, "7", true, false, "07:00 - 07:59"},
        {"hour as a chart label", DataKind::ActivityByHourOfDay, "7", false, false, "7"},
        {"no page views", DataKind::PageViewsPerVisitor, "0", true, false, "0 page views"},
        {"one page view", DataKind::PageViewsPerVisitor, "1", true, false, "1 page view"},
        {"twelve page views", DataKind::PageViewsPerVisitor, "12", true, false, "12 page views"},
        {"organic search", DataKind::VisitorSearchEngine, "!Google", true, false, "Google Organic"},
        {"paid search", DataKind::VisitorSearchEngine, "\"Google", true, false, "Google Paid"},
        {"neither", DataKind::VisitorSearchEngine, " Google", true, false, "Google"},
        {"path that goes on", DataKind::VisitorPath, "/a\n/b\n/c\x01", false, false, "/a -> /b -> /c -> ..."},
        {"path that ends", DataKind::VisitorPath, "/a\n/b\n/c\n", false, false, "/a -> /b -> /c"},
        {"no extension", DataKind::FileType, marker, true, false, "No Extension"},
        {"other browsers in a table", DataKind::Browser, marker, true, false, "Others"},
        {"other browsers as a bare label", DataKind::Browser, marker, false, false, ""},
        {"other browsers as a shown label", DataKind::Browser, marker, false, true, "Others"},
        {"system with its version", DataKind::OperatingSystem, "Windows%VersionSep%7", true, false, "Windows 7"},
        {"system version as a label", DataKind::OperatingSystem, "macOS%VersionSep%10.7", false, false, "macOS 10.7"},
        {"system without a version", DataKind::OperatingSystem, "Linux", true, false, "Linux"},
        {"no referrer label", DataKind::VisitorReferringUrl, marker, false, true, "No Referrer"},
        {"no referrer bare label", DataKind::VisitorReferringUrl, marker, false, false, ""},
        {"top-level domain without a name", DataKind::TopLevelDomain, "com", true, false, ".com"},
        {"organization without its code", DataKind::Organization, "Acme Inc,us", true, false, "Acme Inc"},
        {"city without commas", DataKind::City, "Paris", true, false, "Paris"},
    };
    CReportBuilder builder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(MakeTable(c.kind, kHits));
        bool needs = false;
        EXPECT_EQ(f.p->GetItemText(&builder, c.kind, c.key, c.forTable, true, false, c.labelEmpty, needs),
                  c.expected);
    }
}

TEST(CustomTableTexts, ValueCellsAndHelpers)
{
    struct Case {
        int slot;
        int64_t value;
        const char* expected;
    };
    // Values are whole numbers in finer units than the text: rates in hundredths of a percent, so
    // 2550 is 25.50%, and rankings in tenths, so 35 is 3.5. Ranking 0 shows a dash, and the
    // fraction of a bandwidth is dropped: 1536 gives 1, not 2.
    const Case cases[] = {
        {CustomSlot::Bandwidth, 1536, "1"},       {CustomSlot::BounceRate, 2550, "25.50%"},
        {CustomSlot::AverageRanking, 0, "-"},     {CustomSlot::AverageRanking, 35, "3.5"},
        {CustomSlot::Hits, 1234, "1234"},         {CustomSlot::VisitorShare, 10000, "100.00%"},
        {CustomSlot::Country, 1, "Unknown"},
    };
    Recorder builder;
    Fixture f(MakeTable(DataKind::FileName, kHits));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(f.p->FormatValue(&builder, c.value, c.slot), c.expected);
    }
    // These arguments are indexes and not status codes. Different indexes can give the same code,
    // as 4 and 104 do, and 0 is the answer for an index such as 124.
    EXPECT_EQ(StatusIndexToCode(4), 404);
    EXPECT_EQ(StatusIndexToCode(18), 500);
    EXPECT_EQ(StatusIndexToCode(104), 404);
    EXPECT_EQ(StatusIndexToCode(124), 0);
    EXPECT_EQ(GetStatusCodeName(nullptr, 302, false), "Temporary Redirect");
    EXPECT_EQ(GetStatusCodeName(nullptr, 306, false), "Unknown");

    // The name of a value column can depend on the table's items: by user name, the visitor column
    // is headed "Visits".
    Fixture users(MakeTable(DataKind::UserName, kHits | kVisitors));
    EXPECT_EQ(users.p->GetValueColumnName(kVisitors, false), "Visits");
    // A filter is a kind number, a semicolon and a mask. The site becomes a mask for http and
    // https alike, and a city key is cut at its first comma. Empty text means that the item has no
    // filter.
    EXPECT_EQ(f.p->GetItemFilter(DataKind::VisitorReferringSite, "example.com"), "9;http*://example.com/*");
    EXPECT_EQ(f.p->GetItemFilter(DataKind::VisitorReferringUrl, "\x04"), "");
    EXPECT_EQ(f.p->GetItemFilter(DataKind::City, "Paris, 11,fr"), "20;Paris");
    EXPECT_EQ(f.p->GetItemFilter(DataKind::FileType, "html"), "");
}

TEST(CustomTableWriting, RowsSubtotalAndTotal)
{
    struct Case {
        const char* name;
        int items;
        bool subtotal;
    };
    // The three sizes lie above the 50 rows shown, below them and at zero. Only the first leaves
    // items out, and only then is there a Subtotal; the Total is written even with no items.
    for (const Case c : {Case{"120 items, 50 shown", 120, true}, Case{"30 items, all shown", 30, false},
                         Case{"no items", 0, false}}) {
        SCOPED_TRACE(c.name);
        CCustomReportTable table = MakeTable(DataKind::FileName, kHits | kVisitors);
        table.MainAlwaysShowVisitorTotals = true; // else the visitor sums show "N/A"
        Fixture f(table);
        // Item i gets i + 1 hits in one visit.
        for (int i = 0; i < c.items; ++i) {
            std::vector<HitSpec> hits;
            for (int h = 0; h <= i; ++h)
                hits.push_back(Hit("/page" + std::to_string(i) + ".html"));
            f.Add(hits);
        }
        Recorder b;
        f.Write(b);
        ASSERT_EQ(b.tables.size(), 1u);
        const Table& t = b.tables[0];
        ASSERT_EQ(t.columns, 4);
        EXPECT_EQ(t.flags, (std::vector<int64_t>{0, 0, kHits, kVisitors}));
        ASSERT_FALSE(t.rows.empty());
        EXPECT_EQ(t.rows[0].kind, ReportRowTitle);
        EXPECT_EQ(t.rows[0].cells[1], "File");
        // Summed from the rows actually written, so the Subtotal is compared with what the reader
        // sees. With 120 items these are the pages with 71 to 120 hits, 4775 in all.
        int64_t shown = 0, rank = 0, visits = 0;
        std::vector<const Row*> summaries;
        for (const Row& row : t.rows) {
            if (row.kind == ReportRowNext) {
                // The rank is raised before each comparison, so this checks that ranks run from 1
                // without gaps, and its last value is the number of item rows.
                EXPECT_EQ(Number(row.cells[0]), ++rank);
                shown += Number(row.cells[2]);
                visits += Number(row.cells[3]);
            } else if (row.kind == ReportRowSummary) {
                summaries.push_back(&row);
            }
        }
        EXPECT_EQ(rank, std::min(c.items, 50));
        ASSERT_EQ(summaries.size(), c.subtotal ? 2u : 1u);
        // The sum 1 + 2 + ... + n: 7260 hits for 120 items, 465 for 30 and 0 for none.
        const int64_t all = static_cast<int64_t>(c.items) * (c.items + 1) / 2;
        if (c.subtotal) {
            EXPECT_EQ(summaries[0]->cells[1], "Subtotal");
            EXPECT_EQ(Number(summaries[0]->cells[2]), shown);
            EXPECT_EQ(Number(summaries[0]->cells[3]), visits);
        }
        EXPECT_EQ(summaries.back()->cells[1], "Total");
        EXPECT_EQ(Number(summaries.back()->cells[2]), all);
        // Each visit asks for one page only, so the visitors add up to the number of items.
        EXPECT_EQ(Number(summaries.back()->cells[3]), c.items);
        // Sorted by hits, most first.
        if (c.items > 1) {
            // Strictly greater, because no two items have the same number of hits. Row 0 is the
            // title, so rows 1 and 2 are the first two items.
            EXPECT_GT(Number(t.rows[1].cells[2]), Number(t.rows[2].cells[2]));
        }
    }
}

TEST(CustomTableWriting, SummaryRowsRecomputeRatesFromTheirSums)
{
    // Shown rows with bounces 1 + 2 of visitors 4 + 4, 40 visitors in all:
    // the Subtotal's bounce rate is 3 of 8, its share 8 of 40.
    CCustomReportTable table = MakeTable(DataKind::VisitorEntryPage, kVisitors | kBounces | kBounceRate | kShare);
    table.DefaultSort = kVisitors;
    // The smallest first puts the two items with 4 visitors on the page and leaves 12, 10 and 10
    // to the Total.
    table.SortOrder = 1; // fewest visitors first
    Fixture f(table);
    for (int i = 0; i < 5; ++i)
        f.Add({Hit("/p" + std::to_string(i) + ".html")});
    // Loaded by hand, because the counters are replaced before writing. Fixture::Write would load
    // again.
    f.Load();
    const int64_t visitors[5] = {4, 4, 12, 10, 10};
    const int64_t bounces[5] = {1, 2, 0, 0, 0};
    int i = 0;
    // Which page gets which numbers does not matter, since the checks look only at sums. The five
    // visits above serve to create five items.
    for (CAnalyzerStrNode* item = f.p->GetWholeList().First(); item; item = item->next, ++i) {
        // The counters are reached through the processor's slots, so the test need not know where
        // the table keeps a given column.
        int64_t* counters = CCustomTableProcessor::DataOf(item)->counters;
        *GetValueSlotCounter(f.p->GetSlots(), CustomSlot::Visitors, counters) = visitors[i];
        *GetValueSlotCounter(f.p->GetSlots(), CustomSlot::Bounces, counters) = bounces[i];
    }
    ASSERT_EQ(i, 5);
    // Two rows a page: the report items say so through the processor's options.
    COptions options;
    // The table's parts are registered before the row count of its table part is set. Two rows for
    // five items make a Subtotal necessary.
    table.RegisterReportItems(options.ReportItems);
    options.ReportItems.SetRowCount(table.id, kPartTable, 2);
    f.p->options = &options;
    Recorder b;
    f.p->WriteReport(&b);
    ASSERT_EQ(b.tables.size(), 1u);
    const Table& t = b.tables[0];
    // rank, file, visitors, % of total visitors, bounces, bounce rate
    ASSERT_EQ(t.columns, 6);
    // The Subtotal is the last row but one, directly before the Total.
    const Row& subtotal = t.rows[t.rows.size() - 2];
    const Row& total = t.rows.back();
    EXPECT_EQ(subtotal.cells[1], "Subtotal");
    EXPECT_EQ(subtotal.cells[2], "8");
    EXPECT_EQ(subtotal.cells[3], "20.00%");
    EXPECT_EQ(subtotal.cells[5], "37.50%");
    EXPECT_EQ(total.cells[1], "Total");
    EXPECT_EQ(total.cells[2], "40");
    EXPECT_EQ(total.cells[3], "100.00%");
    // 3 bounces of 40 visitors. The mean of the five rows' rates, 25%, 50% and three times 0%,
    // would be 15%, so this cell tells the two ways of computing apart.
    EXPECT_EQ(total.cells[5], "7.50%");
}

TEST(CustomTableWriting, TimeAndGroupedTables)
{
    {
        SCOPED_TRACE("hour of day: every hour in order, hours without hits show 0");
        Fixture f(MakeTable(DataKind::ActivityByHourOfDay, kHits));
        // Two hits in the same hour, five seconds apart, have to end up in one row.
        f.Add({Hit("/a.html", kDay + 7 * 3600), Hit("/b.html", kDay + 7 * 3600 + 5)});
        f.Add({Hit("/a.html", kDay + 22 * 3600)});
        Recorder b;
        f.Write(b);
        ASSERT_EQ(b.tables.size(), 1u);
        std::vector<std::string> labels, hits;
        // This table has no rank column: the label is cell 0 and the hits are cell 1, one place
        // earlier than in the file tables.
        for (const Row& row : b.tables[0].rows)
            if (row.kind == ReportRowNext) {
                labels.push_back(row.cells[0]);
                hits.push_back(row.cells[1]);
            }
        ASSERT_EQ(labels.size(), 24u);
        EXPECT_EQ(labels[0], "00:00 - 00:59");
        EXPECT_EQ(labels[7], "07:00 - 07:59");
        EXPECT_EQ(hits[7], "2");
        EXPECT_EQ(hits[22], "1");
        EXPECT_EQ(hits[8], "0");
        EXPECT_EQ(b.tables[0].rows.back().cells[0], "Total");
        EXPECT_EQ(b.tables[0].rows.back().cells[1], "3");
    }
    {
        SCOPED_TRACE("grouped: a solid row per group, its items below, no summary rows");
        Fixture f(MakeTable(DataKind::FileName, kHits, DataKind::StatusCode));
        // One visit gives two files under 404 and one under 200. /a.html occurs under both
        // statuses and is an item in each group, which makes three items from two files.
        f.Add({Hit("/a.html", kDay, 404), Hit("/b.html", kDay, 404), Hit("/a.html", kDay, 200)});
        Recorder b;
        f.Write(b);
        ASSERT_EQ(b.tables.size(), 1u);
        int solid = 0, items = 0, summary = 0;
        for (const Row& row : b.tables[0].rows) {
            // Each comparison adds 1 or 0. A solid row is told by kind 0, which Recorder gives it.
            solid += row.kind == 0;
            items += row.kind == ReportRowNext;
            summary += row.kind == ReportRowSummary;
        }
        EXPECT_EQ(solid, 2);
        EXPECT_EQ(items, 3);
        EXPECT_EQ(summary, 0);
        // Row 0 is the title, so this is the first group: 404 with two hits comes ahead of 200
        // with one.
        EXPECT_EQ(b.tables[0].rows[1].cells[0], "404 Not Found");
    }
}

TEST(CustomTableWriting, InlineBarsOrABarChart)
{
    // The table asks for a chart in both rounds. With the option at "1" the bars take an extra
    // column and no chart is chosen; with "0" the table has rank, file and hits, and a bar chart
    // is chosen.
    for (const char* option : {"1", "0"}) {
        SCOPED_TRACE(option);
        CCustomReportTable table = MakeTable(DataKind::FileName, kHits);
        table.Chart = true;
        Fixture f(table);
        f.Add({Hit("/a.html"), Hit("/a.html"), Hit("/b.html")});
        Recorder b;
        b.bars = option;
        f.Write(b);
        ASSERT_EQ(b.tables.size(), 1u);
        const bool bars = std::string(option) == "1";
        EXPECT_EQ(f.p->GetLastChartChoice(), bars ? CCustomTableProcessor::ChartChoice::None
                                                  : CCustomTableProcessor::ChartChoice::Bar);
        EXPECT_EQ(b.tables[0].columns, bars ? 4 : 3);
        if (bars) {
            EXPECT_EQ(b.tables[0].rows[1].cells[3], "2"); // the raw sort value
        }
    }
}

namespace {

constexpr int64_t kConversions = 0x20000, kConversionRate = 0x40000, kCountryColumn = 0x100,
                  kAverageRanking = 0x200000;

// Goals in columns: one row per entry page, one or two columns per goal. The
// profile's report contents show its table part with the rows given.
CCustomReportTable MakeGoalTable(CProfile& profile, int64_t columns, int goalColumns, int rows = 50)
{
    // Goals are the main items and entry pages the groups. With GroupedInColumns the groups become
    // the rows and each goal a column or a pair of columns.
    CCustomReportTable t = MakeTable(DataKind::Goal, columns, DataKind::VisitorEntryPage);
    t.GroupedInColumns = true;
    t.GroupedColumnItemsCount = goalColumns;
    t.DefaultSort = kConversions;
    profile.CustomReportContents = true;
    // Changes the profile as well as building the table, so the fixture has to be given the same
    // profile. The items are registered before their visibility and row count are set.
    t.RegisterReportItems(profile.ReportItems);
    profile.ReportItems.SetShown(t.id, kPartTable, true);
    profile.ReportItems.SetRowCount(t.id, kPartTable, rows);
    return t;
}

void AddGoals(CProfile& profile, const std::vector<std::string>& names)
{
    profile.TrackPaidSearchAndGoals = true;
    for (const std::string& name : names) {
        CConversionGoal goal;
        goal.Name = name;
        // Uses the same "/goal/" prefix as GoalEnvironment and GoalVisit; all three have to change
        // together.
        goal.FileMask = "/goal/" + name;
        profile.Goals.push_back(goal);
    }
}

// One visit that enters at the page and then reaches the goals.
std::vector<HitSpec> GoalVisit(const std::string& entry, const std::vector<std::string>& goals)
{
    std::vector<HitSpec> hits = {Hit(entry)};
    // Each goal is reached 10 seconds after the hit before it, so the times rise as Visit needs.
    // With no goals the visit has only its entry hit.
    int32_t t = kDay;
    for (const std::string& goal : goals)
        hits.push_back(Hit("/goal/" + goal, t += 10));
    return hits;
}

// The pointers lead into the table's own rows, so the table has to outlive them unchanged.
std::vector<const Row*> RowsOf(const Table& t, int kind)
{
    std::vector<const Row*> rows;
    for (const Row& row : t.rows)
        if (row.kind == kind)
            rows.push_back(&row);
    return rows;
}

} // namespace

TEST(GoalColumnsTables, RowsAndGoalsOrderedByConversionsWithSubtotalAndTotal)
{
    // Conversions: Gamma 7, Beta 2, Alpha 2, Delta 1, Epsilon 0. Three goal
    // columns: Gamma, then the tie Beta before Alpha.
    CProfile profile;
    AddGoals(profile, {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"});
    // Two rows a page, so that a Subtotal follows them.
    Fixture f(MakeGoalTable(profile, kVisitors | kConversions | kConversionRate, 3, 2), &profile);
    // By entry page, p1 gets 4 conversions from 4 visits, p2 gets 5 from 3, p3 gets 3 from a
    // single visit and p4 none. Hence p2 leads although p1 has more visitors.
    for (int i = 0; i < 4; ++i)
        f.Add(GoalVisit("/p1.html", {"Gamma"}));
    f.Add(GoalVisit("/p2.html", {"Gamma", "Alpha"}));
    f.Add(GoalVisit("/p2.html", {"Gamma", "Beta"}));
    f.Add(GoalVisit("/p2.html", {"Gamma"}));
    f.Add(GoalVisit("/p3.html", {"Alpha", "Beta", "Delta"}));
    f.Add(GoalVisit("/p4.html", {}));
    f.Load();
    ASSERT_TRUE(f.p->IsGoalColumnsTable());
    // The order lists all goals, also the two that get no column and the one without conversions.
    // Beta and Alpha tie at 2 and come out in the reverse of their order in the profile.
    EXPECT_EQ(f.p->GetGoalColumnOrder(), (std::vector<std::string>{"Gamma", "Beta", "Alpha", "Delta", "Epsilon"}));
    Recorder b;
    f.p->WriteReport(&b);
    ASSERT_EQ(b.tables.size(), 1u);
    const Table& t = b.tables[0];
    // Rank, entry page and visitors, then conversions and rate for each of three goals.
    ASSERT_EQ(t.columns, 9);
    ASSERT_EQ(t.rows[0].kind, ReportRowTitle);
    EXPECT_EQ(std::vector<std::string>(t.rows[0].cells.begin() + 2, t.rows[0].cells.end()),
              (std::vector<std::string>{"Visitors", "Gamma", "Rate", "Beta", "Rate", "Alpha", "Rate"}));
    EXPECT_EQ(t.flags, (std::vector<int64_t>{0, 0, kVisitors, kConversions, kConversionRate, kConversions,
                                             kConversionRate, kConversions, kConversionRate}));
    // Rows by conversions, most first; the Visitors cell is the visitors of
    // the first goal's column (each visit once).
    const std::vector<const Row*> rows = RowsOf(t, ReportRowNext);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->cells[0], "1");
    // Only looks for the page's name inside the cell, so other text around it does not matter.
    EXPECT_NE(rows[0]->cells[1].find("p2"), std::string::npos) << rows[0]->cells[1];
    EXPECT_EQ(std::vector<std::string>(rows[0]->cells.begin() + 2, rows[0]->cells.end()),
              (std::vector<std::string>{"3", "3", "100.00%", "1", "33.33%", "1", "33.33%"}));
    EXPECT_EQ(rows[1]->cells[0], "2");
    EXPECT_NE(rows[1]->cells[1].find("p1"), std::string::npos) << rows[1]->cells[1];
    EXPECT_EQ(std::vector<std::string>(rows[1]->cells.begin() + 2, rows[1]->cells.end()),
              (std::vector<std::string>{"4", "4", "100.00%", "0", "0.00%", "0", "0.00%"}));
    // Rates of the summary rows come from their own sums.
    const std::vector<const Row*> summaries = RowsOf(t, ReportRowSummary);
    ASSERT_EQ(summaries.size(), 2u);
    // 3 + 4 visitors, with one Beta conversion among them: 1 of 7 is 14.29%. The mean of the two
    // rows' rates would be 16.67%.
    EXPECT_EQ(summaries[0]->cells, (std::vector<std::string>{"", "Subtotal", "7", "7", "100.00%", "1", "14.29%",
                                                             "1", "14.29%"}));
    // Covers p3 and p4 too, which are not shown: 9 visits, Gamma 7 of 9 and the others 2 of 9. The
    // p3 visit reaches three goals but counts as one visitor.
    EXPECT_EQ(summaries[1]->cells, (std::vector<std::string>{"", "Total", "9", "7", "77.78%", "2", "22.22%", "2",
                                                             "22.22%"}));
}

TEST(GoalColumnsTables, GoalColumnCountAndTheBuildersColumnLimit)
{
    struct Case {
        const char* name;
        int goals;
        int asked;
        int64_t columns;
        int goalColumns; // goals shown
    };
    const int64_t everyColumn = 0x3FFFFE; // every value column
    // The number asked for is brought into the range 2 to 10 and then limited by the goals there
    // are. In the last case 21 columns are taken, which leaves 11 of 32; at two columns a goal,
    // five goals make 31 and a sixth would need 33.
    for (const Case c : {Case{"0 asked gives 2", 5, 0, kConversions, 2}, Case{"1 asked gives 2", 5, 1, kConversions, 2},
                         Case{"3 asked", 5, 3, kConversions, 3}, Case{"25 asked gives 10", 12, 25, kConversions, 10},
                         Case{"a single goal", 1, 7, kConversions, 1},
                         Case{"fewer goals than asked", 4, 9, kConversions | kConversionRate, 4},
                         // rank, item, 19 plain value columns: 5 goals fit in 32.
                         Case{"every column with 10 goals", 12, 10, everyColumn, 5}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        for (int g = 0; g < c.goals; ++g)
            names.push_back("G" + std::to_string(10 + g));
        CProfile profile;
        AddGoals(profile, names);
        Fixture f(MakeGoalTable(profile, c.columns, c.asked), &profile);
        f.Add(GoalVisit("/a.html", {"G10"}));
        // This visit reaches every goal, so no goal is without conversions, and G10 leads with
        // two.
        f.Add(GoalVisit("/b.html", names));
        Recorder b;
        f.Write(b);
        ASSERT_EQ(b.tables.size(), 1u);
        const Table& t = b.tables[0];
        EXPECT_LE(t.columns, kReportMaxColumns);
        int conversionColumns = 0, rateColumns = 0;
        // Skips rank and item, then counts columns by flag, since every goal's column carries the
        // same conversion or rate bit.
        for (std::size_t i = 2; i < t.flags.size(); ++i) {
            conversionColumns += t.flags[i] == kConversions;
            rateColumns += t.flags[i] == kConversionRate;
        }
        EXPECT_EQ(conversionColumns, c.goalColumns) << t.columns << " columns";
        EXPECT_EQ(rateColumns, (c.columns & kConversionRate) ? c.goalColumns : 0);
        // Title, item and summary rows alike have to fill the full width, also when goals were
        // left out to keep to the limit.
        for (const Row& row : t.rows)
            EXPECT_EQ(static_cast<int>(row.cells.size()), t.columns);
    }
}

TEST(GoalColumnsTables, TotalsShowNotAvailableWhereAColumnHasNoSum)
{
    CProfile profile;
    AddGoals(profile, {"Alpha", "Beta"});
    // Three goal columns are asked for but there are only two goals, so the table ends after Beta.
    Fixture f(MakeGoalTable(profile, kCountryColumn | kVisitors | kAverageRanking | kConversions, 3), &profile);
    f.Add(GoalVisit("/a.html", {"Alpha"}));
    f.Add(GoalVisit("/b.html", {"Beta"}));
    Recorder b;
    f.Write(b);
    ASSERT_EQ(b.tables.size(), 1u);
    // Country comes before Visitors although its bit is higher, so the columns do not follow the
    // order of the bits.
    const Table& t = b.tables[0];
    // rank, entry page, Country, Visitors, Average Ranking, Alpha, Beta
    ASSERT_EQ(t.flags, (std::vector<int64_t>{0, 0, kCountryColumn, kVisitors, kAverageRanking, kConversions,
                                             kConversions}));
    const std::vector<const Row*> summaries = RowsOf(t, ReportRowSummary);
    ASSERT_EQ(summaries.size(), 1u);
    // A country and an average ranking can't be added up, so their cells say so, while the columns
    // around them keep their sums. Both rows fit on the page, so there is no Subtotal.
    EXPECT_EQ(summaries[0]->cells, (std::vector<std::string>{"", "Total", "N/A", "2", "N/A", "1", "1"}));
}
