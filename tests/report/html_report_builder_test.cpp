/*
 * Runs CHTMLReportBuilder through whole reports in a temporary folder and compares the files it
 * writes with exact text. A test sets the environment and format, calls BeginReport, adds tables
 * and calls EndReport, after which pages, contents script and index are read back. A later period
 * of a split report uses BeginPeriodReport, followed by ApplyContents where it takes over the
 * contents that CopyContentsTo saved from the first period. The small template prints the values
 * it receives between bars, so the expected strings show what the builder filled in. Other tests
 * call the formatting and naming methods directly, or force errors and check their wording.
 */
#include "report/HTMLReportBuilder.h"

#include "FakeReportEnvironment.h"
#include "foundation/FileUtils.h"
#include "foundation/HtmlUtils.h"
#include "report/ReportFile.h"
#include "report/ReportLanguageMap.h"
#include "util/TempDir.h"

#include "util/ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using nvltest::ReadFileBytes;
using nvltest::WriteFileBytes;

// A small template whose output is easy to read back.
const char* const kTemplate = R"([Files]
Report.css
../outside.css
/etc/hostname
sub/x.css

[SinglePageFiles]
Report.css
[Header]
<h %CategoryTitle%|%TitleSeparator%|%ReportTitle%|%TimeRange%|%Charset%|%DatePicker%|%PoweredAlt%>
[Footer]
</page>
[SectionHeader]
<s %SectionName%|%SectionTitle%>
[SectionFooter]
</s>
[TableHeader]
<t %TableTitle%|%ColumnCount%>
[TableFooter]
</t>
[TableRow1]
<r1>%Cells%
[TableRow2]
<r2>%Cells%
[TableTitleRow]
<rt>%Cells%
[TableSummaryRow]
<rs>%Cells%
[TableSolidRow]
<solid %ColumnCount%>%Text%
[TableCell]
<c%CellWidthParam%>%Text%
[TableChartBarCell]
<bar%CellWidthParam% %FullBarWidth%/%FilledBarWidth%/%EmptyBarWidth%>
[Information]
<info>%Text%
[ContentsFile]
<toc %ContentsTitle%|%ContentsScriptFile%|%Charset%>
[IndexFile]
<index %ContentsFile%|%DefaultCategoryFile%|%ReportTitle%|%Charset%>
[SinglePageCategoryHeader]
<cat %CategoryName%|%CategoryTitle%>
[SinglePageCategoryFooter]
</cat>
)";

// Ends a name with the byte 0x05, the form in which most tests pass category, section and table
// titles. The mark does not show in the output: "Pages" plus 0x05 appears as plain Pages in the
// menu.
std::string T(const std::string& text)
{
    return text + '\x05';
}

// Each test gets its own fixture object and so an empty temporary folder, which lets the tests use
// the same file names without meeting each other's output.
class HtmlReport : public ::testing::Test {
protected:
    nvltest::TempDir dir;
    nvltest::FakeReportEnvironment env;
    std::string out;

    void SetUp() override
    {
        // The trailing slash matters, since file names are simply appended to this folder, here
        // and in the lines below.
        env.templateFolder = dir / "tpl/";
        ASSERT_TRUE(CreateFolderPath(env.templateFolder));
        ASSERT_TRUE(WriteFileBytes(env.templateFolder + "Report.tpl", kTemplate));
        ASSERT_TRUE(WriteFileBytes(env.templateFolder + "Report.css", "body{}"));
        // Only the name is set. The folder does not exist yet, so the builder has to create it
        // when the report begins.
        out = dir / "out";
    }

    // Layout 0 gives an index page with contents files and layout 1 gives one single page.
    // Category layout 0 makes a page per section and 1 a page per category. Tests that need period
    // or cleanup settings add them after this call and before the report begins.
    void SetUpBuilder(CHTMLReportBuilder& b, int layout, int categoryLayout, const std::string& ext = "htm")
    {
        b.SetEnvironment(&env);
        ReportFormatValues format;
        format.layout = layout;
        format.categoryLayout = categoryLayout;
        format.pageExtension = ext;
        b.ApplyReportFormat(format);
        // These are midnight UTC on 15 and 16 November 2023, exactly 86400 seconds apart, which is
        // why the pages show 11/15/2023 and 11/16/2023.
        b.PeriodStart = 1700006400;
        b.PeriodEnd = 1700092800;
        b.GenerationTime = 1700000000;
    }

    // One table with one data row in the given category and section.
    static void Table(CHTMLReportBuilder& b, const std::string& category, const std::string& section,
                      const std::string& cell = "x")
    {
        b.BeginTable(category, section, T("Title"), "ID", "Table", 1, nullptr);
        // A row of kind ReportRowNext counts as data, so this one row is enough to give the
        // section a page. The width list is null, so the builder works out the cell widths itself.
        b.AddRow(ReportRowNext, {cell}, nullptr, 1);
        b.EndTable();
    }

    // Everything but the index page lies in the folder index_files next to it.
    std::string Files(const std::string& name) const { return ReadFileBytes(out + "/index_files/" + name); }
};

const char* const kMenuHead = "ContentsTree = new CTree(\"ContentsTree\");\n"
                              "ContentsTree.bAutoClose = true;\n"
                              "ContentsTree.stTarget = \"Main\";\n";
const char* const kMenuTail = "document.write(ContentsTree.GetHTMLCode());";

