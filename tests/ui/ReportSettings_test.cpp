// The report item dialogs and the settings pages of a report destination,
// without widgets: what they load, what they refuse and what they store.

#include "settings/CustomReportTable.h"
#include "settings/Options.h"
#include "settings/ValueColumns.h"
#include "settings/WebServerSettings.h"
#include "ui/logic/ReportDestLogic.h"
#include "ui/logic/ReportItemLogic.h"
#include "ui/logic/ReportSettingsLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the form logic as a dialog would: a settings object is loaded into a form, the test edits
// the form's fields, and a save or validate call either stores the result or returns a problem
// with the refused field and a prompt. Loading has to come first, because the save calls read row
// numbers and ticks against the column and language lists that loading put into the form. Two
// conventions recur: a stored -1 means no choice of its own, and in the lists headed by "Default"
// row 0 is that entry, so real choices start at row 1. The dashboard and destination lists are
// tested as models that carry their own selection from step to step. Most rules are written as
// tables of cases, and the streamed text tells which row failed.
CReportItemSettings Item(int32_t kind, int64_t hideable = 0, int64_t sortable = 0)
{
    CReportItemSettings item;
    item.kind = kind;
    item.hideableColumns = hideable;
    item.sortableColumns = sortable;
    return item;
}

// Keeps the order of the columns, so one comparison with a literal list checks the content, the
// sequence and the count together.
std::vector<std::string> Names(const std::vector<ReportColumnEntry>& columns)
{
    std::vector<std::string> out;
    for (const ReportColumnEntry& c : columns)
        out.push_back(c.name);
    return out;
}

// ---------------------------------------------------------------- item dialog

TEST(ReportItemDialog, RowCountsAreRefusedOutsideTheRangeOfTheKind)
{
    // The limits depend on the kind: for kind 8 the counts 2 and 10 pass while 1 and 11 do not,
    // kind 9 takes 1, and kind 0 runs from 1 to 10000. Blanks around a number are tolerated, but
    // "12x" is refused instead of being read as 12. Kinds 4, 11 and 13 have a second count that is
    // checked as well.
    struct Case {
        int32_t kind;
        const char* rows;
        const char* subRows;
        bool accepted;
        // Name of the field the dialog should return to; empty when the input is accepted.
        const char* field;
    } cases[] = {
        {8, "1", "", false, "rows"},   {8, "2", "", true, ""},    {8, "10", "", true, ""},
        {8, "11", "", false, "rows"},  {9, "1", "", true, ""},    {10, "11", "", false, "rows"},
        {0, "10000", "", true, ""},    {0, "10001", "", false, "rows"}, {0, "0", "", false, "rows"},
        {0, "abc", "", false, "rows"}, {0, " 12 ", "", true, ""}, {0, "12x", "", false, "rows"},
        {4, "5", "0", false, "subRows"}, {11, "5", "3", true, ""}, {13, "5", "10001", false, "subRows"},
    };
    for (const Case& c : cases) {
        CReportItemSettings item = Item(c.kind);
        // No case enters 77, so finding it afterwards proves that a refused save left the item
        // alone.
        item.rows = 77;
        ReportItemForm form = LoadReportItemForm(item, nullptr);
        // The box must be ticked for the texts to count; with it unticked the save would store -1
        // and never reach the range check.
        form.customCount = true;
        form.rowsText = c.rows;
        // Most rows leave this empty. Kind 0 is still accepted then, so the second count is only
        // demanded from kinds that have one.
        form.subRowsText = c.subRows;
        const ReportFormProblem problem = SaveReportItemForm(form, item);
        EXPECT_EQ(problem.Ok(), c.accepted) << c.kind << " " << c.rows;
        EXPECT_EQ(problem.field, c.field) << c.kind << " " << c.rows;
        if (c.accepted) {
            // std::stoi skips leading blanks and stops at the first character after the digits, so
            // the accepted " 12 " is compared as 12.
            EXPECT_EQ(item.rows, std::stoi(c.rows)) << c.kind;
        } else {
            EXPECT_EQ(item.rows, 77) << "a refusal stores nothing";
            EXPECT_NE(problem.prompt.text.find("between"), std::string::npos);
        }
    }
}

// A count that does not apply is stored as -1, not left at its former value. This holds for kind 0
// with the box unticked and for kinds 3, 5, 6 and 7 even with it ticked.
TEST(ReportItemDialog, UntickedCountsAndKindsWithoutCountsStoreMinusOne)
{
    for (int32_t kind : {0, 3, 5, 6, 7}) {
        CReportItemSettings item = Item(kind);
        // Both counts start as real values, so the -1 found at the end can only have been written
        // by the save.
        item.rows = 20;
        item.subRows = 20;
        ReportItemForm form = LoadReportItemForm(item, nullptr);
        form.customCount = kind == 0 ? false : true;  // kinds 3, 5, 6, 7 ignore the box
        // 15 would be a valid count for kind 0, so it is the unticked box and not the range that
        // keeps it out.
        form.rowsText = "15";
        EXPECT_TRUE(SaveReportItemForm(form, item).Ok());
        EXPECT_EQ(item.rows, -1) << kind;
        EXPECT_EQ(item.subRows, -1) << kind;
    }
}

