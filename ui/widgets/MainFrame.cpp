#include "ui/widgets/MainFrame.h"

#include "foundation/Help.h"
#include "foundation/SystemInfo.h"
#include "platform/DocumentOpener.h"
#include "foundation/TextUtils.h"
#include "settings/DataFolder.h"
#include "settings/LanguageTable.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/WebServerSettings.h"
#include "ui/logic/DialogLogic.h"
#include "ui/logic/ProfileCommands.h"
#include "ui/logic/Prompt.h"
#include "ui/logic/SettingsBackup.h"
#include "ui/logic/WindowPlacement.h"
#include "ui/widgets/AboutDialog.h"
#include "ui/widgets/AnalysisDialog.h"
#include "ui/widgets/AppIcon.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/SmallDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>

namespace {

class SettingsPlacementStore : public CPlacementStore {
public:
    explicit SettingsPlacementStore(QSettings& settings) : m_settings(settings) {}
    int ReadInt(const std::string& name, int defaultValue) const override
    {
        bool ok = false;
        const int value = m_settings.value(QStringLiteral("MainWindow/") + ToQt(name), defaultValue).toInt(&ok);
        return ok ? value : defaultValue;
    }
    void WriteInt(const std::string& name, int value) override
    {
        m_settings.setValue(QStringLiteral("MainWindow/") + ToQt(name), value);
    }

private:
    QSettings& m_settings;
};

struct CommandInfo {
    const char* objectName;
    const char* text;
    const char* toolText;   // label on the toolbar; null when not on it
    const char* statusTip;
    const char* themeIcon;
    QStyle::StandardPixmap fallback;
};

const CommandInfo kCommands[] = {
    {"actionNewProfile", "&New Profile...", "New", "Create new profile", "document-new", QStyle::SP_FileIcon},
    {"actionEditProfile", "&Edit Profile...", "Edit", "Edit the selected profile", nullptr, QStyle::SP_CustomBase},
    {"actionCopyProfile", "&Copy Profile...", nullptr, "Copy the selected profile", "edit-copy",
     QStyle::SP_FileLinkIcon},
    {"actionDeleteProfile", "&Delete Profile", "Delete", "Delete the selected profile", "edit-delete",
     QStyle::SP_TrashIcon},
    {"actionAnalyze", "&Analyze", "Analyze", "Analyze the log files of the selected profile and show the report",
     nullptr, QStyle::SP_CustomBase},
    {"actionLanguage", "&Language...", nullptr, "Choose the language of the reports", nullptr,
     QStyle::SP_CustomBase},
    {"actionBackup", "&Backup...", nullptr, "Save the settings and profiles into an archive", nullptr,
     QStyle::SP_CustomBase},
    {"actionRestore", "&Restore...", nullptr, "Restore the settings and profiles from an archive", nullptr,
     QStyle::SP_CustomBase},
    {"actionExit", "E&xit", nullptr, "Quit the program", "application-exit", QStyle::SP_CustomBase},
    {"actionHelpContents", "&Contents", nullptr, "Open the help", "help-contents", QStyle::SP_CustomBase},
    {"actionComparison", "C&omparison", nullptr, "Compare the editions of the program", nullptr,
     QStyle::SP_CustomBase},
    {"actionCheckForUpdates", "Check for U&pdates", nullptr, "Look for a newer version of the program", nullptr,
     QStyle::SP_CustomBase},
    {"actionAbout", "&About...", nullptr, "Show the program's version", "help-about", QStyle::SP_CustomBase},
};

} // namespace

