/*
 * Checks how the analyzer classifies hits, hands them to its sets, finishes visits and ends a run.
 * Most tests build hits from a HitDraft, pass them to ClassifyHit or ProcessHit, and read the
 * result from the hit itself or from a RecordingProcessor. Ordinary hits wait in the user map
 * until their visit is finished, so FlushAll has to come before a test looks at what the sets
 * received. The progress and error tests call the analyzer's step and cancel methods directly,
 * without a log. The last two tests use no analyzer: they count how often an environment's
 * numbered lookups go back to the rules or the engine list.
 */
#include "analysis/Analyzer.h"

#include "EngineTestUtil.h"
#include "settings/AgentRules.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// The tests change env and settings first and then build their analyzer, which gets a pointer to
// env; as members of the fixture both outlive it.
struct AnalyzerTest : ::testing::Test {
    BasicAnalyzerEnvironment env;
    AnalyzerSettings settings;
    // The environment keeps only the address of this table, so the table must live as long as env
    // is asked.
    CAgentRuleTable spiders;

    AnalyzerTest()
    {
        // The text before the equals sign is looked for in the agent without regard to case, and
        // the text after it is the answer.
        spiders.AddRuleLine("googlebot=Googlebot");
        env.agentTables[FilterEnvironment::SpiderRules] = &spiders;
        settings.imageExtensions = "gif jpg png";
        // png stands in the image list and in the page list; the "/a.png" case below depends on
        // that overlap.
        settings.pageExtensions = "htm html php png";
        settings.downloadExtensions = "zip exe";
    }

    // An analyzer with one recording set; the set pointer stays valid while the analyzer lives.
    std::unique_ptr<CAnalyzer> Make(RecordingProcessor** set, int32_t flags = 3)
    {
        auto analyzer = std::make_unique<CAnalyzer>(&env, settings);
        // The default flags of 3 give the set hits and visits with nothing filtered out: in the
        // dispatch test it receives the failed hit and the spider visit as well.
        auto processor = std::make_unique<RecordingProcessor>(flags);
        *set = processor.get();
        analyzer->AddProcessorSet(std::move(processor));
        return analyzer;
    }
};

} // namespace

// Read from the table: class 3 is an image, 2 a download, 1 a page and 0 an extension in no list.
// Case does not matter, and a query does not hide the extension in front of it.
TEST_F(AnalyzerTest, HitClassesFollowTheExtensionLists)
{
    CAnalyzer analyzer(&env, settings);
    struct Case {
        const char* url;
        const char* normalised;
        int hitClass;
        bool page;
    } cases[] = {
        {"/", "/", 1, true},
        {"/dir/", "/dir/", 1, true},
        {"/dir/file", "/dir/file/", 1, true},  // no extension: a folder
        {"/a.GIF", "/a.GIF", 3, false},
        {"/a.png", "/a.png", 3, false},        // image and page: image wins
        {"/b.Html", "/b.Html", 1, true},
        {"/c.zip", "/c.zip", 2, false},
        {"/d.xyz", "/d.xyz", 0, false},
        {"/e.html?x=1", "/e.html?x=1", 1, true},
        {"/dir/index.html", "/dir/", 1, true},  // index file cut by the normalisation
    };
    for (const Case& c : cases) {
        HitDraft draft;
        draft.url = c.url;
        auto hit = MakeHit(draft);
        // ClassifyHit rewrites the URL inside the hit as well as setting the class, so "/dir/file"
        // has become "/dir/file/" when it is compared below.
        analyzer.ClassifyHit(*hit);
        EXPECT_STREQ(hit->url, c.normalised) << c.url;
        EXPECT_EQ(hit->hitClass, c.hitClass) << c.url;
        // Asked with the normalised URL, the form a classified hit carries. For "/a.png" the
        // answer is false although png is a page extension, which matches its image class.
        EXPECT_EQ(analyzer.IsPageFile(c.normalised), c.page) << c.url;
    }
    // An empty URL is no page, unlike "/", which counts as a folder.
    EXPECT_FALSE(analyzer.IsPageFile(""));
}

