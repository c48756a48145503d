// Writes sample reports through the report builder interface for the
// browser test: hand-made categories, sections, tables, rows and hostile
// texts, in the multi-page layout (one page per category and one page per
// section, the latter split into two periods) and in the single-page layout.
//
//   make_sample_report <template folder> <output folder>

#include "report/Chart.h"
#include "report/FakeReportEnvironment.h"
#include "report/HTMLReportBuilder.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

// Closes a quoted attribute and its tag, then adds an image whose source fails to load, so that
// its onerror handler sets window.__hostile. Written into a page unescaped, the text leaves a mark
// that a test can read.
const std::string kHostile = "\"><img src=x onerror=\"window.__hostile=1\">";
// An HTML parser ends a script element at this closing tag even inside a JavaScript string, so
// escaping quotes alone would not stop the second script.
const std::string kScriptEnd = "</script><script>window.__hostile=2</script>";
const std::string kQuotes = "Tom's \"quoted\" page";
// The last backslash would escape the closing quote of a JavaScript string that the text is pasted
// into.
const std::string kBackslash = "C:\\logs\\new\\\"x\\";
// \xE9 opens a three-byte UTF-8 sequence but a space follows it, and \xFF and \xFE occur in no
// UTF-8 text.
const std::string kInvalidUtf8 = "caf\xE9 \xFF\xFE bytes";
const std::string kLongUrl =
    "/search/results/with/a/very/long/path/that/goes/on/and/on/index.php?query=abcdefghijklmnopqrstuvwxyz&page=2";

// The mark is part of the string: the parts list in BuildReport spells its categories and sections
// with it too, just as WriteTables passes them, so a change has to reach both places.
std::string T(const std::string& text)
{
    return text + '\x05';
}

std::string Literal(const std::string& text)
{
    return '\x06' + text;
}

