#include "processors/ProcessorSet.h"

#include "processors/LogHit.h"
#include "processors/VisitRecord.h"
#include "processors/DataProcLink.h"
#include "analysis/Analyzer.h"
#include "analysis/AnalyzerEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

struct Counting : CDataProcessor {
    Counting(int32_t flags, int32_t items, std::vector<std::string>* log, std::string name)
        : CDataProcessor(false, false, nullptr), m_items(items), m_log(log), m_name(std::move(name))
    {
        m_flags = flags;
    }
    void ProcessHit(PackedHitRecord) override { ++hits; }
    void ProcessVisit(VisitRecord&) override { ++visits; }
    int32_t GetReportItemCount() const override { return m_items; }
    CacheResult SaveToCache(CAnalysisCache*) override
    {
        m_log->push_back("save " + m_name);
        if (afterSave)
            afterSave();
        return failSave ? CacheResult::Failed("disk full") : CacheResult::Done();
    }
    CacheResult LoadFromCache(CAnalysisCache* cache, time_t from, time_t to) override
    {
        m_log->push_back("load " + m_name);
        return CDataProcessor::LoadFromCache(cache, from, to);
    }
    void WriteReport(CReportBuilder*) override
    {
        m_log->push_back("write " + m_name);
        if (afterWrite)
            afterWrite();
    }
    std::string GetLinkValue(const std::string&) const override { return " -42x"; }
    void PublishLinks() override
    {
        if (publishes && linkMap)
            linkMap->SetLink("Unique IPs", this);
    }
    int hits = 0;
    int visits = 0;
    bool failSave = false;
    bool publishes = false;
    std::function<void()> afterWrite;
    std::function<void()> afterSave;
    int32_t m_items;
    std::vector<std::string>* m_log;
    std::string m_name;
};

PackedHit* Packed(int32_t status, uint8_t spider)
{
    LogHit hit;
    hit.Reset();
    hit.status = status;
    hit.spider = spider;
    return MakePackedHit(hit);
}

} // namespace

TEST(ProcessorSet, MembersGetWhatTheirFlagsAccept)
{
    std::vector<std::string> log;
    CProcessorSet set;
    EXPECT_EQ(set.GetFlags(), 3);
    auto* plain = new Counting(0x13, 1, &log, "a");
    auto* okOnly = new Counting(0x1 | 0x4, 1, &log, "b");
    auto* noSpider = new Counting(0x1 | 0x2 | 0x8 | 0x10, 1, &log, "c");
    set.AddMember(std::unique_ptr<CDataProcessor>(plain));
    set.AddMember(std::unique_ptr<CDataProcessor>(okOnly));
    set.AddMember(std::unique_ptr<CDataProcessor>(noSpider));
    for (auto [status, spider] : {std::pair{399, 0}, {400, 0}, {0, 0}, {200, 1}, {-1, 0}}) {
        PackedHit* hit = Packed(status, static_cast<uint8_t>(spider));
        set.ProcessHit(hit->Record());
        FreePackedHit(hit);
    }
    EXPECT_EQ(plain->hits, 5);
    EXPECT_EQ(okOnly->hits, 3);  // 399, 0 and the spider's 200; a negative status fails
    EXPECT_EQ(noSpider->hits, 4);
    VisitRecord visit;
    visit.spiderVisit = 1;
    set.ProcessVisit(visit);
    EXPECT_EQ(plain->visits, 0);
    EXPECT_EQ(noSpider->visits, 0);
    visit.spiderVisit = 0;
    set.ProcessVisit(visit);
    EXPECT_EQ(plain->visits, 1);
    EXPECT_EQ(okOnly->visits, 0);

    set.spidersAsVisitors = true;
    set.Prepare();
    EXPECT_EQ(noSpider->GetFlags(), 0x3);
    EXPECT_EQ(set.GetReportItemCount(), 3);
    EXPECT_EQ(set.GetSaveWeight(), 3);
}

