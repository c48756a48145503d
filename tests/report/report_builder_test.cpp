/*
 * Checks what the shared report builder does before a concrete writer sees a row: splitting and
 * translating item texts, formatting numbers, sizes and times, filling the title and dropping
 * hidden columns. A small subclass records rows and table headers instead of writing them, so the
 * tests can compare the cells that arrive. Environment, language and format are handed over first;
 * BeginReport then settles the title and separators, so tests of those values call it before
 * reading them. Later groups feed the same base from the settings classes, through the HTML
 * builder and from a language file in the data folder.
 */
#include "report/ReportBuilder.h"

#include "FakeReportEnvironment.h"
#include "report/ReportLanguageMap.h"
#include "settings/LanguageTable.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// Records what reaches the concrete writers.
class RecordingBuilder : public CReportBuilder {
public:
    // One row as the writer receives it, after the hidden columns have been taken out.
    struct Row {
        int kind;
        std::vector<std::string> cells;
        // Keeps a null second array apart from an empty one; both leave `second` empty here.
        bool hasSecond;
        std::vector<std::string> second;
    };
    std::vector<Row> rows;
    std::vector<std::string> headers;
    // Reads the inherited counter, which drops below columns() when the environment hides
    // something.
    int visibleColumns() const { return m_visibleColumnCount; }
    int columns() const { return m_columnCount; }

    // Copies the cells, so a test can compare rows after the vectors passed to AddRow are gone.
    void WriteRow(int kind, const std::vector<std::string>& cells, const std::vector<std::string>* second,
                  int) override
    {
        rows.push_back({kind, cells, second != nullptr, second != nullptr ? *second : std::vector<std::string>()});
    }
    // Keeps the third of the five texts, the title, and ignores the rest.
    void WriteTableHeader(const std::string&, const std::string&, const std::string& title, const std::string&,
                          const std::string&) override
    {
        headers.push_back(title);
    }
};

// Builds a deliberately partial table: it has no "MB", no long name for March and nothing for
// Tuesday, so tests can also see single entries fall back to English. SetKey carries named
// settings and date names, SetText carries translations looked up by their English text.
CReportLanguageMap GermanLanguage()
{
    CReportLanguageMap language;
    language.SetKey("Report", "DecimalSeparator", ",");
    language.SetKey("Report", "ThousandSeparator", ".");
    language.SetText("Report", "Visitors", "Besucher");
    // The placeholder belongs to the looked-up text and must survive in the translation, because
    // the profile name is filled in after the lookup.
    language.SetText("Report", "Report for %ProfileName%", "Bericht f\xC3\xBCr %ProfileName%");
    language.SetText("Report", "No Referrer", "Kein Verweis");
    language.SetKey("Date and Time", "lMonday", "Montag");
    language.SetKey("Date and Time", "sMarch", "M\xC3\xA4r");
    language.SetText("Size", "KB", "KiB");
    return language;
}