// Needs a report already begun on the builder, and closes each table with EndTable before the next
// BeginTable. Without the hostile tables the Referrers and Tracked Files categories are missing,
// as in the second period of the split report.
void WriteTables(CHTMLReportBuilder& b, bool hostile)
{
    const std::string general = T("General Statistics");
    // A summary table.
    const int64_t flags2[2] = {0x1, 0x2};
    b.BeginTable(general, T("Summary"), T("General Statistics"), "GS", "Table", 2, flags2);
    b.AddRow(ReportRowTitle, {"Item", "Value"}, nullptr, 1);
    b.AddRow(ReportRowNext, {"Visitors", b.FormatNumber(1234567)}, nullptr, 1);
    b.AddRow(ReportRowNext, {"Bandwidth", b.FormatSize(123456789)}, nullptr, 0);
    b.AddRow(ReportRowNext, {"Average", b.FormatDecimal(2.5, 2)}, nullptr, 1);
    b.AddRow(ReportRowNext, {"%CellWidthParam% stays text", "%Text%"}, nullptr, 1);
    b.EndTable();

    // Pages with an inline bar column and a hidden column.
    const std::string pages = T("Pages");
    // One value per column, and not in bit order: the fourth column has 0x4, the value that both
    // report functions enter in hiddenColumns for this table.
    const int64_t flags5[5] = {0x100, 0x1, 0x2, 0x4, 0x8};
    b.BeginTable(pages, T("Top Pages"), T("Top Pages"), "TP", "Table", 5, flags5);
    // 500 equals the hits of the first row; the other rows hold 260, 0, 900 and -3, so the bar
    // column also meets values above it, at zero and below zero.
    b.SetBarColumn(2, 500);
    b.AddRow(ReportRowTitle, {"#", "Page", "Hits", "Hidden", "Hits value"}, nullptr, 1);
    const char* urls[] = {"/index.htm", "/about.htm", "/contact.php", "/blog/"};
    const int64_t hits[] = {500, 260, 0, 900};
    for (int i = 0; i < 4; ++i) {
        b.AddRow(ReportRowNext,
                 {std::to_string(i + 1), b.FormatUrl(urls[i], true, false), b.FormatNumber(hits[i]), "secret",
                  std::to_string(hits[i])},
                 nullptr, 0);
    }
    b.AddRow(ReportRowNext, {"5", b.FormatUrl(kLongUrl, true, false), "-3", "secret", "-3"}, nullptr, 0);
    // The total includes the negative row: 500 + 260 + 0 + 900 - 3 = 1657.
    b.AddRow(ReportRowSummary, {"", "Total", b.FormatNumber(1657), "", "1657"}, nullptr, 1);
    b.AddSolidRow("Rows 1 to 5 of 5", true);
    b.EndTable();

    b.BeginTable(pages, T("Click Paths"), T("Click Paths"), "CP", "Table", 2, nullptr);
    b.AddRow(ReportRowTitle, {"Path", "Visitors"}, nullptr, 1);
    b.AddRow(ReportRowNext, {b.FormatClickPathText("/index.htm\n/about.htm\n/contact.php\x01"), "12"}, nullptr, 0);
    b.EndTable();

    // A wide table: more than 32 columns are cut to 32.
    std::vector<int64_t> wideFlags(40, 0);
    std::vector<std::string> heads, cells;
    // The cells run from 0 to 39 * 7 = 273. After the cut to 32 columns the last one left is C32
    // with 31 * 7 = 217.
    for (int i = 0; i < 40; ++i) {
        heads.push_back("C" + std::to_string(i + 1));
        cells.push_back(std::to_string(i * 7));
    }
    b.BeginTable(T("Activity"), T("Wide Table"), T("Forty Columns"), "WIDE", "Table", 40, wideFlags.data());
    b.AddRow(ReportRowTitle, heads, nullptr, 1);
    b.AddRow(ReportRowNext, cells, nullptr, 1);
    b.EndTable();

    if (hostile) {
        const std::string category = "Referrers " + kHostile;
        b.BeginTable(category, kScriptEnd + " section", kHostile, "HOST", "Table", 3, nullptr);
        b.SetBarColumn(1, 10);
        b.AddRow(ReportRowTitle, {kQuotes, "Bar", "Value"}, nullptr, 1);
        b.AddRow(ReportRowNext, {kHostile, "x", "4"}, nullptr, 1);
        b.AddRow(ReportRowNext, {kScriptEnd, "x", "10"}, nullptr, 1);
        b.AddRow(ReportRowNext, {kBackslash, "x", "99"}, nullptr, 1);
        b.AddRow(ReportRowNext, {kInvalidUtf8, "x", "1"}, nullptr, 1);
        // A link to a javascript: address would run its script on a click, without any markup
        // breaking out of its quotes.
        b.AddRow(ReportRowNext, {b.FormatReferrer("javascript:window.__hostile=3", nullptr), "x", "2"}, nullptr, 0);
        b.AddRow(ReportRowNext, {b.FormatReferrer("", nullptr), "x", "0"}, nullptr, 0);
        b.EndTable();

        // Sections with quotes and backslashes in their names, and a tracked
        // file (a literal section) of the same category.
        b.BeginTable(category, kQuotes + " " + kBackslash, T("Quoted"), "Q", "Table", 1, nullptr);
        b.AddRow(ReportRowNext, {kInvalidUtf8}, nullptr, 1);
        b.EndTable();
        b.BeginTable(T("Tracked Files"), Literal("/download/" + kHostile + ".zip"), T("Tracked"), "TF", "Table", 1,
                     nullptr);
        b.AddRow(ReportRowNext, {"Downloads: 3"}, nullptr, 1);
        b.EndTable();
    }
}