TEST(ReportItemDialog, LoadShowsEffectiveCountsAndColumnTicks)
{
    // The bits 0x2, 0x4 and 0x8 are Hits, Page Views and Visitors. All three can be hidden, but
    // only Hits and Visitors can be sorted by, which makes the two lists of the form differ.
    CReportItemSettings item = Item(4, 0x2 | 0x4 | 0x8, 0x2 | 0x8);
    ReportItemForm form = LoadReportItemForm(item, nullptr);
    // An item without its own counts leaves the box unticked, yet the form still shows the numbers
    // that are in effect.
    EXPECT_FALSE(form.customCount);
    EXPECT_EQ(form.rowsText, "50");      // the options' default for tables
    EXPECT_EQ(form.subRowsText, "50");
    EXPECT_FALSE(form.customColumns);
    EXPECT_EQ(Names(form.columns), (std::vector<std::string>{"Hits", "Page Views", "Visitors"}));
    EXPECT_EQ(form.columnTicked, (std::vector<bool>{true, true, true}));
    // "Default" is put before the sortable columns, so row 1 is Hits and row 2 is Visitors; Page
    // Views is missing because its bit is not in the sortable mask.
    EXPECT_EQ(Names(form.baseEntries), (std::vector<std::string>{"Default", "Hits", "Visitors"}));
    EXPECT_EQ(form.baseRow, 0);

    item.rows = 12;
    // Ticks are the inverse of the hidden mask: 0x4 is the second hideable column, so the second
    // tick is cleared and the other two stay.
    item.hiddenColumns = 0x4;
    item.sortColumn = 0x8;
    form = LoadReportItemForm(item, nullptr);
    EXPECT_TRUE(form.customCount);
    EXPECT_EQ(form.rowsText, "12");
    EXPECT_TRUE(form.customColumns);
    EXPECT_EQ(form.columnTicked, (std::vector<bool>{true, false, true}));
    // 0x8 is the second sortable column, and the leading "Default" moves it to row 2.
    EXPECT_EQ(form.baseRow, 2);

    // A sort column outside the sortable ones selects nothing; saving stores -1.
    item.sortColumn = 0x4;
    // 0x4 is a column of this item but not a sortable one. The result is row -1, no selection,
    // which differs from row 0, where "Default" is selected.
    form = LoadReportItemForm(item, nullptr);
    EXPECT_EQ(form.baseRow, -1);
    EXPECT_TRUE(SaveReportItemForm(form, item).Ok());
    EXPECT_EQ(item.sortColumn, -1);
}

// Masks are int64_t from end to end. A 32-bit step anywhere between form and item would lose the
// high bits and the choice with them.
TEST(ReportItemDialog, HiddenColumnsAndBaseColumnAre64Bit)
{
    // General Statistics rows lie above bit 31.
    const int64_t rows = kGeneralStatisticsRowsMask;
    CReportItemSettings item = Item(ReportItemSummary, rows, 0);
    ReportItemForm form = LoadReportItemForm(item, nullptr);
    // An empty list would let the loop below run zero times, so the test stops here instead of
    // going on with nothing to untick.
    ASSERT_FALSE(form.columns.empty());
    form.customColumns = true;
    for (std::size_t i = 0; i < form.columns.size(); ++i)
        form.columnTicked[i] = form.columns[i].name != "Total Bandwidth";
    EXPECT_TRUE(SaveReportItemForm(form, item).Ok());
    // 0x800000000 is bit 35. Cut to 32 bits it would be 0, which reads as nothing hidden.
    EXPECT_EQ(item.hiddenColumns, 0x800000000LL);
    // Every column unticked hides them all.
    std::fill(form.columnTicked.begin(), form.columnTicked.end(), false);
    EXPECT_TRUE(SaveReportItemForm(form, item).Ok());
    // With no tick left, the hidden mask equals the whole hideable mask, so the listed columns
    // cover each bit of it.
    EXPECT_EQ(item.hiddenColumns, rows);
    // Unticking the box forgets the choice.
    form.customColumns = false;
    EXPECT_TRUE(SaveReportItemForm(form, item).Ok());
    // Stored as -1, not 0: 0 would be a choice of its own that hides nothing.
    EXPECT_EQ(item.hiddenColumns, -1);

    // The sortable bits are Hits and Bandwidth, so the base list is Default, Hits, Bandwidth and
    // row 2 maps back to 0x10.
    CReportItemSettings sorted = Item(0, 0x2 | 0x10, 0x2 | 0x10);
    form = LoadReportItemForm(sorted, nullptr);
    form.baseRow = 2;  // Bandwidth
    EXPECT_TRUE(SaveReportItemForm(form, sorted).Ok());
    EXPECT_EQ(sorted.sortColumn, 0x10);
    form.baseRow = 0;  // Default
    EXPECT_TRUE(SaveReportItemForm(form, sorted).Ok());
    // Going back to row 0 clears the earlier 0x10, so an old sort column does not survive the
    // return to the default.
    EXPECT_EQ(sorted.sortColumn, -1);
}

