// The host-name lookup phase: bounded lookups, cancel, what goes into the DNS
// cache, and the names in the report.

#include "analysis/Analyzer.h"
#include "analysis/AnalyzerProfileEnvironment.h"
#include "analysis/DnsLookup.h"
#include "analysis/ReportGeneration.h"
#include "foundation/HtmlUtils.h"
#include "platform/DocumentOpener.h"
#include "processors/ProcessorSet.h"
#include "settings/DnsCache.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "util/TempDir.h"
#include "LogTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <dirent.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

uint32_t Ip(const char* text)
{
    return TextToIPv4(text, false);
}

// Answers from a table; optionally holds every lookup until released.
class FakeResolver : public HostNameResolver {
public:
    struct Answer {
        HostNameAnswer kind;
        std::string name;
    };
    // The tests fill this table before any lookup starts, because they write it without the lock
    // that Resolve holds while it reads.
    std::map<uint32_t, Answer> answers;  // others: "host-<n>.example.net" with n the last octet

    explicit FakeResolver(bool hold = false) : m_hold(hold) {}

    // Called from several lookup threads at once. The lock is given up only inside the wait, so
    // held lookups pile up there and running counts them, while the counters and the table are
    // otherwise touched by one thread at a time.
    HostNameAnswer Resolve(uint32_t address, std::string& name) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        asked.push_back(address);
        // Keeps the high-water mark of lookups inside Resolve at the same moment, which the limit
        // test compares with the queue's limit.
        most = std::max(most, ++running);
        m_changed.notify_all();
        // A held lookup goes on when a release is left for it or when Open has ended the holding.
        // The condition is tested under the lock, so a release given before the lookup arrives is
        // not lost.
        m_changed.wait(lock, [&] { return !m_hold || m_releases > 0; });
        // Each held lookup uses up one release, so Release(1) lets exactly one go even though
        // notify_all wakes them all.
        if (m_hold)
            --m_releases;
        --running;
        // Counted before the answer is returned: a test that sees ended rise cannot yet assume
        // that the queue has stored the name.
        ++ended;
        m_changed.notify_all();
        const auto found = answers.find(address);
        if (found != answers.end()) {
            name = found->second.name;
            return found->second.kind;
        }
        // For 0x0200000A the shift gives 2, hence "host-2.example.net".
        name = "host-" + std::to_string(address >> 24) + ".example.net";
        return HostNameAnswer::Name;
    }
    // Waits (at most ten seconds) until the condition holds; false if it never did.
    template <class Condition>
    bool WaitUntil(Condition condition)
    {
        // The condition runs with m_lock held, so it may read running and ended directly. It must
        // not call Asked, Release or Open, which lock the same non-recursive mutex.
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), condition);
    }
    // Adds to the releases not yet used, so calls add up: two calls with 1 let two lookups end,
    // whether they are already waiting or come later.
    void Release(int count)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_releases += count;
        m_changed.notify_all();
    }
    // Ends the holding for good: the lookups now waiting go on, and later ones pass straight
    // through without using a release.
    void Open()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_hold = false;
        m_changed.notify_all();
    }
    std::vector<uint32_t> Asked()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return asked;
    }

    // The lock and the counters are public so that the tests' wait conditions can read them.
    // Outside such a condition they are read without the lock only once no lookup is running.
    std::mutex m_lock;
    std::vector<uint32_t> asked;
    int running = 0;
    int most = 0;
    int ended = 0;

private:
    std::condition_variable m_changed;
    bool m_hold;
    int m_releases = 0;
};

// Records what the analysis shows. The lock is needed because the analysis may run on a thread of
// its own while the test waits for a text.
struct ProgressLog : CAnalysisObserver {
    void OnProgress(const std::string& text, int32_t, bool force) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // The suffix keeps a forced message apart from an ordinary one with the same words, so a
        // test can demand both, in order.
        texts.push_back(text + (force ? " [forced]" : ""));
        changed.notify_all();
    }
    // Waits (at most ten seconds) until the text was shown.
    bool WaitFor(const std::string& text)
    {
        std::unique_lock<std::mutex> guard(lock);
        // Searches all texts so far, not just the newest, so a text shown before the call, or
        // followed at once by another, still counts.
        return changed.wait_for(guard, std::chrono::seconds(10), [&] {
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        });
    }
    void OnCaption(const std::string& caption) override
    {
        std::lock_guard<std::mutex> guard(lock);
        captions.push_back(caption);
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> guard(lock);
        return texts;
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> texts;
    std::vector<std::string> captions;
};

