// The report pages as widgets: the contents tree's boxes, the refusals of
// the dialogs with their messages and focus, the destination page's rows,
// paths and list, and the FTP password that is never shown.
//
// NVL_SCREENSHOT_DIR=<folder> also saves a picture of every page.

#include "settings/CustomReportTable.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/WebServerSettings.h"
#include "ui/widgets/ClassicCheckListBox.h"
#include "ui/widgets/PageDialog.h"
#include "ui/widgets/ProfileSheet.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/ReportContentsPage.h"
#include "ui/widgets/ReportProfilePage.h"
#include "ui/widgets/ReportSettingsPages.h"
#include "UiTestUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Does nothing unless the folder is set, so no check may rely on it. When it is set, the widget
// stays shown and resized afterwards, which is why most calls stand after the checks of their
// page.
void Snap(QWidget* widget, const char* name)
{
    const char* folder = std::getenv("NVL_SCREENSHOT_DIR");
    if (folder == nullptr)
        return;
    widget->show();
    widget->adjustSize();
    // Lets the pending layout and paint events run, so that the picture shows the final sizes.
    QApplication::processEvents();
    widget->grab().save(QString::fromUtf8(folder) + "/" + QString::fromLatin1(name) + ".png");
}

// A page in its host dialog, for pictures.
void SnapInHost(CPropertyPage* page, const char* title, const char* name, bool separator = true)
{
    CPageDlg dialog;
    dialog.title = QString::fromLatin1(title);
    // The dialog only borrows the page, which belongs to the test. The fields are filled in before
    // Prepare, which builds the dialog from them.
    dialog.page = page;
    dialog.showSeparator = separator;
    dialog.Prepare();
    Snap(&dialog, name);
    // A widget deletes its children when it is destroyed. The page lives on the test's stack, so
    // it has to leave the dialog before the dialog goes out of scope, or it would be destroyed
    // twice.
    page->setParent(nullptr);
}

// Messages go to the recording prompt instead of a box on the screen, so a refusal neither blocks
// the test nor goes unseen: its text is read from prompt.asked.
struct ReportPagesTest : ::testing::Test {
    uitest::RecordingPrompt prompt;
    void SetUp() override
    {
        // Qt needs the application object before the first widget is made.
        uitest::App();
        // The options are one global object shared by the tests, so they are loaded anew for each
        // of them.
        g_options.Load();
        SetPromptService(&prompt);
    }
    // The prompt is a member of the fixture and dies with it, so the service must not keep
    // pointing at it.
    void TearDown() override { SetPromptService(nullptr); }
};

TEST_F(ReportPagesTest, ContentsTreeBoxesFollowTheTriStateRules)
{
    CReportContentsPage page(g_options.ReportTables, &g_options);
    // The page works on its own copy of the items and LoadData fills the boxes from it, so the
    // copy comes first. Nothing ticked here reaches the global options.
    page.Items().CopyFrom(g_options.ReportItems);
    page.LoadData();
    ASSERT_GT(page.tree->topLevelItemCount(), 3);
    // Clear everything, then tick one report item by its box.
    page.findChild<QPushButton*>(QStringLiteral("clearAllButton"))->click();
    QTreeWidgetItem* category = page.tree->topLevelItem(0);
    ASSERT_GT(category->childCount(), 0);
    QTreeWidgetItem* section = category->child(0);
    ASSERT_GT(section->childCount(), 0);
    QTreeWidgetItem* leaf = section->child(0);
    // Setting the state in code sends the same item signal as a click on the box, so the page's
    // own handling updates the parents.
    leaf->setCheckState(0, Qt::Checked);
    EXPECT_EQ(leaf->checkState(0), Qt::Checked);
    // The tables are the program's real ones, so the number of children is not known here. A
    // section with a single item becomes fully checked with it, one with more only partly.
    const Qt::CheckState expectedSection = section->childCount() == 1 ? Qt::Checked : Qt::PartiallyChecked;
    EXPECT_EQ(section->checkState(0), expectedSection);
    // The category is full only if it has one section and that section one item, for example 1 x
    // 1; with 1 section of 3 items it is partly checked.
    EXPECT_EQ(category->checkState(0), category->childCount() == 1 && section->childCount() == 1
                                           ? Qt::Checked
                                           : Qt::PartiallyChecked);
    // A partly checked category clicked becomes checked with its subtree.
    if (category->checkState(0) == Qt::PartiallyChecked) {
        category->setCheckState(0, Qt::Checked);
        for (int i = 0; i < category->childCount(); ++i)
            EXPECT_EQ(category->child(i)->checkState(0), Qt::Checked);
    }
    // Properties only for report items.
    page.tree->setCurrentItem(category);
    EXPECT_FALSE(page.properties->isEnabled());
    page.tree->setCurrentItem(leaf);
    EXPECT_TRUE(page.properties->isEnabled());
    // Saving stores the boxes.
    page.findChild<QPushButton*>(QStringLiteral("selectAllButton"))->click();
    ASSERT_TRUE(page.SaveData());
    // Leads from the widget's row to the model's node, which knows the table id and part name the
    // settings are stored under.
    const ContentsTreeNode* node = page.NodeOf(leaf);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(page.Items().IsShown(node->TableId(), node->PartName()));
    category->setExpanded(true);
    Snap(&page, "report-contents");
}

