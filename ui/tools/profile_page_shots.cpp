// Shows each profile page in its page host, filled with a sample profile,
// and saves a picture of each window: profile_page_shots <output folder>.
// The profile sheet on its Log Files page with an FTP location and the
// filter wizard's value page for a File filter are shot at the smallest
// size they allow as well, where a large font leaves the least room.
// Run it under a display (for example `xvfb-run -a`) to see the desktop's
// own rendering; with QT_QPA_PLATFORM=offscreen it draws without one.

#include "settings/Options.h"
#include "settings/Profile.h"
#include "ui/widgets/ClassicCheckListBox.h"
#include "ui/widgets/FilterPages.h"
#include "ui/widgets/ProfilePages.h"
#include "ui/widgets/ProfileSheet.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QWizard>

#include <cstdio>
#include <functional>

namespace {

// Gives a profile with something to show on the pages: two log sources, one of them FTP, two
// tracked files, two landing pages and two goals. Main calls it for two separate profiles. The
// LandingPages and Goals lists must stay non-empty, because main takes element 0 of each for the
// single-entry pages.
void FillSample(CProfile& profile)
{
    // A pointer to the global options, not a copy, so the profile does not own them.
    profile.Options = &g_options;
    profile.Name = "Shop site";
    profile.Domain = "shop.example.com";
    profile.IndexFile = "index.htm";
    profile.CustomAnalysisSettings = true;
    profile.AnalysisSettings.QueryMode = 4;
    profile.AnalysisSettings.QueryParameters = "sid session";
    profile.AnalysisSettings.TimeZoneMode = 2;
    profile.AnalysisSettings.CustomTimeOffset = -5;
    CLogSource a;
    a.FilePath = "/var/log/apache2/access.log*";
    CLogSource b;
    b.Source = CLogSource::FTP;
    b.FTPServer = "ftp.example.com";
    b.FTPPath = "/logs/access.log";
    profile.LogSources = {a, b};
    profile.TimeRange = TimeRangeLastWeeks;
    profile.PeriodCount = 4;
    // The two entries differ in their leading flag, so the list has one of each state.
    profile.TrackedFiles = {{true, "/downloads/*.zip"}, {false, "/setup.exe"}};
    profile.TrackPaidSearchAndGoals = true;
    profile.LandingPages = {{true, "/landing/*.htm", "", "", "Google", false, false},
                            {true, "", "src", "ppc", "Bing", false, false}};
    profile.Goals = {{true, "Order", "/thanks.htm", false, false}, {true, "Sign-up", "/signup/ok.htm", false, false}};
}

// Shows the window, fits it to its contents and saves what it looks like. A failed save is printed
// and returned, and the run goes on. Hiding the window at the end lets the same one be shot again,
// as the Analysis Settings sheet is, once for each tab.
bool Shoot(QWidget* window, const QString& file)
{
    window->show();
    window->adjustSize();
    // Lets the pending layout and resize events run, as the grab would otherwise catch a window
    // not yet laid out.
    QApplication::processEvents();
    const bool ok = window->grab().save(file, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.toUtf8().constData());
    window->hide();
    return ok;
}

// The window at the smallest size its layout allows.
bool ShootSmallest(QWidget* window, const QString& file)
{
    window->show();
    QApplication::processEvents();
    // The layout sets the window's minimum size only when it is activated, so the window must have
    // been shown and its events handled before this value is read.
    window->resize(window->minimumSize());
    // The resize can post further layout work while events are being handled, so several rounds
    // let it settle before the grab.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const bool ok = window->grab().save(file, "PNG");
    // Prints the size reached too, since it depends on the font and style in use.
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", file.toUtf8().constData(), window->width(),
                window->height());
    window->hide();
    return ok;
}

// Hosts one page in a dialog of its own and shoots that. The caller must have set the page's
// fields before, since LoadData runs here, ahead of the dialog being prepared.
bool ShootPage(CProfilePage& page, const QString& title, const QString& file)
{
    page.LoadData();
    CPageDlg dialog;
    dialog.title = title;
    dialog.page = &page;
    dialog.Prepare();
    const bool ok = Shoot(&dialog, file);
    // The caller's page lives on the stack. Left as a child of the dialog, it would be deleted by
    // the dialog's destructor on return and then destroyed a second time by its owner.
    page.setParent(nullptr);
    return ok;
}

} // namespace