// Builds one access log line with its time counted in seconds from 10:00:00, so 65 gives 10:01:05.
// The hour stays fixed, so values from 3600 on repeat earlier times. Host and URL must be short
// enough for the whole line, its line feed included, to fit the buffer.
std::string Line(const std::string& host, int second, const std::string& url = "/index.html")
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s - - [12/Dec/2026:10:%02d:%02d +0000] \"GET %s HTTP/1.1\" 200 100 \"-\" \"Mozilla/5.0\"\n",
                  host.c_str(), second / 60 % 60, second % 60, url.c_str());
    return text;
}

// An environment whose logs are read with host names from `cache`.
struct DnsRun {
    // The order of the members matters: names refers to cache, and env is given pointers to both,
    // so cache is built first and destroyed after them.
    nvltest::TempDir logs;
    DNSCache cache;
    DnsCacheHostNameSource names{cache};
    BasicAnalyzerEnvironment env;
    ProgressLog progress;

    // The resolver is kept by address and must live as long as the run. A test that needs another
    // log than *.log in the temporary folder changes env.logPathText afterwards.
    explicit DnsRun(FakeResolver& resolver, int32_t limit = 50)
    {
        env.logPathText = logs / "*.log";
        env.dnsCache = &cache;
        env.dnsLookupLimit = limit;
        env.hostNameResolver = &resolver;
        env.readerSettings.hostNames = &names;
    }
    // Runs one whole analysis and returns its error text, empty on success. Each call makes a new
    // analyzer but keeps the cache and the progress log, so a second call shows what the first one
    // left behind.
    std::string Run(std::atomic<bool>* cancel = nullptr)
    {
        CAnalyzer analyzer(&env, AnalyzerSettings{}, cancel);
        analyzer.SetObserver(&progress);
        analyzer.Run();
        std::string error, title, help;
        analyzer.GetError(error, title, help);
        return error;
    }
};

} // namespace

TEST(DnsLookup, AcceptableHostNames)
{
    const std::pair<const char*, bool> cases[] = {
        {"host-1.example.net", true},
        {"localhost", true},
        {"example.net.", true},
        {"_dmarc.example.net", true},
        {"", false},
        {".", false},
        {"a..b", false},
        {".example.net", false},
        {"evil<script>.example", false},
        {"a\"b.example", false},
        {"a b.example", false},
        {"a\r\nb.example", false},
        {"caf\xC3\xA9.example", false},
        {"a&amp;b.example", false},
    };
    for (const auto& [name, accepted] : cases)
        EXPECT_EQ(IsAcceptableHostName(name), accepted) << name;
    // A label may have 63 characters and no more; the whole name is far below its own limit here,
    // so only the label length decides.
    EXPECT_TRUE(IsAcceptableHostName(std::string(63, 'a') + ".net"));
    EXPECT_FALSE(IsAcceptableHostName(std::string(64, 'a') + ".net"));
    std::string longest;
    // Adds pieces of ten characters while they fit: 25 pieces make 250, and "abc" brings the name
    // to exactly 253.
    while (longest.size() + 10 <= 253)
        longest += "abcdefghi.";
    longest += "abc";
    // Also keeps the unsigned subtraction below from wrapping around.
    ASSERT_LE(longest.size(), 253u);
    EXPECT_TRUE(IsAcceptableHostName(longest));
    // Adds 253 - 253 + 1 = 1 character. The last label is then only "abcx", so it is the total of
    // 254 that gets the name refused.
    EXPECT_FALSE(IsAcceptableHostName(longest + std::string(253 - longest.size() + 1, 'x')));
}

