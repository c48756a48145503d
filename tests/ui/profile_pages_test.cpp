// The profile pages as widgets: every page's values go through a profile
// file and back unchanged, the enable rules follow the controls, a refused
// page keeps the focus on the field in error, lists keep their order and
// checks, and Cancel anywhere leaves the profile as it was.

#include "foundation/FileUtils.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "ui/logic/HelpTopics.h"
#include "ui/widgets/ClassicCheckListBox.h"
#include "ui/widgets/DialogHelpers.h"
#include "ui/widgets/ProfilePages.h"
#include "UiTestUtil.h"
#include "util/TempDir.h"

#include <QCheckBox>
#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

namespace {

// Holds what these tests share: a temporary folder for profile files and a prompt that records
// messages and answers them without a user.
struct ProfilePagesTest : ::testing::Test {
    nvltest::TempDir dir;
    uitest::RecordingPrompt prompt;

    void SetUp() override
    {
        // Qt needs its application object before the first widget is built, and the test bodies
        // build their pages after SetUp.
        uitest::App();
        SetPromptService(&prompt);
    }
    // Runs before the prompt member is destroyed, so the service is not left pointing at it.
    void TearDown() override { SetPromptService(nullptr); }

    // A profile whose every field of the pages differs from its default.
    void Fill(CProfile& profile)
    {
        // In these tests the options are attached before a profile is saved or loaded.
        profile.Options = &g_options;
        profile.Name = "Shop site";
        profile.IndexFile = "default.htm";
        profile.Domain = "shop.example.com";
        profile.DNSLookup = true;
        profile.RetrievePageTitles = true;
        profile.CacheAnalysisResults = false;
        profile.CustomAnalysisSettings = true;
        CAnalysisSettings& a = profile.AnalysisSettings;
        // Mode 4 requires a parameter list, so the next line must not be blank or the files page
        // would refuse to save.
        a.QueryMode = 4;
        a.QueryParameters = "sid session";
        a.FileNameCase = 2;
        a.LowerCaseQueries = true;
        a.HostReporting = 2;
        a.SpidersAsVisitors = 1;
        // A negative offset with a fraction exercises the sign and the decimal part on the way
        // from number to text and back.
        a.CustomTimeOffset = -5.5;
        a.TimeZoneMode = 2;
        a.DateFormatMode = 2;
        a.FirstDayOfWeek = 2;
        a.CustomDateFormat = "dd.mm.yyyy";
        // With this source the log entries below are in use. Between them they cover a local file,
        // FTP and HTTP.
        profile.MainLogSource.Source = CLogSource::Multiple;
        CLogSource first;
        first.FilePath = "/var/log/a/*.gz";
        first.ServerName = "web1";
        first.LogFormat.Format = CLogFormat::Apache;
        first.LogFormat.FormatSubType = 5;
        // Quotes and percent signs in the format have to survive both the profile file and the
        // Apache settings.
        first.LogFormat.CustomFormat = "%h %t \"%r\" %>s";
        CLogSource second;
        second.Source = CLogSource::FTP;
        second.FTPPath = "/logs/access.log";
        second.FTPServer = "ftp.example.com";
        second.FTPPort = 2121;
        second.FTPUserName = "me";
        second.FTPPassword = "se cret";
        second.ServerName = "web2";
        CLogSource third;
        third.Source = CLogSource::HTTP;
        third.HTTPPath = "http://logs.example.com/access.log";
        // An entry that is switched off shows whether the ticks travel with the rows.
        third.SourceEnabled = false;
        profile.LogSources = {first, second, third};
        profile.LoadBalancedLogs = true;
        profile.TrackingCode = true;
        profile.TimeRange = TimeRangeCustom;
        profile.CustomStart = 1709251200;
        profile.CustomEnd = 1709337599;
        profile.PeriodCount = 3;
        profile.AdditionalTimeRanges = true;
        // The tracked files are already in the order the page sorts them into, ignoring case:
        // "/downloads" before "/Setup". In another order the page would rearrange them and the
        // byte comparison of the two files would fail. The landing pages and goals below are in
        // sorted order for the same reason.
        profile.TrackedFiles = {{true, "/downloads/*.zip"}, {false, "/Setup.exe"}};
        profile.TrackPaidSearchAndGoals = true;
        profile.LandingPages = {{false, "", "src", "ppc", "Google", false, true},
                                {true, "/ads/*", "", "", "Bing", true, false}};
        profile.Goals = {{true, "Order", "/thanks.htm", true, false}, {false, "sign-up", "/ok*", false, true}};
    }
};

// The page of a sheet by its object name (the pages have no meta-object of
// their own, so findChild cannot tell them apart by type).
template <typename T>
T* FindPage(QWidget* sheet, const char* name)
{
    // An unknown name gives null, and so does a page of another type. Callers use the result at
    // once, so the name passed must be the one the page has set.
    return dynamic_cast<T*>(sheet->findChild<QWidget*>(QString::fromLatin1(name)));
}

// The chain is profile, file, loaded profile, pages, second profile, second file. A field that is
// dropped, reordered or reformatted at one of these steps makes the two files differ.
TEST_F(ProfilePagesTest, EveryPageRoundTripsThroughAProfileFile)
{
    CProfile original;
    Fill(original);
    const std::string firstPath = dir / "1.pfl";
    ASSERT_TRUE(original.SaveAs(firstPath));
    // The pages start from what came out of the file and not from the original, so they see what a
    // user would see on opening a profile.
    CProfile loaded;
    loaded.Options = &g_options;
    loaded.Load(firstPath);

    CProfile result;
    result.Options = &g_options;
    // The copy supplies the fields that no page edits. What the pages own is then wiped, so a page
    // that forgets to store something leaves a gap that shows in the file.
    result.CopyFrom(loaded);
    // Every page starts from the loaded profile and stores into the result;
    // the result is cleared first where a page owns the fields.
    result.Name.clear();
    result.AnalysisSettings = CAnalysisSettings();
    result.LogSources.clear();
    result.MainLogSource = CLogSource();
    // Kept apart from the end of the period, which stays as copied; the start has to be supplied
    // by the time range page.
    result.CustomStart = 0;
    result.TrackedFiles.clear();
    result.LandingPages.clear();
    result.Goals.clear();

    // The four steps are the life of a page, and their order matters. LoadFromProfile copies the
    // profile into the page's members, LoadData shows them in the controls, SaveData checks the
    // controls and takes their values back, and StoreToProfile writes the members to a profile.
    // Storing without SaveData would ignore what was typed.
    CGeneralProfilePage general;
    general.LoadFromProfile(loaded);
    general.LoadData();
    ASSERT_TRUE(general.SaveData());
    general.StoreToProfile(result);

    CFileProfileAnalysisPage files;
    CProcessingProfileAnalysisPage processing;
    CTimeDateProfileAnalysisPage timeDate;
    CAnalysisSettings analysis;
    // The element type is spelled out because pointers to three different classes cannot be
    // deduced to one common type.
    for (CProfilePage* page : std::initializer_list<CProfilePage*>{&files, &processing, &timeDate}) {
        files.settings = processing.settings = timeDate.settings = loaded.AnalysisSettings;
        page->LoadData();
        ASSERT_TRUE(page->SaveData()) << page->objectName().toStdString();
    }
    // The three pages share one settings type but edit different fields of it, so the set is put
    // together field by field from the page that shows each one.
    analysis = files.settings;
    analysis.SpidersAsVisitors = processing.settings.SpidersAsVisitors;
    analysis.HostReporting = processing.settings.HostReporting;
    analysis.TimeZoneMode = timeDate.settings.TimeZoneMode;
    analysis.CustomTimeOffset = timeDate.settings.CustomTimeOffset;
    analysis.DateFormatMode = timeDate.settings.DateFormatMode;
    analysis.CustomDateFormat = timeDate.settings.CustomDateFormat;
    analysis.FirstDayOfWeek = timeDate.settings.FirstDayOfWeek;
    // This comparison is the check for the three pages. The second profile does not get the merged
    // set: the general page has already stored its own copy of the settings there.
    EXPECT_EQ(analysis, loaded.AnalysisSettings);

    CLogFilesProfilePage logs;
    logs.LoadFromProfile(loaded);
    logs.LoadData();
    ASSERT_TRUE(logs.SaveData());
    logs.StoreToProfile(result);

    CTimeRangeProfilePage range;
    range.LoadFromProfile(loaded);
    range.LoadData();
    ASSERT_TRUE(range.SaveData());
    range.StoreToProfile(result);

    CTrackingProfilePage tracking;
    tracking.LoadFromProfile(loaded);
    tracking.LoadData();
    ASSERT_TRUE(tracking.SaveData());
    // The engine names are given to the constructor and must include those the entries use.
    CLandingPagesProfilePage landing({"Google", "Bing"});
    // The list pages do not touch a profile themselves. The tracking page holds both lists, hands
    // one to each page, and takes it back once the page has saved.
    landing.pages = tracking.landingPages;
    landing.LoadData();
    ASSERT_TRUE(landing.SaveData());
    tracking.landingPages = landing.pages;
    CGoalsProfilePage goals;
    goals.goals = tracking.goals;
    goals.LoadData();
    ASSERT_TRUE(goals.SaveData());
    tracking.goals = goals.goals;
    // Must come after both lists have been handed back, since it writes the tracking page's
    // members as they are at this moment.
    tracking.StoreToProfile(result);

    const std::string secondPath = dir / "2.pfl";
    ASSERT_TRUE(result.SaveAs(secondPath));
    // Comparing bytes covers whatever the file holds, including the order of the lists and their
    // ticks, without naming the fields one by one.
    EXPECT_EQ(nvltest::ReadFileBytes(secondPath), nvltest::ReadFileBytes(firstPath));
}

TEST_F(ProfilePagesTest, AStoredTimeRangeKindWithoutAnEntryIsKept)
{
    CTimeRangeProfilePage page;
    page.kind = 10;
    page.LoadData();
    // -1 is Qt's index for no selection, so the box is blank instead of showing a wrong period.
    EXPECT_EQ(page.kindCombo->currentIndex(), -1);
    // Saving with nothing selected must leave the number alone, so opening and closing the page
    // cannot alter such a profile.
    ASSERT_TRUE(page.SaveData());
    EXPECT_EQ(page.kind, 10);

    // Loading the same page again has to leave the blank state.
    page.kind = 0;
    page.LoadData();
    EXPECT_EQ(page.kindCombo->currentText(), "All activity");
}

TEST_F(ProfilePagesTest, AFixedPeriodRoundTripsWhateverTheTimeZone)
{
    const char* saved = std::getenv("TZ");
    // The text is copied because a later setenv may overwrite the memory getenv returned.
    const std::string savedZone = saved != nullptr ? saved : "";
    // The offsets run from eight hours behind UTC to fourteen ahead, with one of 5:45. If the
    // pickers used local time, the midnight start would show as 16:00 of the day before in Los
    // Angeles.
    for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Kathmandu", "Pacific/Kiritimati"}) {
        setenv("TZ", zone, 1);
        tzset();
        // Built after tzset, so its date and time controls come to life in the zone being tested.
        CTimeRangeProfilePage page;
        page.kind = TimeRangeCustom;
        page.start = 1709251200;  // 2024-03-01 00:00:00
        page.end = 1709337599;    // 2024-03-01 23:59:59
        page.LoadData();
        EXPECT_EQ(page.fromDate->date(), QDate(2024, 3, 1)) << zone;
        EXPECT_EQ(page.toTime->time(), QTime(23, 59, 59)) << zone;
        // Saved without touching a control, so a difference in the next lines could come only from
        // converting to the pickers and back.
        ASSERT_TRUE(page.SaveData()) << zone;
        EXPECT_EQ(page.start, 1709251200) << zone;
        EXPECT_EQ(page.end, 1709337599) << zone;
    }
    // Gives the process its former zone back, so tests that run later are not affected.
    if (saved != nullptr)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(ProfilePagesTest, EveryPageOpensItsOwnHelpTopic)
{
    CGeneralProfilePage general;
    CFileProfileAnalysisPage files;
    CProcessingProfileAnalysisPage processing;
    CTimeDateProfileAnalysisPage timeDate;
    CLogFilesProfilePage logs;
    CApacheLogFormatPage apache;
    CTimeRangeProfilePage range;
    CTrackingProfilePage tracking;
    // No engine names are needed, since the pages are only asked for their topic and not loaded.
    CLandingPagesProfilePage landing({});
    CLandingPagePage landingEntry({});
    CGoalsProfilePage goals;
    CGoalPage goal;
    // Nested pages may share a topic with the page they are opened from: the three analysis pages
    // lead to one section of the general page's topic, marked by the part after "#".
    const struct {
        CPropertyPage* page;
        const char* topic;
    } cases[] = {
        {&general, "profileproperties_general.htm"},
        {&files, "profileproperties_general.htm#customanalysissettings"},
        {&processing, "profileproperties_general.htm#customanalysissettings"},
        {&timeDate, "profileproperties_general.htm#customanalysissettings"},
        {&logs, "profileproperties_logfiles.htm"},
        {&apache, "log_formats.htm"},
        {&range, "profileproperties_timerange.htm"},
        {&tracking, "profileproperties_tracking.htm"},
        {&landing, "organic_and_paid_search_results.htm"},
        {&landingEntry, "organic_and_paid_search_results.htm"},
        {&goals, "goal_conversion_tracking.htm"},
        {&goal, "goal_conversion_tracking.htm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.page->HelpTopic(), c.topic) << c.page->objectName().toStdString();
        // The topic must also be in the table of known topics, anchor included. Converting it to
        // std::string makes the search compare text and not pointers.
        EXPECT_NE(std::find(kHelpTopics.begin(), kHelpTopics.end(), std::string(c.topic)), kHelpTopics.end())
            << c.topic;
    }
}

TEST_F(ProfilePagesTest, TimeRangeArrangesItsControls)
{
    CTimeRangeProfilePage page;
    page.LoadData();
    // Kind 1 lets the user set the pickers. Kind 2 shows them but locks them, because its dates
    // are not the user's to choose. Kinds 7 and 18 replace them with a count and its unit.
    struct Case {
        int32_t kind;
        bool pickersShown, pickersEnabled, countShown;
        const char* unit;
    } cases[] = {
        {1, true, true, false, ""},
        {7, false, false, true, "full days"},
        {18, false, false, true, "full years"},
        {2, true, false, false, ""},
    };
    for (const Case& c : cases) {
        // Changing the index from code makes Qt emit the same change signal as a user's choice,
        // which is what makes the page rearrange itself.
        page.kindCombo->setCurrentIndex(TimeRangeRowOfKind(c.kind));
        // The page is not shown in this test, so isVisible would be false for everything.
        // isVisibleTo tells whether the control would appear once its page does.
        EXPECT_EQ(page.fromDate->isVisibleTo(&page), c.pickersShown) << c.kind;
        EXPECT_EQ(page.toTime->isEnabled(), c.pickersEnabled) << c.kind;
        EXPECT_EQ(page.countEdit->isVisibleTo(&page), c.countShown) << c.kind;
        // The unit text is left unchecked for kinds that hide it.
        if (c.countShown) {
            EXPECT_EQ(page.unitLabel->text().toStdString(), c.unit) << c.kind;
        }
    }
    // Other kinds show the whole day in the time pickers and "2" in the box.
    page.kind = 5;
    page.LoadData();
    EXPECT_EQ(page.fromTime->time(), QTime(0, 0, 0));
    EXPECT_EQ(page.toTime->time(), QTime(23, 59, 59));
    EXPECT_EQ(page.countEdit->text(), "2");
}

TEST_F(ProfilePagesTest, GeneralPageButtonsFollowTheBoxes)
{
    CProfile unsaved;
    Fill(unsaved);
    // The filled profile has caching off, which would disable the button by itself. Turning it on
    // leaves the missing file as the reason.
    unsaved.CacheAnalysisResults = true;
    CGeneralProfilePage page;
    page.LoadFromProfile(unsaved);
    page.LoadData();
    EXPECT_FALSE(page.clearCacheButton->isEnabled()) << "a profile never saved has no cache";

    ASSERT_TRUE(unsaved.SaveAs(dir / "3.pfl"));
    // The page works on what it copied, so it learns about the saved file only when it is loaded
    // again.
    page.LoadFromProfile(unsaved);
    page.LoadData();
    EXPECT_TRUE(page.clearCacheButton->isEnabled());
    // A click goes through the same signals as the user's mouse. The button has to follow at once,
    // and a second click must bring it back.
    page.cacheBox->click();
    EXPECT_FALSE(page.clearCacheButton->isEnabled());
    page.cacheBox->click();
    EXPECT_TRUE(page.clearCacheButton->isEnabled());

    // Enabled because the filled profile has custom analysis settings switched on.
    EXPECT_TRUE(page.customizeButton->isEnabled());
    page.customBox->click();
    EXPECT_FALSE(page.customizeButton->isEnabled());
}

TEST_F(ProfilePagesTest, AnalysisPagesEnableRules)
{
    CFileProfileAnalysisPage files;
    files.LoadData();
    // The list is needed only for the two "specified" modes, 2 and 4. The label depends on the
    // side and not on the need: modes 0 and 2 speak of including, 3 and 4 of excluding. The "&"
    // marks the shortcut key.
    struct Case {
        int mode;
        bool enabled;
        const char* label;
    } cases[] = {{0, false, "&Parameters to include:"}, {2, true, "&Parameters to include:"},
                 {3, false, "&Parameters to exclude:"}, {4, true, "&Parameters to exclude:"}};
    for (const Case& c : cases) {
        files.queryMode->setCurrentIndex(c.mode);
        EXPECT_EQ(files.parameters->isEnabled(), c.enabled) << c.mode;
        EXPECT_EQ(files.parametersHint->isEnabled(), c.enabled) << c.mode;
        EXPECT_EQ(files.parametersLabel->text().toStdString(), c.label) << c.mode;
    }

    CTimeDateProfileAnalysisPage timeDate;
    timeDate.LoadData();
    EXPECT_FALSE(timeDate.timeOffset->isEnabled());
    EXPECT_FALSE(timeDate.dateFormat->isEnabled());
    // The third button of each group is the custom choice, the one that opens its text box.
    static_cast<QRadioButton*>(timeDate.timeZoneButtons[2])->click();
    static_cast<QRadioButton*>(timeDate.dateFormatButtons[2])->click();
    EXPECT_TRUE(timeDate.timeOffset->isEnabled());
    EXPECT_TRUE(timeDate.dateFormat->isEnabled());
    // A cleared format is refused also after going back to "Default".
    timeDate.dateFormat->clear();
    static_cast<QRadioButton*>(timeDate.dateFormatButtons[0])->click();
    // The box is disabled by now, yet its text is still validated, so a mode that does not use the
    // format cannot hide a blank one.
    EXPECT_FALSE(timeDate.SaveData());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Please enter date format");
    // A refused save must not write to the settings: they keep the earlier format although the box
    // is empty.
    EXPECT_EQ(timeDate.settings.CustomDateFormat, "mm/dd/yyyy");
}

TEST_F(ProfilePagesTest, ApachePagePresetsAndSample)
{
    CApacheLogFormatPage page;
    page.format.Format = CLogFormat::Apache;
    // Subtype 0 has no format string of its own, so the box is empty and read-only, and the domain
    // box is ticked but locked.
    page.format.FormatSubType = 0;
    page.LoadData();
    EXPECT_TRUE(page.formatString->text().isEmpty());
    EXPECT_TRUE(page.formatString->isReadOnly());
    EXPECT_TRUE(page.domainBox->isChecked());
    EXPECT_FALSE(page.domainBox->isEnabled());
    CLogFormat combined;
    combined.Format = CLogFormat::Apache;
    combined.FormatSubType = 1;
    // The automatic choice shows the sample line of subtype 1.
    EXPECT_EQ(page.sample->Line().toStdString(), GetSampleLine(combined));
    // Narrow, the box shows the line on several lines, each break in the
    // place of a blank; a screen reader reads, and a user copies, the line
    // as written, whole or a part across the breaks.
    page.resize(320, page.sizeHint().height());
    page.show();
    // Resizing and showing only queue layout work. It has to run before the broken text is read.
    QApplication::processEvents();
    const QString line = page.sample->Line();
    const QString shown = page.sample->toPlainText();
    // Stops here on a mismatch, because the loop below uses one index for both texts.
    ASSERT_EQ(shown.size(), line.size()) << shown.toStdString();
    // Without at least one break the comparison below would pass without testing anything.
    EXPECT_GT(shown.count(QLatin1Char('\n')), 0) << "not broken at 320 pixels: " << shown.toStdString();
    for (qsizetype at = 0; at < line.size(); ++at) {
        // A break may only replace a blank. One put between two characters would lengthen the text
        // and shift what follows.
        if (shown[at] != line[at]) {
            EXPECT_TRUE(shown[at] == QLatin1Char('\n') && line[at] == QLatin1Char(' ')) << "at " << at;
        }
    }
    // This is the object a screen reader is given. It has to be asked both as a value and as a
    // text, because readers use either way.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(page.sample);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(QAccessible::Value).toStdString(), line.toStdString());
    QAccessibleTextInterface* text = read->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()).toStdString(), line.toStdString());
    page.sample->selectAll();
    page.sample->copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), line.toStdString());
    // The range starts after the first character and stops before the last. For a line of 10
    // characters that is offsets 1 to 9, or 8 characters, the same as mid(1, 8). It runs across
    // the breaks, so each of them has to be copied as a blank.
    text->setSelection(0, 1, static_cast<int>(line.size()) - 1);
    page.sample->copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), line.mid(1, line.size() - 2).toStdString());
    page.hide();

    page.preset->setCurrentIndex(5);
    EXPECT_FALSE(page.formatString->isReadOnly());
    EXPECT_TRUE(page.separator->isEnabled());
    page.formatString->setText(QStringLiteral("%h %T %D %p"));
    // setText does not emit textEdited, which Qt reserves for typing, so the signal is sent by
    // hand to make the sample follow.
    Q_EMIT page.formatString->textEdited(page.formatString->text());
    EXPECT_EQ(page.sample->Line(), "192.0.2.15 0 3000 80");

    // Custom -> Common -> Custom keeps the Common string as the custom one.
    page.preset->setCurrentIndex(2);
    page.preset->setCurrentIndex(5);
    ASSERT_TRUE(page.SaveData());
    EXPECT_EQ(page.format.FormatSubType, 5);
    // In the C++ literal each \\\" stands for a backslash and a quote, so the string keeps its
    // quotes escaped.
    EXPECT_EQ(page.format.CustomFormat, "%h %l %u %t \\\"%r\\\" %>s %b");

    // No signal is needed this time, because SaveData reads the box itself.
    page.formatString->setText(QStringLiteral("  "));
    EXPECT_FALSE(page.SaveData());
    // One prompt in total shows that the successful save before it asked nothing.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Please enter format string");
}

