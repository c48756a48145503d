// A report load that merges the day blocks by key and keeps only the rows a
// table shows must write exactly what a load of every key writes.

#include "processors/CustomTableProcessor.h"
#include "processors/HostProcessor.h"

#include "analysis/Analyzer.h"
#include "analysis/EngineTestUtil.h"
#include "foundation/DayValueTable.h"
#include "processors/AnalysisCache.h"
#include "processors/HardcodedTables.h"
#include "processors/RecordingBuilder.h"
#include "processors/SortedRunMerge.h"
#include "report/Chart.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

using enginetest::HitSpec;
using enginetest::kSaturday;

namespace {

// Day indexes in these tests count from this day. Index 2 is kDay0 + 2 * 86400, the start of the
// third day.
constexpr int32_t kDay0 = static_cast<int32_t>(kSaturday);
constexpr int32_t kDaySeconds = 86400;
// Single bits, so a table's columns are joined with |, while its sort names just one of them.
constexpr int64_t kHits = 0x2, kPageViews = 0x4, kVisitors = 0x8, kBandwidth = 0x10, kShare = 0x80,
                  kBounces = 0x400, kBounceRate = 0x800;

using proctest::Recorder;

// The log and the sizes are compared before the cells, because the loops index b with the bounds
// of a. Two recorders that hold nothing are also equal, so a caller must check by itself that a
// table was written.
bool SameTables(const Recorder& a, const Recorder& b)
{
    if (a.log != b.log || a.tables.size() != b.tables.size())
        return false;
    for (std::size_t t = 0; t < a.tables.size(); ++t) {
        const auto& x = a.tables[t];
        const auto& y = b.tables[t];
        if (x.title != y.title || x.columns != y.columns || x.rows.size() != y.rows.size())
            return false;
        for (std::size_t r = 0; r < x.rows.size(); ++r)
            if (x.rows[r].kind != y.rows[r].kind || x.rows[r].cells != y.rows[r].cells)
                return false;
    }
    return true;
}

// One visit of a host with `hits` hits of a page, each of `bytes` bytes.
struct Traffic {
    int32_t day;   // day index from kDay0
    std::string host;
    std::string page;
    int hits;
    int64_t bytes;
};

// The visit goes into `keep`, which owns it. The returned pointer stays good while `keep` grows,
// since the vector moves the unique_ptrs and not the visits. The packed hits are not freed with it
// here: Save frees them with FreeHitList.
VisitRecord* MakeVisit(const Traffic& t, std::vector<std::unique_ptr<VisitRecord>>& keep)
{
    auto visit = std::make_unique<VisitRecord>();
    // One hour into the day, so day 2 gives kDay0 + 172800 + 3600. The visit and its hits share
    // this one time.
    const int32_t time = kDay0 + t.day * kDaySeconds + 3600;
    visit->firstTime = visit->lastTime = time;
    enginetest::Set(visit->key, t.host);
    for (int h = 0; h < t.hits; ++h) {
        HitSpec spec;
        spec.host = t.host;
        spec.time = time;
        spec.url = t.page;
        auto hit = enginetest::MakeHit(spec);
        hit->bytes = t.bytes;
        visit->hits.Append(MakePackedHit(*hit));
        ++visit->hitCount;
    }
    keep.push_back(std::move(visit));
    return keep.back().get();
}

// Pages and hosts with many equal counts, some only on some days. Two
// analyses of the same days give every day two blocks.
std::vector<std::vector<Traffic>> MakeSaves(int keys, int days)
{
    std::vector<std::vector<Traffic>> saves(2);
    for (int d = 0; d < days; ++d)
        for (int k = 0; k < keys; ++k) {
            // Key 3 is absent on day 0 and key 2 on day 1. A key never misses two days in a row,
            // so two days or more hold every key, while a single day of 20 keys holds 15.
            if ((k + d) % 4 == 3)
                continue;  // absent on this day
            // Gives 1 to 5 hits. Keys five apart tie on a day: on day 0 keys 0, 5 and 10 have one
            // hit and keys 1 and 6 have three. Ties make the choice of the rows to keep depend on
            // the order of equal counts.
            const int hits = (k * 7 + d * 3) % 5 + 1;
            const Traffic t{d, "10.0." + std::to_string(k % 50) + "." + std::to_string(k), "/p" + std::to_string(k) + ".html",
                            hits, 100 + (k % 3) * 1000};
            // A key changes saves from one day to the next, so neither save alone has its whole
            // count.
            saves[(k + d) % 2].push_back(t);
            // On day 0 key 10 lands in both saves, so its values must be added across two blocks
            // of one day. Key 5 lands in the second save twice, which gives that block a larger
            // count.
            if (k % 5 == 0)
                saves[1].push_back(t);  // counted again in the second save
        }
    return saves;
}

// The analyzer is built with the address of `env`, so `env` is declared before it and outlives it.
// The saves and the loads of a test meet in the one file that path() names.
struct CacheFile {
    BasicAnalyzerEnvironment env;
    AnalyzerSettings settings;
    std::unique_ptr<CAnalyzer> analyzer = std::make_unique<CAnalyzer>(&env, settings);
    nvltest::TempDir dir;
    std::string path() { return dir / "cache.db"; }