TEST(DnsLookup, WhatEachAnswerLeavesInTheCache)
{
    FakeResolver resolver;
    resolver.answers = {
        {Ip("10.0.0.1"), {HostNameAnswer::Name, "one.example.net"}},
        {Ip("10.0.0.2"), {HostNameAnswer::NoName, ""}},
        {Ip("10.0.0.3"), {HostNameAnswer::TryLater, ""}},
        {Ip("10.0.0.4"), {HostNameAnswer::Name, "<img src=x onerror=alert(1)>"}},
        {Ip("10.0.0.5"), {HostNameAnswer::Name, "five.example.net\r\nSet-Cookie: x"}},
    };
    struct Expected {
        const char* address;
        bool cached;
        const char* name;
    };
    const Expected expected[] = {
        {"10.0.0.1", true, "one.example.net"},
        {"10.0.0.2", true, ""},   // no name: not asked again
        {"10.0.0.3", false, ""},  // a passing failure: asked again by a later analysis
        {"10.0.0.4", true, ""},   // a name that is no host name is no name
        {"10.0.0.5", true, ""},
    };
    DNSCache cache;
    std::atomic<bool> cancel{false};
    {
        // The queue has its own scope so that it is gone, with its work done, before the cache is
        // examined.
        DnsLookupQueue queue(resolver, cache, 2, cancel);
        for (const Expected& e : expected)
            EXPECT_TRUE(queue.Add(Ip(e.address)));
        // Waits until no lookup is left. The count is tested again after every wait, so it does
        // not matter whether a wait ended by a change or by its time limit.
        while (queue.Pending() > 0)
            queue.WaitForChange(queue.Pending(), std::chrono::milliseconds(100));
    }
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.address);
        EXPECT_EQ(cache.Contains(Ip(e.address)), e.cached);
        EXPECT_EQ(cache.Lookup(Ip(e.address)), e.name);
    }
}

TEST(DnsLookup, NoMoreThanTheLimitRunAtOnce)
{
    FakeResolver resolver(true);
    DNSCache cache;
    std::atomic<bool> cancel{false};
    std::atomic<int> added{0};
    {
        DnsLookupQueue queue(resolver, cache, 3, cancel);
        // Add blocks while all three places are taken, so the addresses are added from a second
        // thread and the test's own thread stays free to release lookups.
        std::thread adder([&] {
            for (int i = 1; i <= 10; ++i) {
                queue.Add(Ip(("10.0.0." + std::to_string(i)).c_str()));
                ++added;
            }
        });
        ASSERT_TRUE(resolver.WaitUntil([&] { return resolver.running == 3; }));
        // The fourth address waits for a free place.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The counter goes up only after Add has returned, so 3 means that the fourth call is
        // still inside Add. The pause above gives a fourth lookup time to start if the limit did
        // not hold.
        EXPECT_EQ(added.load(), 3);
        EXPECT_EQ(queue.Pending(), 3);
        resolver.Release(1);
        // One lookup ended and three running again means that the waiting fourth address took the
        // place set free.
        ASSERT_TRUE(resolver.WaitUntil([&] { return resolver.ended == 1 && resolver.running == 3; }));
        resolver.Open();
        // Joined before the queue is drained: while addresses are still being added, a pending
        // count of 0 would not mean that all ten are done.
        adder.join();
        while (queue.Pending() > 0)
            queue.WaitForChange(queue.Pending(), std::chrono::milliseconds(100));
    }
    // The exact 3 shows both that the limit was kept and that it was fully used.
    EXPECT_EQ(resolver.most, 3);
    EXPECT_EQ(resolver.asked.size(), 10u);
    EXPECT_EQ(cache.GetCount(), 10u);
}