TEST_F(ProfilePagesTest, LogFilesLayoutAndList)
{
    CLogFilesProfilePage page;
    page.LoadData();
    // Names the one group that belongs to each location. The shared format row disappears for a
    // list, where every entry carries its own log format.
    struct Case {
        int location;
        QWidget* shown;
        bool formatShown;
    } cases[] = {{0, page.localGroup, true}, {1, page.ftpGroup, true}, {2, page.httpGroup, true},
                 {3, page.multipleGroup, false}};
    for (const Case& c : cases) {
        page.location->setCurrentIndex(c.location);
        // Checks the hidden groups as well as the shown one, so two groups cannot be visible
        // together.
        for (QWidget* group : {page.localGroup, page.ftpGroup, page.httpGroup, page.multipleGroup})
            EXPECT_EQ(group->isVisibleTo(&page), group == c.shown) << c.location;
        EXPECT_EQ(page.formatRow->isVisibleTo(&page), c.formatShown) << c.location;
        // The server name belongs to an entry of a load balanced list, and this page is not in
        // entry mode.
        EXPECT_FALSE(page.serverRow->isVisibleTo(&page));
    }

    // Entries: the editor is replaced; Add normalises and appends checked.
    int added = 0;
    // Stands in for the entry dialog, where returning true means OK. The blanks around the path
    // show that the page trims what it gets back, and the counter gives each entry a different
    // path.
    page.editEntry = [&added](CLogSource& entry, bool loadBalancedList) {
        EXPECT_TRUE(loadBalancedList);
        entry.FilePath = "  /logs/" + std::to_string(++added) + ".log ";
        return true;
    };
    page.loadBalancedBox->setChecked(true);
    page.OnAdd();
    page.OnAdd();
    page.OnAdd();
    ASSERT_EQ(page.listed.size(), 3u);
    EXPECT_EQ(page.listed[0].FilePath, "/logs/1.log");
    // The new row becomes the current one, so a following command acts on the entry just added.
    EXPECT_EQ(page.sources->list->currentRow(), 2);
    EXPECT_EQ(page.sources->list->GetCheck(2), 1);

    // Moving the first row up or the last down does nothing.
    page.sources->list->setCurrentRow(0);
    page.OnMove(-1);
    EXPECT_EQ(page.listed[0].FilePath, "/logs/1.log");
    page.sources->list->setCurrentRow(2);
    page.OnMove(1);
    EXPECT_EQ(page.listed[2].FilePath, "/logs/3.log");
    // Unticked before the move so that the tick can be followed. The order 1, 2, 3 becomes 1, 3,
    // 2, and the missing tick has to travel with entry 3.
    page.sources->list->SetCheck(2, 0);
    page.OnMove(-1);
    EXPECT_EQ(page.listed[1].FilePath, "/logs/3.log");
    // Row and entry share one index. If text and data moved differently, later edits and deletions
    // would hit the wrong entry.
    EXPECT_EQ(page.sources->list->RowText(1), page.listed[1].GetDescription());
    EXPECT_EQ(page.sources->list->GetCheck(1), 0);
    EXPECT_EQ(page.sources->list->currentRow(), 1);

    // Edit keeps the row's place and check.
    page.editEntry = [](CLogSource& entry, bool) {
        entry.FilePath = "/logs/edited.log";
        return true;
    };
    // Acts on the current row, which is row 1 after the move.
    page.OnEdit();
    EXPECT_EQ(page.listed[1].FilePath, "/logs/edited.log");
    EXPECT_EQ(page.sources->list->RowText(1), page.listed[1].GetDescription());
    EXPECT_EQ(page.sources->list->GetCheck(1), 0);

    // Delete asks first; No keeps the row.
    prompt.answer = PromptAnswer::No;
    page.OnDelete();
    EXPECT_EQ(page.listed.size(), 3u);
    prompt.answer = PromptAnswer::Yes;
    page.OnDelete();
    EXPECT_EQ(page.listed.size(), 2u);
    // Just the two delete commands have asked so far; adding, moving and editing must stay silent.
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].text, "Delete the log location?");
    // After row 1 of three is gone, the selection is on the row above.
    EXPECT_EQ(page.sources->list->currentRow(), 0);

    // Load balanced with two enabled entries is accepted.
    page.location->setCurrentIndex(3);
    // Forgets the delete questions, so an empty record below means that saving raised no message.
    // The unticked entry was the one deleted, which leaves two ticked ones, the minimum for load
    // balancing.
    prompt.asked.clear();
    EXPECT_TRUE(page.SaveData());
    EXPECT_TRUE(prompt.asked.empty());
}