CMainFrame::CMainFrame(COptions& options, QSettings& settings, CDocumentOpener* opener, QWidget* parent)
    : QMainWindow(parent), m_options(options), m_settings(settings), m_opener(opener),
      m_profiles(&options, GetAppDataFolder("Profiles"))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QApplication::applicationName());
    setWindowIcon(MakeAppIcon());

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("profileList"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("Profile"), QStringLiteral("Log Files")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAlternatingRowColors(true);
    m_list->setColumnWidth(0, 180);
    m_list->setColumnWidth(1, 550);
    m_list->header()->setStretchLastSection(true);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    setCentralWidget(m_list);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CMainFrame::UpdateCommands);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnAnalyze(); });

    CreateActions();
    CreateMenusAndToolbar();
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->showMessage(QStringLiteral("Ready"));

    m_options.Load();
    m_profiles.Load();
    RebuildList();
    if (m_profiles.Count() > 0)
        SelectRow(0);
    UpdateCommands();

    m_profiles.SetRefreshEnabled(true);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("refreshTimer"));
    connect(m_timer, &QTimer::timeout, this, [this] { RefreshProfileList(); });
    m_timer->start(kRefreshMilliseconds);
    // Activation and deactivation of the program both look at the files.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { RefreshProfileList(); });
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::Action(const char* name) const
{
    return findChild<QAction*>(QString::fromLatin1(name));
}

void CMainFrame::CreateActions()
{
    for (const CommandInfo& info : kCommands) {
        auto* action = new QAction(QString::fromLatin1(info.text), this);
        action->setObjectName(QString::fromLatin1(info.objectName));
        action->setStatusTip(QString::fromLatin1(info.statusTip));
        if (info.toolText != nullptr)
            action->setIconText(QString::fromLatin1(info.toolText));
        if (info.themeIcon != nullptr) {
            const QIcon fallback =
                info.fallback != QStyle::SP_CustomBase ? style()->standardIcon(info.fallback) : QIcon();
            action->setIcon(QIcon::fromTheme(QString::fromLatin1(info.themeIcon), fallback));
        }
    }
    Action("actionAnalyze")->setIcon(MakeAnalyzeIcon());
    Action("actionEditProfile")->setIcon(MakeEditIcon());
    Action("actionNewProfile")->setShortcut(QKeySequence::New);
    Action("actionEditProfile")->setShortcut(QKeySequence(Qt::Key_F2));
    Action("actionDeleteProfile")->setShortcut(QKeySequence::Delete);
    Action("actionAnalyze")->setShortcut(QKeySequence(Qt::Key_F5));
    Action("actionExit")->setShortcut(QKeySequence::Quit);
    Action("actionHelpContents")->setShortcut(QKeySequence::HelpContents);
    for (const char* name : {"actionNewProfile", "actionEditProfile", "actionDeleteProfile", "actionAnalyze"})
        addAction(Action(name));

    connect(Action("actionAnalyze"), &QAction::triggered, this, &CMainFrame::OnAnalyze);
    connect(Action("actionLanguage"), &QAction::triggered, this, &CMainFrame::OnLanguage);
    connect(Action("actionNewProfile"), &QAction::triggered, this, &CMainFrame::OnNewProfile);
    connect(Action("actionEditProfile"), &QAction::triggered, this, &CMainFrame::OnEditProfile);
    connect(Action("actionCopyProfile"), &QAction::triggered, this, &CMainFrame::OnCopyProfile);
    connect(Action("actionDeleteProfile"), &QAction::triggered, this, &CMainFrame::OnDeleteProfile);
    connect(Action("actionCheckForUpdates"), &QAction::triggered, this, &CMainFrame::OnCheckForUpdates);
    connect(Action("actionBackup"), &QAction::triggered, this, &CMainFrame::OnBackup);
    connect(Action("actionRestore"), &QAction::triggered, this, &CMainFrame::OnRestore);
    connect(Action("actionExit"), &QAction::triggered, this, &QWidget::close);
    connect(Action("actionHelpContents"), &QAction::triggered, this, [] { ShowHelpContents(); });
    connect(Action("actionComparison"), &QAction::triggered, this, [] { ShowHelpTopic("comparison.htm"); });
    connect(Action("actionAbout"), &QAction::triggered, this, [this] {
        CAboutDlg about(this);
        about.exec();
    });
}