    // Each save is one analysis: a fresh per-day processor, saved.
    template <class MakeProcessor>
    void Save(const std::vector<std::vector<Traffic>>& saves, MakeProcessor make)
    {
        // The first save opens the file in another mode than the later ones, which must keep the
        // blocks already there: two saves of three days are later found as six runs.
        bool first = true;
        for (const auto& traffic : saves) {
            std::unique_ptr<CDataProcessor> day = make();
            // Keeps the visits and their hits alive until the processor has saved and the cache is
            // closed. The hit lists are freed by hand after that.
            std::vector<std::unique_ptr<VisitRecord>> keep;
            for (const Traffic& t : traffic) {
                VisitRecord* visit = MakeVisit(t, keep);
                for (PackedHit* hit = visit->hits.head; hit; hit = hit->next)
                    day->ProcessHit(hit->Record());
                day->ProcessVisit(*visit);
            }
            CAnalysisCache cache;
            ASSERT_TRUE(cache.Open(path(), first ? 0 : 1));
            ASSERT_TRUE(day->SaveToCache(&cache).IsDone());
            ASSERT_TRUE(cache.Close());
            for (auto& visit : keep)
                FreeHitList(visit->hits);
            first = false;
        }
    }
};

// The tables share one id, and blocks are stored under the id, so tables with different columns
// need a cache file each. A groupData of 0 leaves the table ungrouped.
CCustomReportTable MakeTable(int64_t mainData, int64_t columns, int64_t sort, int64_t groupData = 0)
{
    CCustomReportTable t;
    t.id = "MERGE-TABLE";
    t.Title = "Test";
    t.MainData = mainData;
    t.GroupData = groupData;
    t.Columns = columns;
    t.DefaultSort = sort;
    t.MainAlwaysShowVisitorTotals = true;
    return t;
}

// A prepared processor of the table, with one list per day or one list.
std::unique_ptr<CCustomTableProcessor> PreparedProcessor(const CCustomReportTable& table, bool single)
{
    // The table is set before Prepare, and it is passed by address, so callers keep it in a
    // variable that outlives the processor. No analyzer is set: a test that wants to cancel the
    // load adds one.
    auto p = std::make_unique<CCustomTableProcessor>(single, false, nullptr);
    p->SetTable(&table);
    p->Prepare();
    return p;
}

// The outcome copied out of the CacheResult, so a test can check each part after the cache is
// closed. With none of the three flags set, the load failed and `error` tells why.
struct ReportLoad {
    bool written = false;
    bool damaged = false;
    bool cancelled = false;
    std::string error;
};

// One report load of the range from kDay0 to `to` from the cache file, by
// the merged way (bounded) or the whole one.
ReportLoad LoadReport(CacheFile& file, CCustomTableProcessor& p, bool bounded, time_t to, Recorder& b)
{
    p.boundedReportLoad = bounded;
    // With the size limit at 0 even the few records of a test take the merged way. At its default
    // so small a file is loaded the plain way.
    p.mergedLoadFromBytes = 0;
    ReportLoad load;
    CAnalysisCache cache;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns one.
    EXPECT_TRUE(cache.Open(file.path(), 2));
    const CacheResult result = p.LoadAndWriteReport(&cache, kDay0, to, &b);
    load.written = result.IsDone();
    load.damaged = result.IsDamaged();
    load.cancelled = result.IsCancelled();
    load.error = result.Message();
    cache.Close();
    return load;
}

} // namespace