// Where the log location is chosen, a note says that FTP and HTTP logs are
// not downloaded; the settings of such a location are kept as typed.
TEST_F(ProfilePagesTest, LogFilesNoteWhatThisVersionDoesNotDownload)
{
    CLogFilesProfilePage page;
    // A ticked HTTP entry in the list is what makes the note appear for "Multiple".
    CLogSource remote;
    remote.Source = CLogSource::HTTP;
    remote.HTTPPath = "http://logs.example.com/access.log";
    remote.SourceEnabled = true;
    CLogSource local;
    local.FilePath = "/logs/access.log";
    page.listed = {local, remote};
    page.LoadData();
    page.show();
    // Keys are sent to the box and isVisible is asked, and both need a window that is really on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.location->setFocus();
    // Local file, then Down through FTP, HTTP and Multiple.
    const bool expected[] = {false, true, true, true};
    for (int kind = 0; kind < 4; ++kind) {
        // The first row is checked as the page opens; each later one is reached by a single key
        // press.
        if (kind > 0)
            QTest::keyClick(page.location, Qt::Key_Down);
        // Stops at a wrong row, since the key presses build on each other.
        ASSERT_EQ(page.location->currentIndex(), kind);
        EXPECT_EQ(page.downloadNote->isVisible(), expected[kind]) << kind;
    }
    EXPECT_NE(page.downloadNote->text().indexOf(QStringLiteral("does not download logs")), -1);
    // Unticking the HTTP entry of the list (Space on its row) hides the note.
    page.sources->list->setFocus();
    page.sources->list->setCurrentRow(1);
    QTest::keyClick(page.sources->list, Qt::Key_Space);
    EXPECT_EQ(page.sources->list->GetCheck(1), 0);
    // The location is still "Multiple", but the one entry left ticked is local, so there is
    // nothing to warn about.
    EXPECT_FALSE(page.downloadNote->isVisible());

    // An HTTP location is accepted and stored as it was typed.
    page.location->setCurrentIndex(CLogSource::HTTP);
    page.httpPath->setText(QStringLiteral("http://logs.example.com/a.log"));
    EXPECT_TRUE(page.SaveData());
    // The note is only advice: saving succeeds and the address reaches the profile unchanged.
    CProfile stored;
    page.StoreToProfile(stored);
    EXPECT_EQ(stored.MainLogSource.Source, CLogSource::HTTP);
    EXPECT_EQ(stored.MainLogSource.HTTPPath, "http://logs.example.com/a.log");
}