TEST_F(ReportPagesTest, ItemDialogRefusesRowsOutsideTheRangeAndFocusesTheEdit)
{
    // A chart's row count has a range of its own, 2 to 10, so 11 is the first value above it.
    CReportItemSettings chart;
    chart.kind = ReportItemChartStyled;
    CReportItemDlg dialog(chart, "Top Pages", &g_options);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Chart Properties"));
    dialog.show();
    dialog.customCount->setChecked(true);
    dialog.rows->setText(QStringLiteral("11"));
    // Called directly, as the OK button would end up here. A refusal returns before the dialog is
    // finished, so result() keeps its initial 0 and the dialog can be corrected and accepted
    // again.
    dialog.accept();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Enter an integer between 2 and 10.");
    EXPECT_EQ(dialog.result(), 0);
    dialog.rows->setText(QStringLiteral("4"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The settings hold the typed value only after an accepted close.
    EXPECT_EQ(dialog.settings.rows, 4);

    CReportItemSettings table;
    table.kind = ReportItemGroupedTable;
    // The column list has a row for each hideable bit, lowest first: 0x2 is row 0, 0x4 row 1 and
    // 0x10 row 2. Hiding 0x4 must therefore leave row 1 unticked.
    table.hideableColumns = 0x2 | 0x4 | 0x10;
    table.sortableColumns = 0x2 | 0x10;
    table.hiddenColumns = 0x4;
    CReportItemDlg tableDialog(table, "Browsers by Country", &g_options);
    // Nobody ticked this box: a stored choice of hidden columns is enough to open the dialog with
    // it on.
    EXPECT_TRUE(tableDialog.customColumns->isChecked());
    EXPECT_EQ(tableDialog.columns->GetCheck(1), 0);
    Snap(&tableDialog, "item-properties");
}

TEST_F(ReportPagesTest, FtpDialogMasksThePasswordAndRefusesInOrder)
{
    ReportFtpForm form;
    form.password = "s3cret";
    // The path must name a file and not a folder, so "/reports/" is wrong from the start and stays
    // wrong through both steps below.
    form.folderOutput = false;
    form.path = "/reports/";
    CReportFTPDlg dialog(form);
    EXPECT_EQ(dialog.password->echoMode(), QLineEdit::Password);
    // displayText is what the field paints, here the mask characters, whereas text() would give
    // the password itself.
    EXPECT_EQ(dialog.password->displayText().indexOf(QStringLiteral("s3cret")), -1);
    dialog.show();
    // Each step mends one entry. In the first both port and path are wrong and only the port is
    // reported, which shows the order of the checks; in the second the port is good and the path's
    // turn comes.
    struct Step {
        const char* port;
        const char* server;
        const char* message;
        QLineEdit* focus;
    } steps[] = {
        {"0", "ftp.example.com", "Enter an integer between 1 and 65535.", dialog.portEdit},
        {"21", "ftp.example.com", "Please enter report path including file name", dialog.path},
    };
    for (const Step& s : steps) {
        // Emptied for each step, so a size of 1 means exactly one message for this attempt.
        prompt.asked.clear();
        dialog.portEdit->setText(QString::fromLatin1(s.port));
        dialog.server->setText(QString::fromLatin1(s.server));
        dialog.accept();
        ASSERT_EQ(prompt.asked.size(), 1u) << s.message;
        EXPECT_EQ(prompt.asked[0].text, s.message);
        // Without an active window Qt reports no focus widget at all, as can happen on a headless
        // display; that case is let through.
        EXPECT_TRUE(s.focus->hasFocus() || !QApplication::focusWidget()) << s.message;
    }
    dialog.path->setText(QStringLiteral("/reports/r.pdf"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The masked field gives back the password it was loaded with, although nobody typed it again.
    EXPECT_EQ(dialog.form.password, "s3cret");
    Snap(&dialog, "ftp-settings");
}

TEST_F(ReportPagesTest, DestinationPageRowsPathsAndRefusals)
{
    CProfile profile;
    profile.Options = &g_options;
    profile.MainReportDest.OutputFolder = "/srv/reports/";
    CReportProfilePage page(g_options);
    page.LoadFromProfile(profile);
    // isVisible is false for everything inside a page that is not shown, so the row checks need
    // this first.
    page.show();
    EXPECT_TRUE(page.folder->isVisible());
    EXPECT_FALSE(page.ftpText->isVisible());
    EXPECT_TRUE(page.removeOld->isVisible());
    Snap(&page, "report-destination-local");

    // HTML -> PDF -> CSV -> HTML.
    struct Step {
        int format;
        const char* folder;
    } steps[] = {{1, "/srv/reports/Report.pdf"}, {2, "/srv/reports/Report.csv"}, {0, "/srv/reports/"}};
    for (const Step& s : steps) {
        page.format->setCurrentIndex(s.format);
        // The handler is called by hand, so the result does not hang on whether a change made in
        // code sends the signal a user's choice would.
        page.OnFormatChange();
        EXPECT_EQ(FromQt(page.folder->text()), s.folder);
    }
    page.format->setCurrentIndex(1);
    page.OnFormatChange();
    // Fine for HTML, but PDF is one file and needs its name.
    page.folder->setText(QStringLiteral("/srv/reports/"));
    EXPECT_FALSE(page.SaveData());
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.back().text, "Please enter report path including file name");

    // E-mail without '@'.
    page.destination->setCurrentIndex(2);
    // The rows follow the destination: the address takes the place of the folder.
    page.OnDestinationChange();
    EXPECT_TRUE(page.email->isVisible());
    EXPECT_FALSE(page.folder->isVisible());
    page.email->setText(QStringLiteral("nobody"));
    EXPECT_FALSE(page.SaveData());
    EXPECT_EQ(prompt.asked.back().text, "Please enter valid e-mail address");
    page.email->setText(QStringLiteral("me@example.com"));
    EXPECT_TRUE(page.SaveData());
    Snap(&page, "report-destination-email");

    // Multiple with every destination unchecked.
    CReportDest a;
    a.OutputFolder = "/a/";
    // Two equal entries are enough here, as the test tells them apart by their row.
    page.list.dests = {a, a};
    // The type is set on the page's data and LoadData brings the widgets in line, in place of a
    // choice in the combo box.
    page.dest.Type = CReportDest::Multiple;
    page.LoadData();
    EXPECT_TRUE(page.destList->isVisible());
    EXPECT_EQ(page.destList->count(), 2);
    page.OnListCommand(3);  // uncheck all
    EXPECT_FALSE(page.SaveData());
    EXPECT_EQ(prompt.asked.back().text, "Please specify at least one report destination");
    // One ticked row is enough. SaveData carries the boxes back into the list, so entry 1 is
    // enabled afterwards.
    page.destList->SetCheck(1, 1);
    EXPECT_TRUE(page.SaveData());
    EXPECT_TRUE(page.list.dests[1].Enabled);
    Snap(&page, "report-destination-multiple");

    // Stored back into the profile, normalised.
    page.StoreToProfile(profile);
    EXPECT_EQ(profile.MainReportDest.Type, CReportDest::Multiple);
    EXPECT_EQ(profile.ReportDests.size(), 2u);

    // Leaving "Multiple" keeps the stored list instead of dropping it.
    CReportProfilePage again(g_options);
    // The profile still holds its two destinations; only the type changes, so the page loaded next
    // has no use for the list.
    profile.MainReportDest.Type = CReportDest::Folder;
    again.LoadFromProfile(profile);
    // The page's list is empty, so storing it as it stands would wipe the profile's two entries.
    // The count of 2 below shows that StoreToProfile leaves them alone unless the type is
    // Multiple.
    EXPECT_TRUE(again.list.dests.empty());
    again.StoreToProfile(profile);
    EXPECT_EQ(profile.ReportDests.size(), 2u);
}

// The switch for the report viewer's file reads as what it is and answers to
// its own mnemonic; and on the sheet, where the page is as tall as the
// tallest page, no empty band parts the destination's rows from the report
// switches below them: the free height goes to the bottom, or to the list.
TEST_F(ReportPagesTest, ViewerSwitchReadsPlainlyAndTheRowsCloseUp)
{
    CProfile profile;
    profile.Options = &g_options;
    profile.Name = "Shop";
    profile.Domain = "shop.example.com";
    profile.IndexFile = "index.htm";
    profile.MainLogSource.FilePath = "/var/log/access.log";
    profile.MainReportDest.OutputFolder = "/srv/reports/";
    CProfilePropertiesSheet sheet(g_options, false);
    sheet.LoadFromProfile(profile);
    sheet.Prepare();
    sheet.show();
    sheet.activateWindow();
    // Shortcuts are delivered only to the active window, so Alt+V below would be lost without this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    int reportTab = -1;
    // The tab is found by its caption with the mnemonic mark taken out, so neither its position
    // nor its access key matters.
    for (int tab = 0; tab < sheet.tabs->count(); ++tab)
        if (sheet.tabs->tabText(tab).remove(QLatin1Char('&')) == QStringLiteral("Report"))
            reportTab = tab;
    ASSERT_GE(reportTab, 0);
    // A real click on the tab bar goes through the sheet's own tab handling, which setting the
    // index might not.
    QTest::mouseClick(sheet.tabs->tabBar(), Qt::LeftButton, {}, sheet.tabs->tabBar()->tabRect(reportTab).center());
    // If another page kept the sheet from turning to this one, its last message is printed as the
    // reason.
    ASSERT_TRUE(sheet.report->isVisible()) << (prompt.asked.empty() ? std::string() : prompt.asked.back().text);
    // Taller than any page needs, as a sheet with a tall page makes it.
    sheet.resize(sheet.width(), sheet.height() + 200);
    QApplication::processEvents();
    CReportProfilePage& page = *sheet.report;

    EXPECT_EQ(page.vavav->text(), QStringLiteral("Also create a file for the report &viewer program"));
    // Alt+V is this box's alone, on the page and among the sheet's tabs and
    // buttons.
    int owners = 0;
    for (QAbstractButton* button : sheet.findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text().contains(QStringLiteral("&v"), Qt::CaseInsensitive))
            ++owners;
    for (QLabel* label : sheet.findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains(QStringLiteral("&v"), Qt::CaseInsensitive))
            ++owners;
    for (int tab = 0; tab < sheet.tabs->count(); ++tab)
        if (sheet.tabs->tabText(tab).contains(QStringLiteral("&v"), Qt::CaseInsensitive))
            ++owners;
    EXPECT_EQ(owners, 1);
    ASSERT_FALSE(page.vavav->isChecked());
    // Sent to the window and not to the box, so that the mnemonic itself has to find its owner.
    QTest::keyClick(sheet.windowHandle(), Qt::Key_V, Qt::AltModifier);
    // A mnemonic presses its button as a short animated click.
    for (int wait = 0; wait < 100 && !page.vavav->isChecked(); ++wait)
        QTest::qWait(10);
    // The wait above is at most 100 x 10 ms, one second, and ends as soon as the box is ticked.
    EXPECT_TRUE(page.vavav->isChecked()) << "Alt+V did not reach the viewer box";
    EXPECT_TRUE(page.deliveryNote->isVisible());
    EXPECT_NE(page.deliveryNote->text().indexOf(QStringLiteral("only the HTML report is")), -1);

    auto* top = qobject_cast<QVBoxLayout*>(page.layout());
    ASSERT_NE(top, nullptr);
    // The layout holds the row widget and not the box inside it, so the row is what has to be
    // looked up.
    QWidget* contentsRow = page.customContentsBox->parentWidget();
    const int contentsIndex = top->indexOf(contentsRow);
    // indexOf gives -1 for a widget the layout does not hold, and 0 would leave no rows above to
    // measure from.
    ASSERT_GT(contentsIndex, 0);
    struct Case {
        const char* destination;
        bool viewer;
    };
    for (const Case c : {Case{"Local drive", true}, Case{"Local drive", false}, Case{"FTP", true},
                         Case{"E-mail", false}, Case{"Multiple", false}}) {
        SCOPED_TRACE(std::string(c.destination) + (c.viewer ? " with" : " without") + " viewer");
        // findText gives -1 when the caption is missing, which would otherwise clear the combo box
        // without a word.
        const int row = page.destination->findText(QString::fromLatin1(c.destination));
        ASSERT_GE(row, 0);
        page.destination->setCurrentIndex(row);
        page.OnDestinationChange();
        page.vavav->setChecked(c.viewer);
        // Hiding and showing rows only asks for a new layout; the geometry read below is old until
        // the events have run.
        QApplication::processEvents();
        // The lowest edge of any visible row above the contents row. Hidden rows keep stale
        // geometry and are passed over, as are items that are not widgets.
        int above = -1;
        for (int i = 0; i < contentsIndex; ++i) {
            QLayoutItem* item = top->itemAt(i);
            if (item->widget() != nullptr && item->widget()->isVisible())
                above = std::max(above, item->widget()->geometry().bottom());
        }
        ASSERT_GE(above, 0);
        // bottom() is the last pixel inside, one less than top plus height. A row ending at pixel
        // 99 with the next starting at 106 gives 106 - 99 - 1 = 6 free pixels.
        const int gap = contentsRow->geometry().top() - above - 1;
        // Twice the spacing, but never less than 12 pixels, so a style with little or no spacing
        // does not make the limit too tight.
        EXPECT_LE(gap, 2 * std::max(top->spacing(), 6)) << "an empty band of " << gap << " pixels";
        if (std::string(c.destination) == "Multiple") {
            EXPECT_TRUE(page.destList->isVisible());
            // The sheet was made 200 pixels taller above; at least 150 of free height must show up
            // in the list, since here no other row should take it.
            EXPECT_GE(page.destList->height(), page.destList->minimumHeight() + 150)
                << "the list does not take the free height";
        }
    }
}

TEST_F(ReportPagesTest, WebServerRowsAndNestedPage)
{
    CReportProfilePage page(g_options);
    page.dest.Type = CReportDest::WebServer;
    page.LoadData();
    page.show();
    EXPECT_TRUE(page.usersText->isVisible());
    // Only the fixed opening, 34 characters long, is compared; what follows depends on the users.
    EXPECT_EQ(page.usersText->text().left(34), QStringLiteral("Users who can access this profile:"));
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("periodRow"))->isVisible());
    Snap(&page, "report-destination-webserver");

    // The page as opened for one entry of a destination list. It offers neither Multiple nor the
    // web server, so a list cannot hold another list.
    CReportProfilePage nested(g_options, true, false);
    nested.dest = MakeNewReportDest(g_options);
    nested.LoadData();
    std::vector<std::string> choices;
    for (int i = 0; i < nested.destination->count(); ++i)
        choices.push_back(FromQt(nested.destination->itemText(i)));
    EXPECT_EQ(choices, (std::vector<std::string>{"Local drive", "FTP", "E-mail"}));
    nested.show();
    EXPECT_EQ(nested.FocusTypeField(), nested.folder);
    // The whole text is selected, so typing replaces the suggested folder at once.
    EXPECT_EQ(nested.folder->selectedText(), nested.folder->text());
    // The report switches that the full page shows are left out here.
    EXPECT_FALSE(nested.showGeneratedBox->isVisible());
    EXPECT_FALSE(nested.customContentsBox->isVisible());
}

// A label greys with the field it names, as the field's group box is ticked
// and unticked by a click.
TEST_F(ReportPagesTest, FormatLabelsGreyWithTheirFields)
{
    for (const int kind : {CReportFormat::HTML, CReportFormat::PDF}) {
        CReportFormat format;
        format.Format = kind;
        CReportFormatPage page(format, g_options, {});
        page.show();
        QCheckBox* groupBox = kind == CReportFormat::HTML ? page.customHtml : page.customPdf;
        for (const bool ticked : {true, false}) {
            // The click lands 6 pixels from the left, on the box itself: a check box stretched
            // wider than its caption does not react to a click in its empty middle.
            QTest::mouseClick(groupBox, Qt::LeftButton, Qt::NoModifier, QPoint(6, groupBox->height() / 2));
            // The general group is switched along with the format's own, so that labels of both
            // groups are seen enabled and greyed.
            QTest::mouseClick(page.customGeneral, Qt::LeftButton, Qt::NoModifier,
                              QPoint(6, page.customGeneral->height() / 2));
            // Fatal, since a click that missed would make the comparisons below say nothing about
            // this state.
            ASSERT_EQ(groupBox->isChecked(), ticked);
            int labels = 0;
            for (QLabel* label : page.findChildren<QLabel*>()) {
                // Only labels tied to a field count, and only those the page would show: the rows
                // of the other format are hidden and skipped.
                if (label->buddy() == nullptr || !label->isVisibleTo(&page))
                    continue;
                ++labels;
                // Compared with the field and not with the tick, so a field greyed for some other
                // reason must have a grey label too.
                EXPECT_EQ(label->isEnabled(), label->buddy()->isEnabled())
                    << label->text().toStdString() << (ticked ? " with its group ticked" : " with its group unticked");
            }
            // Without the count, a page whose labels had lost their fields would pass with nothing
            // compared.
            EXPECT_EQ(labels, kind == CReportFormat::HTML ? 4 : 2);   // Language, Style, Layout... / Language, Page size
        }
    }
}

TEST_F(ReportPagesTest, SettingsPagesRefuseAndStore)
{
    CReportFormat format;
    CReportFormatPage formatPage(format, g_options, {"German", "English"});
    EXPECT_EQ(formatPage.language->count(), 3);  // Default, English, German
    // The extension is read only with its own box and the group's box ticked, so both are set
    // before the bad value. It is wanted without the leading dot.
    formatPage.customHtml->setChecked(true);
    formatPage.customExtension->setChecked(true);
    formatPage.extension->setText(QStringLiteral(".htm"));
    EXPECT_FALSE(formatPage.SaveData());
    EXPECT_EQ(prompt.asked.back().text, "Please enter valid page extension");
    formatPage.extension->setText(QStringLiteral("htm"));
    EXPECT_TRUE(formatPage.SaveData());
    SnapInHost(&formatPage, "Report Format", "report-format", false);

    CMailContentsPage mail;
    mail.attachmentName = "report.html";
    mail.doNotAttach = true;
    mail.LoadData();
    // The name is checked even though the report is not to be attached; the dot in "report.html"
    // is what is refused.
    EXPECT_FALSE(mail.SaveData());
    EXPECT_EQ(prompt.asked.back().text, "Please enter valid attachment name without extension");
    mail.attachmentEdit->setText(QStringLiteral("report"));
    EXPECT_TRUE(mail.SaveData());
    EXPECT_EQ(mail.attachmentName, "report");
    SnapInHost(&mail, "Mail Contents", "mail-contents");

    CWebServerSettings server;
    // The true flag on the third user gives a row that cannot be changed; see the disabled row 2
    // below.
    server.Users = {{"Alice", false}, {"BOB", false}, {"root", true}};
    CServerProfileUsersPage users(server, "alice");
    EXPECT_EQ(users.users->GetCheck(0), 1);
    EXPECT_EQ(users.users->GetCheck(1), 0);
    EXPECT_FALSE(users.users->IsRowEnabled(2));
    users.users->SetCheck(1, 1);
    EXPECT_TRUE(users.SaveData());
    // "alice" matched "Alice" regardless of case, and the result takes the server's spelling, with
    // a space between names. The user of the disabled row is not listed.
    EXPECT_EQ(users.userList, "Alice BOB");
    SnapInHost(&users, "Profile Access Rights", "profile-access-rights");

    CDashboardSettings dashboard;
    for (const CCustomReportTable& table : g_options.ReportTables)
        if (CanShowInDashboard(table) && dashboard.TableIds.size() < 4)
            dashboard.TableIds.push_back(table.id);
    // An id no table has. With four real ones before it there are five ids, and the list shows and
    // returns four: unknown ids are dropped when the page is filled, not reported.
    dashboard.TableIds.push_back("not a table");
    CDashboardSettingsPage dashboardPage(g_options.ReportTables, dashboard);
    EXPECT_EQ(dashboardPage.list->count(), static_cast<int>(dashboard.TableIds.size()) - 1);
    EXPECT_TRUE(dashboardPage.SaveData());
    EXPECT_EQ(dashboardPage.Result().TableIds.size(), dashboard.TableIds.size() - 1);
    SnapInHost(&dashboardPage, "Dashboard Settings", "dashboard-settings");

    CDashboardItemPage item(g_options.ReportTables);
    EXPECT_FALSE(item.SaveData());
    EXPECT_EQ(prompt.asked.back().text, "Please select an item");
    ASSERT_GT(item.tree->topLevelItemCount(), 0);
    // The top level holds categories, so the first child is the first thing that can be chosen.
    item.tree->setCurrentItem(item.tree->topLevelItem(0)->child(0));
    EXPECT_TRUE(item.SaveData());
    EXPECT_FALSE(item.chosenId.empty());
    item.tree->topLevelItem(0)->setExpanded(true);
    SnapInHost(&item, "Report Item", "dashboard-item");

    // Only built and pictured: it has to come up without any settings handed to it.
    CChangeReportItemsDlg change;
    Snap(&change, "change-report-items");
}

} // namespace
