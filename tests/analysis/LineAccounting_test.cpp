// Every line an analysis counts ends as a hit, a rejected line with its
// reason, or one of the lines that are no fault (directives, lines outside
// the time range, hits the filters leave out): the figures of a run add up,
// whatever the layout and whatever its status field holds.

#include "analysis/ProfileAnalysis.h"
#include "settings/Filter.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "util/RecordingOpener.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Analyses small logs through whole profiles and checks that the lines read equal the hits plus
// the lines left out for a stated reason. The fixture writes the log text to a temporary folder,
// points a profile at it and returns the result of the analysis. One test puts the same status
// texts through seven layouts; the other puts one line of each kind through a profile with a time
// range and a filter. Both compare the single counters first and then their sum, so a line counted
// twice or not at all shows up.
struct LineAccountingTest : ::testing::Test {
    nvltest::TempDir folder;
    COptions options;

    void SetUp() override { options.Load(); }

    // Analyses `log` as the only log of a new profile of that format.
    ProfileAnalysisResult Analyze(const std::string& name, const std::string& log, const CLogFormat& format,
                                  CProfile* prepared = nullptr)
    {
        // Used when the caller brings no profile. A prepared one is changed in place: its name,
        // paths, log source and report are overwritten, while its filters and time range stay as
        // the caller set them.
        CProfile own;
        CProfile& profile = prepared ? *prepared : own;
        // Log, profile and report are all named after `name`, so analyses within one test need
        // different names to stay apart in the shared folder.
        const std::string path = folder / (name + ".log");
        // An EXPECT, since GoogleTest's fatal ASSERT macros need a function that returns void.
        EXPECT_TRUE(nvltest::WriteFileBytes(path, log));
        profile.Name = name;
        profile.Path = folder / (name + ".pfl");
        profile.MainLogSource.FilePath = path;
        profile.MainLogSource.LogFormat = format;
        profile.MainReportDest.Type = CReportDest::Folder;
        profile.MainReportDest.OutputFolder = folder / ("Report-" + name + "/");
        return AnalyzeProfile(profile, options, &opener);
    }
    nvltest::RecordingOpener opener;
};

// Total() covers the faulty lines alone, so the three kinds that are no fault are added by hand. A
// new kind of rejected line outside Total() has to be added here too, or the sums in both tests
// fall short.
int64_t Accounted(const ProfileAnalysisResult& r)
{
    return r.hits + r.rejected.Total() + r.rejected.directives + r.rejected.outsideRange + r.rejected.filtered;
}

CLogFormat Format(int32_t kind, int32_t subType = 0, const std::string& custom = {})
{
    CLogFormat format;
    format.Format = kind;
    format.FormatSubType = subType;
    format.CustomFormat = custom;
    return format;
}

} // namespace

TEST_F(LineAccountingTest, StatusesOfEveryLayoutAreHitsOrRejectedLines)
{
    // One line per status, built by each layout around the status text and
    // a second of the minute.
    struct Layout {
        const char* name;
        CLogFormat format;
        const char* header;  // directive lines before the data
        // A plain function pointer, so the lambdas below must not capture anything.
        std::string (*line)(const std::string& status, int second);
        bool detected;  // NCSA read by detection: no status, no hit
    };
    const Layout layouts[] = {
        {"combined", Format(CLogFormat::Auto), "",
         [](const std::string& status, int second) {
             // Seconds start at 10, which gives two digits without padding for the six statuses
             // (10 to 15).
             return "10.0.0.1 - - [10/Dec/2025:10:00:" + std::to_string(10 + second) + " +0000] \"GET /s" +
                    std::to_string(second) + " HTTP/1.1\" " + status + " 100 \"-\" \"UA\"\n";
         },
         true},
        {"common", Format(CLogFormat::Auto), "",
         [](const std::string& status, int second) {
             return "10.0.0.1 - - [10/Dec/2025:10:00:" + std::to_string(10 + second) + " +0000] \"GET /s" +
                    std::to_string(second) + " HTTP/1.1\" " + status + " 100\n";
         },
         true},
        {"apache-combined", Format(CLogFormat::Apache, 1), "",
         [](const std::string& status, int second) {
             return "10.0.0.1 - - [10/Dec/2025:10:00:" + std::to_string(10 + second) + " +0000] \"GET /s" +
                    std::to_string(second) + " HTTP/1.1\" " + status + " 100 \"-\" \"UA\"\n";
         },
         false},
        {"apache-custom", Format(CLogFormat::Apache, CLogFormat::CustomSubType, "%h %t \\\"%r\\\" %>s %b %D"), "",
         [](const std::string& status, int second) {
             // Follows the custom format field by field; the 1500 at the end fills %D.
             return "10.0.0.1 [10/Dec/2025:10:00:" + std::to_string(10 + second) + " +0000] \"GET /s" +
                    std::to_string(second) + " HTTP/1.1\" " + status + " 100 1500\n";
         },
         false},
        {"w3c", Format(CLogFormat::IIS), "#Software: test\n#Fields: date time c-ip cs-method cs-uri-stem sc-status sc-bytes\n",
         [](const std::string& status, int second) {
             return "2025-12-10 10:00:" + std::to_string(10 + second) + " 10.0.0.1 GET /s" + std::to_string(second) +
                    " " + status + " 100\n";
         },
         false},
        {"s3", Format(CLogFormat::AmazonS3), "",
         [](const std::string& status, int second) {
             return "owner bucket [10/Dec/2025:10:00:" + std::to_string(10 + second) +
                    " +0000] 10.0.0.1 - REQ REST.GET.OBJECT key \"GET /s" + std::to_string(second) +
                    " HTTP/1.1\" " + status + " - 100 100 \"12\" \"10\" \"-\" \"UA\"\n";
         },
         false},
        {"elb", Format(CLogFormat::AmazonELB), "",
         [](const std::string& status, int second) {
             // The status under test is the load balancer's own; the backend's, right after it,
             // stays 200.
             return "2025-12-10T10:00:" + std::to_string(10 + second) +
                    ".000000Z elb 10.0.0.1:2817 10.0.0.2:80 0.1 0.2 0.3 " + status +
                    " 200 0 100 \"GET http://www.example.com:80/s" + std::to_string(second) +
                    " HTTP/1.1\" \"UA\"\n";
         },
         false},
    };
    // Status text, and whether it is a status at all.
    struct Status {
        const char* text;
        bool known;
    };
    // 600 and 999 count as statuses although HTTP defines no such classes. "0" and "-" stand for
    // no status, which costs a line its hit in the detected layouts alone.
    const Status statuses[] = {{"200", true}, {"404", true}, {"0", false}, {"-", false}, {"600", true}, {"999", true}};

    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::string log = layout.header;
        int64_t withoutStatus = 0;
        int second = 0;
        for (const Status& status : statuses) {
            // The running second gives each line its own time and URL (/s0 to /s5), so no two
            // lines of a log are alike.
            log += layout.line(status.text, second++);
            if (!status.known && layout.detected)
                ++withoutStatus;
        }
        const ProfileAnalysisResult r = Analyze(layout.name, log, layout.format);
        ASSERT_EQ(r.outcome, AnalysisOutcome::Succeeded) << r.errorMessage;
        // The w3c header is the one that is not empty, and it has two directive lines. A header of
        // another length would need its own count here.
        const int64_t directives = std::string(layout.header).empty() ? 0 : 2;
        EXPECT_EQ(r.lines, static_cast<int64_t>(std::size(statuses)) + directives);
        // Six lines give 4 hits in the two detected layouts, where "0" and "-" are rejected, and 6
        // in the others. For w3c the sum is 6 hits + 2 directives = 8 lines.
        EXPECT_EQ(r.hits, static_cast<int64_t>(std::size(statuses)) - withoutStatus);
        EXPECT_EQ(r.rejected.noStatus, withoutStatus);
        EXPECT_EQ(r.rejected.Total(), withoutStatus) << DescribeLineRejects(r.rejected);
        EXPECT_EQ(r.rejected.directives, directives);
        EXPECT_EQ(r.lines, Accounted(r));
    }
}