// A save stops at the first member that fails, keeping its message, and at
// a cancel, which is no success: the caller must commit none of it.
TEST(ProcessorSet, SaveStopsAtTheFirstFailureOrCancel)
{
    struct Case {
        bool fail;
        bool cancel;
        CacheResult::Status status;
        std::string message;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {false, false, CacheResult::Status::Done, "", {"save a", "save b"}},
        {true, false, CacheResult::Status::Failed, "disk full", {"save a"}},
        {false, true, CacheResult::Status::Cancelled, "", {"save a"}},
    };
    for (const Case& c : cases) {
        BasicAnalyzerEnvironment env;
        CAnalyzer analyzer(&env, AnalyzerSettings());
        std::vector<std::string> log;
        CProcessorSet set;
        set.analyzer = &analyzer;
        auto* first = new Counting(3, 1, &log, "a");
        first->failSave = c.fail;
        if (c.cancel)
            first->afterSave = [&] { analyzer.Cancel(); };
        set.AddMember(std::unique_ptr<CDataProcessor>(first));
        set.AddMember(std::make_unique<Counting>(3, 1, &log, "b"));
        const CacheResult saved = set.SaveToCache(nullptr);
        EXPECT_EQ(saved.GetStatus(), c.status) << c.message;
        EXPECT_EQ(saved.Message(), c.message);
        EXPECT_EQ(log, c.log);
    }
}

TEST(ProcessorSet, LinkParticipantsLoadBeforeAnyWritesAndLinksDieWithTheirProcessor)
{
    std::vector<std::string> log;
    CDataProcLink links;
    {
        CProcessorSet set;
        set.linkMap = &links;
        auto* summary = new Counting(3, 1, &log, "summary");
        summary->linkParticipant = true;
        auto* other = new Counting(3, 1, &log, "other");
        auto* hosts = new Counting(3, 1, &log, "hosts");
        hosts->linkParticipant = true;
        hosts->publishes = true;
        set.AddMember(std::unique_ptr<CDataProcessor>(summary));
        set.AddMember(std::unique_ptr<CDataProcessor>(other));
        set.AddMember(std::unique_ptr<CDataProcessor>(hosts));
        set.Prepare();
        int64_t value = 0;
        ASSERT_TRUE(links.GetValue("Unique IPs", value));
        EXPECT_EQ(value, -42);
        const CacheResult loaded = set.LoadAndWriteReport(nullptr, 0, 0, nullptr);
        EXPECT_TRUE(loaded.IsDone()) << loaded.Message();
        EXPECT_EQ(log, (std::vector<std::string>{"load summary", "load hosts", "write summary", "write hosts",
                                                 "load other", "write other"}));
        EXPECT_EQ(set.GetMemberCount(), 0u);
    }
    int64_t value = 7;
    EXPECT_FALSE(links.GetValue("Unique IPs", value));
    EXPECT_EQ(value, 7);
}

// A cancelled report build is not a written one: the set says so and leaves
// the members after the cancel unwritten, with no error of its own.
TEST(ProcessorSet, CancelledReportLoadIsNotDone)
{
    struct Case {
        bool links;
        std::vector<std::string> log;
    };
    for (const Case& c : {Case{false, {"load a", "write a"}}, Case{true, {"load a", "load b", "write a"}}}) {
        BasicAnalyzerEnvironment env;
        CAnalyzer analyzer(&env, AnalyzerSettings());
        std::vector<std::string> log;
        CDataProcLink links;
        CProcessorSet set;
        set.analyzer = &analyzer;
        if (c.links)
            set.linkMap = &links;
        for (const char* name : {"a", "b"}) {
            auto* member = new Counting(3, 1, &log, name);
            member->analyzer = &analyzer;
            member->linkParticipant = c.links;
            member->afterWrite = [&] { analyzer.Cancel(); };
            set.AddMember(std::unique_ptr<CDataProcessor>(member));
        }
        const CacheResult written = set.LoadAndWriteReport(nullptr, 0, 0, nullptr);
        EXPECT_TRUE(written.IsCancelled());
        EXPECT_EQ(written.Message(), "");
        EXPECT_EQ(log, c.log);
    }
}