// The analyzer remembers the answer for the last agent. The first two hits share an agent and cost
// one lookup; the third brings a new agent and makes it two.
TEST_F(AnalyzerTest, SpiderRulesAreAskedOncePerChangeOfAgent)
{
    CAnalyzer analyzer(&env, settings);
    HitDraft draft;
    draft.agent = "Mozilla/5.0 (compatible; Googlebot/2.1)";
    auto bot = MakeHit(draft);
    analyzer.ClassifyHit(*bot);
    EXPECT_EQ(bot->spider, 1);
    auto again = MakeHit(draft);
    analyzer.ClassifyHit(*again);
    // The remembered answer must still mark the hit: saving the lookup may not lose the spider
    // flag.
    EXPECT_EQ(again->spider, 1);
    EXPECT_EQ(analyzer.GetSpiderLookups(), 1);
    draft.agent = "Mozilla/5.0 (Windows)";
    auto person = MakeHit(draft);
    analyzer.ClassifyHit(*person);
    EXPECT_EQ(person->spider, 0);
    EXPECT_EQ(analyzer.GetSpiderLookups(), 2);
}

// Three sets with different flags see the same three hits: 399 and 400 from an ordinary agent, and
// 200 from a spider. What each set lacks afterwards is the work of its flags.
TEST_F(AnalyzerTest, DispatchAppliesTheSetFlags)
{
    RecordingProcessor* all = nullptr;
    auto analyzer = Make(&all);
    // Without kProcessVisits this set gets hits only, so its list of visits stays empty to the
    // end.
    auto ok = std::make_unique<RecordingProcessor>(kProcessHits | kOnlySuccessfulHits);
    // Spider hits and spider visits are skipped by separate flags, and this set needs both to see
    // nothing of the bot.
    auto noSpiders = std::make_unique<RecordingProcessor>(kProcessHits | kProcessVisits | kSkipSpiderHits |
                                                          kSkipSpiderVisits);
    RecordingProcessor* okSet = ok.get();
    RecordingProcessor* noSpiderSet = noSpiders.get();
    analyzer->AddProcessorSet(std::move(ok));
    analyzer->AddProcessorSet(std::move(noSpiders));

    HitDraft draft;
    // 399 and 400 lie on either side of the limit: a status below 400 counts as successful.
    draft.status = 399;
    auto a = MakeHit(draft);
    analyzer->ProcessHit(*a);
    draft.status = 400;
    draft.time += 10;
    auto b = MakeHit(draft);
    analyzer->ProcessHit(*b);
    draft.agent = "Googlebot";
    draft.status = 200;
    auto bot = MakeHit(draft);
    analyzer->ProcessHit(*bot);  // a one-hit spider visit at once
    analyzer->GetUserMap().FlushAll();

    // The bot's 200 arrived last but is recorded first: its visit is finished inside ProcessHit,
    // while the other two hits wait in the user map until FlushAll. Sets therefore do not receive
    // hits in log order.
    EXPECT_EQ(all->statuses, (std::vector<int32_t>{200, 399, 400}));
    // Two visits from three hits: 399 and 400 share host and agent and form one, and the bot has
    // its own.
    EXPECT_EQ(all->visits.size(), 2u);
    EXPECT_EQ(okSet->statuses, (std::vector<int32_t>{200, 399}));
    EXPECT_TRUE(okSet->visits.empty());
    EXPECT_EQ(noSpiderSet->statuses, (std::vector<int32_t>{399, 400}));
    ASSERT_EQ(noSpiderSet->visits.size(), 1u);
    EXPECT_FALSE(noSpiderSet->visits[0].spider);
    EXPECT_EQ(analyzer->GetFirstHitTime(), kSaturday);
    // The bot's hit also has this time, since the draft keeps the 10 seconds added for the second
    // hit.
    EXPECT_EQ(analyzer->GetLastHitTime(), kSaturday + 10);
    EXPECT_TRUE(analyzer->HasNewData());
}