TEST_F(HtmlReport, ContentsScriptWithOnePagePerSection)
{
    CHTMLReportBuilder b;
    SetUpBuilder(b, 0, 0);
    b.BeginReport(out);
    Table(b, T("Pages"), T("Top Pages"));
    Table(b, T("Pages"), T("Entry Pages"));
    Table(b, T("Referrers"), T("Sites"));
    b.EndReport();
    // With a page per section a category node has no page of its own and links to that of its
    // first section, so Pages leads to Top_Pages.htm. The variables f1 and f2 count the
    // categories, and the section nodes hang below them.
    EXPECT_EQ(Files("Menu.js"), std::string(kMenuHead) +
                                    "f1 = ContentsTree.AddNode(null, \"Pages\", \"Top_Pages.htm\");\n"
                                    "ContentsTree.AddNode(f1, \"Top Pages\", \"Top_Pages.htm\");\n"
                                    "ContentsTree.AddNode(f1, \"Entry Pages\", \"Entry_Pages.htm\");\n"
                                    "f2 = ContentsTree.AddNode(null, \"Referrers\", \"Sites.htm\");\n"
                                    "ContentsTree.AddNode(f2, \"Sites\", \"Sites.htm\");\n" +
                                    kMenuTail);
    EXPECT_NE(Files("Entry_Pages.htm").find("<h Pages|: |Report for Example Site|"), std::string::npos);
    EXPECT_EQ(Files("TOC.htm"), "<toc Contents|Menu.js|utf-8>\n");
    EXPECT_EQ(ReadFileBytes(out + "/index.htm"),
              "<index index_files/TOC.htm|index_files/Top_Pages.htm|Report for Example Site|utf-8>\n");
    // Template files are copied; names that are absolute or leave the folder are not.
    EXPECT_EQ(Files("Report.css"), "body{}");
    EXPECT_FALSE(FileExists(dir / "outside.css"));
    EXPECT_FALSE(FileExists(out + "/index_files/hostname"));
    // Copied template files are entered in the builder's list of names as well. That is what later
    // keeps a page from being written over one of them.
    EXPECT_TRUE(b.IsFileRegistered(out + "/index_files/Report.css"));
}

TEST_F(HtmlReport, ContentsScriptWithOnePagePerCategory)
{
    CHTMLReportBuilder b;
    SetUpBuilder(b, 0, 1);
    b.BeginReport(out);
    Table(b, T("Pages"), T("Top Pages"));
    Table(b, T("pages"), T("Entry Pages")); // letter case of categories does not count
    b.EndReport();
    // The second category joins the first, whose spelling is kept. As both sections now share
    // Pages.htm, their links need an anchor, formed from the section name with the blank turned
    // into an underscore.
    EXPECT_EQ(Files("Menu.js"), std::string(kMenuHead) +
                                    "f1 = ContentsTree.AddNode(null, \"Pages\", \"Pages.htm\");\n"
                                    "ContentsTree.AddNode(f1, \"Top Pages\", \"Pages.htm#Top_Pages\");\n"
                                    "ContentsTree.AddNode(f1, \"Entry Pages\", \"Pages.htm#Entry_Pages\");\n" +
                                    kMenuTail);
    const std::string page = Files("Pages.htm");
    // The single cell takes the whole width. The blank line after it comes from the template: a
    // cell ends with a line feed and the row that encloses it adds another.
    EXPECT_NE(page.find("<s Top_Pages|Top Pages>\n<t Title|1>\n<r1><c width=\"100%\">x\n\n</t>\n</s>\n"
                        "<s Entry_Pages|Entry Pages>"),
              std::string::npos)
        << page;
}

TEST_F(HtmlReport, ContentsTextsAreEscapedForHtmlAndScript)
{
    CHTMLReportBuilder b;
    SetUpBuilder(b, 0, 1);
    b.BeginReport(out);
    Table(b, "Say \"hi\" </script>", "C:\\dir\r\nname 'x'");
    b.EndReport();
    const std::string menu = Files("Menu.js");
    // The text is escaped for HTML first and for the script second. A double quote has already
    // become an entity and can no longer end the script string, while a backslash in the name is
    // doubled.
    EXPECT_NE(menu.find("AddNode(null, \"Say &quot;hi&quot; &lt;/script&gt;\""), std::string::npos) << menu;
    // The carriage return is shown, as every control byte but tab and line
    // feed, and the script escapes the backslash of what shows it.
    EXPECT_NE(menu.find("AddNode(f1, \"C:\\\\dir\\\\x0D\\nname &#39;x&#39;\""), std::string::npos) << menu;
    // A raw closing tag inside a string would end the script element in a browser that reads this
    // code inline, so it must not occur anywhere in the file.
    EXPECT_EQ(menu.find("</script>"), std::string::npos);
}

TEST_F(HtmlReport, EmptyReport)
{
    CHTMLReportBuilder b;
    SetUpBuilder(b, 0, 0);
    b.BeginReport(out);
    Table(b, T("Pages"), T("Heading only"));
    b.BeginTable(T("Pages"), T("Heads"), T("Title"), "ID", "Table", 1, nullptr);
    b.AddRow(ReportRowTitle, {"head"}, nullptr, 1);
    b.AddRow(ReportRowSummary, {"total"}, nullptr, 1);
    b.EndTable();
    // Nothing was written into the first table's item either: drop it by
    // building a fresh report without it.
    CHTMLReportBuilder empty;
    SetUpBuilder(empty, 0, 0);
    const std::string emptyOut = dir / "empty";
    empty.BeginReport(emptyOut);
    empty.BeginTable(T("Pages"), T("Heads"), T("Title"), "ID", "Table", 1, nullptr);
    // A title row alone does not count as content, so the section counts as empty and is left out
    // when the report ends.
    empty.AddRow(ReportRowTitle, {"head"}, nullptr, 1);
    empty.EndTable();
    empty.EndReport();
    // Without used sections the script is just its fixed head and tail. The index then has no
    // first page to name, so its second link stops after the folder, and no page file is made.
    EXPECT_EQ(ReadFileBytes(emptyOut + "/index_files/Menu.js"), std::string(kMenuHead) + kMenuTail);
    EXPECT_EQ(ReadFileBytes(emptyOut + "/index.htm"), "<index index_files/TOC.htm|index_files/|Report for Example Site|utf-8>\n");
    EXPECT_FALSE(FileExists(emptyOut + "/index_files/Heads.htm"));
}