// Exits with 0 when every picture was saved, 1 when at least one failed and 2 when no folder was
// given. Since `ok &=` does not short-circuit, a failed shot never keeps the later ones from being
// taken.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: profile_page_shots <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Makes missing parent folders as well and accepts a folder that already exists. If it cannot
    // be made, the saves below fail and set the exit code.
    QDir().mkpath(out);
    CProfile profile;
    FillSample(profile);
    bool ok = true;

    CGeneralProfilePage general;
    general.LoadFromProfile(profile);
    ok &= ShootPage(general, QStringLiteral("General"), out + "/general.png");

    {
        // Declared before its pages, so that they are destroyed first and take themselves out of
        // their parent. The other way round, the sheet would delete child widgets that live on the
        // stack.
        CProfilePageSheet sheet(QStringLiteral("Analysis Settings"));
        CFileProfileAnalysisPage files;
        CProcessingProfileAnalysisPage processing;
        CTimeDateProfileAnalysisPage timeDate;
        files.settings = processing.settings = timeDate.settings = profile.AnalysisSettings;
        sheet.AddPage(&files, QStringLiteral("Files"));
        sheet.AddPage(&processing, QStringLiteral("Processing"));
        // A doubled ampersand shows as one; a single one would mark a shortcut letter.
        sheet.AddPage(&timeDate, QStringLiteral("Date && Time"));
        sheet.Prepare();
        // Must keep the order of the AddPage calls, as the tab index picks the name: tab 1 is
        // Processing and goes to analysis_processing.png.
        const char* names[] = {"analysis_files", "analysis_processing", "analysis_datetime"};
        for (int i = 0; i < 3; ++i) {
            sheet.tabs->setCurrentIndex(i);
            ok &= Shoot(&sheet, out + "/" + names[i] + ".png");
        }
    }

    for (int location = 0; location < 4; ++location) {
        CLogFilesProfilePage logs;
        logs.LoadFromProfile(profile);
        // Set after LoadFromProfile, so that the profile's own location does not replace it. The
        // same number picks the file name, so the names must follow the order of the Source
        // values.
        logs.source.Source = location;
        const char* names[] = {"logfiles_local", "logfiles_ftp", "logfiles_http", "logfiles_multiple"};
        ok &= ShootPage(logs, QStringLiteral("Log Files"), out + "/" + names[location] + ".png");
    }
    {
        CLogFilesProfilePage entry;
        // This page is filled by hand and not from the profile, as it shows a single entry of a
        // load-balanced set.
        entry.entryMode = true;
        entry.loadBalancedEntry = true;
        entry.source.FilePath = "/var/log/web2/access.log";
        entry.source.ServerName = "web2";
        ok &= ShootPage(entry, QStringLiteral("Log Location"), out + "/logfiles_entry.png");
    }
    {
        CApacheLogFormatPage apache;
        apache.format.Format = CLogFormat::Apache;
        apache.format.FormatSubType = 3;
        ok &= ShootPage(apache, QStringLiteral("Apache Log Format"), out + "/apache_format.png");
    }
    for (const int32_t kind : {TimeRangeLastWeeks, TimeRangeCustom}) {
        CTimeRangeProfilePage range;
        range.LoadFromProfile(profile);
        // The kind and both ends are set over what the profile gave, so one sample serves for the
        // relative and the fixed picture.
        range.kind = kind;
        range.start = 1709251200;
        range.end = 1709337599;
        ok &= ShootPage(range, QStringLiteral("Time Range"),
                        out + (kind == TimeRangeCustom ? "/timerange_fixed.png" : "/timerange_relative.png"));
    }
    CTrackingProfilePage tracking;
    tracking.LoadFromProfile(profile);
    ok &= ShootPage(tracking, QStringLiteral("Tracking"), out + "/tracking.png");

    // Declared ahead of the two pages built with it, so it outlives both. It holds the engines
    // that the sample landing pages name, and one more.
    std::vector<std::string> engines = {"Google", "Bing", "Yahoo"};
    CLandingPagesProfilePage landing(engines);
    landing.pages = profile.LandingPages;
    ok &= ShootPage(landing, QStringLiteral("Landing Pages"), out + "/landing_pages.png");
    CGoalsProfilePage goals;
    goals.goals = profile.Goals;
    ok &= ShootPage(goals, QStringLiteral("Goals"), out + "/goals.png");
    CLandingPagePage landingEntry(engines);
    landingEntry.page = profile.LandingPages[0];
    ok &= ShootPage(landingEntry, QStringLiteral("Landing Page"), out + "/landing_page.png");
    CGoalPage goal;
    goal.goal = profile.Goals[0];
    ok &= ShootPage(goal, QStringLiteral("Goal"), out + "/goal.png");

    {
        // A second profile, so that its FTP main source stays out of the one used above.
        CProfile ftp;
        FillSample(ftp);
        ftp.MainLogSource.Source = CLogSource::FTP;
        ftp.MainLogSource.FTPServer = "ftp.example.com";
        ftp.MainLogSource.FTPPath = "/logs/access*.gz";
        CProfilePropertiesSheet sheet(g_options, false);
        sheet.LoadFromProfile(ftp);
        sheet.Prepare();
        // The tab is chosen before the shot, so that the Log Files page is the one visible when
        // the window shrinks.
        sheet.tabs->setCurrentWidget(sheet.logFiles);
        ok &= ShootSmallest(&sheet, out + "/sheet_logfiles_ftp_smallest.png");
    }
    {
        CFilterWizard wizard(QStringLiteral("New Filter"), &g_options, RunFilterWizardModal);
        // A QWizard enters its start page when first shown, so next() would have no page to leave
        // before this.
        wizard.show();
        // The kind has to be picked before next(), which then leads to the value page for File.
        wizard.typePage->kinds->Button(FilterKindFile)->setChecked(true);
        wizard.next();
        ok &= ShootSmallest(&wizard, out + "/filter_file_smallest.png");
    }
    return ok ? 0 : 1;
}