void CMainFrame::CreateMenusAndToolbar()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("menuFile"));
    file->addAction(Action("actionNewProfile"));
    file->addAction(Action("actionEditProfile"));
    file->addAction(Action("actionCopyProfile"));
    file->addAction(Action("actionDeleteProfile"));
    file->addSeparator();
    file->addAction(Action("actionAnalyze"));
    file->addSeparator();
    file->addAction(Action("actionLanguage"));
    file->addSeparator();
    file->addAction(Action("actionBackup"));
    file->addAction(Action("actionRestore"));
    file->addSeparator();
    file->addAction(Action("actionExit"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("menuHelp"));
    help->addAction(Action("actionHelpContents"));
    help->addAction(Action("actionComparison"));
    help->addSeparator();
    help->addAction(Action("actionCheckForUpdates"));
    help->addSeparator();
    help->addAction(Action("actionAbout"));

    QToolBar* tools = addToolBar(QStringLiteral("Toolbar"));
    tools->setObjectName(QStringLiteral("mainToolBar"));
    tools->setMovable(false);
    tools->setFloatable(false);
    tools->setIconSize(QSize(24, 24));
    tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tools->setContextMenuPolicy(Qt::PreventContextMenu);
    tools->addAction(Action("actionNewProfile"));
    tools->addAction(Action("actionEditProfile"));
    tools->addAction(Action("actionDeleteProfile"));
    tools->addSeparator();
    tools->addAction(Action("actionAnalyze"));
}

namespace {

// Each row carries the path of its profile's file, so the selection can
// follow the file whatever the rows below the widget did meanwhile.
constexpr int kPathRole = Qt::UserRole + 1;

} // namespace

void CMainFrame::RebuildList()
{
    // The selection stays on the same file through reloads, sorting and
    // files added above it; rows are positions, not profiles.
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    RebuildList(selected.isEmpty() ? QString() : selected.front()->data(0, kPathRole).toString());
}

void CMainFrame::RebuildList(const QString& selectPath)
{
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    QTreeWidgetItem* keep = nullptr;
    for (int row = 0; row < m_profiles.Count(); ++row) {
        auto* item = new QTreeWidgetItem(m_list);
        const QString path = ToQt(m_profiles.At(row).Path);
        item->setText(0, ToQt(m_profiles.NameText(row)));
        item->setText(1, ToQt(m_profiles.LogFilesText(row)));
        item->setToolTip(1, item->text(1));
        item->setData(0, kPathRole, path);
        if (keep == nullptr && !selectPath.isEmpty() && path == selectPath)
            keep = item;
    }
    if (keep != nullptr) {
        m_list->setCurrentItem(keep);
        keep->setSelected(true);
    }
    UpdateCommands();
}

int CMainFrame::SelectedRow() const
{
    const QList<QTreeWidgetItem*> items = m_list->selectedItems();
    return items.isEmpty() ? -1 : m_list->indexOfTopLevelItem(items.front());
}

void CMainFrame::SelectRow(int row)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        m_list->setCurrentItem(item);
        item->setSelected(true);
    }
}

void CMainFrame::UpdateCommands()
{
    const bool enabled = IsProfileCommandEnabled(SelectedRow());
    for (const char* name : {"actionDeleteProfile", "actionEditProfile", "actionCopyProfile", "actionAnalyze"})
        Action(name)->setEnabled(enabled);
}

bool CMainFrame::CanRefresh() const
{
    return m_profiles.IsRefreshEnabled() && m_analysisDialog == nullptr &&
           QApplication::activeModalWidget() == nullptr && isEnabled();
}

bool CMainFrame::RefreshProfileList()
{
    if (!CanRefresh())
        return false;
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    const QString keep = selected.isEmpty() ? QString() : selected.front()->data(0, kPathRole).toString();
    if (!m_profiles.Refresh().Changed())
        return false;
    RebuildList(keep);
    return true;
}

void CMainFrame::OnAnalyze()
{
    const int row = SelectedRow();
    if (row < 0 || m_analysisDialog != nullptr)
        return;
    CProfile& profile = m_profiles.At(row);
    // A report for the web server needs at least one user who may see it;
    // the user is told why nothing starts.
    if (profile.GetWebServerDest() != nullptr) {
        CWebServerSettings server;
        server.LoadDefault();
        if (server.Users.empty()) {
            GetPromptService().Ask(MakeNoWebServerUserPrompt(), this);
            return;
        }
    }
    AnalyzeProfile(profile);
}