TEST_F(HtmlReport, OverlayNodeAndPeriodQuery)
{
    CHTMLReportBuilder b;
    SetUpBuilder(b, 0, 0);
    ReportFormatValues format;
    // Layout and page extension are left at the defaults of ReportFormatValues here. The names
    // expected below still end in .htm.
    format.categoryLayout = 0;
    format.clickOverlay = true;
    b.ApplyReportFormat(format);
    // The byte 0x01 parts the shown name of a period from the prefix of its files. The first
    // period has no prefix, so its pages keep plain names, while Week leads to Last7Days-Top.htm.
    const std::vector<std::string> periods = {"All\x01", "Week\x01Last7Days"};
    b.SplitByPeriod = true;
    // The builder gets only a pointer, so the list has to outlive the report.
    b.PeriodList = &periods;
    b.BeginReport(out);
    Table(b, T("Pages"), T("Top"));
    b.EndReport();
    const std::string menu = Files("Menu.js");
    // The overlay entry is numbered like a category: f1 is taken by Pages, so it becomes f2 and
    // holds one node of the same name. The code that reads the query follows after the last node.
    EXPECT_NE(menu.find("f2 = ContentsTree.AddNode(null, \"Vavav Evoduri\", \"Click_Overlay.htm\");\n"
                        "ContentsTree.AddNode(f2, \"Vavav Evoduri\", \"Click_Overlay.htm\");\n"
                        "query = window.location.search;\n"),
              std::string::npos)
        << menu;
    EXPECT_TRUE(FileExists(out + "/index_files/Click_Overlay.htm"));
    const std::string overlay = Files("Click_Overlay.htm");
    // The link goes up one folder because the overlay page lies in index_files, while the report
    // file is expected beside the index page.
    EXPECT_NE(overlay.find("<a href=\"../Report.nvlr\">Report.nvlr</a>"), std::string::npos);

    // A split report's page shows the period selector and no dates.
    const std::string page = Files("Top.htm");
    EXPECT_NE(page.find("|Time range: |"), std::string::npos) << page;
    // The current period is the selected entry and has no target. The others carry the name of the
    // same page under their own prefix.
    EXPECT_NE(page.find("<option selected>All (11/15/2023 - 11/16/2023)</option>"
                        "<option value=\"Last7Days-Top.htm\">Week</option>"),
              std::string::npos)
        << page;
}

TEST_F(HtmlReport, FileNamesAreUnique)
{
    CHTMLReportBuilder b;
    // The extension css is chosen so that pages can collide with the copied Report.css. Blank and
    // hyphen both turn into an underscore, so "a b" and "a-b" want the same name and the second
    // gets a 2.
    SetUpBuilder(b, 0, 0, "css");
    b.BeginReport(out);
    Table(b, T("A"), T("a b"));
    Table(b, T("B"), T("a-b"));
    Table(b, T("C"), T("Report")); // Report.css is the copied template file
    b.EndReport();
    EXPECT_TRUE(FileExists(out + "/index_files/a_b.css"));
    EXPECT_TRUE(FileExists(out + "/index_files/a_b2.css"));
    EXPECT_TRUE(FileExists(out + "/index_files/Report2.css"));
    // The copied style sheet must still hold its own text, which shows that the section called
    // Report went to another file.
    EXPECT_EQ(Files("Report.css"), "body{}");

    // Sections of one category whose names map to one anchor get 2, 3, ...
    CHTMLReportBuilder c;
    SetUpBuilder(c, 0, 1);
    const std::string other = dir / "other";
    c.BeginReport(other);
    Table(c, T("A"), T("x y"));
    Table(c, T("A"), T("x-y"));
    Table(c, T("A"), T("x.y"));
    c.EndReport();
    const std::string menu = ReadFileBytes(other + "/index_files/Menu.js");
    EXPECT_NE(menu.find("\"A.htm#x_y\""), std::string::npos);
    EXPECT_NE(menu.find("\"A.htm#x_y2\""), std::string::npos);
    EXPECT_NE(menu.find("\"A.htm#x_y3\""), std::string::npos);
}

TEST_F(HtmlReport, PagesNeverTakeTheNamesOfTheContentsFiles)
{
    CHTMLReportBuilder b;
    b.SetEnvironment(&env);
    ReportFormatValues format;
    format.layout = 0;
    format.categoryLayout = 0;
    // With the extension js the sections TOC, Menu and Click Overlay want precisely the names of
    // the contents files. Those names are held back beforehand, so the pages move on to the number
    // 2 although the contents files are completed later.
    format.pageExtension = "js";
    format.clickOverlay = true;
    b.ApplyReportFormat(format);
    b.BeginReport(out);
    Table(b, T("A"), T("TOC"));
    Table(b, T("A"), T("Menu"));
    Table(b, T("A"), T("Click Overlay"));
    b.EndReport();
    const std::string menu = Files("Menu.js");
    // rfind with position 0 looks at the start of the text only, so a result of 0 means that the
    // file begins with this string. The same test is used in many places below.
    EXPECT_EQ(menu.rfind("ContentsTree = new CTree", 0), 0u);
    EXPECT_NE(menu.find("\"TOC2.js\""), std::string::npos);
    EXPECT_NE(menu.find("\"Menu2.js\""), std::string::npos);
    EXPECT_NE(menu.find("\"Click_Overlay2.js\""), std::string::npos);
    EXPECT_EQ(Files("TOC.js").rfind("<toc ", 0), 0u);
    EXPECT_NE(Files("TOC2.js").find("<s TOC|TOC>"), std::string::npos);
    EXPECT_NE(Files("Menu2.js").find("<s Menu|Menu>"), std::string::npos);
    EXPECT_NE(Files("Click_Overlay2.js").find("<s Click_Overlay|Click Overlay>"), std::string::npos);
    EXPECT_NE(Files("Click_Overlay.js").find("Report.nvlr"), std::string::npos);
}

