// The rules of the dialogs and the window placement, without widgets.

#include "settings/Options.h"
#include "ui/logic/DialogLogic.h"
#include "ui/logic/Display.h"
#include "ui/logic/WindowPlacement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

TEST(ProgressFill, FillsExactlyToThePositionInsideTheRange)
{
    // The expected edge is left plus the width times the share of the range covered: for the
    // offset rectangle 10 + 200 * 25 / 100 = 60. Positions outside the range are held to its ends.
    // In the last row 30000 * 1000000000 does not fit in 32 bits, so a plain int product would
    // overflow.
    struct Case {
        int left, right, lower, upper, position, expected;
    } cases[] = {
        {0, 200, 0, 100, 50, 100},    // half
        {0, 200, 0, 100, 0, 0},       // nothing
        {0, 200, 0, 100, 150, 200},   // above the range: all
        {0, 200, 0, 100, -5, 0},      // below the range: nothing
        {10, 210, 0, 100, 25, 60},    // offset rectangle
        {0, 200, 50, 50, 50, 0},      // empty range fills nothing
        {0, 200, 60, 40, 50, 0},      // reversed range fills nothing
        {0, 30000, 0, 2000000000, 1000000000, 15000},   // no overflow in the product
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressFillRight(c.left, c.right, c.lower, c.upper, c.position), c.expected)
            << c.left << ".." << c.right << " range " << c.lower << ".." << c.upper << " pos " << c.position;
}

TEST(PageHostLayout, GrowsByThePageAndMovesTheButtons)
{
    // Page 300 x 200 over a 200 x 100 placeholder; separator at 110, OK at 120.
    const PageHostLayout shown = ComputePageHostLayout(300, 200, 200, 100, 110, 120, true);
    EXPECT_EQ(shown.growWidth, 100);
    EXPECT_EQ(shown.growHeight, 100);
    EXPECT_EQ(shown.buttonsDx, 100);
    EXPECT_EQ(shown.buttonsDy, 100);
    EXPECT_EQ(shown.separatorDy, 100);
    EXPECT_EQ(shown.separatorGrow, 100);
    // Without the separator the buttons take its line.
    const PageHostLayout hidden = ComputePageHostLayout(300, 200, 200, 100, 110, 120, false);
    // The buttons move up by the gap between separator and OK, 120 - 110 = 10, which leaves 100 -
    // 10 = 90. The separator's own shift stays 100 although it is not shown.
    EXPECT_EQ(hidden.growHeight, 90);
    EXPECT_EQ(hidden.buttonsDy, 90);
    EXPECT_EQ(hidden.separatorDy, 100);
}

TEST(CheckList, LongTextsAreCutAtACharacterBoundary)
{
    EXPECT_EQ(CheckListDisplayText(std::string(1500, 'a')), std::string(1000, 'a'));
    EXPECT_EQ(CheckListDisplayText(std::string(1000, 'b')), std::string(1000, 'b'));
    // A two-byte character across the limit is left out whole.
    const std::string text = std::string(999, 'c') + "\xc3\xa9" + "tail";
    // The character takes bytes 1000 and 1001, so a plain cut at 1000 bytes would keep half of it
    // and leave broken UTF-8.
    EXPECT_EQ(CheckListDisplayText(text), std::string(999, 'c'));
}

TEST(CheckList, StatesAndImages)
{
    struct Case {
        int state;
        bool threeState;
        int next;
    } cycle[] = {{0, false, 1}, {1, false, 0}, {0, true, 1}, {1, true, 2}, {2, true, 0}};
    for (const Case& c : cycle)
        EXPECT_EQ(NextCheckState(c.state, c.threeState), c.next) << c.state << " three-state " << c.threeState;
    EXPECT_EQ(CheckImageIndex(0, false), 0);
    EXPECT_EQ(CheckImageIndex(1, false), 1);
    EXPECT_EQ(CheckImageIndex(0, true), 2);
    EXPECT_EQ(CheckImageIndex(1, true), 3);
}