TEST(DnsLookup, ThePhaseAsksEachNewAddressOnce)
{
    FakeResolver resolver;
    DnsRun run(resolver);
    // Already cached, so its line in the log must not lead to a question.
    run.cache.Add(Ip("10.0.0.9"), "known.example.net");
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += Line("10.0.0.1", i);  // on every line: one lookup
    text += Line("10.0.0.2", 30) + Line("10.0.0.9", 31) + Line("10.0.0.2", 32);
    text += Line("name.example.org", 33) + Line("10.0.0.x", 34);  // neither is looked up
    ASSERT_TRUE(nvltest::WriteFileBytes(run.logs / "a.log", text));
    EXPECT_EQ(run.Run(), "");
    std::vector<uint32_t> asked = resolver.Asked();
    // The lookups run side by side and may reach the resolver in any order, so the addresses are
    // sorted before they are compared.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<uint32_t>{Ip("10.0.0.1"), Ip("10.0.0.2")}));
    EXPECT_EQ(run.cache.Lookup(Ip("10.0.0.2")), "host-2.example.net");
    ASSERT_FALSE(run.progress.captions.empty());
    EXPECT_NE(std::find(run.progress.captions.begin(), run.progress.captions.end(), "DNS Lookup for a.log"),
              run.progress.captions.end());
    // Progress goes out when the percent changes, not for every line.
    const std::vector<std::string> texts = run.progress.Texts();
    const auto performing = std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
        return t.rfind("Performing DNS Lookup:", 0) == 0;
    });
    EXPECT_LE(performing, 2);
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Finishing DNS lookup (0 threads left)... [forced]") != texts.end(),
              true);

    // A second analysis of the grown log asks only for the new address.
    resolver.asked.clear();
    ASSERT_TRUE(nvltest::WriteFileBytes(run.logs / "a.log", text + Line("10.0.0.1", 40) + Line("10.0.0.3", 41)));
    EXPECT_EQ(run.Run(), "");
    EXPECT_EQ(resolver.Asked(), (std::vector<uint32_t>{Ip("10.0.0.3")}));
}

TEST(DnsLookup, CancelWaitsForTheRunningLookups)
{
    // This resolver does not say that it outlives its lookups, so the phase has to wait for them
    // even after a cancel. The test with OutlivingResolver shows the other case.
    FakeResolver resolver(true);
    DnsRun run(resolver, 3);
    std::string text;
    for (int i = 1; i <= 6; ++i)
        text += Line("10.0.0." + std::to_string(i), i);
    ASSERT_TRUE(nvltest::WriteFileBytes(run.logs / "a.log", text));
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    std::string error;
    std::thread analysis([&] {
        error = run.Run(&cancel);
        finished = true;
    });
    // Cancelling only once all three places are in use fixes the numbers: three lookups to finish,
    // and addresses 4 to 6 of the log still without one.
    ASSERT_TRUE(resolver.WaitUntil([&] { return resolver.running == 3; }));
    cancel = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(finished.load()) << "the phase returned while lookups ran";
    // Each lookup that ends is shown before the next one is let go.
    ASSERT_TRUE(run.progress.WaitFor("Finishing DNS lookup (3 threads left)..."));
    // Two lookups let go together could end between two looks at the count, and the text for 2
    // might be skipped. Waiting for each text keeps the exact list compared below repeatable.
    for (const char* shown : {"Finishing DNS lookup (2 threads left)...", "Finishing DNS lookup (1 thread left)..."}) {
        resolver.Release(1);
        ASSERT_TRUE(run.progress.WaitFor(shown)) << shown;
        EXPECT_FALSE(finished.load());
    }
    resolver.Release(1);
    // After the join no other thread touches the resolver or the cache, so the checks below read
    // them without a lock.
    analysis.join();
    // The three answers are in the cache; the addresses never started are not.
    EXPECT_EQ(resolver.asked.size(), 3u);
    EXPECT_EQ(run.cache.GetCount(), 3u);
    // Answers that arrive after the cancel are still stored, because the phase waited for them.
    for (uint32_t address : resolver.asked)
        EXPECT_FALSE(run.cache.Lookup(address).empty());
    const std::vector<std::string> texts = run.progress.Texts();
    std::vector<std::string> finishing;
    for (const std::string& t : texts)
        if (t.rfind("Finishing", 0) == 0)
            finishing.push_back(t);
    // The last text comes twice: once as the count reaches 0 and once, forced, as the phase ends.
    EXPECT_EQ(finishing, (std::vector<std::string>{"Finishing DNS lookup (3 threads left)...",
                                                   "Finishing DNS lookup (2 threads left)...",
                                                   "Finishing DNS lookup (1 thread left)...",
                                                   "Finishing DNS lookup (0 threads left)...",
                                                   "Finishing DNS lookup (0 threads left)... [forced]"}));
}

// A resolver that lives as long as the program, like the system's.
class OutlivingResolver : public FakeResolver {
public:
    OutlivingResolver() : FakeResolver(true) {}
    // Tells the phase that lookups may go on using the resolver after it has returned, so a cancel
    // need not wait for them.
    bool OutlivesLookups() const override { return true; }
};