TEST_F(ProfilePagesTest, LogFilesFormatAndListCommands)
{
    CLogFilesProfilePage page;
    // A path is needed, or SaveData further down would be refused before the format is looked at.
    page.source.FilePath = "/l.log";
    page.LoadData();
    // "Custom..." only with "Apache"; it takes back the five format values.
    EXPECT_FALSE(page.customButton->isEnabled());
    // The format number is used directly as the row of the box, so the two have to stay in step.
    page.formatCombo->setCurrentIndex(CLogFormat::Apache);
    EXPECT_TRUE(page.customButton->isEnabled());
    // Stands in for the format dialog. It checks what it receives and then changes every value the
    // dialog can return.
    page.editApacheFormat = [](CLogFormat& format) {
        EXPECT_EQ(format.Format, CLogFormat::Apache);
        format.FormatSubType = 5;
        format.CustomFormat = "%h %t";
        format.FileNameIncludesDomain = true;
        format.FieldSeparator = CLogFormat::SeparatorTab;
        return true;
    };
    page.OnCustomFormat();
    // Saving must not overwrite the values just taken from the dialog with what the page's own
    // controls show.
    ASSERT_TRUE(page.SaveData());
    EXPECT_EQ(page.source.LogFormat.Format, CLogFormat::Apache);
    EXPECT_EQ(page.source.LogFormat.FormatSubType, 5);
    EXPECT_EQ(page.source.LogFormat.CustomFormat, "%h %t");
    EXPECT_TRUE(page.source.LogFormat.FileNameIncludesDomain);
    EXPECT_EQ(page.source.LogFormat.FieldSeparator, CLogFormat::SeparatorTab);
    // A cancelled format dialog changes nothing.
    page.editApacheFormat = [](CLogFormat& format) {
        // Changes its argument and then reports Cancel, so the page may keep the change only when
        // the editor returns true.
        format.CustomFormat = "changed";
        return false;
    };
    page.OnCustomFormat();
    EXPECT_EQ(page.source.LogFormat.CustomFormat, "%h %t");

    // Check All, Uncheck All and Invert All Checks.
    page.listed = {CLogSource{}, CLogSource{}};
    page.listed[1].SourceEnabled = false;
    // The entries were replaced behind the list's back, so the rows have to be rebuilt before
    // their ticks can be read.
    page.LoadData();
    EXPECT_EQ(page.sources->list->GetCheck(1), 0);
    // The argument selects the command: 2 inverts, 1 ticks all and 0 unticks all. The ticks 1, 0
    // become 0, 1, then 1, 1, then 0, 0.
    page.sources->SetAllChecks(2);
    EXPECT_EQ(page.sources->list->GetCheck(0), 0);
    EXPECT_EQ(page.sources->list->GetCheck(1), 1);
    page.sources->SetAllChecks(1);
    EXPECT_EQ(page.sources->list->GetCheck(0), 1);
    page.sources->SetAllChecks(0);
    EXPECT_EQ(page.sources->list->GetCheck(1), 0);
}