TEST(LanguageList, EnglishFirstAndNeverTwice)
{
    // The English row is put in front by the function itself, and the lower-case english from the
    // input counts as the same language. The second Deutsch is dropped as well.
    const std::vector<std::string> rows = BuildLanguageList({"Deutsch", "english", "Espa\xc3\xb1ol", "Deutsch"});
    EXPECT_EQ(rows, (std::vector<std::string>{"English", "Deutsch", "Espa\xc3\xb1ol"}));
    // Matching ignores case and accepts the start of a name: deutsch finds row 1, Esp finds row 2.
    // An unknown name such as Klingon falls back to row 0, which is English.
    struct Case {
        const char* current;
        int row;
    } cases[] = {{"deutsch", 1}, {"Esp", 2}, {"", 0}, {"Klingon", 0}, {"ENGLISH", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FindLanguageRow(rows, c.current), c.row) << c.current;
    // An empty list has no row 0 to fall back on, so the answer is -1.
    EXPECT_EQ(FindLanguageRow({}, "English"), -1);
}

TEST(DnsReminder, TheBoxTurnsTheReminderOffOnlyWhenItChanged)
{
    COptions options(COptions::DeferPreparation{});
    // The box is the opposite of the option: ticked means no reminder. In the first row the
    // reminder is on and the box ticked, so the option changes to off; in the last it is off and
    // the box clear, so it changes to on. The middle rows already agree and report no change.
    struct Case {
        bool reminder, ticked, changed, reminderAfter;
    } cases[] = {
        {true, true, true, false},
        {true, false, false, true},
        {false, true, false, false},
        {false, false, true, true},
    };
    for (const Case& c : cases) {
        options.DNSReminder = c.reminder;
        EXPECT_EQ(DnsRemindBoxFromOptions(options), !c.reminder);
        EXPECT_EQ(ApplyDnsRemindBox(options, c.ticked), c.changed);
        EXPECT_EQ(options.DNSReminder, c.reminderAfter);
    }
}

TEST(TrackedFile, AnEmptyMaskIsRefused)
{
    for (const char* mask : {"", "   ", "\t \r\n"}) {
        const PromptRequest problem = ValidateTrackedFileMask(mask);
        EXPECT_EQ(problem.text, "Please enter tracked file name") << '"' << mask << '"';
        EXPECT_EQ(problem.title, "Tracking");
        EXPECT_EQ(problem.icon, PromptIcon::Warning);
    }
    EXPECT_TRUE(ValidateTrackedFileMask(" /downloads/*.zip ").text.empty());
}

TEST(AnalysisErrorPrompt, OnlyAFailedRunShowsABox)
{
    ProfileAnalysisResult result;
    result.outcome = AnalysisOutcome::Failed;
    result.errorMessage = "No data";
    result.errorTitle = "Report";
    result.helpTopic = "nodata.htm";
    const PromptRequest box = MakeAnalysisErrorPrompt(result);
    // Logs with nothing to count: what became of their lines follows.
    EXPECT_EQ(box.text, "No data\n\n" + DescribeLinesRead(result));
    EXPECT_EQ(box.title, "Report");
    EXPECT_EQ(box.helpTopic, "nodata.htm");
    // The error text set above stays in the result, so it is the outcome alone that keeps the box
    // away.
    for (AnalysisOutcome quiet : {AnalysisOutcome::Succeeded, AnalysisOutcome::Cancelled}) {
        result.outcome = quiet;
        EXPECT_TRUE(MakeAnalysisErrorPrompt(result).text.empty());
    }
    // A failure without a text still says that it failed.
    ProfileAnalysisResult bare;
    bare.outcome = AnalysisOutcome::Failed;
    EXPECT_FALSE(MakeAnalysisErrorPrompt(bare).text.empty());
}

TEST(AnalysisErrorPrompt, LogsWithNothingToCountSayWhatBecameOfTheirLinesBeforeTheHelp)
{
    ProfileAnalysisResult result;
    result.outcome = AnalysisOutcome::Failed;
    result.errorTitle = "Analysis";
    result.errorMessage = "The analyzed log files don't contain any information, which can be analyzed by the "
                          "program.\n\nClick Help to read more about this issue.";
    result.helpTopic = "nodata.htm";
    result.lines = 10;
    result.rejected.invalidField = 10;
    // The summary of the lines goes in before the closing help sentence, not at the end, so that
    // the hint to click Help remains last.
    EXPECT_EQ(MakeAnalysisErrorPrompt(result).text,
              "The analyzed log files don't contain any information, which can be analyzed by the program.\n\n"
              "10 lines read, 10 rejected: 10 lines with an invalid field.\n\n"
              "Click Help to read more about this issue.");
    // Any other failure is told as it is.
    result.helpTopic = "log_formats.htm";
    // Only the help topic has changed; the line counts are still there. The topic therefore
    // decides whether the summary is added.
    EXPECT_EQ(MakeAnalysisErrorPrompt(result).text, result.errorMessage);
}

// The box at the end of a run that did not fail: its warnings (a damaged
// log, say) first, then its notices; none without either.
TEST(AnalysisNoticePrompt, WarningsComeFirstAndSetTheIcon)
{
    ProfileAnalysisResult result;
    result.outcome = AnalysisOutcome::Succeeded;
    EXPECT_TRUE(MakeAnalysisNoticePrompt(result).text.empty());
    result.notices = {"Report written"};
    PromptRequest box = MakeAnalysisNoticePrompt(result);
    EXPECT_EQ(box.text, "Report written");
    EXPECT_EQ(box.title, "Report");
    EXPECT_EQ(box.icon, PromptIcon::Information);
    result.warnings = {"Cannot read all of log file /logs/a.gz\n\nunexpected end of file", "Skipped log file /b"};
    box = MakeAnalysisNoticePrompt(result);
    // Warnings and notices are joined with a blank line between entries. The first warning has a
    // blank line of its own, which is kept, so the text cannot be split back into entries.
    EXPECT_EQ(box.text, "Cannot read all of log file /logs/a.gz\n\nunexpected end of file\n\nSkipped log file "
                        "/b\n\nReport written");
    EXPECT_EQ(box.title, "Analysis");
    EXPECT_EQ(box.icon, PromptIcon::Warning);
    result.notices.clear();
    EXPECT_EQ(MakeAnalysisNoticePrompt(result).icon, PromptIcon::Warning);
    result.outcome = AnalysisOutcome::Failed;
    // The warnings are still in the result here. A failed run gets its box from
    // MakeAnalysisErrorPrompt, so this one must stay empty to avoid two boxes.
    EXPECT_TRUE(MakeAnalysisNoticePrompt(result).text.empty());
}

TEST(AnalysisActivityEntry, CancelAndFailureAreLoggedSuccessIsNot)
{
    // Success writes no entry, a cancel is written with kind 0 and a failure with kind 1. The
    // profile name goes between quotes unchanged, so the inner quotes of My "Site" are not escaped
    // and the closing ones stand doubled.
    struct Case {
        AnalysisOutcome outcome;
        const char* title;
        const char* message;
        bool write;
        int32_t kind;
        const char* line;
    };
    const Case cases[] = {
        {AnalysisOutcome::Succeeded, "", "", false, 0, ""},
        {AnalysisOutcome::Cancelled, "", "", true, 0, "Analysis: Cancelled"},
        {AnalysisOutcome::Failed, "Log", "Cannot open file /x.log", true, 1,
         "Log: Cannot open file /x.log (analyzing profile \"My \"Site\"\")"},
    };
    for (const Case& c : cases) {
        ProfileAnalysisResult result;
        result.outcome = c.outcome;
        result.errorTitle = c.title;
        result.errorMessage = c.message;
        const ActivityEntry entry = MakeAnalysisActivityEntry(result, "My \"Site\"");
        EXPECT_EQ(entry.write, c.write) << c.line;
        EXPECT_EQ(entry.kind, c.kind) << c.line;
        EXPECT_EQ(entry.message, c.line);
    }
    // The program's log starts switched off and writes nothing.
    EXPECT_FALSE(GetAppActivityLog().IsEnabled());
    EXPECT_FALSE(GetAppActivityLog().Write("x", 0, ""));
}

// Keeps the values in memory. A missing name yields the default the caller passed, so the cases
// below see the defaults of ReadWindowPlacement itself.
struct MapStore : CPlacementStore {
    int ReadInt(const std::string& name, int defaultValue) const override
    {
        const auto it = values.find(name);
        return it == values.end() ? defaultValue : it->second;
    }
    void WriteInt(const std::string& name, int value) override { values[name] = value; }
    std::map<std::string, int> values;
};

TEST(WindowPlacement, StoredValuesAndTheirDefaults)
{
    // The rectangle counts only with all four edges and some area; otherwise useDefault is set,
    // while stored widths are still read. State 3 is shown maximised, 2 and 0 become normal. A
    // width of 0 is treated like a missing one and gives -1. Of 0x10064 the low 16 bits are 0x64,
    // which is 100.
    struct Case {
        const char* what;
        std::map<std::string, int> stored;
        bool useDefault;
        int state;
        std::vector<int> widths;
    } cases[] = {
        {"nothing stored", {}, true, PlacementNormal, {-1, -1}},
        {"no Bottom", {{"Left", 10}, {"Top", 20}, {"Right", 500}}, true, PlacementNormal, {-1, -1}},
        {"whole rectangle", {{"Left", 10}, {"Top", 20}, {"Right", 500}, {"Bottom", 400}}, false, PlacementNormal,
         {-1, -1}},
        {"maximised", {{"Left", 0}, {"Top", 0}, {"Right", 9}, {"Bottom", 9}, {"State", 3}}, false,
         PlacementMaximized, {-1, -1}},
        {"minimised shows normally", {{"Left", 0}, {"Top", 0}, {"Right", 9}, {"Bottom", 9}, {"State", 2}}, false,
         PlacementNormal, {-1, -1}},
        {"state 0 shows normally", {{"State", 0}}, true, PlacementNormal, {-1, -1}},
        {"rectangle without area", {{"Left", 50}, {"Top", 0}, {"Right", 50}, {"Bottom", 9}}, true, PlacementNormal,
         {-1, -1}},
        {"column widths", {{"ColumnWidth0", 200}, {"ColumnWidth1", 0}}, true, PlacementNormal, {200, -1}},
        {"width keeps its low 16 bits", {{"ColumnWidth0", 0x10064}}, true, PlacementNormal, {100, -1}},
    };
    for (const Case& c : cases) {
        MapStore store;
        store.values = c.stored;
        const WindowPlacement placement = ReadWindowPlacement(store, 2);
        EXPECT_EQ(placement.useDefault, c.useDefault) << c.what;
        EXPECT_EQ(placement.state, c.state) << c.what;
        EXPECT_EQ(placement.columnWidths, c.widths) << c.what;
    }
}

TEST(WindowPlacement, WrittenPlacementReadsBack)
{
    WindowPlacement placement;
    placement.left = 30;
    placement.top = 40;
    placement.right = 830;
    placement.bottom = 640;
    placement.state = PlacementMinimized;
    placement.columnWidths = {150, 420};
    MapStore store;
    WriteWindowPlacement(store, placement);
    EXPECT_EQ(store.values["State"], PlacementNormal);   // a minimised window comes back normal
    const WindowPlacement back = ReadWindowPlacement(store, 2);
    EXPECT_FALSE(back.useDefault);
    EXPECT_EQ(back.left, 30);
    EXPECT_EQ(back.bottom, 640);
    // Both widths lie below 65536, so the cut to 16 bits on reading leaves them as they were.
    EXPECT_EQ(back.columnWidths, placement.columnWidths);
}

// Environment variables of one case, restored afterwards.
struct ScopedEnv {
    // A value of nullopt means that the variable is to be absent. The old value is copied into
    // saved before the change, since setenv may invalidate the pointer from getenv.
    explicit ScopedEnv(std::map<std::string, std::optional<std::string>> values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }
    // Declared inside a loop body, the object restores at the end of each round, so one case
    // cannot leak into the next. Names that had no value before are removed, not set to an empty
    // one.
    ~ScopedEnv()
    {
        for (const auto& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> saved;
};

TEST(Display, MissingDisplayIsNamedBeforeTheToolkitStarts)
{
    // The platform name decides what is needed: offscreen asks for no display, xcb and wayland do.
    // A local display such as :4711 can be checked through its socket, while for another host that
    // check is not possible and no reason is given.
    struct Case {
        std::optional<std::string> platform, display, wayland;
        bool missing;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, true},
        {std::nullopt, std::string(":4711"), std::nullopt, true},     // no server socket
        {std::nullopt, std::string("garbage"), std::nullopt, true},
        {std::string("offscreen"), std::nullopt, std::nullopt, false},
        {std::string("xcb"), std::nullopt, std::nullopt, true},
        {std::string("wayland"), std::nullopt, std::string("no-such-socket"), true},
        {std::nullopt, std::string("remotehost:0"), std::nullopt, false},   // another host: left to the toolkit
    };
    for (const Case& c : cases) {
        ScopedEnv env({{"QT_QPA_PLATFORM", c.platform}, {"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland}});
        const std::string reason = DescribeMissingDisplay();
        EXPECT_EQ(!reason.empty(), c.missing) << c.platform.value_or("-") << " " << c.display.value_or("-");
        EXPECT_EQ(reason.find('\n'), std::string::npos);
    }
}

} // namespace
