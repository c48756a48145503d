/*
 * Checks the small value records of a profile: report formats, destinations, landing pages, goals
 * and tracked files. A report format is resolved against global options, where a group switch such
 * as CustomHtml decides whether its own values count and a single value can still defer to the
 * global one. Normalize trims texts and resets what the chosen format or destination type does not
 * use. The tests check this by comparing whole records with ones built from defaults.
 */
#include <gtest/gtest.h>

#include "settings/Options.h"
#include "settings/ProfileRecords.h"

#include <string>

namespace {

// One object serves several tests, and each call puts the listed fields back to known values.
// Tests change it through the reference, so they call this at their start; a second call in the
// middle would undo their changes.
COptions& Globals()
{
    static COptions options{COptions::DeferPreparation{}};
    options.GlobalTitleOn = false;
    options.GlobalTitle = "Global title";
    options.ReportLanguage = "English";
    options.HtmlStyle = 0;
    options.HtmlLayout = 0;
    options.HtmlCategoryLayout = 1;
    options.PageExtension = "htm";
    options.IndexPageName = "index";
    options.PdfPageSize = 0;
    options.PdfShowContents = false;
    options.PdfEmbeddedFonts = false;
    return options;
}

} // namespace

TEST(ReportFormat, DefaultsStartAtZero)
{
    CReportFormat format;
    EXPECT_EQ(format, CReportFormat{});
    // HTML is the default, so formats below that do not set Format are treated as HTML.
    EXPECT_EQ(format.Format, CReportFormat::HTML);
    EXPECT_FALSE(format.CustomGeneral);
    EXPECT_FALSE(format.CustomTitleOn);
    EXPECT_EQ(format.Style, 0);
    EXPECT_EQ(format.PageSize, 0);
    EXPECT_FALSE(format.CustomPdf);
}

TEST(ReportFormat, EffectiveTitleAndLanguage)
{
    COptions& options = Globals();
    CReportFormat format;
    // The own title needs both CustomGeneral and CustomTitleOn. Otherwise the global title is
    // used, and that is empty while GlobalTitleOn is off.
    format.Title = "Mine";
    format.CustomTitleOn = true;
    EXPECT_EQ(format.GetEffectiveTitle(options), "") << "global title off";
    options.GlobalTitleOn = true;
    EXPECT_EQ(format.GetEffectiveTitle(options), "Global title")
        << "the custom general switch is off, so its own title switch does not count";
    format.CustomGeneral = true;
    EXPECT_EQ(format.GetEffectiveTitle(options), "Mine");
    format.CustomTitleOn = false;
    EXPECT_EQ(format.GetEffectiveTitle(options), "Global title");

    EXPECT_EQ(format.GetEffectiveLanguage(options), "English") << "empty language";
    format.Language = "Deutsch";
    EXPECT_EQ(format.GetEffectiveLanguage(options), "Deutsch");
    // A custom language has to pass as a plain folder name; otherwise the global language takes
    // its place, just as for an empty one.
    format.Language = "../secret";
    EXPECT_EQ(format.GetEffectiveLanguage(options), "English") << "a name that leaves its folder";
    // With the group switch off even a valid own language is ignored.
    format.CustomGeneral = false;
    format.Language = "Deutsch";
    EXPECT_EQ(format.GetEffectiveLanguage(options), "English");
}