void CMainFrame::AnalyzeProfile(CProfile& profile)
{
    if (profile.DNSLookup && m_options.DNSReminder) {
        CDNSRemindDlg remind(m_options, this);
        if (remind.exec() != QDialog::Accepted)
            return;
    }
    CAnalysisDlg dialog(profile, m_options, m_opener, this);
    m_analysisDialog = &dialog;
    // The status line tells of this run, not of the one before.
    statusBar()->showMessage(QStringLiteral("Analyzing \"") + ToQt(profile.Name) + QStringLiteral("\"..."));
    emit analysisStarting(&dialog);
    const AnalysisOutcome outcome = dialog.RunModal();
    m_analysisDialog = nullptr;
    setWindowTitle(QApplication::applicationName());
    // The dialog and its box are gone: the keyboard goes back to the list,
    // whatever window the desktop chose to activate meanwhile.
    activateWindow();
    m_list->setFocus(Qt::ActiveWindowFocusReason);
    switch (outcome) {
    case AnalysisOutcome::Succeeded:
        // The report is named: a user who missed its opening knows where it is.
        statusBar()->showMessage(dialog.Result().reportPath.empty()
                                     ? QStringLiteral("Analysis finished")
                                     : QStringLiteral("Analysis finished: ") + ToQt(dialog.Result().reportPath),
                                 8000);
        break;
    case AnalysisOutcome::Cancelled: statusBar()->showMessage(QStringLiteral("Analysis cancelled"), 8000); break;
    case AnalysisOutcome::Failed: statusBar()->showMessage(QStringLiteral("Analysis failed"), 8000); break;
    }
}

void CMainFrame::OnLanguage()
{
    std::vector<std::string> installed;
    GetReportLanguages(installed);
    CLanguageLiteVerDlg dialog(m_options.ReportLanguage, installed, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_options.ReportLanguage = TrimCopy(dialog.Language());
    if (!m_options.Save())
        ShowMessageNaming(this, "Report Language",
                          "Cannot save the settings file " + COptions::GetMainConfigPath() +
                              ". The report language is used until the program ends.",
                          {COptions::GetMainConfigPath()});
}

void CMainFrame::ShowContextMenu(const QPoint& globalPos)
{
    UpdateCommands();
    QMenu menu(this);
    // The menu follows the selection, not the point clicked.
    if (SelectedRow() >= 0) {
        menu.setObjectName(QStringLiteral("menuItem"));
        menu.addAction(Action("actionAnalyze"));
        menu.addSeparator();
        menu.addAction(Action("actionEditProfile"));
        menu.addAction(Action("actionCopyProfile"));
        menu.addAction(Action("actionDeleteProfile"));
    } else {
        menu.setObjectName(QStringLiteral("menuSpace"));
        menu.addAction(Action("actionNewProfile"));
    }
    menu.exec(globalPos);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // From the keyboard the menu stands over the selected row.
    const auto keyboardPoint = [this] {
        const int row = SelectedRow();
        const QRect area = row >= 0 ? m_list->visualItemRect(m_list->topLevelItem(row)) : m_list->viewport()->rect();
        return m_list->viewport()->mapToGlobal(area.center());
    };
    if ((watched == m_list || watched == m_list->viewport()) && event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        ShowContextMenu(menuEvent->reason() == QContextMenuEvent::Keyboard ? keyboardPoint()
                                                                           : menuEvent->globalPos());
        return true;
    }
    // Shift+F10 is the other context-menu key.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            ShowContextMenu(keyboardPoint());
            return true;
        }
        // Enter on a row does what a double-click on it does.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            OnAnalyze();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::RestoreWindowPlacement()
{
    SettingsPlacementStore store(m_settings);
    const WindowPlacement placement = ReadWindowPlacement(store, m_list->columnCount());
    if (placement.useDefault) {
        resize(kDefaultWindowWidth, kDefaultWindowHeight);
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    } else {
        setGeometry(placement.left, placement.top, placement.right - placement.left,
                    placement.bottom - placement.top);
    }
    for (int i = 0; i < static_cast<int>(placement.columnWidths.size()); ++i)
        if (placement.columnWidths[i] > 0)
            m_list->setColumnWidth(i, placement.columnWidths[i]);
    if (placement.state == PlacementMaximized)
        showMaximized();
    else
        showNormal();
}

void CMainFrame::SaveWindowPlacement()
{
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    WindowPlacement placement;
    placement.useDefault = false;
    placement.left = normal.left();
    placement.top = normal.top();
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    placement.state = isMaximized() ? PlacementMaximized : PlacementNormal;
    for (int i = 0; i < m_list->columnCount(); ++i)
        placement.columnWidths.push_back(m_list->columnWidth(i));
    SettingsPlacementStore store(m_settings);
    WriteWindowPlacement(store, placement);
    m_settings.sync();
}

void CMainFrame::BringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // A running analysis or another modal dialog comes before the window.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The analysis uses a listed profile: the window stays while it runs.
    if (m_analysisDialog != nullptr) {
        event->ignore();
        BringToFront();
        return;
    }
    SaveWindowPlacement();
    m_timer->stop();
    m_profiles.SetRefreshEnabled(false);
    m_list->clear();
    m_profiles.Clear();
    event->accept();
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || m_analysisDialog == nullptr)
        return;
    if (isMinimized()) {
        setWindowTitle(ToQt(MinimizedAnalysisTitle(FromQt(QApplication::applicationName()))));
    } else {
        setWindowTitle(QApplication::applicationName());
        m_analysisDialog->raise();
        m_analysisDialog->activateWindow();
    }
}

