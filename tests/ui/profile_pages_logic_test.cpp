// The rules of the profile pages without widgets: messages and focused
// fields, numbers typed into boxes, sample log lines, dates stored as UTC
// whatever the time zone, and the removal of a cached analysis.

#include "foundation/FileUtils.h"
#include "ui/logic/ProfilePages.h"
#include "UiTestUtil.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

namespace {

// One row of a rule table. The validator is held as a callable, so building the table validates
// nothing and CheckCases runs the calls one after another. An empty field string marks a row that
// must be accepted; otherwise it must equal the name of the control that gets the focus.
struct ValidationCase {
    const char* what;
    std::function<PageError()> run;
    const char* field;  // "" when accepted
    // Compared only on refused rows.
    const char* message;
};

// Uses EXPECT rather than ASSERT, so a failing row is reported under its own name and the rows
// after it still run.
void CheckCases(const std::vector<ValidationCase>& cases)
{
    for (const ValidationCase& c : cases) {
        const PageError error = c.run();
        EXPECT_EQ(error.field, c.field) << c.what;
        // The field name alone tells acceptance from refusal, so the prompt of an accepted row is
        // not looked at.
        if (*c.field != '\0') {
            EXPECT_EQ(error.prompt.text, c.message) << c.what;
            EXPECT_EQ(error.prompt.buttons, PromptButtons::Ok) << c.what;
        }
    }
}

// Leaves the source kind at its default, which the validator treats as a local file.
LogFilesInput Local(const std::string& path)
{
    LogFilesInput input;
    input.source.FilePath = path;
    return input;
}

// The port goes in as typed text, because turning it into a number is part of what is tested: ""
// and "65536" must fail with different messages.
LogFilesInput Ftp(const std::string& path, const std::string& server, const std::string& port)
{
    LogFilesInput input;
    input.source.Source = CLogSource::FTP;
    input.source.FTPPath = path;
    input.source.FTPServer = server;
    input.portText = port;
    return input;
}

// Only the ticks are supplied, no entries, so the list rules rest on the number of ticked rows.
// {true, false} is one enabled location: enough for a plain list, refused for a load balanced one.
// An empty list and a list with nothing ticked get the same message.
LogFilesInput Listed(std::vector<bool> checks, bool loadBalanced)
{
    LogFilesInput input;
    input.source.Source = CLogSource::Multiple;
    input.listChecks = std::move(checks);
    input.loadBalanced = loadBalanced;
    return input;
}

// Validation writes into its argument. Taking the input by value lets the table pass temporaries
// and drops the changes; the test that checks the stored values calls the validator directly
// instead.
PageError RunLogFiles(LogFilesInput input)
{
    return ValidateLogFilesPage(input);
}

TEST(ProfilePageRules, MessagesAndFocusedFields)
{
    // Rows with several blanks pin the order of the checks: with name, domain and index page all
    // missing, the name is reported. Limits are tried on both sides, as with offset 24 against
    // 24.5 and port 65535 against 65536. A blank date format has its own message, so it has to be
    // caught before the format is judged; that judgement minds case and refuses a lone "y". The
    // local double only receives the parsed offset and is then ignored.
    const std::vector<ValidationCase> cases = {
        // general page: name first, then domain, then index page
        {"blank name before empty domain", [] { return ValidateGeneralPage("   ", "", ""); }, "name",
         "Please enter profile name"},
        {"empty domain", [] { return ValidateGeneralPage("Site", " \t", "index.htm"); }, "domain",
         "Please enter domain name"},
        {"empty index page", [] { return ValidateGeneralPage("Site", "example.com", " "); }, "indexPage",
         "Please enter index page name"},
        {"general accepted", [] { return ValidateGeneralPage(" Site ", "example.com", "index.htm"); }, "", ""},
        // files analysis page
        {"include specified, empty list", [] { return ValidateFilesAnalysisPage(2, "  "); }, "queryParameters",
         "Please enter parameters"},
        {"exclude specified, empty list", [] { return ValidateFilesAnalysisPage(4, ""); }, "queryParameters",
         "Please enter parameters"},
        {"include all, empty list", [] { return ValidateFilesAnalysisPage(1, ""); }, "", ""},
        {"include specified with names", [] { return ValidateFilesAnalysisPage(2, "id page"); }, "", ""},
        // date and time page
        {"offset 24", [] { double o; return ValidateTimeDateAnalysisPage("24", "mm/dd/yyyy", o); }, "", ""},
        {"offset -5.5", [] { double o; return ValidateTimeDateAnalysisPage("-5.5", "dd.mm.yyyy", o); }, "", ""},
        {"offset 24.5", [] { double o; return ValidateTimeDateAnalysisPage("24.5", "mm/dd/yyyy", o); },
         "timeOffset", "Enter a number between -24 and 24."},
        {"offset not a number", [] { double o; return ValidateTimeDateAnalysisPage("abc", "mm/dd/yyyy", o); },
         "timeOffset", "Enter a number."},
        {"offset empty", [] { double o; return ValidateTimeDateAnalysisPage("", "mm/dd/yyyy", o); }, "timeOffset",
         "Enter a number."},
        {"blank date format", [] { double o; return ValidateTimeDateAnalysisPage("0", "  ", o); }, "dateFormat",
         "Please enter date format"},
        {"upper-case date format", [] { double o; return ValidateTimeDateAnalysisPage("0", "DD/MM/YYYY", o); },
         "dateFormat", "Invalid date format"},
        {"date format without yy", [] { double o; return ValidateTimeDateAnalysisPage("0", "d/m/y", o); },
         "dateFormat", "Invalid date format"},
        // log files page
        {"blank local path", [] { return RunLogFiles(Local("   ")); }, "filePath", "Please enter log file name"},
        {"local path", [] { return RunLogFiles(Local("/var/log/*.gz")); }, "", ""},
        {"empty FTP path", [] { return RunLogFiles(Ftp("", "ftp.example.com", "21")); }, "ftpPath",
         "Please enter log file path"},
        {"empty FTP server", [] { return RunLogFiles(Ftp("/logs", " ", "21")); }, "ftpServer",
         "Please enter FTP server"},
        {"FTP port 0", [] { return RunLogFiles(Ftp("/logs", "ftp", "0")); }, "ftpPort",
         "Enter an integer between 1 and 65535."},
        {"FTP port 65536", [] { return RunLogFiles(Ftp("/logs", "ftp", "65536")); }, "ftpPort",
         "Enter an integer between 1 and 65535."},
        {"FTP port empty", [] { return RunLogFiles(Ftp("/logs", "ftp", "")); }, "ftpPort", "Enter an integer."},
        {"FTP port 65535", [] { return RunLogFiles(Ftp("/logs", "ftp", "65535")); }, "", ""},
        {"empty URL",
         [] {
             // The URL keeps its initial value, so a fresh source must count as having none.
             LogFilesInput input;
             input.source.Source = CLogSource::HTTP;
             return RunLogFiles(input);
         },
         "httpPath", "Please enter log file URL"},
        {"one enabled entry, load balanced", [] { return RunLogFiles(Listed({true, false}, true)); }, "sourceList",
         "You need to specify at least two log locations to analyze log files from load balanced servers."},
        {"one enabled entry, not load balanced", [] { return RunLogFiles(Listed({true, false}, false)); }, "", ""},
        {"no enabled entry", [] { return RunLogFiles(Listed({false}, false)); }, "sourceList",
         "Please specify at least one log location"},
        {"empty list", [] { return RunLogFiles(Listed({}, false)); }, "sourceList",
         "Please specify at least one log location"},
        {"ticked server name left empty",
         [] {
             // The path is valid, so the check can get as far as the server name.
             LogFilesInput input = Local("/logs/a.log");
             // With the tick set the name is required. The same entry without the tick is
             // accepted, as the test of the stored values shows.
             input.entryMode = input.loadBalancedEntry = input.serverNameTicked = true;
             return RunLogFiles(input);
         },
         "serverName", "Please enter load balanced server name"},
        // Apache format
        {"custom format blank",
         [] {
             CLogFormat f;
             f.Format = CLogFormat::Apache;
             // Subtype 5 takes its format from the user's own text, so two blanks there count as
             // no format at all.
             f.FormatSubType = 5;
             f.CustomFormat = "  ";
             return ValidateApacheFormatPage(f);
         },
         "formatString", "Please enter format string"},
        {"preset with empty text",
         [] {
             CLogFormat f;
             f.Format = CLogFormat::Apache;
             // A preset does not need the custom text, so leaving CustomFormat unset is no error
             // here.
             f.FormatSubType = 0;
             return ValidateApacheFormatPage(f);
         },
         "", ""},
        // goals
        {"blank goal name", [] { return ValidateGoal(CConversionGoal{true, " ", "/a.htm", false, false}); },
         "goalName", "Please enter goal name"},
        {"blank goal file", [] { return ValidateGoal(CConversionGoal{true, "Sign-up", " ", false, false}); },
         "fileMask", "Please enter file name"},
        {"goal accepted", [] { return ValidateGoal(CConversionGoal{true, "Sign-up", "/ok.htm", false, false}); }, "",
         ""},
    };
    CheckCases(cases);
}

// Validation also normalises: an accepted input comes back with values ready to be stored, and the
// page relies on that.
TEST(ProfilePageRules, LogFilesStoresPortAndDropsAnUntickedServerName)
{
    // The blanks around the port are ignored, so " 2121 " becomes the number 2121.
    LogFilesInput ftp = Ftp("/logs", "ftp.example.com", " 2121 ");
    ASSERT_FALSE(ValidateLogFilesPage(ftp).Failed());
    EXPECT_EQ(ftp.source.FTPPort, 2121);

    LogFilesInput entry = Local("/logs/a.log");
    entry.entryMode = entry.loadBalancedEntry = true;
    entry.source.ServerName = "web2";
    // A name left over from an earlier tick must be emptied; otherwise the entry would be stored
    // with a server name the user had switched off.
    entry.serverNameTicked = false;
    ASSERT_FALSE(ValidateLogFilesPage(entry).Failed());
    EXPECT_EQ(entry.source.ServerName, "");
}

// The order of the items matters as much as their text, because the page uses the source number as
// the row of its combo box. "Multiple" is last, so leaving it out does not shift the other rows.
TEST(ProfilePageRules, AnEntryOfAListCannotItselfBeAList)
{
    EXPECT_EQ(LogLocationItems(false), (std::vector<std::string>{"Local file", "FTP", "HTTP", "Multiple"}));
    EXPECT_EQ(LogLocationItems(true), (std::vector<std::string>{"Local file", "FTP", "HTTP"}));
}

TEST(ProfilePageRules, NumbersTypedIntoBoxes)
{
    // One typed text with its inclusive limits. No value means the text is refused, and the
    // message then tells text that is no integer from an integer outside the limits.
    struct IntCase {
        const char* text;
        int64_t low, high;
        std::optional<int64_t> value;
        const char* message;
    } ints[] = {
        {"10", 1, 10, 10, ""},
        {"11", 1, 10, std::nullopt, "Enter an integer between 1 and 10."},
        {"1000", 1, 1000, 1000, ""},
        {"1001", 1, 1000, std::nullopt, "Enter an integer between 1 and 1000."},
        {"0", 1, 100, std::nullopt, "Enter an integer between 1 and 100."},
        {"", 1, 100, std::nullopt, "Enter an integer."},
        {"12a", 1, 100, std::nullopt, "Enter an integer."},
        {"1.5", 1, 100, std::nullopt, "Enter an integer."},
        {"99999999999999999999999", 1, 100, std::nullopt, "Enter an integer between 1 and 100."},
        {" 7 ", 1, 100, 7, ""},
    };
    for (const IntCase& c : ints) {
        // A fresh string for each row, so an accepted row proves that no message was written and
        // an earlier one cannot leak in.
        std::string message;
        // The whole text has to be a number: "12a" is not read as 12, nor "1.5" as 1. The 23-digit
        // number does not fit 64 bits, yet it must be reported as out of range and not as a
        // non-number, so overflow has to be told apart from bad characters.
        EXPECT_EQ(ParseIntegerField(c.text, c.low, c.high, message), c.value) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
    // Signs and fractions are allowed, but "-" and "." have no digit, and "1e1" is refused
    // although its value 10 lies within the limits. "nan" must be stopped as well, since
    // comparisons with it are false and a plain range check could let it through.
    struct NumberCase {
        const char* text;
        std::optional<double> value;
    } numbers[] = {{"24", 24.0}, {"-24", -24.0}, {"-5.5", -5.5}, {"+3.25", 3.25}, {"24.5", std::nullopt},
                   {"-", std::nullopt}, {".", std::nullopt}, {"1e1", std::nullopt}, {"nan", std::nullopt}};
    for (const NumberCase& c : numbers) {
        std::string message;
        // The doubles are compared exactly, which works because values such as 5.5 and 3.25 have
        // an exact binary form.
        EXPECT_EQ(ParseNumberField(c.text, -24, 24, message), c.value) << c.text;
    }
}

TEST(ProfilePageRules, SampleLines)
{
    // The custom text is given only with subtype 5, the one that reads it.
    auto apache = [](int subType, const std::string& custom = std::string()) {
        CLogFormat f;
        f.Format = CLogFormat::Apache;
        f.FormatSubType = subType;
        f.CustomFormat = custom;
        return f;
    };
    const std::string request = "\"GET /features.htm?from=help HTTP/1.1\"";
    const std::string agent = "\"Mozilla/5.0 (Windows NT 6.1; WOW64; rv:19.0) Gecko/20100101 Firefox/19.0\"";
    const std::string time = "[27/Mar/2013:10:18:25 -0400]";
    // The expected lines are put together from shared pieces, so the formats differ only where the
    // table says so: Combined is Common followed by the referring page and the browser.
    const std::string common = "192.0.2.15 - user " + time + " " + request + " 200 3782";
    const std::string combined = common + " \"http://www.example.org/links.htm\" " + agent;
    // Subtypes 0 and 1 give the same line. Subtype 3 puts the host at the start of the line, while
    // subtype 4 puts it directly before the path inside the request. A custom format is expanded
    // directive by directive: "%T %D %p" gives 0, 3000 and 80, and the unknown %Z gives "-"
    // instead of vanishing or stopping the line.
    struct Case {
        const char* what;
        CLogFormat format;
        std::string line;
    } cases[] = {
        {"Common", apache(2), common},
        {"Combined", apache(1), combined},
        {"Auto shows Combined", apache(0), combined},
        {"GoDaddy: Combined with the host before the path",
         apache(4), "192.0.2.15 - user " + time + " \"GET www.example.com/features.htm?from=help HTTP/1.1\" 200 3782 "
                    "\"http://www.example.org/links.htm\" " + agent},
        {"Domain + Combined starts with the host", apache(3), "www.example.com " + combined},
        {"times and port", apache(5, "%h %T %D %p"), "192.0.2.15 0 3000 80"},
        {"unknown directive", apache(5, "%h %Z"), "192.0.2.15 -"},
        {"not Apache", CLogFormat{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSampleLine(c.format), c.line) << c.what;
}

TEST(ProfilePageRules, TimeRangeDatesAreUtcWhateverTheZone)
{
    const char* saved = std::getenv("TZ");
    // Copied before the first setenv, which may invalidate the text getenv points to. Afterwards
    // the pointer serves only to tell whether TZ was set.
    const std::string savedZone = saved != nullptr ? saved : "";
    // The zones lie on both sides of UTC, some change their clocks in summer, and two have offsets
    // that are not whole hours, so a conversion through local time would show up in at least one
    // of them.
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata", "Pacific/Chatham", "Europe/Berlin"}) {
        setenv("TZ", zone, 1);
        // Makes the C library take over the new TZ before anything is converted.
        tzset();
        TimeRangeInput input;
        input.row = TimeRangeRowOfKind(1);
        input.fromDate = {2024, 3, 1, 0, 0, 0};
        input.fromTime = {1970, 1, 1, 0, 0, 0};
        // Date and time arrive separately and are joined. The end is the start plus 23 * 3600 + 59
        // * 60 + 59 = 86399 seconds, so 1709251200 becomes 1709337599.
        input.toDate = {2024, 3, 1, 0, 0, 0};
        input.toTime = {1970, 1, 1, 23, 59, 59};
        TimeRangePageValues values;
        ASSERT_FALSE(ValidateTimeRangePage(input, values).Failed()) << zone;
        EXPECT_EQ(values.kind, 1) << zone;
        EXPECT_EQ(values.start, 1709251200) << zone;
        EXPECT_EQ(values.end, 1709337599) << zone;
        // The way back must be free of the zone too, or a saved period would move each time the
        // page is opened.
        const CivilDateTime back = TimeToCivil(values.end);
        EXPECT_EQ((std::vector<int>{back.year, back.month, back.day, back.hour, back.minute, back.second}),
                  (std::vector<int>{2024, 3, 1, 23, 59, 59}))
            << zone;
    }
    // The zone belongs to the whole process, so later tests would inherit it. A TZ that was not
    // set is removed again, because an empty TZ is not the same as none.
    if (saved != nullptr)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(ProfilePageRules, TimeRangeChecks)
{
    // Leaves the dates alone, so what comes back depends on the kind and the typed count.
    auto withCount = [](int32_t kind, const char* text) {
        TimeRangeInput input;
        input.row = TimeRangeRowOfKind(kind);
        input.countText = text;
        TimeRangePageValues values;
        return ValidateTimeRangePage(input, values);
    };
    // Leaves the times at their initial values, so the dates decide the result.
    auto fixed = [](CivilDateTime fromDate, CivilDateTime toDate) {
        TimeRangeInput input;
        input.row = TimeRangeRowOfKind(1);
        input.fromDate = fromDate;
        input.toDate = toDate;
        TimeRangePageValues values;
        return ValidateTimeRangePage(input, values);
    };
    // The upper limit of the count depends on the unit: 10 for years, 100 for months, 1000 for
    // hours. Kind 2 ignores the count, so an empty box is no error. The year 2040 lies beyond
    // 2147483647, the largest signed 32-bit time. A period that runs backwards is reported at the
    // start date, not at the end.
    const std::vector<ValidationCase> cases = {
        {"years 10", [&] { return withCount(18, "10"); }, "", ""},
        {"years 11", [&] { return withCount(18, "11"); }, "count", "Enter an integer between 1 and 10."},
        {"hours 1000", [&] { return withCount(4, "1000"); }, "", ""},
        {"hours 1001", [&] { return withCount(4, "1001"); }, "count", "Enter an integer between 1 and 1000."},
        {"months 101", [&] { return withCount(16, "101"); }, "count", "Enter an integer between 1 and 100."},
        {"days empty", [&] { return withCount(7, ""); }, "count", "Enter an integer."},
        {"today needs no count", [&] { return withCount(2, ""); }, "", ""},
        {"start before 1970", [&] { return fixed({1969, 12, 31}, {2024, 1, 1}); }, "fromDate",
         "Please enter valid date"},
        {"end past 32-bit time", [&] { return fixed({2024, 1, 1}, {2040, 1, 1}); }, "toDate",
         "Please enter valid date"},
        {"end before start", [&] { return fixed({2024, 3, 2}, {2024, 3, 1}); }, "fromDate",
         "Start time cannot be greater than end time"},
    };
    CheckCases(cases);

    // The list has no row of kind 10: such a stored kind is kept.
    EXPECT_EQ(TimeRangeRowOfKind(10), -1);
    // With no row chosen, validation must leave the kind it was given; writing a default here
    // would silently change a stored profile.
    TimeRangeInput none;
    TimeRangePageValues values;
    values.kind = 10;
    ASSERT_FALSE(ValidateTimeRangePage(none, values).Failed());
    EXPECT_EQ(values.kind, 10);
    // A row number is not a kind: kind 18 exists, but the last of the 18 rows is row 17. Go
    // through TimeRangeRowOfKind to convert.
    EXPECT_EQ(TimeRangeEntries().size(), 18u);
    EXPECT_EQ(TimeRangeRowOfKind(0), 0);
    EXPECT_EQ(TimeRangeRowOfKind(1), 1);
}

TEST(ProfilePageRules, LandingPageEntries)
{
    // The two flags are the ticks beside the file and the parameter. The stored values are checked
    // on accepted rows only, so in a refused row they mean nothing.
    struct Case {
        const char* what;
        CLandingPage page;
        bool file, query;
        const char* field;
        const char* message;
        const char* storedMask;
        const char* storedName;
    } cases[] = {
        {"ticked file left blank", {true, " ", "src", "", "", false, false}, true, true, "fileMask",
         "Please enter file name", "", ""},
        {"ticked parameter left blank", {true, "/a.htm", " ", "", "", false, false}, true, true, "parameterName",
         "Please enter query parameter name", "", ""},
        {"unticked file mask is dropped", {true, "/ads/*", "src", "ppc", "", false, false}, false, true, "", "", "",
         "src"},
        {"unticked parameter is dropped", {true, " /ads/* ", "src", "ppc", "", false, false}, true, false, "", "",
         "/ads/*", ""},
        {"nothing ticked", {true, "/ads/*", "src", "", "", false, false}, false, false, "parameterName",
         "Please enter file name and/or query parameter name", "", ""},
    };
    for (const Case& c : cases) {
        LandingPageInput input{c.page, c.file, c.query};
        const PageError error = ValidateLandingPage(input);
        EXPECT_EQ(error.field, c.field) << c.what;
        EXPECT_EQ(error.prompt.text, c.message) << c.what;
        if (!error.Failed()) {
            EXPECT_EQ(input.page.FileMask, c.storedMask) << c.what;
            EXPECT_EQ(input.page.ParameterName, c.storedName) << c.what;
        }
    }
    // Only a parameter: the list shows "*" before the "?".
    LandingPageInput onlyQuery{{true, "/x", "src", "ppc", "Google", false, false}, false, true};
    ASSERT_FALSE(ValidateLandingPage(onlyQuery).Failed());
    // rfind with position 0 can match only at the start, so this asks whether the description
    // begins with the text.
    EXPECT_EQ(onlyQuery.page.GetDescription().rfind("*?src=ppc", 0), 0u) << onlyQuery.page.GetDescription();

    // Both flags start as the opposite of what is expected, which proves that the call sets both.
    // An empty entry starts with only the parameter ticked.
    bool file = true, query = false;
    LandingPageChecks(CLandingPage{}, file, query);
    EXPECT_FALSE(file);
    EXPECT_TRUE(query);

    // The first of several equal names stays in its place and nothing is sorted.
    const std::vector<std::string> engines = UniqueEngineNames({"Google", "Bing", "Google", "Yahoo"});
    EXPECT_EQ(engines, (std::vector<std::string>{"Google", "Bing", "Yahoo"}));
    // The lookup ignores case and accepts the beginning of a name. An unknown name falls back to
    // the first row, and only an empty list gives -1.
    EXPECT_EQ(EngineRow(engines, "bing"), 1);
    EXPECT_EQ(EngineRow(engines, "Ya"), 2);
    EXPECT_EQ(EngineRow(engines, "Nowhere"), 0);
    EXPECT_EQ(EngineRow({}, "Google"), -1);
}

TEST(ProfilePageRules, SortedRowsIgnoreCase)
{
    const std::vector<std::string> rows = {"alpha", "Beta", "delta"};
    // Case is ignored, so the new name lands between "Beta" and "delta"; by character codes its
    // capital would come before "alpha".
    EXPECT_EQ(SortedInsertRow(rows, "Charlie"), 2);
    // A name equal to an existing one goes after it.
    EXPECT_EQ(SortedInsertRow(rows, "ALPHA"), 1);
    EXPECT_EQ(SortedInsertRow(rows, "zulu"), 3);
    EXPECT_EQ(SortedInsertRow({}, "a"), 0);
}

// The prompt is a member and TearDown unregisters it before members are destroyed, so the global
// service does not keep a pointer to a dead object.
struct ClearCacheTest : ::testing::Test {
    nvltest::TempDir dir;
    uitest::RecordingPrompt prompt;
    void SetUp() override { SetPromptService(&prompt); }
    void TearDown() override { SetPromptService(nullptr); }
};

TEST_F(ClearCacheTest, RemovesTheDatabaseWithItsJournals)
{
    const std::string db = dir / "AnalysisCache.db";
    // These suffixes are the names SQLite gives the files beside a database; the empty one stands
    // for the database itself.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ASSERT_TRUE(nvltest::WriteFileBytes(db + suffix, "x"));

    prompt.answer = PromptAnswer::No;
    // Refusing the question ends the matter: one prompt, no result message and the file still in
    // place.
    EXPECT_FALSE(ClearAnalysisCache(db, nullptr));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].title, "Cache");
    EXPECT_EQ(prompt.asked[0].buttons, PromptButtons::YesNo);
    EXPECT_TRUE(FileExists(db));

    prompt.asked.clear();
    prompt.answer = PromptAnswer::Yes;
    EXPECT_TRUE(ClearAnalysisCache(db, nullptr));
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        EXPECT_FALSE(std::filesystem::exists(db + suffix)) << suffix;
    // The question comes first and the report of the outcome second.
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].text, "Cached analysis results for this profile removed successfully.");