TEST_F(ProfilePagesTest, LogFilesEntryMode)
{
    CLogFilesProfilePage entry;
    // Both flags are set before LoadData, which arranges the page: three locations instead of
    // four, and the server name shown.
    entry.entryMode = true;
    entry.loadBalancedEntry = true;
    entry.source.ServerName = "web1";
    entry.source.FilePath = "/logs/a.log";
    entry.LoadData();
    EXPECT_EQ(entry.location->count(), 3);
    EXPECT_TRUE(entry.serverRow->isVisibleTo(&entry));
    // The tick is not stored separately. It comes from whether the entry has a server name.
    EXPECT_TRUE(entry.serverBox->isChecked());
    EXPECT_TRUE(entry.serverName->isEnabled());
    entry.serverBox->click();
    EXPECT_FALSE(entry.serverName->isEnabled());
    ASSERT_TRUE(entry.SaveData());
    // Unticking is saved as an empty name, so the entry opens unticked next time.
    EXPECT_EQ(entry.source.ServerName, "");

    // Going back in a wizard takes the values without a message.
    CLogFilesProfilePage back;
    back.LoadData();
    back.filePath->setText(QStringLiteral("  "));
    // The same blank path is refused in a normal save. Going back must not trap the user on an
    // unfinished page.
    back.goingBack = true;
    EXPECT_TRUE(back.SaveData());
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(ProfilePagesTest, GoalsAndLandingPagesStaySortedAndKeepChecks)
{
    CGoalsProfilePage goals;
    // Given out of order, so sorting shows. "Alpha" precedes "beta" when case is ignored.
    goals.goals = {{true, "beta", "/b", false, false}, {false, "Alpha", "/a", false, false}};
    goals.LoadData();
    ASSERT_EQ(goals.goals.size(), 2u);
    // The data itself is reordered, not just the display, so a row number can be used directly as
    // an index into the goals.
    EXPECT_EQ(goals.goals[0].Name, "Alpha");
    EXPECT_EQ(goals.panel->list->GetCheck(0), 0);

    // Renaming moves the row and keeps its check.
    goals.panel->list->setCurrentRow(0);
    goals.editItem = [](CConversionGoal& goal) {
        goal.Name = "Zeta";
        return true;
    };
    // The renamed goal leaves row 0 and goes behind "beta" to row 1. Text, missing tick and
    // selection have to move together.
    goals.OnEdit();
    EXPECT_EQ(goals.goals[1].Name, "Zeta");
    EXPECT_EQ(goals.panel->list->RowText(1), "Zeta");
    EXPECT_EQ(goals.panel->list->GetCheck(1), 0);
    EXPECT_EQ(goals.panel->list->currentRow(), 1);
    ASSERT_TRUE(goals.SaveData());
    // The ticks live in the list, and saving brings them into the goals' own flags.
    EXPECT_FALSE(goals.goals[1].Enabled);

    CLandingPagesProfilePage landing({"Google"});
    landing.LoadData();
    // With no row there is nothing to edit. The button must come alive again once the first entry
    // is added.
    EXPECT_FALSE(landing.panel->editButton->isEnabled());
    landing.editItem = [](CLandingPage& page) {
        page.ParameterName = "src";
        page.ParameterValue = "ppc";
        page.SearchEngine = "Google";
        return true;
    };
    landing.OnAdd();
    ASSERT_EQ(landing.pages.size(), 1u);
    // Without a file mask the description begins with "*", followed by the parameter with its
    // value and then the engine.
    EXPECT_EQ(landing.panel->list->RowText(0), "*?src=ppc; Google");
    EXPECT_TRUE(landing.panel->editButton->isEnabled());
}

TEST_F(ProfilePagesTest, LandingPageEntryPage)
{
    CLandingPagePage page({"Google", "Bing", "Google"});
    // The repeated name appears once, and the box is filled already by the constructor.
    EXPECT_EQ(page.engine->count(), 2);
    page.page.FileMask = "/ads/*";
    page.page.ParameterName = "src";
    // Not among the names offered, so that the fallback to the first row can be seen.
    page.page.SearchEngine = "Yandex";
    page.LoadData();
    EXPECT_EQ(page.engine->currentIndex(), 0) << "an unknown engine selects the first";
    EXPECT_TRUE(page.fileMask->isEnabled());
    // The tick was set because the entry has a file mask. Removing it disables the mask and its
    // case option.
    page.fileBox->click();
    EXPECT_FALSE(page.fileMask->isEnabled());
    EXPECT_FALSE(page.fileCase->isEnabled());
    // Still accepted, because the parameter remains ticked and has a name; one of the two parts is
    // enough.
    ASSERT_TRUE(page.SaveData());
    EXPECT_EQ(page.page.FileMask, "") << "unticking the file clears its mask";
    EXPECT_EQ(page.page.ParameterName, "src");
}

TEST_F(ProfilePagesTest, TrackedFilesKeepChecksAcrossEdits)
{
    CTrackingProfilePage page;
    // The page sorts these on loading, so the second entry becomes row 0.
    page.trackedFiles = {{true, "/b.zip"}, {false, "/a.zip"}};
    page.LoadData();
    EXPECT_FALSE(page.customizeButton->isEnabled());
    page.paidBox->click();
    EXPECT_TRUE(page.customizeButton->isEnabled());
    page.panel->list->setCurrentRow(0);  // "/a.zip", unchecked
    // The editor is handed just the mask, not the tick, so keeping the tick is up to the page.
    page.editTrackedFile = [](std::string& mask) {
        EXPECT_EQ(mask, "/a.zip");
        mask = "  /z.zip ";
        return true;
    };
    page.OnEdit();
    ASSERT_TRUE(page.SaveData());
    ASSERT_EQ(page.trackedFiles.size(), 2u);
    // The rows were "/a.zip" off and "/b.zip" on. The edited mask sorts to the end, trimmed, and
    // takes its missing tick along.
    EXPECT_EQ(page.trackedFiles[1].FileMask, "/z.zip");
    EXPECT_FALSE(page.trackedFiles[1].Enabled);
    EXPECT_TRUE(page.trackPaidSearch);
}

// Each refused page names the field in error and that very control takes
// the focus.
TEST_F(ProfilePagesTest, ARefusedPageFocusesTheFieldInError)
{
    using Setup = std::function<std::unique_ptr<CProfilePage>()>;
    // Returns a recipe and not a page, so a page is built only when its row is reached. The
    // captured pointers refer to string literals, which outlive the delayed call.
    auto general = [](const char* name, const char* domain, const char* index) {
        return [=] {
            auto page = std::make_unique<CGeneralProfilePage>();
            // Comes before the texts are set, because loading fills the boxes and would overwrite
            // them.
            page->LoadData();
            page->nameEdit->setText(QString::fromUtf8(name));
            page->domainEdit->setText(QString::fromUtf8(domain));
            page->indexEdit->setText(QString::fromUtf8(index));
            return std::unique_ptr<CProfilePage>(std::move(page));
        };
    };
    // The source kind is set before loading, which picks the group to show; the edit runs
    // afterwards on the filled controls.
    auto logs = [](int location, std::function<void(CLogFilesProfilePage&)> edit) {
        return [=] {
            auto page = std::make_unique<CLogFilesProfilePage>();
            page->source.Source = location;
            page->LoadData();
            edit(*page);
            return std::unique_ptr<CProfilePage>(std::move(page));
        };
    };
    // The field names double as the object names of the controls, which is how the loop recognises
    // the focused one.
    const struct {
        const char* what;
        Setup setup;
        const char* field;
        const char* message;
    } cases[] = {
        {"profile name", general(" ", "", ""), "name", "Please enter profile name"},
        {"domain", general("Site", " ", "index.htm"), "domain", "Please enter domain name"},
        {"index page", general("Site", "example.com", ""), "indexPage", "Please enter index page name"},
        {"query parameters",
         [] {
             auto page = std::make_unique<CFileProfileAnalysisPage>();
             page->LoadData();
             page->queryMode->setCurrentIndex(2);
             return std::unique_ptr<CProfilePage>(std::move(page));
         },
         "queryParameters", "Please enter parameters"},
        {"time offset",
         [] {
             auto page = std::make_unique<CTimeDateProfileAnalysisPage>();
             // The custom mode is chosen before loading so that the offset box is enabled when it
             // has to take the focus.
             page->settings.TimeZoneMode = 2;
             page->LoadData();
             page->timeOffset->setText(QStringLiteral("30"));
             return std::unique_ptr<CProfilePage>(std::move(page));
         },
         "timeOffset", "Enter a number between -24 and 24."},
        {"date format of a default mode",
         [] {
             // The mode stays at its default, where the format box is disabled. A disabled Qt
             // widget takes no focus, so the page has to make the box usable before it can send
             // the user there.
             auto page = std::make_unique<CTimeDateProfileAnalysisPage>();
             page->LoadData();
             page->dateFormat->setText(QStringLiteral("DD/MM/YYYY"));
             return std::unique_ptr<CProfilePage>(std::move(page));
         },
         "dateFormat", "Invalid date format"},
        {"local path", logs(0, [](CLogFilesProfilePage& p) { p.filePath->setText(QStringLiteral(" ")); }),
         "filePath", "Please enter log file name"},
        {"FTP path", logs(1, [](CLogFilesProfilePage&) {}), "ftpPath", "Please enter log file path"},
        {"FTP server", logs(1, [](CLogFilesProfilePage& p) { p.ftpPath->setText(QStringLiteral("/l")); }),
         "ftpServer", "Please enter FTP server"},
        {"FTP port",
         logs(1,
              [](CLogFilesProfilePage& p) {
                  // Path and server are filled because they are checked before the port.
                  p.ftpPath->setText(QStringLiteral("/l"));
                  p.ftpServer->setText(QStringLiteral("ftp"));
                  p.ftpPort->setText(QStringLiteral("70000"));
              }),
         "ftpPort", "Enter an integer between 1 and 65535."},
        {"URL", logs(2, [](CLogFilesProfilePage&) {}), "httpPath", "Please enter log file URL"},
        {"empty list", logs(3, [](CLogFilesProfilePage&) {}), "sourceList",
         "Please specify at least one log location"},
        {"server name",
         [] {
             auto page = std::make_unique<CLogFilesProfilePage>();
             page->entryMode = page->loadBalancedEntry = true;
             page->source.FilePath = "/l";
             page->LoadData();
             // The entry has no server name, so the box starts unticked and this click makes the
             // name required.
             page->serverBox->click();
             return std::unique_ptr<CProfilePage>(std::move(page));
         },
         "serverName", "Please enter load balanced server name"},
        {"format string",
         [] {
             auto page = std::make_unique<CApacheLogFormatPage>();
             page->format.FormatSubType = 5;
             page->LoadData();
             return std::unique_ptr<CProfilePage>(std::move(page));
         },
         "formatString", "Please enter format string"},
        {"count",
         [] {
             auto page = std::make_unique<CTimeRangeProfilePage>();
             page->kind = TimeRangeLastYears;
             page->LoadData();
             // One more than the limit for years.
             page->countEdit->setText(QStringLiteral("11"));
             return std::unique_ptr<CProfilePage>(std::move(page));
         },
         "count", "Enter an integer between 1 and 10."},
        {"end before start",
         [] {
             auto page = std::make_unique<CTimeRangeProfilePage>();
             page->kind = TimeRangeCustom;
             // One day, 86400 seconds, later than the end.
             page->start = 1709337600;
             page->end = 1709251200;
             page->LoadData();
             return std::unique_ptr<CProfilePage>(std::move(page));
         },
         "fromDate", "Start time cannot be greater than end time"},
        {"landing file",
         [] {
             auto page = std::make_unique<CLandingPagePage>(std::vector<std::string>{"Google"});
             page->LoadData();
             // A new entry has the parameter ticked and blank already. The message about the file
             // shows that the file is checked first.
             page->fileBox->click();
             return std::unique_ptr<CProfilePage>(std::move(page));
         },
         "fileMask", "Please enter file name"},
        {"landing parameter",
         [] {
             auto page = std::make_unique<CLandingPagePage>(std::vector<std::string>{"Google"});
             page->LoadData();
             return std::unique_ptr<CProfilePage>(std::move(page));
         },
         "parameterName", "Please enter query parameter name"},
        {"goal name",
         [] {
             // Name and file are both blank, and the name is reported because it is checked first.
             auto page = std::make_unique<CGoalPage>();
             page->LoadData();
             return std::unique_ptr<CProfilePage>(std::move(page));
         },
         "goalName", "Please enter goal name"},
        {"goal file",
         [] {
             auto page = std::make_unique<CGoalPage>();
             // A valid name lets the check reach the blank file.
             page->goal.Name = "Order";
             page->LoadData();
             return std::unique_ptr<CProfilePage>(std::move(page));
         },
         "fileMask", "Please enter file name"},
    };
    for (const auto& c : cases) {
        // Each row starts from an empty record, so the count of one below belongs to this page
        // alone.
        prompt.asked.clear();
        std::unique_ptr<CProfilePage> page = c.setup();
        page->show();
        page->activateWindow();
        // Qt reports a focus widget only for an active window, so the test waits for activation
        // before provoking the error.
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get())) << c.what;
        EXPECT_FALSE(page->SaveData()) << c.what;
        ASSERT_EQ(prompt.asked.size(), 1u) << c.what;
        EXPECT_EQ(prompt.asked[0].text, c.message) << c.what;
        // Checked before it is used, since a page that sets no focus would otherwise crash the
        // test instead of failing it.
        ASSERT_NE(QApplication::focusWidget(), nullptr) << c.what;
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.field) << c.what;
    }
}