TEST(ReportFormat, EffectiveStyleAndPdf)
{
    COptions& options = Globals();
    CReportFormat format;
    format.Style = 1;
    format.Layout = 1;
    format.CategoryLayout = 0;
    format.PageExtension = "html";
    format.IndexPageName = "start";
    format.CustomPageExtensionOn = true;
    format.CustomIndexPageOn = true;
    // This flag reaches the effective style even while CustomHtml is off, unlike the fields set
    // above it.
    format.VavavEvoduri = true;

    ReportStyleInfo style = format.GetEffectiveStyle(options);
    EXPECT_EQ(style.Style, 0);
    EXPECT_EQ(style.Layout, 0);
    EXPECT_EQ(style.CategoryLayout, 1);
    EXPECT_EQ(style.PageExtension, "htm");
    EXPECT_EQ(style.IndexPageName, "index");
    EXPECT_TRUE(style.VavavEvoduri);

    format.CustomHtml = true;
    // UseGlobal works for a single field: the layout falls back to the global 0 while the style
    // beside it keeps its own 1.
    format.Layout = CReportFormat::UseGlobal;
    style = format.GetEffectiveStyle(options);
    EXPECT_EQ(style.Style, 1);
    EXPECT_EQ(style.Layout, 0) << "-1 takes the global choice";
    EXPECT_EQ(style.CategoryLayout, 0);
    EXPECT_EQ(style.PageExtension, "html");
    EXPECT_EQ(style.IndexPageName, "start");
    format.PageExtension = "/../x";
    format.IndexPageName = "../../home";
    style = format.GetEffectiveStyle(options);
    EXPECT_EQ(style.PageExtension, "htm") << "names that leave the report folder are not taken";
    EXPECT_EQ(style.IndexPageName, "index");
    format.PageExtension = "html";
    format.IndexPageName = "start";
    EXPECT_FALSE(style.Spare1);
    EXPECT_FALSE(style.Spare2);

    format.PageSize = 1;
    format.ShowContents = true;
    // CustomPdf is off, so the global values count. Globals() set them to 0, false and false,
    // which equals a default ReportPdfSettings.
    EXPECT_EQ(format.GetEffectivePdfSettings(options), ReportPdfSettings{});
    format.CustomPdf = true;
    // The initializer reads page size, contents, embedded fonts. The last is false because the
    // format did not set it.
    EXPECT_EQ(format.GetEffectivePdfSettings(options), (ReportPdfSettings{1, true, false}));
    format.PageSize = CReportFormat::UseGlobal;
    options.PdfPageSize = 1;
    EXPECT_EQ(format.GetEffectivePdfSettings(options).PageSize, 1);
}

TEST(ReportFormat, Equivalence)
{
    COptions& options = Globals();
    CReportFormat a, b;
    EXPECT_TRUE(a.IsEquivalent(options, b));
    // The switches differ, but b resolves to style 0, layout 0 and category layout 1, the same
    // values a takes from Globals(). Equivalence looks at the outcome, not at the stored fields.
    b.CustomHtml = true;
    b.Style = CReportFormat::UseGlobal;
    b.Layout = 0;
    b.CategoryLayout = 1;
    EXPECT_TRUE(a.IsEquivalent(options, b)) << "same effective style";
    b.Style = 1;
    EXPECT_FALSE(a.IsEquivalent(options, b));

    // PDF compares page settings, not HTML styles.
    a.Format = b.Format = CReportFormat::PDF;
    // b still has its HTML style 1 from above, which no longer matters here.
    EXPECT_TRUE(a.IsEquivalent(options, b));
    b.CustomPdf = true;
    // The global setting for embedded fonts is false, so the effective page settings now differ.
    b.EmbeddedFonts = true;
    EXPECT_FALSE(a.IsEquivalent(options, b));
    // CSV needs nothing more than title, language and format.
    a.Format = b.Format = CReportFormat::CSV;
    // b still differs in its PDF settings, and CSV ignores them.
    EXPECT_TRUE(a.IsEquivalent(options, b));
    b.Format = CReportFormat::PDF;
    EXPECT_FALSE(a.IsEquivalent(options, b));
    a.Format = CReportFormat::CSV;
    b.Format = CReportFormat::CSV;
    b.CustomGeneral = true;
    // a resolves to the global English, b to Deutsch, and the language counts for CSV too.
    b.Language = "Deutsch";
    EXPECT_FALSE(a.IsEquivalent(options, b));
}

TEST(ReportFormat, FileNamesAndNormalize)
{
    CReportFormat format;
    // HTML has no single report file, so extension and file name are both empty.
    EXPECT_EQ(format.GetFileExtension(), "");
    EXPECT_EQ(format.GetReportFileName(), "");
    format.Format = CReportFormat::PDF;
    EXPECT_EQ(format.GetFileExtension(), "pdf");
    EXPECT_EQ(format.GetReportFileName(), "Report.pdf");
    format.Format = CReportFormat::CSV;
    EXPECT_EQ(format.GetReportFileName(), "Report.csv");

    CReportFormat csv;
    csv.Format = CReportFormat::CSV;
    // Normalize switches off the groups that belong to another format: CSV keeps neither, PDF
    // keeps CustomPdf and HTML keeps CustomHtml.
    csv.CustomHtml = csv.CustomPdf = true;
    csv.Language = " Deutsch ";
    csv.Title = "\tT ";
    csv.PageExtension = " x ";
    csv.Normalize();
    EXPECT_FALSE(csv.CustomHtml);
    EXPECT_FALSE(csv.CustomPdf);
    EXPECT_EQ(csv.Language, "Deutsch");
    EXPECT_EQ(csv.Title, "T");
    EXPECT_EQ(csv.PageExtension, " x ") << "HTML texts are trimmed for HTML only";

    CReportFormat pdf;
    pdf.Format = CReportFormat::PDF;
    pdf.CustomHtml = pdf.CustomPdf = true;
    pdf.Normalize();
    EXPECT_FALSE(pdf.CustomHtml);
    EXPECT_TRUE(pdf.CustomPdf);

    CReportFormat html;
    html.CustomHtml = html.CustomPdf = true;
    html.PageExtension = " php ";
    html.IndexPageName = " home ";
    html.Normalize();
    EXPECT_TRUE(html.CustomHtml);
    EXPECT_FALSE(html.CustomPdf);
    EXPECT_EQ(html.PageExtension, "php");
    EXPECT_EQ(html.IndexPageName, "home");
    EXPECT_EQ(CopyCString("a b"), "a b");
}