// ---------------------------------------------------------------- copy and delete

void CMainFrame::AddNewProfile(std::unique_ptr<CProfile> profile, bool newProfile)
{
    // The list must not reload while the profile is being edited.
    m_profiles.SetRefreshEnabled(false);
    const bool confirmed = !m_profileSheet || m_profileSheet(*profile, newProfile);
    m_profiles.SetRefreshEnabled(true);
    if (!confirmed || !SaveProfileWithMessages(*profile, this))
        return;
    // The new profile is the one the user works on next.
    const QString path = ToQt(profile->Path);
    m_profiles.Add(std::move(profile));
    RebuildList(path);
}

void CMainFrame::OnNewProfile()
{
    auto profile = std::make_unique<CProfile>();
    profile->Options = &m_options;
    profile->Name = kNewProfileName;
    AddNewProfile(std::move(profile), true);
}

void CMainFrame::OnEditProfile()
{
    const int row = SelectedRow();
    if (row < 0 || !m_profileSheet)
        return;
    CProfile& profile = m_profiles.At(row);
    m_profiles.SetRefreshEnabled(false);
    const bool confirmed = m_profileSheet(profile, false);
    m_profiles.SetRefreshEnabled(true);
    if (!confirmed)
        return;
    // The row follows its profile through sorting; a failed save keeps the
    // changes in memory and in the row.
    m_profiles.Sort();
    RebuildList(ToQt(profile.Path));
    SaveProfileWithMessages(profile, this);
}

void CMainFrame::OnCopyProfile()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    auto copy = std::make_unique<CProfile>();
    copy->Options = &m_options;
    copy->CopyFrom(m_profiles.At(row));
    copy->Name = MakeCopyProfileName(copy->Name);
    AddNewProfile(std::move(copy), false);
}

void CMainFrame::OnDeleteProfile()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    if (!AskYesNo(this, "Profiles", DeleteProfileQuestion(m_profiles.At(row)), PromptAnswer::No))
        return;
    DeleteProfileFiles(m_profiles.At(row));
    m_profiles.RemoveAt(row);
    // The neighbour takes the selection: the next row, or the one above
    // when the last row went.
    const int next = std::min(row, m_profiles.Count() - 1);
    RebuildList(next >= 0 ? ToQt(m_profiles.At(next).Path) : QString());
}