TEST(ReportItemDialog, LayoutByKind)
{
    // Kind 0 appears twice on purpose of the masks: with 0xE and 0xA the base column sorts the
    // table and more, with 0x3 and 0x3 it is only described as feeding the associated charts. The
    // explanation therefore depends on the masks as well as on the kind.
    struct Case {
        int32_t kind;
        int64_t hideable, sortable;
        const char* caption;
        bool notice, counts, second;
        const char* prefix;
        const char* suffix;
        bool dataBox;
        const char* explanationStart;
    } cases[] = {
        {0, 0xE, 0xA, "Table Properties", false, true, false, "Show top", "items", false,
         "Data from the base column is used to sort the table and"},
        {1, 0, 0, "Table Properties", false, true, false, "Show last", "items", false, ""},
        {4, 0, 0, "Table Properties", false, true, true, "Show top", "search engines", false, ""},
        {12, 0, 0xA, "Table Properties", false, true, true, "Show top", "groups", false,
         "Data from the base column is used to sort the table."},
        {5, kGeneralStatisticsRowsMask, 0, "Table Properties", false, false, false, "Show top", "items", true, ""},
        {6, 0, 0, "Chart Properties", true, false, false, "Show top", "items", false, ""},
        {3, 0, 0, "Table Properties", true, false, false, "Show top", "items", false, ""},
        {8, 0, 0, "Chart Properties", false, true, false, "Show top", "items", false, ""},
        {0, 0x3, 0x3, "Table Properties", false, true, false, "Show top", "items", false,
         "Data from the base column is used in the associated charts."},
    };
    for (const Case& c : cases) {
        const ReportItemLayout layout = ComputeReportItemLayout(Item(c.kind, c.hideable, c.sortable));
        EXPECT_EQ(layout.caption, c.caption) << c.kind;
        // Only the presence of a notice is compared, so its wording can change without touching
        // the table.
        EXPECT_EQ(!layout.notice.empty(), c.notice) << c.kind;
        EXPECT_EQ(layout.showCounts, c.counts) << c.kind;
        EXPECT_EQ(layout.showSecondLine, c.second) << c.kind;
        EXPECT_EQ(layout.firstPrefix, c.prefix) << c.kind;
        EXPECT_EQ(layout.firstSuffix, c.suffix) << c.kind;
        EXPECT_EQ(layout.dataBox, c.dataBox) << c.kind;
        // The column list and the base column box follow from the masks alone: a zero mask hides
        // the control whatever the kind is.
        EXPECT_EQ(layout.showColumns, c.hideable != 0) << c.kind;
        EXPECT_EQ(layout.showBase, c.sortable != 0) << c.kind;
        // rfind with position 0 can only match at the start, so this is a prefix test. An empty
        // expected start matches any explanation, which leaves the text open in those rows.
        EXPECT_EQ(layout.baseExplanation.rfind(c.explanationStart, 0), 0u) << c.kind;
    }
}

TEST(ChangeReportItemsDialog, OffersNamedColumnsUpToAverageRanking)
{
    const std::vector<ReportColumnEntry> columns = ChangeReportItemsColumns();
    const std::vector<std::string> names = Names(columns);
    EXPECT_EQ(names.front(), "Country");
    EXPECT_EQ(names.back(), "Bandwidth");
    for (const std::string& name : names) {
        // Slots without a name are left out of the list, so list rows and value slots do not line
        // up one to one; the mask has to be built through the column entries.
        EXPECT_FALSE(name.empty());
        EXPECT_NE(name, "Total Hits");
    }
    EXPECT_EQ(columns.size(), 19u);  // 21 value slots less the two unnamed sums
    // Mask to ticks and back must give the same mask. Hits and Bandwidth are used here, and both
    // are in the offered list.
    const std::vector<bool> ticks = ChangeReportItemsTicks(columns, 0x2 | 0x10);
    EXPECT_EQ(ChangeReportItemsMask(columns, ticks), 0x2 | 0x10);
    // Actions 0 and 2 need no columns, so the list is disabled and the neutral label is shown.
    // Action 3 enables it with the "show" label and action 4 with the "hide" label; in each row
    // exactly one label is on.
    struct Case {
        int action;
        bool enabled, both, show, hide;
    } cases[] = {{0, false, true, false, false}, {2, false, true, false, false},
                 {3, true, false, true, false},  {4, true, false, false, true}};
    for (const Case& c : cases) {
        const ChangeReportItemsLabels labels = ComputeChangeReportItemsLabels(c.action);
        EXPECT_EQ(labels.listEnabled, c.enabled) << c.action;
        EXPECT_EQ(labels.showBoth, c.both) << c.action;
        EXPECT_EQ(labels.showShow, c.show) << c.action;
        EXPECT_EQ(labels.showHide, c.hide) << c.action;
    }
}

// ---------------------------------------------------------------- report format

struct ReportFormatTest : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so a test may change these options without
    // affecting the others.
    COptions options{COptions::DeferPreparation{}};
    void SetUp() override
    {
        // The global texts differ from those the tests put into a format, so a loaded form reveals
        // which of the two sources a value came from.
        options.GlobalTitle = "Global title";
        options.PageExtension = "html";
        options.IndexPageName = "start";
    }
};

TEST_F(ReportFormatTest, LanguageListNeverListsANameTwice)
{
    // English was passed in second place but comes out once, directly after "Default". The literal
    // is split after \xa7 because a hex escape takes in the hex digits that follow it, and the "a"
    // of "ais" is one.
    EXPECT_EQ(BuildFormatLanguageList({"Deutsch", "English", "Fran\xc3\xa7" "ais"}),
              (std::vector<std::string>{"Default", "English", "Deutsch", "Fran\xc3\xa7" "ais"}));
    CReportFormat format;
    // With only Deutsch passed in, the list is Default, English, Deutsch, so Deutsch is row 2. A
    // group that is switched off, an empty language and a name not in the list fall back to row 0.
    struct Case {
        bool custom;
        const char* language;
        int row;
    } cases[] = {{true, "Deutsch", 2}, {false, "Deutsch", 0}, {true, "", 0}, {true, "Klingon", 0}};
    for (const Case& c : cases) {
        format.CustomGeneral = c.custom;
        format.Language = c.language;
        EXPECT_EQ(LoadReportFormatForm(format, options, {"Deutsch"}).languageRow, c.row) << c.language;
    }
}