TEST(ReportDest, DefaultsDescriptionsAndNormalize)
{
    CReportDest dest;
    EXPECT_EQ(dest.Type, CReportDest::Folder);
    EXPECT_EQ(dest.FTPPort, 21);
    EXPECT_TRUE(dest.Enabled);
    EXPECT_TRUE(dest.RemoveOldFiles);
    EXPECT_TRUE(dest.IncludeDetailedLogData);
    EXPECT_TRUE(dest.Dashboard.ShowDashboard);

    dest.OutputFolder = "/srv/reports";
    EXPECT_EQ(dest.GetDescription(), "/srv/reports");
    dest.Type = CReportDest::FTP;
    dest.FTPServer = "ftp.example.com";
    // The path is joined to the server with one slash, whether or not it brings its own.
    dest.FTPPath = "reports";
    EXPECT_EQ(dest.GetDescription(), "ftp://ftp.example.com/reports");
    dest.FTPPath = "/reports";
    EXPECT_EQ(dest.GetDescription(), "ftp://ftp.example.com/reports");
    dest.Type = CReportDest::Email;
    dest.EmailAddress = "a@b.c";
    EXPECT_EQ(dest.GetDescription(), "mailto: a@b.c");
    dest.Type = CReportDest::WebServer;
    EXPECT_EQ(dest.GetDescription(), "Web server");
    dest.Type = CReportDest::Multiple;
    EXPECT_EQ(dest.GetDescription(), "");

    // Carries non-default values for several destination types at once, with blanks around the
    // texts. Copies of it then get one type each, so a field that Normalize forgets to reset or
    // trim shows up in the comparison.
    CReportDest full;
    full.Format.Format = CReportFormat::PDF;
    full.Enabled = false;
    full.OutputFolder = " /out ";
    full.RemoveOldFiles = false;
    full.FTPPath = " p ";
    full.FTPServer = " s ";
    full.FTPUserName = " u ";
    full.FTPPassword = " pw ";
    full.FTPPort = 2121;
    full.FTPPassiveMode = true;
    full.EmailAddress = " a@b ";
    full.CustomMailContents = true;
    full.MailSubject = " subj ";
    full.AttachmentName = " att ";
    full.MailMessage = " line1\nline2 ";
    full.DoNotAttach = true;
    full.WebServerUsers = " alice bob ";
    full.CustomDashboard = true;
    full.Dashboard.ShowDashboard = false;
    full.Dashboard.TableIds = {"id1"};
    full.IncludeDetailedLogData = false;

    CReportDest folder = full;
    folder.Type = CReportDest::Folder;
    folder.Normalize();
    // Starts from the defaults and sets just what a folder destination keeps. The rest must return
    // to its default: the FTP port goes from 2121 back to 21, and IncludeDetailedLogData from
    // false back to true.
    CReportDest expected;
    expected.Format = full.Format;
    expected.Enabled = false;
    expected.OutputFolder = "/out";
    expected.RemoveOldFiles = false;
    EXPECT_EQ(folder, expected);

    CReportDest ftp = full;
    ftp.Type = CReportDest::FTP;
    ftp.Normalize();
    expected = CReportDest{};
    expected.Format = full.Format;
    expected.Type = CReportDest::FTP;
    expected.Enabled = false;
    expected.FTPPath = "p";
    expected.FTPServer = "s";
    expected.FTPUserName = "u";
    // The password is not trimmed, since blanks can be part of it. Server, path and user name are.
    expected.FTPPassword = " pw ";
    expected.FTPPort = 2121;
    expected.FTPPassiveMode = true;
    // Folder and FTP destinations keep this choice; for the other types it returns to true.
    expected.RemoveOldFiles = false;
    EXPECT_EQ(ftp, expected);

    CReportDest mail = full;
    mail.Type = CReportDest::Email;
    mail.Normalize();
    expected = CReportDest{};
    expected.Format = full.Format;
    expected.Type = CReportDest::Email;
    expected.Enabled = false;
    expected.EmailAddress = "a@b";
    expected.CustomMailContents = true;
    expected.MailSubject = "subj";
    expected.AttachmentName = "att";
    // The message body keeps its outer blanks and its line break, while subject and attachment
    // name are trimmed.
    expected.MailMessage = " line1\nline2 ";
    expected.DoNotAttach = true;
    EXPECT_EQ(mail, expected);
    mail = full;
    mail.Type = CReportDest::Email;
    // Without custom contents the subject, message and DoNotAttach fall back to their defaults,
    // even for an email destination.
    mail.CustomMailContents = false;
    mail.Normalize();
    EXPECT_EQ(mail.MailSubject, "");
    EXPECT_EQ(mail.MailMessage, "");
    EXPECT_FALSE(mail.DoNotAttach);

    CReportDest web = full;
    web.Type = CReportDest::WebServer;
    web.Normalize();
    expected = CReportDest{};
    expected.Format = full.Format;
    expected.Type = CReportDest::WebServer;
    expected.Enabled = false;
    expected.WebServerUsers = "alice bob";
    // Dashboard choices and the detailed log data switch survive for the web server type and are
    // reset for the others.
    expected.CustomDashboard = true;
    expected.Dashboard = full.Dashboard;
    expected.IncludeDetailedLogData = false;
    EXPECT_EQ(web, expected);

    CReportDest multiple = full;
    multiple.Type = CReportDest::Multiple;
    multiple.Normalize();
    // Besides its type, a multiple destination keeps just the format and the enabled state.
    expected = CReportDest{};
    expected.Format = full.Format;
    expected.Type = CReportDest::Multiple;
    expected.Enabled = false;
    EXPECT_EQ(multiple, expected);

    CReportDest copy;
    copy.CopyFrom(full);
    EXPECT_EQ(copy, full);
    // Copying a record onto itself must leave it intact, so CopyFrom may not clear its target
    // before reading the source.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy, full);
}