// OK checks every page in order and stays on the first refusing one with
// the focus on its field.
TEST_F(ProfilePagesTest, ASheetStopsAtTheFirstFieldInError)
{
    CProfilePageSheet sheet(QStringLiteral("Profile"));
    CGeneralProfilePage general;
    CTimeRangeProfilePage range;
    CLogFilesProfilePage logs;
    // The first page is made valid so that the sheet has to move past it. The last page has no log
    // file name and would refuse too, which makes the order visible.
    general.name = "Site";
    general.domain = "example.com";
    general.indexPage = "index.htm";
    range.kind = TimeRangeLastYears;
    // A valid count that must survive the refusal further down.
    range.count = 5;
    sheet.AddPage(&general, QStringLiteral("General"));
    sheet.AddPage(&range, QStringLiteral("Time Range"));
    sheet.AddPage(&logs, QStringLiteral("Log Files"));
    sheet.Prepare();
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));

    // Typed while the first tab is in front, so the sheet has to bring up the second tab by
    // itself.
    range.countEdit->setText(QStringLiteral("11"));
    sheet.accept();
    EXPECT_FALSE(sheet.result() == QDialog::Accepted);
    // A single message, although the log files page is wrong as well: checking stops at the first
    // refusal.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Enter an integer between 1 and 10.");
    EXPECT_EQ(sheet.tabs->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), range.countEdit);
    // The refused text has not reached the page's value.
    EXPECT_EQ(range.count, 5);

    // With this corrected, the next OK gets past the second page and stops at the third.
    range.countEdit->setText(QStringLiteral("10"));
    sheet.accept();
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].text, "Please enter log file name");
    EXPECT_EQ(sheet.tabs->currentIndex(), 2);
    EXPECT_EQ(QApplication::focusWidget(), logs.filePath);
    sheet.hide();
    // The pages are local objects, so they are taken out of the sheet and no parent can try to
    // delete them.
    for (QWidget* page : std::initializer_list<QWidget*>{&general, &range, &logs})
        page->setParent(nullptr);
}