TEST(DnsLookup, WhileNameServersDoNotAnswerTheProgressTellsOfLookupsAndCancelEndsAtOnce)
{
    // Left to the lookups still running after the test: never destroyed.
    static OutlivingResolver* const resolver = new OutlivingResolver;
    // The cache in here is destroyed at the end of the test while the resolver lives on, so a late
    // answer must not reach it.
    DnsRun run(*resolver, 3);
    std::string text;
    for (int i = 1; i <= 6; ++i)
        text += Line("10.0.0." + std::to_string(i), i);
    ASSERT_TRUE(nvltest::WriteFileBytes(run.logs / "a.log", text));
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    std::thread analysis([&] {
        run.Run(&cancel);
        finished = true;
    });
    ASSERT_TRUE(resolver->WaitUntil([&] { return resolver->running == 3; }));
    // Reading waits for a free lookup, and says so.
    EXPECT_TRUE(run.progress.WaitFor("Looking up host names: 0 of 3"));
    const auto cancelled = std::chrono::steady_clock::now();
    cancel = true;
    // Polls for at most five seconds instead of joining at once: if the phase did wait for the
    // held lookups, a join here would not return and the test would hang rather than fail.
    while (!finished.load() && std::chrono::steady_clock::now() - cancelled < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto took = std::chrono::steady_clock::now() - cancelled;
    EXPECT_TRUE(finished.load()) << "the phase waited for lookups that do not end";
    EXPECT_LT(took, std::chrono::seconds(2));
    // Opened before the join so that the thread ends even when the checks above have failed.
    resolver->Open();
    analysis.join();
    // The answers that come after the phase are dropped, not written into
    // a cache that may be gone.
    ASSERT_TRUE(resolver->WaitUntil([&] { return resolver->ended == 3; }));
    // The ended count rises before Resolve returns, so this pause gives a wrongly kept answer time
    // to show up in the cache.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(run.cache.GetCount(), 0u);
}

TEST(DnsLookup, ALogThatCannotBeOpenedEndsTheAnalysis)
{
    FakeResolver resolver;
    DnsRun run(resolver);
    // A member packed by a method no reader knows.
    const std::string zip = run.logs / "broken.zip";
    logtest::WriteZip(zip, {{"x.log", "10.0.0.1 - - [10/Dec/2025:10:00:00 +0000] \"GET / HTTP/1.1\" 200 1\n"}}, true);
    std::string bytes = nvltest::ReadFileBytes(zip);
    // A ZIP member states its compression method twice: at offset 8 of its local header and at
    // offset 10 of its central directory entry. Both are changed, so the result does not depend on
    // which one is read.
    bytes[bytes.find("PK\x03\x04") + 8] = 77;
    bytes[bytes.find("PK\x01\x02") + 10] = 77;
    ASSERT_TRUE(nvltest::WriteFileBytes(zip, bytes));
    run.env.logPathText = zip;
    const std::string error = run.Run();
    // The error names the member by the archive's full path, while the caption checked below uses
    // only the archive's file name.
    EXPECT_EQ(error, "Cannot read zipped file " + zip + "/x.log\nUnsupported format.");
    EXPECT_TRUE(resolver.asked.empty());
    const auto& captions = run.progress.captions;
    EXPECT_NE(std::find(captions.begin(), captions.end(), "DNS Lookup for broken.zip/x.log"), captions.end());
}

namespace {

// Stands in for the opener that shows finished reports, so that the test starts no other program.
struct NoOpener : CDocumentOpener {
    OpenResult Open(const std::string&) override { return OpenResult::Ok; }
    OpenResult OpenWith(const std::string&, const std::string&) override { return OpenResult::Ok; }
};

// Joins the text of all .htm pages in a folder and its subfolders. The folder must end with a
// slash, since names are appended to it directly. A folder that cannot be opened gives an empty
// text, and the pages come in whatever order the file system lists them.
std::string ReadPages(const std::string& folder)
{
    std::string all;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return all;
    // The names are collected first so that the folder is closed before the recursion opens the
    // next one.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : names) {
        // These two entries lead back to the folder itself and its parent, so following them would
        // make the recursion endless.
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            all += ReadPages(path + "/");
        else if (name.ends_with(".htm"))
            all += nvltest::ReadFileBytes(path);
    }
    return all;
}

} // namespace