// The period selector links a page to the same name with another period's
// prefix, so every period names its pages alike, also where a first-period
// file (a template file, the Vavav Evoduri page) took a name.
TEST_F(HtmlReport, EveryPeriodNamesItsPagesAlike)
{
    const std::vector<std::string> periods = {"All\x01", "Week\x01Last7Days"};
    ReportFormatValues format;
    format.layout = 0;
    format.categoryLayout = 0;
    format.pageExtension = "css";
    format.clickOverlay = true;
    std::vector<std::string> firstPages;
    std::vector<std::string> laterPages;
    ReportCategoryList saved;
    // The first period has to run before the later one, as it fills the saved contents that the
    // second pass applies.
    for (const bool later : {false, true}) {
        CHTMLReportBuilder b;
        b.SetEnvironment(&env);
        b.ApplyReportFormat(format);
        b.SplitByPeriod = true;
        b.LaterPeriod = later;
        b.PeriodIndex = later ? 1 : 0;
        b.PeriodList = &periods;
        if (later) {
            b.BeginPeriodReport(out + "/", "Last7Days");
            // The order matters: the saved contents are applied to a report that has begun and
            // before any table is added, so that the tables find their sections already in place.
            b.ApplyContents(saved);
        } else {
            b.BeginReport(out);
        }
        Table(b, T("A"), T("Report"));
        Table(b, T("A"), T("Click Overlay"));
        b.EndReport();
        if (!later) b.CopyContentsTo(saved);
        // With a page per section the list holds one entry for each page, even where the category
        // is the same. That is why two names are collected from the single category A.
        for (const auto& category : b.GetCategories()) (later ? laterPages : firstPages).push_back(category->pageFileName);
    }
    ASSERT_EQ(firstPages.size(), 2u);
    EXPECT_EQ(firstPages, (std::vector<std::string>{"Report2.css", "Click_Overlay2.css"}));
    // The number stays although Last7Days-Report.css would be free. If the later period dropped
    // it, the selector on Report2.css would point to a page that does not exist.
    EXPECT_EQ(laterPages, (std::vector<std::string>{"Last7Days-Report2.css", "Last7Days-Click_Overlay2.css"}));
    EXPECT_NE(Files("Report2.css").find("<option value=\"Last7Days-Report2.css\">"), std::string::npos);
}

TEST_F(HtmlReport, LaterPeriodOfASplitReport)
{
    const std::vector<std::string> periods = {"All\x01", "Week\x01Last7Days"};
    ReportCategoryList saved;
    {
        CHTMLReportBuilder first;
        SetUpBuilder(first, 0, 0);
        first.SplitByPeriod = true;
        first.PeriodList = &periods;
        first.BeginReport(out);
        Table(first, T("Pages"), T("Top"));
        Table(first, T("Pages"), T("Entry"));
        first.EndReport();
        first.CopyContentsTo(saved);
    }
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]->name, "Pages\x05Pages");
    // The style sheet is removed and an old page is planted, so that a second copying or a second
    // cleanup would show. The later period must do neither, even with DeleteOldFilesOn set.
    DeleteMatchingFiles(out + "/index_files/Report.css");
    ASSERT_TRUE(WriteFileBytes(out + "/index_files/old.htm", "old"));

    CHTMLReportBuilder later;
    SetUpBuilder(later, 0, 0);
    later.DeleteOldFilesOn = true;
    later.SplitByPeriod = true;
    later.LaterPeriod = true;
    later.PeriodIndex = 1;
    later.PeriodList = &periods;
    later.BeginPeriodReport(out + "/", "Last7Days");
    later.ApplyContents(saved);
    // Only Top gets data this time. Entry comes from the saved contents alone, and its page must
    // exist because the first period's selector links to it.
    Table(later, T("Pages"), T("Top"));
    later.EndReport();

    EXPECT_TRUE(FileExists(out + "/index_files/Last7Days-Top.htm"));
    EXPECT_TRUE(FileExists(out + "/index_files/Last7Days-TOC.htm"));
    EXPECT_TRUE(FileExists(out + "/index_files/Last7Days-Menu.js"));
    EXPECT_FALSE(FileExists(out + "/index_files/Report.css")); // template files only once
    EXPECT_TRUE(FileExists(out + "/index_files/old.htm"));     // old files only once
    // A section kept from the first period shows the no-data text.
    const std::string entry = Files("Last7Days-Entry.htm");
    EXPECT_NE(entry.find("<s Entry|Entry>\n<info>No data available for the selected time range.\n</s>"),
              std::string::npos)
        << entry;
    EXPECT_NE(Files("Last7Days-Menu.js").find("\"Last7Days-Entry.htm\""), std::string::npos);
    EXPECT_EQ(Files("Last7Days-TOC.htm"), "<toc Contents|Last7Days-Menu.js|utf-8>\n");
    // The way back leads to the page without prefix, and PeriodIndex 1 makes Week the selected
    // entry.
    EXPECT_NE(entry.find("<option value=\"Entry.htm\">All</option><option selected>Week"), std::string::npos);
}

TEST_F(HtmlReport, DeleteOldFiles)
{
    const std::string folder = dir / "old/";
    ASSERT_TRUE(CreateFolderPath(folder + "sub"));
    for (const char* name : {"a.htm", "b.png", "Last7Days-Menu.js", "Menu.js", "keep.css"})
        ASSERT_TRUE(WriteFileBytes(folder + name, "x"));
    // Removes pages with the given extension, pictures and the menu scripts of later periods.
    // Menu.js without a prefix stays, as do other file types and subfolders.
    CHTMLReportBuilder::DeleteOldFiles(folder, ".htm");
    EXPECT_FALSE(FileExists(folder + "a.htm"));
    EXPECT_FALSE(FileExists(folder + "b.png"));
    EXPECT_FALSE(FileExists(folder + "Last7Days-Menu.js"));
    EXPECT_TRUE(FileExists(folder + "Menu.js"));
    EXPECT_TRUE(FileExists(folder + "keep.css"));
    EXPECT_TRUE(FolderExists(folder + "sub"));
}