// Leaving a page saves it: a refusing page stays in front; coming back to a
// page reloads it from what was saved.
TEST_F(ProfilePagesTest, LeavingAPageOfASheetSavesIt)
{
    // Declared before its pages on purpose to note: locals are destroyed in reverse order, so the
    // pages detach themselves before the sheet deletes its children.
    CProfilePageSheet sheet(QStringLiteral("Analysis Settings"));
    CFileProfileAnalysisPage files;
    CTimeDateProfileAnalysisPage timeDate;
    sheet.AddPage(&files, QStringLiteral("Files"));
    // Qt shows "&&" as one ampersand; a single one would mark a shortcut key.
    sheet.AddPage(&timeDate, QStringLiteral("Date && Time"));
    sheet.Prepare();
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));

    // This mode requires parameters and the box is empty, so the page cannot be left.
    files.queryMode->setCurrentIndex(4);
    sheet.tabs->setCurrentIndex(1);
    // The change of tab has to be undone, and the focus must go to the empty box rather than stay
    // on the tab bar.
    EXPECT_EQ(sheet.tabs->currentIndex(), 0);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Please enter parameters");
    EXPECT_EQ(QApplication::focusWidget(), files.parameters);

    files.parameters->setText(QStringLiteral(" sid "));
    sheet.tabs->setCurrentIndex(1);
    EXPECT_EQ(sheet.tabs->currentIndex(), 1);
    // Leaving has already stored the values in the page's settings, trimmed, without OK being
    // pressed.
    EXPECT_EQ(files.settings.QueryMode, 4);
    EXPECT_EQ(files.settings.QueryParameters, "sid");
    // The offset is checked on leaving even though the default time zone mode does not use it.
    timeDate.timeOffset->setText(QStringLiteral("99"));
    sheet.tabs->setCurrentIndex(0);
    // Now the second page refuses and stays in front, so the rule holds in both directions.
    EXPECT_EQ(sheet.tabs->currentIndex(), 1);
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].text, "Enter a number between -24 and 24.");
    sheet.hide();
}