TEST_F(ReportFormatTest, LoadShowsTheGlobalValuesOfGroupsNotCustomised)
{
    CReportFormat format;
    format.Title = "Own";
    // The title's own flag is set while its group, CustomGeneral, is still off. The group decides,
    // so the form below shows the box unticked and the global title.
    format.CustomTitleOn = true;
    format.PageExtension = "php";
    format.CustomPageExtensionOn = true;
    // Style 1 is loaded as row 2, because row 0 stands for the default; as long as the group is
    // off the row stays 0.
    format.Style = 1;
    ReportFormatForm form = LoadReportFormatForm(format, options, {});
    EXPECT_FALSE(form.customTitle);
    EXPECT_EQ(form.title, "Global title");
    EXPECT_EQ(form.extension, "html");
    EXPECT_EQ(form.styleRow, 0);
    format.CustomGeneral = true;
    format.CustomHtml = true;
    form = LoadReportFormatForm(format, options, {});
    EXPECT_EQ(form.title, "Own");
    EXPECT_EQ(form.extension, "php");
    // The HTML group is on, but the index name has no flag of its own set, so this single text
    // still comes from the options.
    EXPECT_EQ(form.indexName, "start");
    EXPECT_EQ(form.styleRow, 2);
    // A field can be edited only if both its group and its own box are ticked, hence the title and
    // the extension but not the index name.
    const ReportFormatEnabling on = ComputeReportFormatEnabling(form);
    EXPECT_TRUE(on.title);
    EXPECT_TRUE(on.extension);
    EXPECT_FALSE(on.indexName);
}

TEST_F(ReportFormatTest, SavingRefusesBadTitlesExtensionsAndIndexNames)
{
    // A text is checked only when it would take effect. The blank title passes once its box is
    // unticked, and "a/b" passes as an extension while the HTML group is off. In effect, an
    // extension may not start with a dot or be blank, and an index name may not contain a slash,
    // colon or star.
    struct Case {
        const char* what;
        bool customGeneral, customTitle;
        const char* title;
        bool customHtml, customExtension;
        const char* extension;
        bool customIndex;
        const char* index;
        const char* field;
    } cases[] = {
        {"good", true, true, "T", true, true, "htm", true, "home", ""},
        {"blank title", true, true, "  ", true, true, "htm", true, "home", "title"},
        {"blank title unticked", true, false, "  ", false, false, "", false, "", ""},
        {"dot", true, false, "", true, true, ".htm", false, "", "extension"},
        {"blanks ticked", false, false, "", true, true, "   ", false, "", "extension"},
        {"blanks unticked", false, false, "", true, false, "   ", false, "", ""},
        {"html off", false, false, "", false, true, "a/b", false, "", ""},
        {"index slash", false, false, "", true, false, "", true, "a/b", "indexName"},
        {"index colon", false, false, "", true, false, "", true, "c:x", "indexName"},
        {"index star", false, false, "", true, false, "", true, "x*", "indexName"},
    };
    for (const Case& c : cases) {
        CReportFormat format;
        // Starting from a loaded form keeps the fields not set below at values that the save
        // accepts, so a refusal comes from the case itself.
        ReportFormatForm form = LoadReportFormatForm(format, options, {});
        form.customGeneral = c.customGeneral;
        form.customTitle = c.customTitle;
        form.title = c.title;
        form.customHtml = c.customHtml;
        form.customExtension = c.customExtension;
        form.extension = c.extension;
        form.customIndex = c.customIndex;
        form.indexName = c.index;
        EXPECT_EQ(SaveReportFormatForm(form, format).field, c.field) << c.what;
    }
}

TEST_F(ReportFormatTest, UntickedGroupsKeepTheirTextsButDoNotApply)
{
    CReportFormat format;
    ReportFormatForm form = LoadReportFormatForm(format, options, {"Deutsch"});
    // The group is off but the title box inside it is ticked, which separates storing a text from
    // applying it.
    form.customGeneral = false;
    form.customTitle = true;
    form.title = "Typed";
    // Row 2 is Deutsch in the list Default, English, Deutsch that the form was loaded with.
    form.languageRow = 2;
    ASSERT_TRUE(SaveReportFormatForm(form, format).Ok());
    EXPECT_EQ(format.Title, "Typed");
    EXPECT_EQ(format.Language, "Deutsch");
    // Switched on after the save so that there is a global title to fall back to. The stored
    // "Typed" is passed over because CustomGeneral is off.
    options.GlobalTitleOn = true;
    EXPECT_EQ(format.GetEffectiveTitle(options), "Global title");
    // "Default" stores an empty language.
    form.languageRow = 0;
    ASSERT_TRUE(SaveReportFormatForm(form, format).Ok());
    EXPECT_EQ(format.Language, "");
}