TEST_F(HtmlReport, RowsCellsAndBars)
{
    CHTMLReportBuilder b;
    SetUpBuilder(b, 0, 1);
    b.BeginReport(out);
    b.BeginTable(T("T"), T("Bars"), T("Bars"), "ID", "Table", 3, nullptr);
    // Columns count from 0: Hits is the value column and 1000 the value of a full bar. The column
    // after it is drawn as the bar, so in title and summary rows the Hits cell spans both and the
    // text "v" is not shown.
    b.SetBarColumn(1, 1000);
    b.AddRow(ReportRowTitle, {"Name", "Hits", "v"}, nullptr, 1);
    b.AddRow(ReportRowNext, {"zero", "0", "0"}, nullptr, 1);
    b.AddRow(ReportRowNext, {"max", "1000", "1000"}, nullptr, 1);
    // The solid row spans all three columns and its text is escaped. It does not take part in the
    // alternation of row styles: "max" before it uses the second style and "above" after it the
    // first.
    b.AddSolidRow("solid <b>", true);
    b.AddRow(ReportRowNext, {"above", "5000", "5000"}, nullptr, 1);
    b.AddRow(ReportRowNext, {"negative", "-5", "-5"}, nullptr, 1);
    b.AddRow(ReportRowSummary, {"Total", "6000", "6000"}, nullptr, 1);
    b.EndTable();

    b.BeginTable(T("T"), T("Zero maximum"), T("Z"), "ID", "Table", 2, nullptr);
    // A maximum of 0 must not lead to a division by zero; the value 3 gives a full bar of 200.
    b.SetBarColumn(0, 0);
    b.AddRow(ReportRow2, {"a", "3"}, nullptr, 1);
    b.EndTable();

    b.BeginTable(T("T"), T("Widths"), T("W"), "ID", "Table", 2, nullptr);
    b.AddRow(ReportRow1, {"ab", "cdefgh"}, nullptr, 1);
    // Cell texts that look like placeholders have to come out unchanged, so a text once filled in
    // may not be searched for placeholders again.
    b.AddRow(ReportRow1, {"%CellWidthParam%", "%Text%"}, nullptr, 1);
    const std::vector<std::string> widths = {"30%", "\"70%"};
    b.BeginTable(T("T"), T("Given widths"), T("G"), "ID", "Table", 2, nullptr);
    // Given widths replace the computed ones. They are escaped too, so the stray quote in the
    // second cannot close the attribute.
    b.AddRow(ReportRow1, {"a", "b"}, &widths, 0);
    b.EndTable();
    b.EndReport();

    const std::string page = Files("T.htm");
    // Bars are held between 1 and 200: 0 and -5 give 1, while 1000 and 5000 give 200, and the
    // empty part is the rest up to 200. Widths appear only in the first row. They fit truncated
    // shares of the text length with the bar cell counted as its text plus 7: 4 / (4 + 4 + 8) is
    // 25%.
    EXPECT_NE(page.find("<t Bars|3>\n"
                        // The bar cell's text counts towards the widths of the first row.
                        "<rt><c width=\"25%\">Name\n<c width=\"25%\" colspan=\"2\">Hits\n\n"
                        "<r1><c>zero\n<c>0\n<bar 200/1/199>\n\n"
                        "<r2><c>max\n<c>1000\n<bar 200/200/0>\n\n"
                        "<solid 3>solid &lt;b&gt;\n"
                        "<r1><c>above\n<c>5000\n<bar 200/200/0>\n\n"
                        "<r2><c>negative\n<c>-5\n<bar 200/1/199>\n\n"
                        "<rs><c>Total\n<c colspan=\"2\">6000\n\n</t>\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<r2><c width=\"11%\">a\n<bar width=\"88%\" 200/200/0>\n\n"), std::string::npos) << page;
    // Two and six characters give 2 / 8 and 6 / 8, hence 25% and 75%. The next row carries no
    // widths.
    EXPECT_NE(page.find("<r1><c width=\"25%\">ab\n<c width=\"75%\">cdefgh\n\n"
                        "<r1><c>%CellWidthParam%\n<c>%Text%\n\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<r1><c width=\"30%\">a\n<c width=\"&quot;70%\">b\n\n"), std::string::npos) << page;
}

TEST_F(HtmlReport, HiddenColumnsWithBars)
{
    // The mask is matched against the column flags given to BeginTable. Both tables below share
    // the key, but 0x4 is the third of four columns in one and the last of three in the other.
    env.hiddenColumns[{"ID", "Table"}] = 0x4;
    CHTMLReportBuilder b;
    SetUpBuilder(b, 0, 1);
    b.BeginReport(out);
    // A hidden middle column: the bar still follows its column.
    const int64_t flags[4] = {0x1, 0x2, 0x4, 0x8};
    b.BeginTable(T("T"), T("Middle"), T("M"), "ID", "Table", 4, flags);
    b.SetBarColumn(1, 10);
    b.AddRow(ReportRowTitle, {"n", "v", "hidden", "raw"}, nullptr, 1);
    b.AddRow(ReportRowNext, {"a", "5", "hidden", "5"}, nullptr, 1);
    b.EndTable();
    // A hidden last column: no bar, and the cells still fill the table.
    const int64_t last[3] = {0x1, 0x2, 0x4};
    b.BeginTable(T("T"), T("Last"), T("L"), "ID", "Table", 3, last);
    b.SetBarColumn(1, 10);
    b.AddRow(ReportRowTitle, {"n", "v", "raw"}, nullptr, 1);
    b.AddRow(ReportRowNext, {"a", "5", "5"}, nullptr, 1);
    b.EndTable();
    b.EndReport();
    const std::string page = Files("T.htm");
    EXPECT_EQ(page.find("hidden"), std::string::npos);
    // Three columns are left and the bar is drawn from "raw", the next one still visible: 5 of 10
    // gives 100 of 200. The width is 1 / (1 + 1 + 10), cut to 8%.
    EXPECT_NE(page.find("<t M|3>\n<rt><c width=\"8%\">n\n<c width=\"8%\" colspan=\"2\">v\n\n"
                        "<r1><c>a\n<c>5\n<bar 200/100/100>\n\n"),
              std::string::npos)
        << page;
    // The column that would hold the bar is hidden, so the value cell has nothing to span and the
    // two cells share the width evenly.
    EXPECT_NE(page.find("<t L|2>\n<rt><c width=\"50%\">n\n<c width=\"50%\">v\n\n<r1><c>a\n<c>5\n\n"),
              std::string::npos)
        << page;
}