// Cancel in the nested sheets and dialogs leaves the page's copy, the
// profile and its file as they were.
TEST_F(ProfilePagesTest, CancelLeavesTheProfileAndItsFileUnchanged)
{
    CProfile profile;
    Fill(profile);
    const std::string path = dir / "4.pfl";
    ASSERT_TRUE(profile.SaveAs(path));
    // Taken before the dialogs open and compared at the end, so a write to the file anywhere in
    // between that changes it is noticed.
    const std::string before = nvltest::ReadFileBytes(path);

    CTrackingProfilePage tracking;
    tracking.LoadFromProfile(profile);
    tracking.LoadData();
    // In the real "Paid Search And Goals" sheet: delete a landing page and a
    // goal, then Cancel.
    prompt.answer = PromptAnswer::Yes;
    // OnCustomize does not return until its dialog closes, so the user's part is queued
    // beforehand. The timer fires inside the dialog's own event loop, when the sheet is the active
    // modal window.
    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        FindPage<CLandingPagesProfilePage>(sheet, "landingPagesPage")->OnDelete();
        FindPage<CGoalsProfilePage>(sheet, "goalsPage")->OnDelete();
        sheet->reject();
    });
    tracking.OnCustomize();
    // Two questions prove that both deletions really took place in the sheet, so the unchanged
    // lists below are the work of Cancel.
    EXPECT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(tracking.landingPages, profile.LandingPages);
    EXPECT_EQ(tracking.goals, profile.Goals);

    // The same with OK takes both lists.
    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        FindPage<CGoalsProfilePage>(sheet, "goalsPage")->OnDelete();
        sheet->accept();
    });
    tracking.OnCustomize();
    // One of the two goals is left. OK changes the tracking page's copy only; the profile would
    // change with StoreToProfile, which this test does not call.
    EXPECT_EQ(tracking.goals.size(), 1u);

    // The analysis settings sheet: a change then Cancel.
    CGeneralProfilePage general;
    general.LoadFromProfile(profile);
    general.LoadData();
    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        // The filled profile uses mode 4, so this is a real change that Cancel has to discard.
        FindPage<CFileProfileAnalysisPage>(sheet, "filesAnalysisPage")->queryMode->setCurrentIndex(1);
        sheet->reject();
    });
    general.OnCustomize();
    EXPECT_EQ(general.analysisSettings, profile.AnalysisSettings);
    // And with OK (the parameter list stored trimmed).
    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        FindPage<CFileProfileAnalysisPage>(sheet, "filesAnalysisPage")->parameters->setText(QStringLiteral("  id  "));
        sheet->accept();
    });
    general.OnCustomize();
    // The cancelled change of mode left no trace, so the list is still in use and is stored
    // without its blanks.
    EXPECT_EQ(general.analysisSettings.QueryParameters, "id");

    // A page hosted alone and cancelled.
    CLogFilesProfilePage logs;
    logs.LoadFromProfile(profile);
    CPageDlg dialog;
    dialog.page = &logs;
    logs.LoadData();
    // The dialog is a local object here, so the queued step can capture it and need not look for
    // the active modal window.
    QTimer::singleShot(0, [&logs, &dialog] {
        logs.location->setCurrentIndex(0);
        logs.filePath->setText(QStringLiteral("/other.log"));
        dialog.reject();
    });
    EXPECT_FALSE(dialog.RunModal());
    // The page was declared before the dialog and outlives it. Detaching it keeps the dialog from
    // deleting a page that lies on the stack.
    logs.setParent(nullptr);

    EXPECT_EQ(nvltest::ReadFileBytes(path), before);
    // Read again from disk and compared with the profile in memory, which shows that neither of
    // the two has moved.
    CProfile reread;
    reread.Options = &g_options;
    reread.Load(path);
    EXPECT_EQ(reread.LogSources, profile.LogSources);
    EXPECT_EQ(reread.LandingPages, profile.LandingPages);
    EXPECT_EQ(reread.AnalysisSettings, profile.AnalysisSettings);
}

// "Browse..." opens where the typed local path points: in its folder (of
// its first mask when it lists several), or in the folder it names. A path
// whose folder is missing, or a relative one, leaves the dialog where it
// would open anyway: where it was last. The path is typed and the button
// clicked.
TEST_F(ProfilePagesTest, LogFilesBrowseOpensInTheTypedPathsFolder)
{
    const std::string logs = dir / "logs";
    const std::string other = dir / "other";
    ASSERT_TRUE(CreateFolderPath(logs));
    ASSERT_TRUE(CreateFolderPath(other));
    ASSERT_TRUE(nvltest::WriteFileBytes(logs + "/access.log", "x\n"));
    CPageDlg dialog;
    CLogFilesProfilePage page;   // leaves the dialog before the dialog goes
    dialog.page = &page;
    page.LoadData();
    dialog.Prepare();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Found by its object name among the controls of the hosted page.
    auto* browse = dialog.findChild<QPushButton*>(QStringLiteral("browseButton"));
    ASSERT_NE(browse, nullptr);

    // The folder the file dialog shows after the path is typed.
    const auto opensIn = [&](const std::string& typed) {
        QTest::mouseClick(page.filePath, Qt::LeftButton);
        // Selecting and deleting clears what the previous case typed, so the new path does not
        // join it.
        QTest::keyClick(page.filePath, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(page.filePath, Qt::Key_Delete);
        QTest::keyClicks(page.filePath, QString::fromStdString(typed));
        EXPECT_EQ(page.filePath->text().toStdString(), typed);
        QString shown;
        // The click below blocks until the file dialog closes. A repeating timer looks for the
        // dialog from inside that wait, because it may not be up at the first tick.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                // Stopped before the dialog is closed, so no later tick can act on it again.
                poll.stop();
                // Links are resolved, since the temporary folder may be reached through one and
                // the two spellings would not compare equal.
                shown = QFileInfo(files->directory().absolutePath()).canonicalFilePath();
                files->reject();
            }
        });
        poll.start(10);
        QTest::mouseClick(browse, Qt::LeftButton);
        return shown.toStdString();
    };
    const auto canonical = [](const std::string& folder) {
        return QFileInfo(QString::fromStdString(folder)).canonicalFilePath().toStdString();
    };
    // With nothing typed the dialog opens in its starting folder. That must not be the logs
    // folder, or the first case below would prove nothing.
    const std::string first = opensIn("");
    ASSERT_FALSE(first.empty()) << "Browse opened no file dialog";
    EXPECT_NE(first, canonical(logs));
    // The order of the rows matters: where a path gives no folder, the expected folder is the one
    // the row before it opened. The missing "gone" mask expects the second folder because the row
    // above left the dialog there. In the row with several masks the part led by "#" is passed
    // over, and the folder comes from the part after "@".
    const struct {
        std::string typed;
        std::string folder;   // where the dialog opens
    } cases[] = {
        {logs + "/access.log", logs},
        {other, other},                         // a folder itself
        {logs + "/gone/*.log", other},          // missing: where it was
        {logs + "/*.gz", logs},                 // a mask
        {dir / "gone/access.log", logs},        // missing: where it was
        {other + "/", other},
        {"#" + other + "/a.log; @ " + logs + "/access.log*", logs},   // the first mask read
        {"other/access.log", logs},             // relative: where it was
    };
    for (const auto& c : cases)
        EXPECT_EQ(opensIn(c.typed), canonical(c.folder)) << c.typed;
}

} // namespace