// One chart of every type the report draws, with a hostile label, and one
// without points (which leaves no image).
void WriteCharts(CHTMLReportBuilder& b)
{
    const std::string activity = T("Activity");
    // The integer division drops the time of day: 1700000000 / 86400 is 19675 days since 1970.
    // Adding 25569 counts from 30 December 1899 instead, which gives 45244, or 14 November 2023,
    // the same day as PeriodStart below.
    const double day0 = 1700000000 / 86400 + 25569;
    // Each chart here follows one order: AddChart, SetOptions, AddSeries, its points, FinishChart.
    // The pointer is reused for the next chart after that.
    CChart* chart = b.AddChart(activity, T("Daily Activity"), T("Visitors per Day"), "DA", "Chart", ChartTypeLine, "");
    chart->SetOptions(T("Date"), T("Visitors"), XValueDateTime, false, false, TruncateAuto);
    chart->AddSeries(T("Visitors"), ChartAutoColor);
    for (int d = 0; d < 30; ++d) chart->AddPoint(day0 + d, 100 + (d * 37) % 90, "", ChartAutoColor);
    b.FinishChart();

    chart = b.AddChart(activity, T("Daily Activity"), T("Page Views per Day"), "DA", "Daily Chart",
                       ChartTypePaletteLine, "");
    chart->SetOptions(T("Date"), T("Page Views"), XValueDateTime, true, false, TruncateKeepStart);
    const char* series[] = {"/index.htm", "/about.htm", "/contact.php"};
    for (int s = 0; s < 3; ++s) {
        chart->AddSeries(series[s], ChartAutoColor);
        // The series start at 120, 80 and 40 and the remainder adds at most 29, so the three
        // curves keep apart: 120 to 149, 80 to 109 and 40 to 69.
        for (int d = 0; d < 30; ++d) chart->AddPoint(day0 + d, 40 * (3 - s) + (d * (7 + s)) % 30, "", ChartAutoColor);
    }
    b.FinishChart();

    chart = b.AddChart(activity, T("Hours"), T("Hits by Hour"), "HR", "Chart", ChartTypeBar, "");
    chart->SetOptions(T("Hour"), T("Hits"), XValuePlain, false, false, TruncateAuto);
    chart->AddSeries(T("Hits"), ChartAutoColor);
    for (int h = 0; h < 24; ++h) chart->AddPoint(h, 50 + (h * 53) % 200, "", ChartAutoColor);
    b.FinishChart();

    const std::string pages = T("Pages");
    chart = b.AddChart(pages, T("Top Pages"), T("Top Pages"), "TP", "Chart", ChartTypeHorizBar, "");
    chart->SetOptions(T("Hits"), "", XValuePlain, false, false, TruncateAuto);
    chart->AddSeries(T("Hits"), ChartAutoColor);
    const char* labels[] = {"/index.htm", "/blog/", kHostile.c_str(), kLongUrl.c_str()};
    // For horizontal bars the first number is the value and the second the position: 900, 700, 500
    // and 300 at 0, -1, -2 and -3.
    for (int i = 0; i < 4; ++i) chart->AddPoint(900 - 200 * i, -i, labels[i], ChartAutoColor);
    b.FinishChart();

    chart = b.AddChart(T("Browsers"), T("Browsers"), T("Browsers " + kQuotes), "BR", "Chart", ChartTypePie, "");
    chart->SetOptions("", "", XValuePlain, false, false, TruncateKeepStart);
    chart->AddSeries(T("Visitors"), ChartAutoColor);
    const char* browsers[] = {"Firefox", "Chrome", "Safari", "Edge", kInvalidUtf8.c_str(), "Others"};
    for (int i = 0; i < 6; ++i) chart->AddPoint(0, 60 - 9 * i, browsers[i], ChartAutoColor);
    b.FinishChart();

    chart = b.AddChart(activity, T("Empty Chart"), T("No Points"), "EC", "Chart", ChartTypeBar, "");
    chart->SetOptions(T("Hour"), T("Hits"), XValuePlain, false, false, TruncateAuto);
    chart->AddSeries(T("Hits"), ChartAutoColor);
    b.FinishChart();
}