// Loads each table twice from the same file, once whole and once bounded, and compares what the
// two wrote. The cases marked as not merged check that a bounded load falls back to the plain way
// with the same result.
TEST(MergedRows, CustomTablesWriteWhatAWholeLoadWrites)
{
    struct Case {
        const char* name;
        CCustomReportTable table;
        int keys;
        int days;
        // Both ends are included: 2 to 2 is one day, and 0 to 4 is all five days of a five-day
        // save.
        int32_t fromDay, toDay;  // report range in day indexes
        bool merged;             // whether the table can take the merged load
        bool dailyChart = false;
        bool ascending = false;
        const char* bars = "0";
    };
    // The key counts lie on both sides of the number of rows a table shows. With more keys the
    // merge has to drop some, and with fewer it must keep them all.
    const Case cases[] = {
        {"hits, more keys than rows", MakeTable(DataKind::FileName, kHits | kVisitors, kHits), 150, 5, 0, 4, true},
        {"hits, fewer keys than rows", MakeTable(DataKind::FileName, kHits | kVisitors, kHits), 30, 5, 0, 4, true},
        {"visitors", MakeTable(DataKind::FileName, kHits | kVisitors, kVisitors), 120, 4, 0, 3, true},
        {"bandwidth, inline bars", MakeTable(DataKind::FileName, kHits | kBandwidth, kBandwidth), 120, 4, 0, 3,
         true, false, false, "1"},
        {"hits ascending", MakeTable(DataKind::FileName, kHits | kVisitors, kHits), 120, 4, 0, 3, true, false, true},
        {"bounce rate (derived) with visitor shares",
         MakeTable(DataKind::FileName, kVisitors | kBounces | kBounceRate | kShare, kBounceRate), 120, 4, 0, 3, true},
        {"hosts as items, page views", MakeTable(DataKind::Host, kHits | kPageViews, kPageViews), 120, 4, 0, 3, true},
        {"one day of several", MakeTable(DataKind::FileName, kHits | kVisitors, kHits), 120, 4, 2, 2, true},
        {"an empty range", MakeTable(DataKind::FileName, kHits | kVisitors, kHits), 120, 4, 10, 12, true},
        {"daily chart", MakeTable(DataKind::FileName, kHits | kVisitors, kHits), 120, 4, 0, 3, true, true},
        {"hour of day (by key, plain load)", MakeTable(DataKind::ActivityByHourOfDay, kHits, kHits), 40, 3, 0, 2,
         false},
        {"grouped (plain load)", MakeTable(DataKind::FileName, kHits, kHits, DataKind::Host), 60, 3, 0, 2, false},
        {"pie chart (plain load)", [] {
             // A lambda called on the spot, since ChartType is not among the values MakeTable
             // takes.
             CCustomReportTable t = MakeTable(DataKind::FileName, kHits | kVisitors, kHits);
             t.ChartType = 1;
             return t;
         }(), 120, 4, 0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the case is const and its chart and sort settings are filled in below.
        // It is declared before the file and the processors, which hold its address, so it is
        // destroyed after them.
        CCustomReportTable table = c.table;
        table.DailyChart = c.dailyChart;
        table.Chart = true;
        table.SortOrder = c.ascending ? 1 : 0;
        // A new file for each case: the tables have the same id, so the blocks of an earlier case
        // would be loaded along with this one's.
        CacheFile file;
        auto make = [&](bool single) {
            auto p = std::make_unique<CCustomTableProcessor>(single, false, nullptr);
            p->SetTable(&table);
            p->analyzer = file.analyzer.get();
            p->Prepare();
            return p;
        };
        // Saving uses a processor with one list per day, so the blocks are stored by day. The two
        // loads below use one list for the whole range.
        file.Save(MakeSaves(c.keys, c.days), [&] { return make(false); });
        // `to` is the start of the last day and not its end: toDay 4 gives kDay0 + 345600, and day
        // 4 is still loaded.
        const int32_t from = kDay0 + c.fromDay * kDaySeconds, to = kDay0 + c.toDay * kDaySeconds;

        auto plain = make(true);
        auto bounded = make(true);
        // These two settings are the whole difference between the processors, so any difference in
        // the output comes from the merged load.
        bounded->boundedReportLoad = true;
    bounded->mergedLoadFromBytes = 0;
        Recorder a, b;
        // Set before the load, since LoadAndWriteReport writes to the builder in the same call.
        // Inline bars take the place of the table's chart, which the chart count below allows for.
        a.bars = b.bars = c.bars;
        for (auto [p, builder] : {std::pair{plain.get(), &a}, std::pair{bounded.get(), &b}}) {
            CAnalysisCache cache;
            ASSERT_TRUE(cache.Open(file.path(), 2));
            const CacheResult loaded = p->LoadAndWriteReport(&cache, from, to, builder);
            ASSERT_TRUE(loaded.IsDone()) << loaded.Message();
            cache.Close();
        }
        // Without these two checks the comparison would also pass if neither load wrote anything.
        // The empty range must give a table of more than one row too.
        ASSERT_EQ(a.tables.size(), 1u);
        EXPECT_GT(a.tables[0].rows.size(), 1u);
        EXPECT_TRUE(SameTables(a, b));
        // A grouped table has no chart. Otherwise the daily chart counts one, and the table's own
        // chart counts one unless bars stand in the rows: 2 for the daily case, 0 for inline bars
        // and 1 for the rest.
        EXPECT_EQ(a.charts, table.GroupData ? 0 : (c.dailyChart ? 1 : 0) + (std::string(c.bars) == "1" ? 0 : 1));
        EXPECT_FALSE(plain->HasMergedRows());
        EXPECT_EQ(bounded->HasMergedRows(), c.merged);
        // The item count covers every key of the range, also those the merge has dropped. That is
        // why it equals the plain count while the list held is kept within the row limit.
        EXPECT_EQ(bounded->GetLoadedItemCount(), plain->GetLoadedItemCount());
        if (c.merged) {
            EXPECT_LE(static_cast<int64_t>(bounded->GetWholeList().itemCount), bounded->GetMergedRowLimit(nullptr));
        }
        // The cells do not show the values per day, so they are compared node by node. The plain
        // list is walked and each node with day values is looked up by key in the bounded list.
        if (c.dailyChart) {
            // The chart's rows carry the same values per day.
            int compared = 0;
            for (CAnalyzerStrNode* node = plain->GetWholeList().First(); node; node = node->next) {
                const auto* x = dynamic_cast<CCustomTableDailyNode*>(node);
                ASSERT_NE(x, nullptr);
                if (x->days.GetCount() == 0)
                    continue;
                const auto* y = dynamic_cast<CCustomTableDailyNode*>(bounded->GetWholeList().Find(node->key));
                ASSERT_NE(y, nullptr) << node->key;
                // Equal counts first: with them, finding each day of x in y proves that y has no
                // other days.
                ASSERT_EQ(y->days.GetCount(), x->days.GetCount());
                x->days.ForEachSingle([&](const DaySingleEntry& e) {
                    const DaySingleEntry* f = y->days.FindSingle(e.day);
                    // ASSERT leaves just this lambda, which is enough to keep the null entry from
                    // being read below.
                    ASSERT_NE(f, nullptr);
                    EXPECT_EQ(f->value, e.value);
                });
                ++compared;
            }
            // Exactly six rows carry day values. Without this count the loop would pass if no node
            // had any.
            EXPECT_EQ(compared, 6);
        }
    }
}

// Hosts are loaded and written in two calls. A third processor with the default size limit checks
// that a small file is loaded the plain way.
TEST(MergedRows, HostsWriteWhatAWholeLoadWritesAndCountEveryHost)
{
    struct Case {
        const char* name;
        int keys;
        int days;
        int32_t fromDay, toDay;
        bool compact;
    };
    const Case cases[] = {{"more hosts than rows", 150, 5, 0, 4, false},
                          {"fewer hosts than rows", 30, 3, 0, 2, false},
                          {"one day", 150, 5, 1, 1, false},
                          {"compact form", 150, 3, 0, 2, true},
                          {"empty range", 40, 3, 20, 22, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheFile file;
        auto saves = MakeSaves(c.keys, c.days);
        file.Save(saves, [&] {
            auto p = std::make_unique<CHostProcessor>(false, nullptr);
            p->analyzer = file.analyzer.get();
            p->Prepare();
            return p;
        });
        const int32_t from = kDay0 + c.fromDay * kDaySeconds, to = kDay0 + c.toDay * kDaySeconds;
        // The first argument is true for the loads and false for the saves above, as with the
        // custom tables: one list against one list per day.
        CHostProcessor plain(true, nullptr), bounded(true, nullptr);
        bounded.boundedReportLoad = true;
        bounded.mergedLoadFromBytes = 0;
        Recorder a, b;
        for (auto [p, builder] : {std::pair{&plain, &a}, std::pair{&bounded, &b}}) {
            p->analyzer = file.analyzer.get();
            p->Prepare();
            // Set before WriteReport, and on both recorders, so that both hosts tables are written
            // in the same form.
            builder->SetCompactForm(c.compact);
            CAnalysisCache cache;
            ASSERT_TRUE(cache.Open(file.path(), 2));
            const CacheResult loaded = p->LoadFromCache(&cache, from, to);
            ASSERT_TRUE(loaded.IsDone()) << loaded.Message();
            // The cache is closed before the report is written, so the write must do with what the
            // load left in memory.
            cache.Close();
            p->WriteReport(builder);
        }
        EXPECT_TRUE(SameTables(a, b));
        EXPECT_TRUE(bounded.HasMergedRows());
        // So few records load faster the plain way, as a report does then.
        CHostProcessor small(true, nullptr);
        small.boundedReportLoad = true;
        small.analyzer = file.analyzer.get();
        small.Prepare();
        {
            CAnalysisCache cache;
            ASSERT_TRUE(cache.Open(file.path(), 2));
            const CacheResult loaded = small.LoadFromCache(&cache, from, to);
            ASSERT_TRUE(loaded.IsDone()) << loaded.Message();
            cache.Close();
        }
        EXPECT_FALSE(small.HasMergedRows());
        // The link value counts every host of the range, not the rows held. With 150 hosts a
        // bounded list has at most 50 entries, yet the link must still give the count of the plain
        // load.
        EXPECT_EQ(small.GetLinkValue(kUniqueIPsLink), plain.GetLinkValue(kUniqueIPsLink));
        EXPECT_EQ(bounded.GetLinkValue(kUniqueIPsLink), plain.GetLinkValue(kUniqueIPsLink));
        EXPECT_LE(bounded.GetWholeList().itemCount, 50u);
    }
}

// Puts an unfinished block behind sound ones. Both ways of loading must call the stream damaged
// and write no table, rather than show the part that could be read.
TEST(MergedRows, DamagedStreamsFailLikeAWholeLoad)
{
    CacheFile file;
    CCustomReportTable table = MakeTable(DataKind::FileName, kHits, kHits);
    auto make = [&](bool single) { return PreparedProcessor(table, single); };
    file.Save(MakeSaves(20, 1), [&] { return make(false); });
    // A block that never ends.
    {
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(file.path(), 1));
        auto day = make(false);
        ASSERT_TRUE(cache.OpenWriteStreamForTime({table.id}, kDay0));
        // The start and end marks of a block carry no key and no values. Here the start and one
        // record are written and the end mark is left out. Writing and closing still succeed, so
        // the damage shows up at the load.
        ASSERT_TRUE(day->WriteCacheRecord(&cache, kRecordBlockStart, nullptr, nullptr, 0, kDay0));
        const int64_t one = 1;
        ASSERT_TRUE(day->WriteCacheRecord(&cache, kRecordValues, "/zz.html", &one, 1, kDay0));
        ASSERT_TRUE(cache.CloseStreams());
        ASSERT_TRUE(cache.Close());
    }
    for (bool bounded : {false, true}) {
        auto p = make(true);
        Recorder b;
        const ReportLoad load = LoadReport(file, *p, bounded, kDay0, b);
        EXPECT_FALSE(load.written);
        EXPECT_TRUE(load.damaged);
    }
}

// A cancel ends the load early; the table it holds is part of the range and
// is not written, nor is the load taken for a failure.
TEST(MergedRows, CancelledLoadWritesNothing)
{
    CacheFile file;
    CCustomReportTable table = MakeTable(DataKind::FileName, kHits, kHits);
    file.Save(MakeSaves(20, 2), [&] { return PreparedProcessor(table, false); });
    // Cancelled after the saves, whose processors have no analyzer and so could not notice it. The
    // loading processors below are given this analyzer and find the cancel already set.
    file.analyzer->Cancel();
    for (bool bounded : {false, true}) {
        auto p = PreparedProcessor(table, true);
        p->analyzer = file.analyzer.get();
        Recorder b;
        const ReportLoad load = LoadReport(file, *p, bounded, kDay0 + kDaySeconds, b);
        EXPECT_FALSE(load.written) << bounded;
        EXPECT_TRUE(load.cancelled) << bounded;
        EXPECT_FALSE(load.damaged);
        EXPECT_EQ(load.error, "");
        EXPECT_TRUE(b.log.empty());
    }
}

// First runs the merge by itself on sorted blocks, then adds an unsorted block and checks that the
// bounded load gives up merging but not the load.
TEST(MergedRows, BlocksOfSeveralSavesAreRunsAndUnsortedBlocksLoadThePlainWay)
{
    CacheFile file;
    CCustomReportTable table = MakeTable(DataKind::FileName, kHits, kHits);
    auto make = [&](bool single) { return PreparedProcessor(table, single); };
    file.Save(MakeSaves(100, 3), [&] { return make(false); });
    {
        // Two saves of three days: more runs than streams, each found where
        // it begins inside its stream.
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(file.path(), 2));
        std::vector<std::string> streams;
        cache.ListDayFiles({table.id}, streams, kDay0, kDay0 + 2 * kDaySeconds);
        ASSERT_FALSE(streams.empty());
        // The check callback takes every block it is asked about, so the run count is the number
        // of blocks in the range.
        SortedRunMerge merge(
            cache, streams, kDay0, kDay0 + 2 * kDaySeconds,
            [](const char*, int32_t) { return SortedRunMerge::Check::Take; }, {});
        // Scan comes before Merge: it finds where the runs begin, and the run count is read from
        // it.
        ASSERT_EQ(merge.Scan(), SortedRunMerge::Result::Done);
        EXPECT_EQ(merge.GetRunCount(), 6u);
        EXPECT_LT(streams.size(), merge.GetRunCount());
        std::string last;
        int64_t keys = 0, hits = 0;
        ASSERT_EQ(merge.Merge([&](const char*, const int64_t* values, int32_t, uint32_t) { hits += values[0]; },
                              [&](std::string_view key) {
                                  // Strictly less, so a key handed out twice fails as well as one
                                  // out of order. The order is by bytes: /p10.html comes before
                                  // /p2.html. `last` starts empty, which is below any key here.
                                  EXPECT_LT(last, std::string(key));
                                  last = key;
                                  ++keys;
                                  // True asks the merge to go on to the next key.
                                  return true;
                              }),
                  SortedRunMerge::Result::Done);
        // No key is absent on more than one of the three days, so all 100 come out, once each,
        // however many runs hold them.
        EXPECT_EQ(keys, 100);
        cache.Close();
    }
    // A block whose keys do not ascend cannot be merged.
    {
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(file.path(), 1));
        auto day = make(false);
        ASSERT_TRUE(cache.OpenWriteStreamForTime({table.id}, kDay0));
        ASSERT_TRUE(day->WriteCacheRecord(&cache, kRecordBlockStart, nullptr, nullptr, 0, kDay0));
        // The saves give a key at most 10 hits a day, so the 1000 puts /zz.html at the top. It is
        // the key that stands out of order, so a load that lost it would show.
        const int64_t many = 1000, few = 1;
        ASSERT_TRUE(day->WriteCacheRecord(&cache, kRecordValues, "/zz.html", &many, 1, kDay0));
        ASSERT_TRUE(day->WriteCacheRecord(&cache, kRecordValues, "/aa.html", &few, 1, kDay0));
        // This block has its end mark, so it is whole and only its order is wrong. The load must
        // succeed and not report damage.
        ASSERT_TRUE(day->WriteCacheRecord(&cache, kRecordBlockEnd, nullptr, nullptr, 0, kDay0));
        ASSERT_TRUE(cache.CloseStreams());
        ASSERT_TRUE(cache.Close());
    }
    Recorder a, b;
    auto plain = make(true), bounded = make(true);
    bounded->boundedReportLoad = true;
    bounded->mergedLoadFromBytes = 0;
    for (auto [p, builder] : {std::pair{plain.get(), &a}, std::pair{bounded.get(), &b}}) {
        CAnalysisCache cache;
        ASSERT_TRUE(cache.Open(file.path(), 2));
        const CacheResult loaded = p->LoadAndWriteReport(&cache, kDay0, kDay0 + 2 * kDaySeconds, builder);
        ASSERT_TRUE(loaded.IsDone()) << loaded.Message();
        cache.Close();
    }
    EXPECT_FALSE(bounded->HasMergedRows());
    EXPECT_TRUE(SameTables(a, b));
    ASSERT_EQ(a.tables.size(), 1u);
    // The first row below the top one has the key with the most hits, which shows that the
    // unsorted block was counted.
    EXPECT_EQ(a.tables[0].rows[1].cells[2], "1000");
}