TEST(ProfileRecords, SmallRecords)
{
    CAnalysisSettings settings;
    EXPECT_EQ(settings.CustomDateFormat, "mm/dd/yyyy");
    EXPECT_EQ(settings.QueryMode, 0);
    EXPECT_EQ(settings.CustomTimeOffset, 0.0);

    CLandingPage page;
    EXPECT_TRUE(page.Enabled);
    // An empty file mask is shown as "*".
    EXPECT_EQ(page.GetDescription(), "*");
    page.FileMask = "/ads/*";
    page.ParameterName = "src";
    page.ParameterValue = "ppc";
    page.SearchEngine = "Engine";
    // The parts are mask, "?" with name and value, then "; " and the engine. A part without text
    // is dropped together with its separator.
    EXPECT_EQ(page.GetDescription(), "/ads/*?src=ppc; Engine");
    page.ParameterValue.clear();
    EXPECT_EQ(page.GetDescription(), "/ads/*?src; Engine");
    page.ParameterName.clear();
    // A value without a parameter name is not shown.
    page.ParameterValue = "ignored";
    page.SearchEngine.clear();
    EXPECT_EQ(page.GetDescription(), "/ads/*");

    CConversionGoal goal;
    EXPECT_TRUE(goal.Enabled);
    EXPECT_FALSE(goal.IncludeQuery);
    EXPECT_FALSE(goal.CaseSensitive);
    goal.Name = "Signup";
    EXPECT_EQ(goal.GetName(), "Signup");

    CTrackedFile tracked;
    // Unlike landing pages and goals, a tracked file starts switched off.
    EXPECT_FALSE(tracked.Enabled);
    EXPECT_EQ(tracked.FileMask, "");

    ReportStyleInfo a, b;
    EXPECT_TRUE(CompareReportStyleInfo(a, b));
    // One differing text is enough to make two styles unequal.
    b.IndexPageName = "Index";
    EXPECT_FALSE(CompareReportStyleInfo(a, b));
}