TEST_F(HtmlReport, SinglePageLayout)
{
    // The mark is switched on, yet the check below wants the page to begin with the template's
    // header: the single-page layout does not write it.
    env.markOfTheWeb = true;
    CHTMLReportBuilder b;
    SetUpBuilder(b, 1, 1);
    b.BeginReport(out);
    EXPECT_EQ(b.GetLinkPrefix(), "index_files/");
    Table(b, T("Pages"), T("Top Pages"));
    Table(b, T("Referrers"), "\x06Literal <x>");
    b.EndReport();
    const std::string page = ReadFileBytes(out + "/index.htm");
    // One page serves all categories, so category title and separator are empty in the header. The
    // empty field after the charset is the date picker, as this report is not split.
    EXPECT_EQ(page.rfind("<h ||Report for Example Site|Time range: 11/15/2023 00:00:00 - 11/16/2023 00:00:00|utf-8||"
                         "Advanced web log analyzer>\n<cat Pages|Pages>\n<s Top_Pages|Top Pages>\n",
                         0),
              0u)
        << page;
    EXPECT_NE(page.find("<cat Referrers|Referrers>\n<s Literal__x_|Literal &lt;x&gt;>"), std::string::npos) << page;
    // 15 is the length of the two closing lines with their line feeds, 7 and 8. The last category
    // has to be closed before the page footer.
    EXPECT_EQ(page.substr(page.size() - 15), "</cat>\n</page>\n");
    EXPECT_FALSE(FileExists(out + "/index_files/Menu.js"));
    EXPECT_EQ(Files("Report.css"), "body{}");
}

TEST_F(HtmlReport, SinglePageOfALaterPeriod)
{
    CHTMLReportBuilder b;
    SetUpBuilder(b, 1, 1);
    b.LaterPeriod = true;
    // Blanks in the prefix turn into underscores as in other file names, giving
    // Last_7_Days-index.htm. The page goes to index_files, so the first period's index.htm is
    // never touched, and no template file is copied.
    b.BeginPeriodReport(out + "/", "Last 7 Days");
    // The page lies in the files folder itself: its links need no prefix.
    EXPECT_EQ(b.GetLinkPrefix(), "");
    Table(b, T("Pages"), T("Top"));
    b.EndReport();
    EXPECT_TRUE(FileExists(out + "/index_files/Last_7_Days-index.htm"));
    EXPECT_FALSE(FileExists(out + "/index.htm"));
    EXPECT_FALSE(FileExists(out + "/index_files/Report.css"));
}

TEST_F(HtmlReport, MarkOfTheWebAndCharset)
{
    env.markOfTheWeb = true;
    CReportLanguageMap language;
    // The quote at the end of the charset is there on purpose: it must arrive as an entity, since
    // the value is meant to stand inside an attribute.
    language.SetKey("Report", "Charset", "iso-8859-1\"");
    language.SetText("Report", "Contents", "Inhalt");
    CHTMLReportBuilder b;
    SetUpBuilder(b, 0, 1);
    b.SetLanguageTable(&language);
    b.BeginReport(out);
    Table(b, T("A"), T("B"));
    b.EndReport();
    // The number in brackets is the length of the address that follows, 14 characters. The mark
    // has to be the very first text of the page, the contents file and the index.
    const std::string mark = "<!-- saved from url=(0014)about:internet -->\n";
    EXPECT_EQ(Files("A.htm").rfind(mark, 0), 0u);
    EXPECT_EQ(Files("TOC.htm"), mark + "<toc Inhalt|Menu.js|iso-8859-1&quot;>\n");
    EXPECT_EQ(ReadFileBytes(out + "/index.htm").rfind(mark, 0), 0u);
}

TEST_F(HtmlReport, NamesFromTheFormatAreChecked)
{
    CHTMLReportBuilder b;
    ReportFormatValues format;
    struct Case {
        const char* index;
        const char* ext;
        const char* wantIndex;
        const char* wantExt;
    } cases[] = {
        {"index", "htm", "index", ".htm"},
        {"start-page_1", ".html", "start-page_1", ".html"},
        {"../../evil", "htm", "index", ".htm"},
        {"a/b", "ht/m", "index", ".htm"},
        {"", "", "index", ".htm"},
        {"x\"y", "h<m", "index", ".htm"},
        {"..", "php", "index", ".php"},
    };
    // One builder takes all the cases in turn. A refused name must give the default and not the
    // value kept from the case before, as "../../evil" right after "start-page_1" shows. A missing
    // dot is put before the extension.
    for (const auto& c : cases) {
        format.indexPageName = c.index;
        format.pageExtension = c.ext;
        b.ApplyReportFormat(format);
        EXPECT_EQ(b.GetIndexPageName(), c.wantIndex) << c.index;
        EXPECT_EQ(b.GetPageExtension(), c.wantExt) << c.ext;
    }
}