TEST_F(AnalyzerTest, FinishedVisitsGetReferrerAndViewTimes)
{
    RecordingProcessor* set = nullptr;
    auto analyzer = Make(&set);
    const struct {
        const char* url;
        int offset;
        int status;
        const char* referrer;
    } hits[] = {
        {"/logo.gif", 0, 200, "http://img-ref/"},
        {"/a.html", 1, 200, "http://search/?q=x"},
        {"/style.zip", 5, 200, ""},
        {"/b.html", 31, 404, ""},
        {"/c.html", 40, 200, ""},
        {"/d.html", 100, 200, ""},
    };
    for (const auto& h : hits) {
        // A new draft for each hit keeps the default host and agent, so all six hits fall into one
        // visit.
        HitDraft draft;
        draft.url = h.url;
        draft.time = kSaturday + h.offset;
        draft.status = h.status;
        draft.referrer = h.referrer;
        auto hit = MakeHit(draft);
        analyzer->ProcessHit(*hit);
    }
    // A view time needs the next page view and the last one has none, so the times are complete
    // only when the visit is finished.
    analyzer->GetUserMap().FlushAll();
    ASSERT_EQ(set->visits.size(), 1u);
    const SeenVisit& visit = set->visits[0];
    // The first hit is no page view: the first page view's referrer counts.
    EXPECT_EQ(visit.referrer, "http://search/?q=x");
    // a -> b 30 s; b failed and keeps 0; c -> d 60 s; the last page view 0.
    EXPECT_EQ(visit.viewTimes, (std::vector<int32_t>{0, 30, 0, 0, 60, 0}));
}

// One draft is changed from hit to hit, so each field not set again keeps its last value. The
// first part covers an agent recognised as a spider by the tracker query, the second the marks set
// by the query's v value.
TEST_F(AnalyzerTest, TrackerQueriesAndTrackerDetectedSpiders)
{
    settings.trackingCode = true;
    RecordingProcessor* set = nullptr;
    auto analyzer = Make(&set);
    HitDraft draft;
    draft.host = "visitor";
    draft.agent = "Prefetch/1.0";
    draft.url = "/page.html";
    auto page = MakeHit(draft);
    analyzer->ProcessHit(*page);
    // Host and agent stay those of the page hit, so the recorded agent also covers that earlier
    // hit.
    draft.url = "/nvl_tracker.gif";
    draft.query = "v=0";
    draft.time += 1;
    auto unmarked = MakeHit(draft);
    analyzer->ProcessHit(*unmarked);  // records the agent as the tracker state
    draft.agent = "Browser/2.0";
    draft.url = "/other.html";
    // Cleared because the draft still holds "v=0" from the tracker hit.
    draft.query = "";
    draft.time += 1;
    auto human = MakeHit(draft);
    analyzer->ProcessHit(*human);
    analyzer->GetUserMap().FlushAll();

    // The hits with the recorded agent become one-hit spider visits.
    ASSERT_EQ(set->visits.size(), 3u);
    EXPECT_TRUE(set->visits[0].spider);
    EXPECT_EQ(set->visits[0].urls, std::vector<std::string>{"/page.html"});
    EXPECT_EQ(set->visits[0].spiderMarks, std::vector<int>{1});
    EXPECT_TRUE(set->visits[1].spider);
    EXPECT_EQ(set->visits[1].urls, std::vector<std::string>{"/nvl_tracker.gif"});
    EXPECT_FALSE(set->visits[2].spider);
    EXPECT_EQ(set->visits[2].urls, std::vector<std::string>{"/other.html"});
    // The visit starts with the hit it kept, two seconds after the host's first hit, which went to
    // a spider visit.
    EXPECT_EQ(set->visits[2].firstTime, kSaturday + 2);

    // x=1&v=1 marks the visitor; v=2 is an ordinary hit.
    CUserMap& map = analyzer->GetUserMap();
    draft.host = "marked";
    draft.url = "/nvl_tracker.gif";
    draft.query = "x=1&v=1";
    auto marked = MakeHit(draft);
    analyzer->ProcessHit(*marked);
    // FlushAll emptied the map before, so the marked visitor is the only open visit.
    EXPECT_EQ(map.GetVisitCount(), 1);
    draft.host = "plain";
    draft.query = "v=2";
    auto plain = MakeHit(draft);
    analyzer->ProcessHit(*plain);
    // Drops the three visits of the first part, so that the two new ones have indexes 0 and 1.
    set->visits.clear();
    map.FlushAll();
    ASSERT_EQ(set->visits.size(), 2u);
    // v=1 is found although x=1 stands in front of it, and is kept as the state; v=2 leaves the
    // state empty.
    EXPECT_EQ(set->visits[0].trackerState, "\x01");
    EXPECT_EQ(set->visits[1].trackerState, "");
}