TEST_F(ReportFormatTest, ACsvFormatSavesOnlyTheGeneralGroup)
{
    CReportFormat format;
    format.Format = CReportFormat::CSV;
    // The old extension and page size are set so that an unwanted write from the form would be
    // noticed.
    format.PageExtension = "old";
    format.PageSize = 1;
    ReportFormatForm form = LoadReportFormatForm(format, options, {});
    // These three edits belong to the HTML and PDF groups. The save succeeds for CSV but must not
    // carry them over, not even the group flag.
    form.extension = "new";
    form.pageSizeRow = 0;
    form.customHtml = true;
    ASSERT_TRUE(SaveReportFormatForm(form, format).Ok());
    EXPECT_EQ(format.PageExtension, "old");
    EXPECT_EQ(format.PageSize, 1);
    EXPECT_FALSE(format.CustomHtml);

    // The counterpart: for a PDF format the page size is taken from the form, and row 2 is stored
    // as 1.
    CReportFormat pdf;
    pdf.Format = CReportFormat::PDF;
    form = LoadReportFormatForm(pdf, options, {});
    form.customPdf = true;
    form.pageSizeRow = 2;
    form.embeddedFonts = true;
    ASSERT_TRUE(SaveReportFormatForm(form, pdf).Ok());
    EXPECT_EQ(pdf.PageSize, 1);
    EXPECT_TRUE(pdf.EmbeddedFonts);
}

// ---------------------------------------------------------------- FTP and mail

TEST(ReportFtp, ValidationTable)
{
    // The port must be a whole number from 1 to 65535, with both ends tested. A path ending in a
    // slash is right for a folder report and refused for a single file, which needs a name.
    struct Case {
        const char* what;
        const char* port;
        const char* path;
        bool folder;
        const char* server;
        const char* field;
        const char* text;
    } cases[] = {
        {"good folder", "21", "/reports/", true, "ftp.example.com", "", ""},
        {"good file", "65535", "/reports/r.pdf", false, "ftp.example.com", "", ""},
        {"port 0", "0", "/r/", true, "s", "port", "Enter an integer between 1 and 65535."},
        {"port 65536", "65536", "/r/", true, "s", "port", "Enter an integer between 1 and 65535."},
        {"port text", "ftp", "/r/", true, "s", "port", "Enter an integer between 1 and 65535."},
        {"blank folder", "21", "  ", true, "s", "path", "Please enter report folder path"},
        {"blank file", "21", "", false, "s", "path", "Please enter report file path"},
        {"file ends in slash", "21", "/reports/", false, "s", "path",
         "Please enter report path including file name"},
        {"no server", "21", "/r/", true, "  ", "server", "Please enter FTP server"},
    };
    for (const Case& c : cases) {
        ReportFtpForm form;
        form.portText = c.port;
        form.path = c.path;
        form.folderOutput = c.folder;
        form.server = c.server;
        // -5 is no valid port, so an accepted form must have overwritten it through the reference
        // parameter.
        int32_t port = -5;
        const ReportFormProblem problem = ValidateReportFtpForm(form, port);
        EXPECT_EQ(problem.field, c.field) << c.what;
        // On success the expected prompt is empty, so this line also checks that an accepted form
        // reports nothing.
        EXPECT_EQ(problem.prompt.text, c.text) << c.what;
        if (problem.Ok()) {
            EXPECT_EQ(port, std::stoi(c.port)) << c.what;
        }
    }
    // The hint has to match what the path check demands: a folder for folder output, a file path
    // otherwise.
    EXPECT_NE(ReportFtpHint(true).find("folder"), std::string::npos);
    EXPECT_NE(ReportFtpHint(false).find("file path"), std::string::npos);
}

TEST(MailContents, AttachmentNames)
{
    // The name is given without an extension, so a dot is refused, as are slashes, backslashes, a
    // question mark and blank names. A blank inside a name is fine.
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"report", true}, {"report.html", false}, {"", false}, {"   ", false},
                 {"a/b", false},   {"a\\b", false},        {"why?", false}, {"my report", true}};
    for (const Case& c : cases)
        EXPECT_EQ(ValidateMailContents(c.name).Ok(), c.ok) << c.name;
}

// ---------------------------------------------------------------- web-server users

TEST(ServerUsers, WholeNamesAnyCaseAndAllProfileUsersNeverWritten)
{
    CWebServerSettings settings;
    // "ann" is the beginning of "annie", and the cases of the names are mixed, to catch matching
    // by part of a name or by exact case. The flag on root marks a user with access to all
    // profiles.
    settings.Users = {{"Alice", false}, {"BOB", false}, {"ann", false}, {"annie", false}, {"root", true}};
    // The stored list is separated by blanks, and the double blank must not produce an empty name.
    const std::vector<ServerUserRow> rows = LoadServerUserRows(settings, "Alice  bob annie");
    // The loop below indexes the expected table by row, so a wrong row count has to end the test
    // first.
    ASSERT_EQ(rows.size(), 5u);
    struct Case {
        const char* text;
        bool ticked, enabled;
    } expected[] = {{"Alice", true, true}, {"BOB", true, true}, {"ann", false, true},
                    {"annie", true, true}, {"root (can access all profiles)", true, false}};
    // Root is not in the list and is ticked all the same, but disabled: its access comes from the
    // flag and cannot be taken away here.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].text, expected[i].text);
        EXPECT_EQ(rows[i].ticked, expected[i].ticked) << expected[i].text;
        EXPECT_EQ(rows[i].enabled, expected[i].enabled) << expected[i].text;
    }
    // Ticks are matched to users by position. The names are written as the settings spell them, so
    // the "bob" read above becomes "BOB", and root is skipped although it is ticked.
    EXPECT_EQ(SaveServerUserRows(settings, {true, true, false, false, true}), "Alice BOB");
    EXPECT_EQ(SaveServerUserRows(settings, {false, false, false, false, true}), "");
    CWebServerSettings none;
    EXPECT_TRUE(LoadServerUserRows(none, "Alice").empty());
    EXPECT_EQ(SaveServerUserRows(none, {}), "");
}

// ---------------------------------------------------------------- dashboard