TEST_F(HtmlReport, Failures)
{
    {
        CHTMLReportBuilder b;
        SetUpBuilder(b, 0, 1);
        // The folder is changed after the builder was set up and still takes effect, because the
        // template is opened only when the report begins.
        env.templateFolder = dir / "missing/";
        try {
            b.BeginReport(out);
            FAIL() << "no error";
        } catch (const CReportError& e) {
            EXPECT_STREQ(e.what(), "Cannot open HTML template file");
        }
        env.templateFolder = dir / "tpl/";
    }
    {
        ASSERT_TRUE(WriteFileBytes(dir / "file", "x"));
        CHTMLReportBuilder b;
        SetUpBuilder(b, 0, 1);
        try {
            // A plain file stands where a folder is needed, so creating the path below it fails
            // with the system's "Not a directory". The message names the folder with its slash
            // added.
            b.BeginReport(dir / "file/report");
            FAIL() << "no error";
        } catch (const CReportError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot create report folder " + (dir / "file/report/") + ": Not a directory");
        }
    }
    {
        // A folder where the page should go: the page cannot be created.
        CHTMLReportBuilder b;
        SetUpBuilder(b, 0, 1);
        b.BeginReport(out);
        // This must come after BeginReport, which creates index_files, and before EndReport, which
        // writes the page. Adding the table in between does not fail, since it only collects text.
        ASSERT_TRUE(CreateFolderPath(out + "/index_files/A.htm"));
        b.RegisterFile(out + "/index_files/unused");
        Table(b, T("A"), T("B"));
        // The name is free in the builder's map, so it is tried and fails.
        try {
            b.EndReport();
            FAIL() << "no error";
        } catch (const CReportError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + out + "/index_files/A.htm: Is a directory");
        }
    }
    {
        // Ending a report that never began writes nothing anywhere.
        CHTMLReportBuilder b;
        SetUpBuilder(b, 1, 1);
        // Without an output folder, file names would be relative to the working directory. These
        // calls mark an item as used, so there would be something to write if EndReport did not
        // stop.
        b.SelectItem("A", "B", "");
        b.AppendText("x");
        b.MarkCurrentItemUsed();
        b.EndReport();
        CHTMLReportBuilder m;
        SetUpBuilder(m, 0, 1);
        m.SelectItem("A", "B", "");
        m.AppendText("x");
        m.MarkCurrentItemUsed();
        m.EndReport();
        EXPECT_FALSE(FileExists("Menu.js"));
        EXPECT_FALSE(FileExists("A.htm"));
    }
    // A write that fails as on a full disk surfaces when the file is closed
    // at the latest, with the cause, and leaves nothing under the name.
    {
        const std::string page = dir / "full.htm";
        // The size limit of 4096 bytes applies to a whole process, so the write runs in a child.
        // Its exit code tells the outcomes apart: 0 for the right message, 2 for another one and 1
        // for no error at all.
        const int code = nvltest::RunInChild(
            [&] {
                CReportFile file(page);
                // 20000 bytes exceed the limit several times. This call stands outside the try, so
                // the error is expected from Close.
                file.Write(std::string(20000, 'x'));
                try {
                    file.Close();
                } catch (const CReportError& e) {
                    return std::string(e.what()) == "Cannot create file " + page + ": File too large" ? 0 : 2;
                }
                return 1;
            },
            4096);
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(FileExists(page));
    }
}