// With tracking code on, a browser filter is not applied as hits arrive. ProcessHit takes both
// hits, and the filter removes the Chrome one when FlushAll finishes its visit.
TEST_F(AnalyzerTest, DeferredFiltersRunWhenTheVisitIsFinished)
{
    settings.trackingCode = true;
    CAgentRuleTable browsers;
    browsers.AddRuleLine("firefox=Firefox");
    env.agentTables[FilterEnvironment::BrowserRules] = &browsers;
    CFilter onlyFirefox;
    onlyFirefox.Filter = FilterKindBrowser;
    onlyFirefox.Mask = "Firefox";
    env.filters.push_back(onlyFirefox);

    RecordingProcessor* set = nullptr;
    auto analyzer = Make(&set);
    EXPECT_TRUE(analyzer->DeferredHitFilters());
    HitDraft draft;
    draft.host = "chrome-user";
    draft.agent = "Chrome";
    auto chrome = MakeHit(draft);
    analyzer->ProcessHit(*chrome);
    draft.host = "fox";
    draft.agent = "Mozilla Firefox";
    auto fox = MakeHit(draft);
    analyzer->ProcessHit(*fox);
    analyzer->GetUserMap().FlushAll();
    // The visit whose only hit was removed is not counted.
    ASSERT_EQ(set->visits.size(), 1u);
    EXPECT_EQ(set->visits[0].key, "fox");
    // The count agrees with what the set received: a visit emptied by the filter is left out of
    // both.
    EXPECT_EQ(analyzer->GetVisitsCounted(), 1);

    // Without tracking code the same filter applies per hit.
    settings.trackingCode = false;
    // A second analyzer is built for the changed setting, with the same environment and filter.
    CAnalyzer direct(&env, settings);
    EXPECT_FALSE(direct.DeferredHitFilters());
}

TEST_F(AnalyzerTest, VisitMemoryLimitStopsTheAnalysisWithItsMessage)
{
    // Enough for the first host's visit but not for a second one, so the error comes with the
    // second hit.
    settings.visitMemoryLimit = 2 * kVisitRecordMemory;
    CAnalyzer analyzer(&env, settings);
    HitDraft draft;
    draft.host = "one";
    auto first = MakeHit(draft);
    analyzer.ProcessHit(*first);
    draft.host = "two";
    auto second = MakeHit(draft);
    try {
        analyzer.ProcessHit(*second);
        // Reached only if the hit was accepted; without it the test would pass when nothing is
        // thrown.
        FAIL() << "no error";
    } catch (const AnalysisError& error) {
        EXPECT_STREQ(error.what(), CAnalyzer::kTooManyVisitorsMessage);
    }
}

TEST_F(AnalyzerTest, StepProgressTextsAndErrors)
{
    struct Observer : CAnalysisObserver {
        std::vector<std::pair<std::string, bool>> sent;
        // Each call is stored with its force flag, so repeated texts can be counted and not just
        // the last one read.
        void OnProgress(const std::string& text, int32_t, bool force) override { sent.emplace_back(text, force); }
        void OnCaption(const std::string&) override {}
    } observer;
    CAnalyzer analyzer(&env, settings);
    analyzer.SetObserver(&observer);
    // A total of zero is allowed: any progress then counts as 100%, with no division by zero.
    analyzer.SetStep(StepReport, 0);
    analyzer.SetStepProgress(5);
    analyzer.SetStepProgress(5);  // same text: nothing sent
    analyzer.SetStep(StepReport, 10);
    // 4 of 10 gives 40%; the text differs from the last one, so it is sent.
    analyzer.SetStepProgress(4);
    analyzer.SetStep(StepFlush, 100);
    analyzer.SetStepProgress(50);
    // Unlike the repeated report text, the repeated flush text is sent again. That makes four
    // messages: 100%, 40%, 50% and 50%.
    analyzer.SetStepProgress(50);
    ASSERT_EQ(observer.sent.size(), 4u);
    EXPECT_EQ(observer.sent[0].first, "Creating report: 100%");
    EXPECT_EQ(observer.sent[1].first, "Creating report: 40%");
    EXPECT_EQ(observer.sent[2], std::make_pair(std::string("Processing advanced statistics: 50%"), false));
    EXPECT_EQ(observer.sent[3].first, "Processing advanced statistics: 50%");

    std::string message, title, help;
    analyzer.SetError("Cannot open log file x", "Log", "");
    analyzer.Cancel();  // a cancel after a real error keeps the error
    analyzer.GetError(message, title, help);
    EXPECT_EQ(message, "Cannot open log file x");
    EXPECT_EQ(title, "Log");
    EXPECT_TRUE(analyzer.IsCancelled());

    // A fresh analyzer, because the first one already holds an error and could not show what a
    // cancel alone leaves behind.
    CAnalyzer second(&env, settings);
    second.Cancel();
    second.SetError("Later failure", "Analysis", "");  // an error after a cancel wins
    second.GetError(message, title, help);
    EXPECT_EQ(message, "Later failure");
}