TEST_F(LineAccountingTest, EachKindOfLineIsCountedOnce)
{
    // Two hits, one of them filtered out; then one line of every other kind.
    const std::string log =
        "10.0.0.1 - - [10/Dec/2025:10:00:00 +0000] \"GET /a.html HTTP/1.1\" 200 10 \"-\" \"UA\"\n"
        "10.0.0.2 - - [10/Dec/2025:10:00:01 +0000] \"GET /b.html HTTP/1.1\" 404 10 \"-\" \"UA\"\n"
        "# a comment\n"
        "- - - [10/Dec/2025:10:00:02 +0000] \"GET /c.html HTTP/1.1\" 200 10 \"-\" \"UA\"\n"
        "10.0.0.3 - - - \"GET /d.html HTTP/1.1\" 200 10 \"-\" \"UA\"\n"
        "10.0.0.4 - - [10/Dec/2025:10:00:03 +0000] \"GET /e.html HTTP/1.1\" - 10 \"-\" \"UA\"\n"
        "10.0.0.5 - - [10/Dec/2025:10:00:04 +0000] \"GET /f.html HTTP/1.1\" 200 ten \"-\" \"UA\"\n"
        "10.0.0.6 - - [10/Dec/2030:10:00:05 +0000] \"GET /g.html HTTP/1.1\" 200 10 \"-\" \"UA\"\n";
    CProfile profile;
    profile.TimeRange = TimeRangeCustom;
    profile.CustomStart = 1764547200;  // December 2025
    // The last second of the month in UTC, which leaves the /g.html line of 2030 outside.
    profile.CustomEnd = 1767225599;
    CFilter filter;
    filter.Filter = 3;  // status code
    filter.FilterType = kFilterExclude;
    // Matches /b.html, the one line with this status, so the filter takes exactly one hit away.
    filter.Mask = "404";
    profile.Filters.push_back(filter);
    const ProfileAnalysisResult r = Analyze("kinds", log, Format(CLogFormat::Auto), &profile);
    ASSERT_EQ(r.outcome, AnalysisOutcome::Succeeded) << r.errorMessage;
    // In order: /a.html is the hit, /b.html is filtered, the comment is a directive, then come no
    // client, no time, no status, "ten" as an invalid byte count, and the year 2030 outside the
    // range. That makes 1 hit, 4 faults and 3 lines without fault.
    EXPECT_EQ(r.lines, 8);
    EXPECT_EQ(r.hits, 1);
    EXPECT_EQ(r.rejected.filtered, 1);
    EXPECT_EQ(r.rejected.directives, 1);
    EXPECT_EQ(r.rejected.noClient, 1);
    EXPECT_EQ(r.rejected.noTime, 1);
    EXPECT_EQ(r.rejected.noStatus, 1);
    EXPECT_EQ(r.rejected.invalidField, 1);
    EXPECT_EQ(r.rejected.outsideRange, 1);
    EXPECT_EQ(r.lines, Accounted(r));
    // The description names the four faults alone; the filtered line, the directive and the line
    // outside the range do not appear in it.
    EXPECT_EQ(DescribeLineRejects(r.rejected),
              "1 line with an invalid field, 1 line without a date and time, 1 line without a client, 1 line "
              "without a status");
}