// ---------------------------------------------------------------- update check

std::string CMainFrame::UpdateCheckUrl()
{
    return BuildUpdateCheckUrl(kUpdateCheckPage, GetProgramVersion(false), GetProgramVersion(true),
                               GetAppDataFolder("Config") + "Addons.cfg");
}

void CMainFrame::OnCheckForUpdates()
{
    CDocumentOpener& opener = m_opener != nullptr ? *m_opener : GetDocumentOpener();
    const std::string url = UpdateCheckUrl();
    if (const PromptRequest failure = MakeOpenFailurePrompt("Check for Updates", "", url, opener.Open(url));
        !failure.text.empty())
        GetPromptService().Ask(failure, this);
}

// ---------------------------------------------------------------- settings backup and restore

namespace {

const QString kSettingsFilter = QStringLiteral("Norvale Settings (*.nvls);;All Files (*)");
// The per-user setting that remembers where the last backup went.
const QString kLastBackupFolderKey = QStringLiteral("Backup/LastFolder");

} // namespace

bool CMainFrame::BackupSettingsTo(const std::string& path)
{
    CSettingsBackup backup;
    if (!backup.BackupSettings(path)) {
        ShowMessageNaming(this, "Backup Settings", "Cannot save setting to file " + path, {path});
        return false;
    }
    m_settings.setValue(kLastBackupFolderKey, ToQt(BackupFolderOf(path)));
    m_settings.sync();
    ShowMessage(this, "Backup Settings", "Settings backed up successfully", PromptIcon::Information);
    return true;
}

void CMainFrame::OnBackup()
{
    const std::string start = SettingsDialogStartFolder(false, std::string(), FromQt(QDir::homePath()));
    QFileDialog dialog(this, QStringLiteral("Backup Settings"), ToQt(start), kSettingsFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("nvls"));
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    BackupSettingsTo(FromQt(dialog.selectedFiles().front()));
}

void CMainFrame::OnRestore()
{
    const std::string last = FromQt(m_settings.value(kLastBackupFolderKey).toString());
    QFileDialog dialog(this, QStringLiteral("Restore Settings"),
                       ToQt(SettingsDialogStartFolder(true, last, FromQt(QDir::homePath()))), kSettingsFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    RestoreSettingsFrom(FromQt(dialog.selectedFiles().front()));
}

void CMainFrame::RestoreSettingsFrom(const std::string& path)
{
    if (!AskYesNo(this, "Restore Settings",
                  "Do you wish to restore the program settings?\n\nWARNING: current program options and "
                  "profiles will be lost.",
                  PromptAnswer::No))
        return;
    // The list must not reload files that are being replaced.
    m_profiles.SetRefreshEnabled(false);
    CSettingsBackup backup;
    switch (backup.RestoreWithSafetyArchive(path, m_options.LogCacheFolder)) {
    case CSettingsBackup::RestoreOutcome::NotRestorable:
        ShowMessageNaming(this, "Restore Settings",
                          "Cannot restore program settings from file " + path +
                              "\n\nThe file is corrupted or created with a newer version of the program.",
                          {path});
        break;
    case CSettingsBackup::RestoreOutcome::SafetyArchiveFailed:
        ShowMessageNaming(this, "Restore Settings",
                          "Cannot save current setting to file " + CSettingsBackup::GetSafetyArchivePath(),
                          {CSettingsBackup::GetSafetyArchivePath()});
        break;
    case CSettingsBackup::RestoreOutcome::RestoreFailed:
        // Every file was put back as it was.
        ShowMessageNaming(this, "Restore Settings", "Cannot restore setting from file " + path + "\n\n" + backup.Error(),
                          {path});
        break;
    case CSettingsBackup::RestoreOutcome::Restored:
        ShowMessage(this, "Restore Settings",
                    "Settings restored successfully.\n\nThe program will be closed. Restart it to apply the "
                    "settings.",
                    PromptIcon::Information);
        // The options and profiles in memory are never mixed with the
        // restored files: the program ends here.
        close();
        return;
    }
    m_profiles.SetRefreshEnabled(true);
}