TEST(DnsLookup, TheHostsTableShowsTheNamesFound)
{
    FakeResolver resolver;
    resolver.answers = {
        {Ip("10.0.0.1"), {HostNameAnswer::Name, "alpha.example.net"}},
        {Ip("10.0.0.2"), {HostNameAnswer::Name, "<script>alert(1)</script>.example.net"}},
        {Ip("10.0.0.3"), {HostNameAnswer::NoName, ""}},
    };
    DnsRun run(resolver);
    // A name planted in the cache file is outside input as well.
    run.cache.Add(Ip("10.0.0.4"), "<b>bold</b>");
    nvltest::TempDir out;
    COptions options;
    options.Load();
    CProfile profile;
    profile.Name = "Names";
    profile.MainReportDest.Type = CReportDest::Folder;
    profile.MainReportDest.OutputFolder = out / "Report/";
    NoOpener opener;
    CReportGenerator generator(profile, options, &opener);
    run.env.cachePath = out / "Cache/names.db";
    run.env.makeProcessorSets = [&](bool singleList) { return MakeReportProcessorSets(profile, options, singleList); };
    run.env.makeReports = [&](CAnalyzer& analyzer) { return generator.MakeAndOpenReports(analyzer); };
    std::string text;
    for (int i = 1; i <= 4; ++i)
        text += Line("10.0.0." + std::to_string(i), i);
    ASSERT_TRUE(nvltest::WriteFileBytes(run.logs / "a.log", text));
    ASSERT_EQ(run.Run(), "");

    const std::string pages = ReadPages(out / "Report/");
    const std::size_t hosts = pages.find("Top Hosts");
    // Must stop the test on failure, because substr would throw for a position of npos.
    ASSERT_NE(hosts, std::string::npos);
    const std::string table = pages.substr(hosts);
    // An address whose name was refused, or that has none, is shown as the address itself.
    for (const char* shown : {"alpha.example.net", "10.0.0.2", "10.0.0.3", "10.0.0.4"})
        EXPECT_NE(table.find(shown), std::string::npos) << shown;
    // Neither name reaches the report, as markup or as escaped text.
    for (const char* hidden : {"alert(1)", "&lt;script", "<b>bold</b>", "&lt;b&gt;"})
        EXPECT_EQ(pages.find(hidden), std::string::npos) << hidden;
}

TEST(DnsLookup, AProfileThatResolvesNamesFillsAndSavesTheOptionsCache)
{
    nvltest::TempDir dir;
    COptions options(COptions::DeferPreparation{});
    // The folder has to exist before the cache file can be written into it at the end of the test.
    ASSERT_EQ(::mkdir((dir / "Config").c_str(), 0700), 0);
    options.DnsNames.SetFilePath(dir / "Config/DNSCache.dat");
    options.DNSThreadLimit = 2;
    CProfile profile;
    profile.Path = dir / "site.pfl";
    profile.MainLogSource.FilePath = dir / "*.log";
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / "x.log", Line("10.0.0.1", 1) + Line("10.0.0.2", 2)));
    FakeResolver resolver;
    {
        ProfileAnalyzerEnvironment off(profile, options);
        EXPECT_EQ(off.GetDnsLookupCache(), nullptr);
    }
    profile.DNSLookup = true;
    ProfileAnalyzerEnvironment env(profile, options);
    EXPECT_EQ(env.GetDnsLookupCache(), &options.DnsNames);
    EXPECT_EQ(env.GetDnsLookupLimit(), 2);
    env.hostNameResolver = &resolver;
    CAnalyzer analyzer(&env, env.GetSettings());
    analyzer.Run();
    std::string error, title, help;
    analyzer.GetError(error, title, help);
    EXPECT_EQ(error, "");
    EXPECT_EQ(resolver.asked.size(), 2u);
    // The analysis fills the names in memory; they are expected in the file after this call.
    options.FinishCachesAfterAnalysis();

    // A second cache object that shares only the file path, so the names it finds must have come
    // from disk.
    DNSCache saved;
    saved.SetFilePath(dir / "Config/DNSCache.dat");
    saved.Load();
    EXPECT_EQ(saved.Lookup(Ip("10.0.0.1")), "host-1.example.net");
    EXPECT_EQ(saved.Lookup(Ip("10.0.0.2")), "host-2.example.net");
}