    prompt.asked.clear();
    // With nothing left to remove there is no question, just the notice, and the call returns
    // false.
    EXPECT_FALSE(ClearAnalysisCache(db, nullptr));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "There are no cached analysis results for this profile.");
    EXPECT_FALSE(ClearAnalysisCache("", nullptr));
}

TEST_F(ClearCacheTest, NothingIsRemovedThroughALinkAtTheCacheFolder)
{
    nvltest::TempDir outside;
    for (const char* suffix : {"", "-journal"})
        ASSERT_TRUE(nvltest::WriteFileBytes(outside / (std::string("Linked.db") + suffix), "precious"));
    const std::string link = dir / "AnalysisCache";
    // The folder part of the path is a link, so the path looks like a cache file while the real
    // files lie in the other folder.
    ASSERT_EQ(::symlink(outside.Path().c_str(), link.c_str()), 0);
    prompt.answer = PromptAnswer::Yes;
    EXPECT_FALSE(ClearAnalysisCache(link + "/Linked.db", nullptr));
    // The refusal comes after the user has said Yes, hence a question and then a failure message.
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].text, "Cannot clear cache for this profile.");
    // Contents are compared, not just existence, so emptying or rewriting the files would be
    // noticed too.
    for (const char* suffix : {"", "-journal"})
        EXPECT_EQ(nvltest::ReadFileBytes(outside / (std::string("Linked.db") + suffix)), "precious") << suffix;
}

TEST_F(ClearCacheTest, AFailedRemovalIsReportedAndKeepsTheJournal)
{
    // A database that cannot be removed (a non-empty folder in its place).
    const std::string db = dir / "Busy.db";
    // Unlike a permission bit, a non-empty folder resists plain file removal even when the tests
    // run as root.
    std::filesystem::create_directories(db + "/inside");
    ASSERT_TRUE(nvltest::WriteFileBytes(db + "-journal", "x"));
    prompt.answer = PromptAnswer::Yes;
    EXPECT_FALSE(ClearAnalysisCache(db, nullptr));
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].text, "Cannot clear cache for this profile.");
    EXPECT_EQ(prompt.asked[1].icon, PromptIcon::Warning);
    // SQLite may need the journal to undo an unfinished transaction, so it must not go while its
    // database stays. The database therefore has to be removed first.
    EXPECT_TRUE(std::filesystem::exists(db + "-journal"));
}

} // namespace