std::vector<CCustomReportTable> DashboardTables()
{
    // Builds a plain table that the dashboard accepts. The tables below are varied from it through
    // tables.back(), so each change must directly follow its own push_back.
    auto make = [](const char* id, const char* title, const char* category) {
        CCustomReportTable t;
        t.id = id;
        t.Title = title;
        t.Category = category;
        t.MainData = DataKind::FileName;
        return t;
    };
    std::vector<CCustomReportTable> tables;
    tables.push_back(make("A", "Pages", "Content"));
    tables.push_back(make("B", "Browsers", "Technology"));
    tables.push_back(make("C", "Grouped", "Content"));
    // Grouped data keeps C out, and the tracked-file type does the same for D.
    tables.back().GroupData = DataKind::Browser;
    tables.push_back(make("D", "Per file", "Content"));
    tables.back().iTableType = kTableTypeTrackedFile;
    tables.push_back(make("E", "Hidden", "Content"));
    // Hiding a table leaves only its chart. For E that is not enough; F gets in through its hourly
    // data and G through its chart type.
    tables.back().HideTable = true;
    tables.back().Chart = true;
    tables.push_back(make("F", "Hidden by hour", "Time"));
    tables.back().HideTable = true;
    tables.back().Chart = true;
    tables.back().MainData = DataKind::ActivityByHourOfDay;
    tables.push_back(make("G", "Hidden styled", "Content"));
    tables.back().HideTable = true;
    tables.back().Chart = true;
    tables.back().ChartType = 1;
    tables.push_back(make("H", "Off", "Content"));
    // H would qualify in all other respects, so only being disabled keeps it out.
    tables.back().Enabled = false;
    return tables;
}

TEST(Dashboard, WhichTablesCanBeShown)
{
    const std::vector<CCustomReportTable> tables = DashboardTables();
    // The ids are single letters, so the accepted tables join into one short string in table
    // order.
    const std::string expected = "ABFG";
    std::string shown;
    for (const CCustomReportTable& t : tables)
        if (CanShowInDashboard(t))
            shown += t.id;
    EXPECT_EQ(shown, expected);
    const DashboardItemTree tree = BuildDashboardItemTree(tables);
    // Content, Technology and Time remain. The tree applies the same filter, so Content holds only
    // A and G.
    ASSERT_EQ(tree.categories.size(), 3u);
    EXPECT_EQ(tree.categories[0].text, "Content");
    ASSERT_EQ(tree.categories[0].tables.size(), 2u);
    EXPECT_EQ(tree.categories[0].tables[1].first, "Hidden styled");
    std::string id;
    // Neither 0 nor -1 stands for a table, so both are refused with a prompt; the number stored
    // beside a table's title is what leads to its id.
    EXPECT_EQ(ChooseDashboardItem(tree, 0, id).prompt.text, "Please select an item");
    EXPECT_FALSE(ChooseDashboardItem(tree, -1, id).Ok());
    EXPECT_TRUE(ChooseDashboardItem(tree, tree.categories[0].tables[1].second, id).Ok());
    EXPECT_EQ(id, "G");
}

