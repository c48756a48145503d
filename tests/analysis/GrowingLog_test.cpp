// A log read while its server writes it: a last line without its line break
// is read whole by a later run, never counted cut and never counted twice,
// and a last line that will not grow any more is counted.

#include "analysis/Analyzer.h"
#include "processors/ProcessorSet.h"
#include "util/TempDir.h"
#include "LogTestUtil.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace {

// Runs the analyzer one or more times over a log that may change between runs, and checks which
// hits each run hands out and whether it says that a last line was held back. Each case is a list
// of steps: a step changes the log or leaves it alone, then a new analyzer reads it. What a run
// knows of the one before comes through the cache file, whose path stays the same for the whole
// case. The hits reach the test through a recorder that fills a vector emptied before every run.
struct SeenHit {
    std::string url;
    int32_t status;
    int64_t bytes;
    bool operator==(const SeenHit&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when it prints a SeenHit in a failed
// comparison; nothing here calls it by name.
[[maybe_unused]] void PrintTo(const SeenHit& hit, std::ostream* out)
{
    *out << hit.url << " " << hit.status << " " << hit.bytes;
}

// Records every hit it is given.
class HitRecorder : public CDataProcessor {
public:
    HitRecorder(CAnalyzerMemoryManager* arena, std::vector<SeenHit>* seen)
        : CDataProcessor(false, false, arena), m_seen(seen)
    {
        m_flags = kProcessHits | kProcessVisits;
    }
    void ProcessHit(PackedHitRecord hit) override
    {
        m_seen->push_back({std::string(hit.Url()), hit.Status(), hit.Bytes()});
    }
    int32_t GetReportItemCount() const override { return 1; }
    CacheResult SaveToCache(CAnalysisCache*) override { return CacheResult::Done(); }

private:
    // Not owned: the vector belongs to the test and must outlive the analyzer that feeds this
    // recorder.
    std::vector<SeenHit>* m_seen;
};

// The text ends in a line break, which the test cuts off where it needs an unfinished line. A URL
// too long for the 256 bytes would lose that break, as snprintf drops the end.
std::string Line(int second, const std::string& url, int64_t bytes)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "10.0.0.1 - - [12/Dec/2026:10:00:%02d +0000] \"GET %s HTTP/1.1\" 200 %lld \"-\" \"UA\"\n", second,
                  url.c_str(), static_cast<long long>(bytes));
    return text;
}

void Append(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // run reads it. Append mode also creates the log on the first step.
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

// Sets the file's times an hour back: a log nobody has written to lately.
void MakeOld(const std::string& path)
{
    const time_t old = std::time(nullptr) - 3600;
    // utimensat takes the access time first, then the modification time.
    const timespec times[2] = {{old, 0}, {old, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

enum class Change { Append, AppendAndAge, Nothing, Age };

struct Step {
    Change change;
    std::string text;                // appended (Append, AppendAndAge)
    std::vector<SeenHit> newHits;  // what this run counts
    bool held = false;               // the run holds a last line back, and says so
};

struct Case {
    const char* name;
    const char* file;  // ".gz": the whole text so far is written packed
    std::vector<Step> steps;
};

} // namespace

TEST(GrowingLog, ALastLineWithoutItsLineBreak)
{
    const std::string a = Line(1, "/a.html", 10);
    const std::string b = Line(2, "/b.html", 20);
    const std::string favicon = Line(3, "/favicon.ico", 1406);
    const std::string d = Line(4, "/d.html", 40);
    const std::string cut = favicon.substr(0, favicon.find("o HTTP"));  // "... GET /favicon.ic"
    const std::string unterminated = favicon.substr(0, favicon.size() - 1);
    const SeenHit hitA{"/a.html", 200, 10}, hitB{"/b.html", 200, 20}, hitFavicon{"/favicon.ico", 200, 1406},
        hitD{"/d.html", 200, 40};
    // A line held back is counted by the next run once its line break has come, the file is
    // unchanged since, or its times are an hour old. In the first case run 1 finds "/favicon.ic"
    // at the end and counts two hits; run 2 finds the rest, "o HTTP/1.1" and so on, and counts
    // /favicon.ico whole.
    const Case cases[] = {
        {"grows mid-line between two runs", "access.log",
         {{Change::Append, a + b + cut, {hitA, hitB}, true},
          {Change::Append, favicon.substr(cut.size()) + d, {hitFavicon, hitD}},
          {Change::Nothing, "", {}}}},
        {"only the line break comes later", "access.log",
         {{Change::Append, a + unterminated, {hitA}, true},
          {Change::Append, "\n", {hitFavicon}},
          {Change::Nothing, "", {}}}},
        {"unchanged since the run that held it back", "access.log",
         {{Change::Append, a + unterminated, {hitA}, true},
          {Change::Nothing, "", {hitFavicon}},
          {Change::Nothing, "", {}}}},
        {"not written for an hour", "access.log", {{Change::AppendAndAge, a + unterminated, {hitA, hitFavicon}}}},
        {"held back, then left alone for an hour", "access.log",
         {{Change::Append, a + unterminated, {hitA}, true}, {Change::Age, "", {hitFavicon}}}},
        {"compressed", "access.log.gz", {{Change::Append, a + unterminated, {hitA, hitFavicon}}}},
        {"ends in a line break", "access.log", {{Change::Append, a + favicon, {hitA, hitFavicon}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New folders for each case: most cases use the name access.log, and a cache left by one
        // must not be taken up by the next.
        nvltest::TempDir logs, data;
        const std::string path = logs / c.file;
        const bool packed = std::string(c.file).ends_with(".gz");
        std::vector<SeenHit> seen;
        BasicAnalyzerEnvironment env;
        env.logPathText = path;
        env.cachePath = data / "AnalysisCache/test.db";
        env.makeProcessorSets = [&seen](bool singleList) {
            std::vector<std::unique_ptr<CProcessorSet>> sets;
            auto set = std::make_unique<CProcessorSet>(singleList);
            set->AddMember(std::make_unique<HitRecorder>(set->GetMemoryManager(), &seen));
            sets.push_back(std::move(set));
            return sets;
        };
        std::string text;
        int run = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE("run " + std::to_string(++run));
            if (step.change == Change::Append || step.change == Change::AppendAndAge) {
                // Kept whole because a packed log is written anew from all its text, while a plain
                // one just grows.
                text += step.text;
                if (packed)
                    ASSERT_TRUE(nvltest::WriteFileBytes(path, logtest::Gzip(text)));
                else
                    Append(path, step.text);
            }
            // Must follow the write, which would set the modification time to now again.
            if (step.change == Change::AppendAndAge || step.change == Change::Age)
                MakeOld(path);
            seen.clear();
            CAnalyzer analyzer(&env, AnalyzerSettings{});
            analyzer.Run();
            std::string error, title, help;
            analyzer.GetError(error, title, help);
            EXPECT_EQ(error, "");
            // The order counts too, and a line counted by an earlier run would show here as an
            // extra hit.
            EXPECT_EQ(seen, step.newHits);
            const std::vector<std::string> held = {path + ": its last line has no line end yet; it is counted once "
                                                          "it has one"};
            // A run that holds nothing back must give no notice at all, not just lack this one.
            EXPECT_EQ(analyzer.GetNotices(), step.held ? held : std::vector<std::string>{});
        }
    }
}