// An item text is a name, optionally followed by \x05 and a display part; a leading \x06 marks it
// as literal. The cases pin down how the two marks combine.
TEST(ReportBuilder, ItemNamesAndDisplayTexts)
{
    RecordingBuilder b;
    const CReportLanguageMap language = GermanLanguage();
    // Stops the test if the table is refused, since the "Besucher" case below would then fail for
    // a misleading reason.
    ASSERT_TRUE(b.SetLanguageTable(&language));
    // An empty part after \x05 asks for a translation of the name: "Visitors\x05" gives
    // "Besucher", while "Other\x05" has no entry and shows itself. A filled part is shown as it
    // is, so "key\x05Shown" gives "Shown". The literal mark overrides both: "\x06Visitors\x05"
    // stays English and "\x06Home\x05Start" shows "Home".
    struct Case {
        std::string text, name, display;
    } cases[] = {
        {"\x06Home\x05Start", "Home", "Home"},
        {"Visitors\x05", "Visitors", "Besucher"},
        {"Other\x05", "Other", "Other"},
        {"key\x05Shown", "key", "Shown"},
        {"plain", "plain", "plain"},
        {"", "", ""},
        {"\x06Visitors\x05", "Visitors", "Visitors"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(b.GetItemName(c.text), c.name) << c.text;
        EXPECT_EQ(b.GetItemDisplayText(c.text), c.display) << c.text;
        EXPECT_EQ(b.FormatItemText(c.text, true), c.display) << c.text;
    }
    // One mark is removed, not a run of them, so a text that itself starts with \x06 keeps it.
    EXPECT_EQ(b.StripLiteralMark("\x06\x06x"), "\x06x");
    EXPECT_EQ(b.MakeFileName("Top Pages (2024)"), "Top_Pages__2024_");
    // Replacement works byte by byte: the two bytes of the accented letter give two underscores
    // and the hyphen a third.
    EXPECT_EQ(b.MakeFileName("caf\xC3\xA9-x"), "caf___x");
    // File names are cut at 100 characters.
    EXPECT_EQ(b.MakeFileName(std::string(150, 'a')), std::string(100, 'a'));
}

TEST(ReportBuilder, NumbersSizesAndDecimals)
{
    RecordingBuilder english;
    english.BeginReport("");
    // 1536 / 1024 is 1.5, shown with two decimals.
    EXPECT_EQ(english.FormatSize(1536), "1.50 KB");
    // 1000 is below 1024, so it stays in bytes and gets no decimals.
    EXPECT_EQ(english.FormatSize(1000), "1000 B");
    EXPECT_EQ(english.FormatDecimal(2.5, 2), "2.50");
    // The integer part is zero here, so the minus sign has to be kept separately from it.
    EXPECT_EQ(english.FormatDecimal(-0.125, 1), "-0.1");
    // The digits come back ungrouped and the sign is kept.
    EXPECT_EQ(english.FormatNumber(-1234567), "-1234567");

    // A German language swaps the separators everywhere.
    RecordingBuilder german;
    const CReportLanguageMap language = GermanLanguage();
    german.SetLanguageTable(&language);
    german.BeginReport("");
    EXPECT_EQ(german.GetDecimalSeparator(), ',');
    EXPECT_EQ(german.GetThousandSeparator(), '.');
    // Two entries of the table meet here: the comma as decimal separator and "KiB" for the unit.
    EXPECT_EQ(german.FormatSize(1536), "1,50 KiB");
    EXPECT_EQ(german.FormatDecimal(2.5, 2), "2,50");

    // Each unit is translated once, whatever the other units' translations hold.
    struct UnitCase {
        int64_t bytes;
        const char* expected;
    };
    CReportLanguageMap units;
    // "B" is a key and also a letter inside "KB" and "KiB". Replacing it in the finished text
    // would turn "1.50 KiB" into "1.50 KiByte", so the unit has to be looked up as a whole.
    units.SetText("Size", "B", "Byte");
    units.SetText("Size", "KB", "KiB");
    units.SetText("Size", "GB", "GiB");
    RecordingBuilder withUnits;
    withUnits.SetLanguageTable(&units);
    withUnits.BeginReport("");
    // "MB" has no entry in the table and therefore stays as it is. The last size is 3221225472,
    // beyond the range of a 32-bit int, hence the LL suffix on its factor.
    const UnitCase unitCases[] = {
        {1000, "1000 Byte"},
        {1536, "1.50 KiB"},
        {3 * 1048576, "3.00 MB"},
        {3LL * 1073741824, "3.00 GiB"},
    };
    for (const UnitCase& c : unitCases)
        EXPECT_EQ(withUnits.FormatSize(c.bytes), c.expected) << c.bytes;

    // An empty separator key keeps the default.
    CReportLanguageMap empty;
    empty.SetKey("Report", "DecimalSeparator", "");
    empty.SetText("Report", "x", "y");
    RecordingBuilder withEmpty;
    withEmpty.SetLanguageTable(&empty);
    withEmpty.BeginReport("");
    EXPECT_EQ(withEmpty.GetDecimalSeparator(), '.');
}

// The getters return a single char, so a separator of several UTF-8 bytes cannot be passed
// through. Taking its first byte alone would put invalid UTF-8 into each formatted number.
TEST(ReportBuilder, SeparatorsOfSeveralBytesNeverSplitACharacter)
{
    struct Case {
        const char* thousand;
        const char* decimal;
        char expectedThousand;
        char expectedDecimal;
    };
    const Case cases[] = {
        {"\xC2\xA0", ",", ' ', ','},          // no-break space
        {"\xE2\x80\xAF", ",", ' ', ','},      // narrow no-break space
        {"\xE2\x80\x99", "\xD9\xAB", ',', '.'},  // other characters keep the defaults
        {"'", ".", '\'', '.'},
    };
    for (const Case& c : cases) {
        // Names the separator in a failure message, as the expectations below look the same for
        // each case.
        SCOPED_TRACE(c.thousand);
        CReportLanguageMap language;
        language.SetKey("Report", "ThousandSeparator", c.thousand);
        language.SetKey("Report", "DecimalSeparator", c.decimal);
        RecordingBuilder b;
        b.SetLanguageTable(&language);
        b.BeginReport("");
        EXPECT_EQ(b.GetThousandSeparator(), c.expectedThousand);
        EXPECT_EQ(b.GetDecimalSeparator(), c.expectedDecimal);
    }
}

// The C library formats decimals and day names by the process locale; the builder's results must
// depend on its language table alone.
TEST(ReportBuilder, NumbersAndDatesIgnoreTheProcessLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    const std::string saved = old != nullptr ? old : "C";
    // When the German locale is missing, setlocale returns null and leaves the current locale in
    // place, so the checks below still run, just without a foreign locale to resist.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    RecordingBuilder b;
    EXPECT_EQ(b.FormatDecimal(2.5, 2), "2.50");
    EXPECT_EQ(b.FormatSize(1536), "1.50 KB");
    EXPECT_EQ(b.FormatGmtTime(1709553600, "%A %B %c"), "Monday March 03/04/24 12:00:00");
    // Restores the locale for the tests that follow in this process. The checks above are EXPECT
    // and not ASSERT, so a failure does not return before this line.
    std::setlocale(LC_ALL, saved.c_str());
    // Skipping comes last, after the checks have run and the locale is back.
    if (!german) GTEST_SKIP() << "no German locale installed; checked with the C locale only";
}

// Each block takes a fresh builder, because the title depends on what was set before BeginReport.
TEST(ReportBuilder, TitleAndLanguage)
{
    nvltest::FakeReportEnvironment env;
    env.profileName = "Shop";
    env.domain = "shop.example";
    {
        RecordingBuilder b;
        b.SetEnvironment(&env);
        b.BeginReport("");
        EXPECT_EQ(b.GetTitle(), "Report for Shop");
    }
    {
        RecordingBuilder b;
        b.SetEnvironment(&env);
        ReportFormatValues format;
        // A title from the format replaces the default "Report for %ProfileName%", and its
        // placeholders are filled from the environment.
        format.title = "%DomainName% - %ProfileName%";
        b.ApplyReportFormat(format);
        b.BeginReport("");
        EXPECT_EQ(b.GetTitle(), "shop.example - Shop");
    }
    {
        // A profile name that looks like a placeholder is not replaced again.
        nvltest::FakeReportEnvironment odd;
        odd.profileName = "%DomainName%";
        RecordingBuilder b;
        b.SetEnvironment(&odd);
        b.BeginReport("");
        EXPECT_EQ(b.GetTitle(), "Report for %DomainName%");
    }
    {
        RecordingBuilder b;
        b.SetEnvironment(&env);
        const CReportLanguageMap language = GermanLanguage();
        b.SetLanguageTable(&language);
        b.BeginReport("");
        // The default title is translated while it still holds %ProfileName%; the filled text
        // "Report for Shop" would match no entry.
        EXPECT_EQ(b.GetTitle(), "Bericht f\xC3\xBCr Shop");
        // An empty referrer is shown as the translated "No Referrer".
        EXPECT_EQ(b.FormatReferrer("", nullptr), "Kein Verweis");
    }
    RecordingBuilder b;
    // English is the built-in language, so naming it counts as choosing none: the name reads back
    // empty and no table is loaded.
    b.SetLanguage("English");
    EXPECT_EQ(b.GetLanguageName(), "");
    b.BeginReport("");
    EXPECT_FALSE(b.IsLanguageLoaded());
    // Without a reader of language files a named language stays unloaded.
    RecordingBuilder french;
    french.SetLanguage("French");
    french.BeginReport("");
    EXPECT_EQ(french.GetLanguageName(), "French");
    EXPECT_FALSE(french.IsLanguageLoaded());
    // The name is kept, but the English separators stay in force.
    EXPECT_EQ(french.GetDecimalSeparator(), '.');
}

TEST(ReportBuilder, TimesUseEnglishOrTranslatedNames)
{
    // Monday 4 March 2024 12:00:00 UTC.
    const int64_t monday = 1709553600;
    RecordingBuilder english;
    EXPECT_EQ(english.FormatGmtTime(monday, "%A, %B %d"), "Monday, March 04");
    // The # flag drops the leading zero, so the day is 4 here and 04 in the pattern above.
    EXPECT_EQ(english.FormatGmtTime(monday, "%a %b %#d %Y %H:%M:%S"), "Mon Mar 4 2024 12:00:00");

    RecordingBuilder german;
    const CReportLanguageMap language = GermanLanguage();
    german.SetLanguageTable(&language);
    // The fallback works per name: "lMonday" is in the table, the long name for March is not, so
    // one text mixes both languages.
    EXPECT_EQ(german.FormatGmtTime(monday, "%A, %B %d"), "Montag, March 04");
    EXPECT_EQ(german.FormatGmtTime(monday, "%b"), "M\xC3\xA4r");
    // 86400 seconds later is Tuesday, for which the table has no entry.
    EXPECT_EQ(german.FormatGmtTime(monday + 86400, "%A"), "Tuesday");
}

// A path is a list of pages separated by "\n", shown joined by " -> "; a limit of 0 means no
// limit.
TEST(ReportBuilder, ClickPaths)
{
    RecordingBuilder b;
    // Empty pages are skipped, and a \x01 at the end of the path adds "...", while one between two
    // pages separates them. With the limit 20, "/aaaa -> /bbbb -> ..." would need 21 characters,
    // so the text stops after the first page. If not even the first page fits, " -> ..." is left
    // alone.
    struct Case {
        std::string path;
        std::size_t limit;
        std::string text;
    } cases[] = {
        {"/a\n/b\n/c", 0, "/a -> /b -> /c"},
        {"/a\n/b\x01", 0, "/a -> /b -> ..."},
        {"/a\n\n/b", 0, "/a -> /b"},
        {"/a\x01/b", 0, "/a -> /b"},
        {"", 0, ""},
        {"/aaaa\n/bbbb\n/cccc", 20, "/aaaa -> ..."},
        {"/aaaa\n/bbbb\n/cccc", 100, "/aaaa -> /bbbb -> /cccc"},
        {std::string(30, 'x'), 20, " -> ..."},
    };
    for (const auto& c : cases) EXPECT_EQ(b.FormatClickPath(c.path, c.limit), c.text) << c.path;

    // A page longer than the work buffer is cut at a character boundary.
    std::string page = "/";
    while (page.size() < 3000) page += "\xC3\xA9";
    // The page is 3001 bytes long: one slash and 1500 characters of two bytes each.
    const std::string text = b.FormatClickPath(page, 0);
    EXPECT_LE(text.size(), 2047u);
    EXPECT_EQ(text.size() % 2, 1u); // "/" and whole two-byte characters
}

TEST(ReportBuilder, HiddenColumnsAreDropped)
{
    nvltest::FakeReportEnvironment env;
    // Bit mask of the columns hidden in the part "Table" of the table "T1"; the builder compares
    // it with the flag of each column.
    env.hiddenColumns[{"T1", "Table"}] = 0x2;
    RecordingBuilder b;
    b.SetEnvironment(&env);
    // One flag per column. The mask 0x2 meets the second flag, so columns 0 and 2 remain.
    const int64_t flags[3] = {0x1, 0x2, 0x4};
    b.BeginTableEx("c", "s", "t", "T1", "Table", 3, flags);
    EXPECT_EQ(b.visibleColumns(), 2);
    const std::vector<std::string> second = {"w0", "w1", "w2"};
    // The second array has to lose the same column as the cells, or its values would move under
    // the wrong headings.
    b.AddRow(ReportRowNext, {"a", "b", "c"}, &second, 1);
    b.AddRow(ReportRowNext, {"a", "b", "c"}, nullptr, 1);
    // Stops before rows[0] and rows[1] are read if a row is missing.
    ASSERT_EQ(b.rows.size(), 2u);
    EXPECT_EQ(b.rows[0].cells, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(b.rows[0].second, (std::vector<std::string>{"w0", "w2"}));
    EXPECT_FALSE(b.rows[1].hasSecond);

    // Without flags nothing is hidden; a short cell array reads no further
    // than its end.
    b.BeginTable("c", "s", "t", "T1", "Table", 3, nullptr);
    // The mask for "T1" is still set in the environment, so this also shows that the hidden
    // columns of the previous table do not carry over.
    EXPECT_EQ(b.visibleColumns(), 3);
    b.AddRow(ReportRowNext, {"only"}, nullptr, 1);
    // Missing cells arrive as empty strings, so the row still has one cell per visible column.
    EXPECT_EQ(b.rows.back().cells, (std::vector<std::string>{"only", "", ""}));
}

TEST(ReportBuilder, TablesWiderThan32ColumnsAreCut)
{
    nvltest::FakeReportEnvironment env;
    env.hiddenColumns[{"W", "Table"}] = 0x1;
    RecordingBuilder b;
    b.SetEnvironment(&env);
    // The flag 0x2 does not meet the mask 0x1, so these columns are visible unless a line below
    // changes their flag.
    std::vector<int64_t> flags(40, 0x2);
    flags[39] = 0x1; // a hidden flag beyond the 32nd column changes nothing
    // Index 31 is the last column that is kept; hiding it leaves 0 to 30, which is 31 visible
    // columns.
    flags[31] = 0x1;
    b.BeginTableEx("c", "s", "t", "W", "Table", 40, flags.data());
    EXPECT_EQ(b.columns(), 32);
    EXPECT_EQ(b.visibleColumns(), 31);
    std::vector<std::string> cells;
    for (int i = 0; i < 40; ++i) cells.push_back(std::to_string(i));
    b.AddRow(ReportRowNext, cells, nullptr, 1);
    // The row is passed with 40 cells; those from 32 on are cut and 31 is hidden, so the last one
    // left holds "30".
    ASSERT_EQ(b.rows.back().cells.size(), 31u);
    EXPECT_EQ(b.rows.back().cells.back(), "30");
}

TEST(ReportBuilder, AnalyzerLink)
{
    RecordingBuilder b;
    EXPECT_FALSE(b.IsCancelled());
    // No link is set yet, so the text has nowhere to go; the list compared below must not contain
    // it.
    b.SetProgressText("nothing", 1, false);
    nvltest::FakeAnalyzerLink analyzer;
    b.SetAnalyzerLink(&analyzer);
    b.SetProgressText("Writing", 50, true);
    EXPECT_EQ(analyzer.progress, (std::vector<std::string>{"Writing"}));
    analyzer.cancelled = true;
    EXPECT_TRUE(b.IsCancelled());
    EXPECT_EQ(b.AddChart("c", "s", "t", "id", "Chart", 1, ""), nullptr);
    // This builder has no environment to ask, so the option reads as an empty string.
    EXPECT_EQ(b.GetOption("InlineTableBarCharts"), "");
    EXPECT_FALSE(b.IsLargeReport());
}

} // namespace

#include "settings/CustomReportTable.h"
#include "settings/Options.h"
#include "settings/ProfileRecords.h"

#include "report/HTMLReportBuilder.h"

namespace {

// A format overrides the global options where its own switch is on; elsewhere the global values
// count.
TEST(ReportBuilderSettings, EffectiveFormatValues)
{
    COptions options{COptions::DeferPreparation{}};
    options.HtmlStyle = 1;
    options.HtmlLayout = 1;
    options.HtmlCategoryLayout = 0;
    options.PageExtension = "html";
    options.IndexPageName = "start";
    options.GlobalTitleOn = true;
    options.GlobalTitle = "Stats of %DomainName%";
    options.ReportLanguage = "English";
    CReportFormat format;
    CHTMLReportBuilder b;
    b.SetReportFormat(&format); // without options nothing is taken
    // The builder's own default, still in place because the call above took nothing.
    EXPECT_EQ(b.GetIndexPageName(), "index");
    b.SetOptions(&options);
    // Values are taken over at this call, so it has to be repeated now that the options are known.
    b.SetReportFormat(&format);
    EXPECT_EQ(b.GetStyle(), 1);
    EXPECT_EQ(b.GetLayout(), 1);
    EXPECT_EQ(b.GetCategoryLayout(), 0);
    // The option holds "html" without a dot; the builder adds it.
    EXPECT_EQ(b.GetPageExtension(), ".html");
    EXPECT_EQ(b.GetIndexPageName(), "start");
    // The placeholder is still there because BeginReport, which fills it, has not run.
    EXPECT_EQ(b.GetTitle(), "Stats of %DomainName%");
    EXPECT_EQ(b.GetLanguageName(), "");

    // With the switch on, the format's layout 0 wins over the global 1.
    format.CustomHtml = true;
    format.Layout = 0;
    format.CustomIndexPageOn = true;
    format.IndexPageName = "../x";
    format.VavavEvoduri = true;
    b.SetReportFormat(&format);
    EXPECT_EQ(b.GetLayout(), 0);
    EXPECT_EQ(b.GetIndexPageName(), "start"); // an unsafe custom name falls back to the global one
    EXPECT_TRUE(b.GetClickOverlay());
}

// The settings code sees the builder through the CReportTextSource interface. A table marked
// Translate hands back an item text, which GetItemDisplayText then turns into the German title.
TEST(ReportBuilderSettings, TableTitlesThroughTheBuilder)
{
    RecordingBuilder b;
    const CReportLanguageMap language = GermanLanguage();
    b.SetLanguageTable(&language);
    CCustomReportTable table;
    table.Title = "Visitors";
    table.Translate = true;
    CReportTextSource* source = &b;
    EXPECT_EQ(b.GetItemDisplayText(table.GetTableTitle(source, "", true)), "Besucher");
    EXPECT_FALSE(source->IsCompactForm());
    b.SetCompactForm(true);
    EXPECT_TRUE(source->IsCompactForm());
}

} // namespace

#include "foundation/FileUtils.h"
#include "settings/DataFolder.h"
#include "util/TempDir.h"

namespace {

TEST(ReportBuilderSettings, LanguageFileOfTheDataFolder)
{
    // The folder path ends with a separator, as the file name is appended to it directly.
    const std::string folder = GetAppDataFolder("Languages");
    ASSERT_TRUE(CreateFolderPath(folder));
    ASSERT_TRUE(nvltest::WriteFileBytes(folder + "Deutsch.lng", "[Report]\n"
                                                                "DecimalSeparator = ,\n"
                                                                "ThousandSeparator = .\n"
                                                                "\"Visitors\" = \"Besucher\"\n"
                                                                "[Date and Time]\n"
                                                                "lMonday = Montag\n"));
    RecordingBuilder b;
    // The language name is the file name without ".lng".
    b.SetLanguage("Deutsch");
    b.BeginReport("");
    EXPECT_TRUE(b.IsLanguageLoaded());
    EXPECT_EQ(b.FormatDecimal(1.5, 1), "1,5");
    EXPECT_EQ(b.GetItemDisplayText("Visitors\x05"), "Besucher");
    EXPECT_EQ(b.FormatGmtTime(1709553600, "%A"), "Montag");

    // A table handed over is copied.
    LanguageTable table;
    table.LoadText("[Report]\n\"Visitors\" = \"Visiteurs\"\n");
    RecordingBuilder c;
    EXPECT_TRUE(c.SetLanguageTable(&table));
    // Empties the source before the lookup; a builder that kept just the pointer would show
    // "Visitors".
    table.RemoveAll();
    EXPECT_EQ(c.GetItemDisplayText("Visitors\x05"), "Visiteurs");
}

} // namespace