TEST(Dashboard, ListDropsUnshownIdsAndMovesRows)
{
    const std::vector<CCustomReportTable> tables = DashboardTables();
    CDashboardListModel list(tables);
    // Three ids are dropped on loading: H is disabled, X matches no table and C is grouped. The
    // order of the rest is kept and the first row is selected.
    list.Load(false, {"A", "H", "X", "B", "C"});
    EXPECT_FALSE(list.showDashboard);
    EXPECT_EQ(list.ids, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(list.titles, (std::vector<std::string>{"Pages", "Browsers"}));
    EXPECT_EQ(list.selected, 0);
    list.MoveUp();  // first row: nothing
    EXPECT_EQ(list.ids, (std::vector<std::string>{"A", "B"}));
    // An id can be listed only once, so adding A again changes nothing.
    EXPECT_FALSE(list.Add("A"));
    EXPECT_EQ(list.ids.size(), 2u);
    EXPECT_TRUE(list.Add("F"));
    // A new row goes to the end and becomes the selected one, which the moves below rely on.
    EXPECT_EQ(list.selected, 2);
    list.MoveDown();  // last row: nothing
    EXPECT_EQ(list.ids.back(), "F");
    list.MoveUp();
    EXPECT_EQ(list.ids, (std::vector<std::string>{"A", "F", "B"}));
    // The selection follows the moved row, so repeated moves keep acting on F.
    EXPECT_EQ(list.selected, 1);
    list.DeleteSelected();
    EXPECT_EQ(list.ids, (std::vector<std::string>{"A", "B"}));
    // After F is deleted from row 1, the row before it is selected, although B has moved up into
    // row 1.
    EXPECT_EQ(list.selected, 0);
    list.DeleteSelected();
    list.DeleteSelected();
    // The last two deletions empty the list; -1 then means no row, and editing is off.
    EXPECT_EQ(list.selected, -1);
    EXPECT_FALSE(list.CanEditSelection());
}

// ---------------------------------------------------------------- destination page

TEST(ReportDestination, PathsFollowTheFormat)
{
    // The steps form a chain: each starts from the paths that the one before left behind, so they
    // cannot be reordered. A single-file format needs a file name at the end, and going back to
    // HTML strips it to the folder.
    struct Step {
        int from, to;
        const char* local;
        const char* ftp;
    } steps[] = {
        {CReportFormat::HTML, CReportFormat::PDF, "/srv/reports/Report.pdf", "/www/Report.pdf"},
        {CReportFormat::PDF, CReportFormat::CSV, "/srv/reports/Report.csv", "/www/Report.csv"},
        {CReportFormat::CSV, CReportFormat::HTML, "/srv/reports/", "/www/"},
    };
    std::string local = "/srv/reports/";
    // Given without a final slash, so the first step must add one to reach "/www/Report.pdf".
    std::string ftp = "/www";
    for (const Step& s : steps) {
        ApplyReportFormatChange(s.from, s.to, local, ftp);
        EXPECT_EQ(local, s.local) << s.from << "->" << s.to;
        EXPECT_EQ(ftp, s.ftp) << s.from << "->" << s.to;
    }
    // A renamed file keeps its folder when it becomes CSV.
    local = "/data/my.pdf";
    // An empty FTP path is treated as the root and becomes "/Report.csv".
    ftp = "";
    ApplyReportFormatChange(CReportFormat::PDF, CReportFormat::CSV, local, ftp);
    EXPECT_EQ(local, "/data/Report.csv");
    EXPECT_EQ(ftp, "/Report.csv");
}

TEST(ReportDestination, ValidationTable)
{
    // Types 0 to 4 are folder, FTP, e-mail, multiple and web server; formats 0 to 2 are HTML, PDF
    // and CSV. Only the field of the chosen type is checked, so "ftp set" passes with an empty
    // local path. For mail, an @ anywhere is enough.
    struct Case {
        const char* what;
        int type, format;
        const char* local;
        const char* ftp;
        const char* email;
        // Ticks of the destination list. At least one must be set, so an empty list is refused
        // just like one with no ticks.
        std::vector<bool> checks;
        const char* text;
    } cases[] = {
        {"html folder", 0, 0, "/r/", "", "", {}, ""},
        {"html blank", 0, 0, "  ", "", "", {}, "Please enter report folder"},
        {"pdf blank", 0, 1, "", "", "", {}, "Please enter report file name"},
        {"pdf folder", 0, 1, "/r/", "", "", {}, "Please enter report path including file name"},
        {"csv file", 0, 2, "/r/a.csv", "", "", {}, ""},
        {"ftp blank", 1, 0, "", " ", "", {}, "Please specify FTP settings (click Edit to do it)"},
        {"ftp set", 1, 0, "", "ftp://s/r", "", {}, ""},
        {"mail blank", 2, 0, "", "", " ", {}, "Please enter e-mail address"},
        {"mail no at", 2, 0, "", "", "me.example.com", {}, "Please enter valid e-mail address"},
        {"mail any at", 2, 0, "", "", "@", {}, ""},
        {"multiple none", 3, 0, "", "", "", {false, false}, "Please specify at least one report destination"},
        {"multiple empty", 3, 0, "", "", "", {}, "Please specify at least one report destination"},
        {"multiple one", 3, 0, "", "", "", {false, true}, ""},
        {"web server", 4, 0, "", "", "", {}, ""},
    };
    for (const Case& c : cases) {
        ReportDestForm form;
        form.type = c.type;
        form.format = c.format;
        form.localPath = c.local;
        form.ftpText = c.ftp;
        form.email = c.email;
        form.listChecks = c.checks;
        EXPECT_EQ(ValidateReportDestForm(form).prompt.text, c.text) << c.what;
    }
}

TEST(ReportDestination, ChoicesAndVisibility)
{
    auto texts = [](const std::vector<ReportChoice>& choices) {
        std::vector<std::string> out;
        for (const ReportChoice& c : choices)
            out.push_back(c.text);
        return out;
    };
    EXPECT_EQ(texts(ReportDestinationChoices(true, false)),
              (std::vector<std::string>{"Local drive", "FTP", "E-mail", "Web server", "Multiple"}));
    EXPECT_EQ(texts(ReportDestinationChoices(false, true)),
              (std::vector<std::string>{"Local drive", "FTP", "E-mail"}));
    EXPECT_EQ(ReportChoiceRow(ReportDestinationChoices(true, false), CReportDest::Multiple), 4);
    // Web server is not offered with these flags, so the lookup falls back to the first row.
    EXPECT_EQ(ReportChoiceRow(ReportDestinationChoices(false, true), CReportDest::WebServer), 0);

    // The folder label goes with HTML and the file label with PDF and CSV. Mail shows neither, and
    // removing old files is offered only for an HTML folder. The underscore in format_ avoids a
    // clash with the format number above.
    struct Case {
        int type, format;
        bool nested;
        bool local, ftp, email, folderLabel, fileLabel, removeOld, vavav, format_, list, web, period;
    } cases[] = {
        {0, 0, false, true, false, false, true, false, true, true, true, false, false, true},
        {0, 1, false, true, false, false, false, true, false, false, true, false, false, true},
        {1, 2, false, false, true, false, false, true, false, false, true, false, false, true},
        {2, 0, true, false, false, true, false, false, false, true, true, false, false, false},
        {2, 1, false, false, false, true, false, false, false, false, true, false, false, true},
        {3, 0, false, false, false, false, false, false, false, false, false, true, false, true},
        {4, 0, false, false, false, false, false, false, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        const ReportDestVisibility v = ComputeReportDestVisibility(c.type, c.format, c.nested);
        const std::string at = std::to_string(c.type) + "/" + std::to_string(c.format);
        EXPECT_EQ(v.localPath, c.local) << at;
        EXPECT_EQ(v.ftp, c.ftp) << at;
        EXPECT_EQ(v.email, c.email) << at;
        EXPECT_EQ(v.folderLabel, c.folderLabel) << at;
        EXPECT_EQ(v.fileLabel, c.fileLabel) << at;
        EXPECT_EQ(v.removeOld, c.removeOld) << at;
        EXPECT_EQ(v.vavav, c.vavav) << at;
        EXPECT_EQ(v.format, c.format_) << at;
        EXPECT_EQ(v.list, c.list) << at;
        EXPECT_EQ(v.webServer, c.web) << at;
        EXPECT_EQ(v.chartPeriod, c.period) << at;
    }
}

TEST(ReportDestination, TextsAndFileNames)
{
    // Exactly one slash joins server and path, whether or not the path brings its own.
    EXPECT_EQ(ReportFtpText("ftp.example.com", "reports/"), "ftp://ftp.example.com/reports/");
    EXPECT_EQ(ReportFtpText("ftp.example.com", "/reports/"), "ftp://ftp.example.com/reports/");
    // If either part is missing the text is empty, and an empty FTP text is what the validation of
    // the page refuses.
    EXPECT_EQ(ReportFtpText("", "/reports/"), "");
    EXPECT_EQ(ReportFtpText("ftp.example.com", ""), "");
    EXPECT_EQ(ReportFileFilter("pdf"), "PDF Files (*.pdf);;All Files (*)");
    EXPECT_EQ(CompleteReportFileName("/r/out", "pdf"), "/r/out.pdf");
    // A name that already has an extension is kept, even if it is not the suggested one. A dot in
    // a folder name does not count, so "/r.d/out" is still completed.
    EXPECT_EQ(CompleteReportFileName("/r.d/out.x", "pdf"), "/r.d/out.x");
    EXPECT_EQ(CompleteReportFileName("/r.d/out", "csv"), "/r.d/out.csv");
    EXPECT_EQ(ReportUsersText(3), "Users who can access this profile: 3");
    // The default folder depends on the machine, so only its form is checked: forward slashes and
    // one at the end, so that a file name can be appended directly.
    const std::string html = DefaultReportPath(CReportFormat::HTML);
    EXPECT_EQ(html.back(), '/');
    EXPECT_EQ(html.find('\\'), std::string::npos);
    EXPECT_EQ(DefaultReportPath(CReportFormat::PDF), html + "Report.pdf");
}

TEST(ReportDestination, ListOfMultipleDestinations)
{
    CReportDestListModel list;
    CReportDest a;
    a.OutputFolder = "/a/";
    CReportDest b;
    b.Type = CReportDest::WebServer;
    list.Add(a);
    // A web server destination can be in the list only once: it is offered until b has been added.
    EXPECT_TRUE(list.OfferWebServerForAdd());
    list.Add(b);
    EXPECT_FALSE(list.OfferWebServerForAdd());
    EXPECT_EQ(list.selected, 1);
    list.MoveDown();  // last row: nothing
    EXPECT_EQ(list.dests[1].Type, CReportDest::WebServer);
    // The selected row and its neighbour change places, and the selection goes along to row 0.
    list.MoveUp();
    EXPECT_EQ(list.dests[0].Type, CReportDest::WebServer);
    EXPECT_EQ(list.selected, 0);
    list.MoveUp();  // first row: nothing
    EXPECT_EQ(list.selected, 0);
    list.CheckAll(false);
    EXPECT_FALSE(list.AnyEnabled());
    // The two rows start out different, so the inversion must flip each one by itself; setting
    // them all alike would fail.
    list.dests[1].Enabled = true;
    list.InvertAll();
    EXPECT_TRUE(list.dests[0].Enabled);
    EXPECT_FALSE(list.dests[1].Enabled);
    // Replacing keeps the row's check.
    list.selected = 1;
    CReportDest c;
    c.OutputFolder = "/c/";
    // The replacement is enabled while row 1 is not, which makes it visible whose check survives.
    c.Enabled = true;
    list.Replace(c);
    EXPECT_EQ(list.dests[1].OutputFolder, "/c/");
    EXPECT_FALSE(list.dests[1].Enabled);
    list.DeleteSelected();
    EXPECT_EQ(list.dests.size(), 1u);
    // The deleted row was the last one, so the selection moves to the row that is left.
    EXPECT_EQ(list.selected, 0);
}

TEST(ReportDestination, NewDestinationsTakeTheGlobalMailAndDashboardDefaults)
{
    // The options get values that a plain destination would not have, so finding them in the new
    // one shows that they were taken over.
    COptions options{COptions::DeferPreparation{}};
    options.MailSubject = "Weekly";
    options.MailAttachmentName = "stats";
    options.Dashboard.TableIds = {"X"};
    const CReportDest fresh = MakeNewReportDest(options);
    EXPECT_EQ(fresh.Type, CReportDest::Folder);
    EXPECT_EQ(fresh.Format.Format, CReportFormat::HTML);
    EXPECT_TRUE(fresh.Enabled);
    EXPECT_EQ(fresh.MailSubject, "Weekly");
    EXPECT_EQ(fresh.AttachmentName, "stats");
    EXPECT_EQ(fresh.Dashboard.TableIds, (std::vector<std::string>{"X"}));
    CReportDest own;
    // This flag protects the destination's own mail texts from the defaults. It does not hold back
    // the dashboard, which still takes the global table ids below.
    own.CustomMailContents = true;
    own.MailSubject = "Mine";
    ApplyReportDestDefaults(own, options);
    EXPECT_EQ(own.MailSubject, "Mine");
    EXPECT_EQ(own.Dashboard.TableIds, (std::vector<std::string>{"X"}));
}

} // namespace