// Layout 0 is the multi-page report and 1 the single page. Among the multi-page reports,
// categoryLayout 1 goes with a page per category and 0 with a page per section.
ReportFormatValues Format(int layout, int categoryLayout)
{
    ReportFormatValues format;
    format.style = 1;
    format.layout = layout;
    format.categoryLayout = categoryLayout;
    format.title = "Report for %ProfileName% " + kHostile;
    return format;
}

void BuildReport(const std::string& templates, const std::string& folder, int layout, int categoryLayout)
{
    // Declared before the builder, which is given its address, so that it is destroyed after the
    // builder.
    nvltest::FakeReportEnvironment env;
    env.templateFolder = templates;
    env.profileName = "Example " + kQuotes;
    env.parts = {{T("General Statistics"), T("Summary"), "GS", "Table"},
                 {T("Activity"), T("Daily Activity"), "DA", "Table"},
                 {T("Pages"), T("Top Pages"), "TP", "Table"}};
    // The fourth column of Top Pages (flag 0x4) is hidden.
    env.hiddenColumns[{"TP", "Table"}] = 0x4;
    CHTMLReportBuilder b;
    b.SetEnvironment(&env);
    b.ApplyReportFormat(Format(layout, categoryLayout));
    // Dividing and multiplying by 86400 cuts the time back to midnight UTC: the period starts at
    // 1699920000, 14 November 2023, and ends at 1702512000, 30 days later. Fixed times keep the
    // report's dates the same on every run.
    b.PeriodStart = 1700000000 / 86400 * 86400;
    b.PeriodEnd = 1702592000 / 86400 * 86400;
    b.GenerationTime = 1702600000;
    b.BeginReport(folder);
    WriteTables(b, true);
    WriteCharts(b);
    b.EndReport();
}

// Each period has a builder of its own, and the two share the environment, the folder and the
// contents list. The first pass begins the report and saves its contents; the second starts from
// them, so the passes can't be swapped.
void BuildSplitReport(const std::string& templates, const std::string& folder)
{
    nvltest::FakeReportEnvironment env;
    env.templateFolder = templates;
    env.hiddenColumns[{"TP", "Table"}] = 0x4;
    // Byte 1 separates the shown name from a key, which is empty for the first period. The second
    // key is the same text that BeginPeriodReport gets below.
    const std::vector<std::string> periods = {std::string("All activity\x01"), std::string("Last 7 days\x01Last7Days")};
    ReportCategoryList saved;
    for (int index = 0; index < 2; ++index) {
        CHTMLReportBuilder b;
        b.SetEnvironment(&env);
        b.ApplyReportFormat(Format(0, 0));
        b.PeriodStart = 1700000000 / 86400 * 86400;
        b.PeriodEnd = 1702592000 / 86400 * 86400;
        b.GenerationTime = 1702600000;
        b.SplitByPeriod = true;
        b.LaterPeriod = index > 0;
        b.PeriodIndex = index;
        b.PeriodList = &periods;
        if (index == 0) {
            b.BeginReport(folder);
            WriteTables(b, true);
        } else {
            b.BeginPeriodReport(folder + "/", "Last7Days");
            // Goes in before this period's own tables. The saved list also holds the hostile
            // sections, which this period doesn't write.
            b.ApplyContents(saved);
            WriteTables(b, false);
        }
        WriteCharts(b);
        b.EndReport();
        // Copied after EndReport, and before the builder goes out of scope at the end of this
        // pass.
        if (index == 0) b.CopyContentsTo(saved);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <template folder> <output folder>\n", argv[0]);
        return 2;
    }
    const std::string templates = argv[1];
    const std::string out = std::string(argv[2]) + "/";
    // An exception from any of the three reports ends the run with status 1, and the reports after
    // it are not written.
    try {
        BuildReport(templates, out + "multi-category", 0, 1);
        BuildSplitReport(templates, out + "multi-section");
        BuildReport(templates, out + "single", 1, 1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "report failed: %s\n", e.what());
        return 1;
    }
    // The font caches that the charts' texts filled are freed, so that a
    // leak checker sees only what the report code leaves.
    cairo_debug_reset_static_data();
    FcFini();
    return 0;
}