TEST_F(AnalyzerTest, TheEndOfARunIsTypedAndItsErrorTextKeptApart)
{
    // The flags are played in the order they are declared: error, cancel, late error. No row sets
    // both errors, so the table does not say which of two errors would be kept.
    struct Case {
        const char* name;
        bool errorFirst;
        bool cancel;
        bool errorAfter;
        // The outcome is needed beside the message: "nothing happened" and "cancelled" both have
        // an empty text and differ only here.
        AnalysisOutcome outcome;
        const char* message;
    };
    const Case cases[] = {
        {"nothing happened", false, false, false, AnalysisOutcome::Succeeded, ""},
        {"cancelled", false, true, false, AnalysisOutcome::Cancelled, ""},
        {"failed", true, false, false, AnalysisOutcome::Failed, "first"},
        {"failed, then cancelled", true, true, false, AnalysisOutcome::Failed, "first"},
        {"cancelled, then failed", false, true, true, AnalysisOutcome::Failed, "after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new analyzer for each row, as errors and cancels stay set once made.
        CAnalyzer analyzer(&env, settings);
        if (c.errorFirst)
            analyzer.SetError("first", "Log", "");
        if (c.cancel)
            analyzer.Cancel();
        if (c.errorAfter)
            analyzer.SetError("after", "Analysis", "");
        std::string message, title, help;
        analyzer.GetError(message, title, help);
        EXPECT_EQ(analyzer.GetOutcome(), c.outcome);
        EXPECT_EQ(message, c.message);
    }
    // A step that throws is the run's failure under the step's title, and stops the run.
    CAnalyzer analyzer(&env, settings);
    // A step that returns normally gives true, and the run goes on.
    EXPECT_TRUE(analyzer.RunStep("Log", [] {}));
    // The exception does not leave RunStep: it comes back as false, with its text kept as the
    // error message.
    EXPECT_FALSE(analyzer.RunStep("Log", [] { throw std::runtime_error("Cannot read x"); }));
    std::string message, title, help;
    analyzer.GetError(message, title, help);
    EXPECT_EQ(message, "Cannot read x");
    EXPECT_EQ(title, "Log");
    EXPECT_TRUE(analyzer.IsCancelled());
    EXPECT_EQ(analyzer.GetOutcome(), AnalysisOutcome::Failed);
}

// The rule tables are asked once per table for an agent numbered in a round;
// a new round, another environment, or an agent without a number asks again.
TEST(NumberedAgentLookup, AsksTheRulesOncePerTableAndRound)
{
    struct CountingEnvironment : BasicAnalyzerEnvironment {
        int asked = 0;
        // Counts only the questions that reach the rules; an answer LookupNumberedAgent gives from
        // memory does not pass here.
        std::string LookupAgent(AgentTable table, std::string_view agent) override
        {
            ++asked;
            return BasicAnalyzerEnvironment::LookupAgent(table, agent);
        }
    };
    // Both system tables match "windows" but answer "Windows" and "Win", so an answer taken from
    // the other environment would be noticed.
    CAgentRuleTable spiders, systems, otherSystems;
    spiders.AddRuleLine("bot=Bot");
    systems.AddRuleLine("windows=Windows");
    otherSystems.AddRuleLine("windows=Win");
    CountingEnvironment env, other;
    env.agentTables[FilterEnvironment::SpiderRules] = &spiders;
    env.agentTables[FilterEnvironment::OperatingSystemRules] = &systems;
    other.agentTables[FilterEnvironment::OperatingSystemRules] = &otherSystems;
    const uint32_t r1 = 4000000001u, r2 = 4000000002u;  // rounds no numbering of this test gives
    struct Ask {
        CountingEnvironment* env;
        FilterEnvironment::AgentTable table;
        uint32_t round;
        uint32_t number;
        const char* agent;
        const char* expected;
        bool asksRules;
    };
    // The order of the rows matters: a row that asks nothing relies on the row before it having
    // stored the answer. An empty answer is stored too, as the "a bot" rows for the systems table
    // show. Round 0 and kNoTextNumber both mean there is no usable number, so the rules are asked.
    const Ask asks[] = {
        {&env, FilterEnvironment::SpiderRules, r1, 5, "a bot", "Bot", true},
        {&env, FilterEnvironment::SpiderRules, r1, 5, "a bot", "Bot", false},
        {&env, FilterEnvironment::OperatingSystemRules, r1, 5, "a bot", "", true},
        {&env, FilterEnvironment::OperatingSystemRules, r1, 5, "a bot", "", false},
        {&env, FilterEnvironment::OperatingSystemRules, r1, 6, "Windows NT", "Windows", true},
        {&env, FilterEnvironment::OperatingSystemRules, r2, 5, "Windows NT", "Windows", true},  // 5 is another agent now
        {&env, FilterEnvironment::OperatingSystemRules, r2, 5, "Windows NT", "Windows", false},
        {&env, FilterEnvironment::OperatingSystemRules, r2, kNoTextNumber, "Windows NT", "Windows", true},
        {&env, FilterEnvironment::OperatingSystemRules, 0, 5, "a bot", "", true},
        {&other, FilterEnvironment::OperatingSystemRules, r2, 5, "Windows NT", "Win", true},  // its own rules
        {&other, FilterEnvironment::OperatingSystemRules, r2, 5, "Windows NT", "Win", false},
    };
    for (const Ask& a : asks) {
        SCOPED_TRACE(std::string(a.agent) + " / " + std::to_string(a.round) + " / " + std::to_string(a.number));
        const int before = a.env->asked;
        EXPECT_EQ(a.env->LookupNumberedAgent(a.table, a.agent, a.round, a.number), a.expected);
        // The difference is taken, not the total, because the counter of each environment runs on
        // through the rows.
        EXPECT_EQ(a.env->asked - before, a.asksRules ? 1 : 0);
    }
}

// Search answers by referrer number: the engine list is searched once per
// referrer and round, and the engine and phrase come back as they were found.
TEST(NumberedSearchLookup, SearchesOncePerReferrerAndRound)
{
    struct CountingEnvironment : BasicAnalyzerEnvironment {
        int asked = 0;
        // Counts the real searches through the engine list; a remembered answer leaves the counter
        // alone.
        bool FindSearch(std::string_view referrer, std::string& engine, std::string& phrase) override
        {
            ++asked;
            return BasicAnalyzerEnvironment::FindSearch(referrer, engine, phrase);
        }
    };
    CountingEnvironment env;
    // Host pattern, engine name and the query parameter that holds the phrase: "q=a+b" gives the
    // phrase "a b".
    env.searchEngines.push_back({"*.google.*", "Google", "q"});
    const uint32_t r1 = 4000000011u, r2 = 4000000012u;
    struct Ask {
        uint32_t round;
        uint32_t number;
        const char* referrer;
        bool result;
        const char* engine;
        const char* phrase;
        bool searches;
    };
    // Each row that does not search repeats the row above it. Number 5 returns false but still
    // names the engine, so the result, engine and phrase must all be remembered. Number 3 in round
    // r2 would wrongly give "Google" if the round were ignored.
    const Ask asks[] = {
        {r1, 3, "http://www.google.com/search?q=a+b", true, "Google", "a b", true},
        {r1, 3, "http://www.google.com/search?q=a+b", true, "Google", "a b", false},
        {r1, 4, "http://example.com/", false, "", "", true},
        {r1, 4, "http://example.com/", false, "", "", false},
        {r1, 5, "http://www.google.com/search?x=1", false, "Google", "", true},  // an engine, no phrase
        {r1, 5, "http://www.google.com/search?x=1", false, "Google", "", false},
        {r2, 3, "http://example.com/", false, "", "", true},  // 3 is another referrer now
        {r2, kNoTextNumber, "http://www.google.com/search?q=c", true, "Google", "c", true},
        {0, 3, "http://www.google.com/search?q=c", true, "Google", "c", true},
    };
    for (const Ask& a : asks) {
        SCOPED_TRACE(std::string(a.referrer) + " / " + std::to_string(a.round) + " / " + std::to_string(a.number));
        const int before = env.asked;
        // New strings for each row, so that text left from the row before cannot pass for an
        // answer.
        std::string engine, phrase;
        EXPECT_EQ(env.FindNumberedSearch(a.referrer, a.round, a.number, engine, phrase), a.result);
        EXPECT_EQ(engine, a.engine);
        EXPECT_EQ(phrase, a.phrase);
        EXPECT_EQ(env.asked - before, a.searches ? 1 : 0);
    }
}