TEST_F(HtmlReport, TextFormatting)
{
    CHTMLReportBuilder b;
    SetUpBuilder(b, 0, 1);
    nvltest::FakeAnalyzerLink analyzer;
    b.SetAnalyzerLink(&analyzer);
    EXPECT_EQ(b.FormatItemText("a<b & c", true), "a&lt;b &amp; c");
    EXPECT_EQ(b.FormatItemText("a<b & c", false), "a<b & c");
    // The byte 0xE9 alone is not valid UTF-8. It is taken as a Latin-1 letter and becomes the two
    // bytes C3 A9.
    EXPECT_EQ(b.FormatItemText("caf\xE9", true), "caf\xC3\xA9");
    EXPECT_EQ(b.FormatNumber(1234567), "1,234,567");
    EXPECT_EQ(b.FormatNumber(-1000), "-1,000");
    CReportLanguageMap blank;
    blank.SetKey("Report", "ThousandSeparator", " ");
    CHTMLReportBuilder spaced;
    SetUpBuilder(spaced, 0, 1);
    spaced.SetLanguageTable(&blank);
    spaced.BeginReport(dir / "spaced");
    // A blank as separator is written as a non-breaking space, so that a number cannot be split at
    // the end of a line.
    EXPECT_EQ(spaced.FormatNumber(1234567), "1&nbsp;234&nbsp;567");

    // In the link target only the quotes are escaped, while the shown text also escapes the
    // ampersand and offers a line break after the host.
    EXPECT_EQ(b.FormatUrl("/a.htm?x=1&y=\"2\"", true, false),
              "<a href=\"http://www.example.com/a.htm?x=1&y=&quot;2&quot;\" target=\"_blank\" rel=\"nofollow\">"
              "http://www.example.com/<wbr>a.htm?x=1&amp;y=&quot;2&quot;</a>");
    env.pageTitles = true;
    env.titles["http://www.example.com/t.htm"] = "Title <1>";
    // Titles are found by the full address, not by the path in the log. With the last argument
    // false the title gets a line of its own; with true it is followed by the link in brackets. A
    // false second argument leaves it out.
    EXPECT_EQ(b.FormatUrl("/t.htm", true, false),
              "Title &lt;1&gt;<br><a href=\"http://www.example.com/t.htm\" target=\"_blank\" rel=\"nofollow\">"
              "http://www.example.com/<wbr>t.htm</a>");
    EXPECT_EQ(b.FormatUrl("/t.htm", true, true).rfind("Title &lt;1&gt; (<a href=", 0), 0u);
    EXPECT_EQ(b.FormatUrl("/t.htm", false, false).rfind("<a href=", 0), 0u);
    // For a proxy log the known title is ignored, both here and in click paths.
    b.ProxyLog = true;
    EXPECT_EQ(b.FormatUrl("/t.htm", true, false).rfind("<a href=", 0), 0u);
    EXPECT_EQ(b.FormatClickPathText("/t.htm\n/x.gif"), "/t.htm -> /x.gif");
    b.ProxyLog = false;
    EXPECT_EQ(b.FormatClickPathText("/t.htm\n/x.gif"), "/t.htm (Title &lt;1&gt;) -> /x.gif");

    // Long addresses and words wrap at <wbr> elements: the reader sees them
    // without blanks that are not in them.
    {
        // Gives back what a reader would see: the link around the text is taken off and the break
        // elements are dropped. The other escapes stay, so the result is compared with escaped
        // text.
        auto shownText = [](std::string html) {
            const std::size_t open = html.find('>');
            if (html.rfind("<a ", 0) == 0)
                html = html.substr(open + 1, html.rfind("</a>") - open - 1);
            std::string plain;
            // Copies the pieces between two break elements; the 5 is the length of one such
            // element. The loop ends at the piece after the last of them, which is copied up to
            // the end.
            for (std::size_t at = 0;;) {
                const std::size_t next = html.find("<wbr>", at);
                plain.append(html, at, next == std::string::npos ? std::string::npos : next - at);
                if (next == std::string::npos)
                    return plain;
                at = next + 5;
            }
        };
        const std::string path = "/blog/geekery/mounting-partitions-within-a-disk-image-in-linux.html?from=feed&x=1";
        // 122 letters without any natural place for a break, so breaks must also be put inside a
        // plain word.
        const std::string word = "x" + std::string(120, 'y') + "z";
        struct Case {
            std::string html, shown;
        };
        for (const Case& c : {Case{b.FormatUrl(path, false, false), EscapeHtml("http://www.example.com" + path)},
                              Case{b.FormatReferrer("http://r.example" + path, nullptr),
                                   EscapeHtml("http://r.example" + path)},
                              Case{b.FormatItemText(path + path, true), EscapeHtml(path + path)},
                              Case{b.FormatItemText(word, true), word}}) {
            SCOPED_TRACE(c.html);
            EXPECT_NE(c.html.find("<wbr>"), std::string::npos);
            EXPECT_EQ(shownText(c.html), c.shown);
        }
    }

    EXPECT_EQ(b.FormatReferrer("", nullptr), "No Referrer");
    // An address that is not a web address may be shown as text but never as a link, since a click
    // on this one would run script.
    EXPECT_EQ(b.FormatReferrer("javascript:alert(1)", nullptr).find("<a "), std::string::npos);
    const std::string shown = "Shown";
    EXPECT_EQ(b.FormatReferrer("http://r.example/", &shown),
              "<a href=\"http://r.example/\" target=\"_blank\" rel=\"nofollow\">Shown</a>");

    EXPECT_EQ(b.GetOption("InlineTableBarCharts"), "0");
    ReportFormatValues wide;
    wide.style = 1;
    b.ApplyReportFormat(wide);
    EXPECT_EQ(b.GetOption("InlineTableBarCharts"), "1");
    // Option names are case-sensitive; an unknown name gives an empty text and no error.
    EXPECT_EQ(b.GetOption("inlinetablebarcharts"), "");

    // A click path beyond 2000 characters is cut after a whole page.
    std::string path;
    for (int i = 0; i < 300; ++i) path += "/page" + std::to_string(i) + "\n";
    const std::string cut = b.FormatClickPathText(path);
    EXPECT_LE(cut.size(), 2000u);
    // The last 7 characters are the arrow with its blanks and the three dots. The 300 pages take
    // over 2500 characters, so the cut has to happen, and the ending counts towards the 2000.
    EXPECT_EQ(cut.substr(cut.size() - 7), " -> ...");
}

TEST_F(HtmlReport, PoweredByTexts)
{
    EXPECT_STREQ(CHTMLReportBuilder::GetPoweredAltText(-3), "Advanced web log analyzer");
    EXPECT_STREQ(CHTMLReportBuilder::GetPoweredAltText(25), "Advanced web log analyzer");
    EXPECT_STREQ(CHTMLReportBuilder::GetPoweredAltText(0), "Log analyzer");
    EXPECT_STREQ(CHTMLReportBuilder::GetPoweredAltText(21), "Nginx access log analyzer");
    // INT64_MIN has no positive counterpart in 64 bits, so simply turning the sign would overflow.
    // Only a text of some kind is demanded here.
    EXPECT_NE(CHTMLReportBuilder::GetPoweredAltText(INT64_MIN), nullptr);
}

TEST_F(HtmlReport, CategoryAndSectionPlacement)
{
    CHTMLReportBuilder b;
    SetUpBuilder(b, 0, 1);
    b.BeginReport(out);
    Table(b, T("Top-Pages"), T("One"));
    Table(b, T("top pages"), T("Two"));                  // same category by file-name form and case
    Table(b, T("Goals"), "\x06Goal one");               // literal section: a page of its own
    Table(b, T("Goals"), T("Summary"));
    b.EndReport();
    const auto& categories = b.GetCategories();
    // Four tables end in three entries: the two spellings of Top Pages share one, while Goals has
    // one for its literal section and one for Summary.
    ASSERT_EQ(categories.size(), 3u);
    EXPECT_EQ(categories[0]->sections.size(), 2u);
    EXPECT_EQ(categories[0]->pageFileName, "Top_Pages.htm");
    // Pages of one category stay together: the ordinary page is put right
    // after the literal section's page that came first.
    EXPECT_EQ(categories[1]->pageFileName, "Goals_Goal_one.htm");
    EXPECT_EQ(categories[2]->pageFileName, "Goals.htm");
}

} // namespace
