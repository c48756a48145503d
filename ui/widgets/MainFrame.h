#pragma once

// The program's main window: the list of profiles (one row per .pfl file of
// the profiles folder, kept in step with the files), the commands in a menu,
// a toolbar and a context menu, and the placement kept between runs. The
// list is refreshed every 10 seconds and when the program is activated,
// but never while a modal dialog or an analysis uses a profile.

#include "ui/logic/ProfileList.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

class CAnalysisDlg;
class CDocumentOpener;
class COptions;
class CProfile;
class QAction;
class QSettings;
class QTimer;
class QTreeWidget;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Loads the options and the profile list. The settings hold the window
    // placement (group "MainWindow"); the opener opens finished reports
    // (null: the process-wide one).
    CMainFrame(COptions& options, QSettings& settings, CDocumentOpener* opener = nullptr,
               QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Places the window as it was left and shows it.
    void RestoreWindowPlacement();
    void SaveWindowPlacement();

    // Brings the window, or the dialog it is running, to the front.
    void BringToFront();

    // Reloads changed, drops vanished and adds new profiles; false when
    // refreshing is not allowed now or nothing changed.
    bool RefreshProfileList();
    // Refreshing is allowed: enabled, no modal dialog, no analysis.
    bool CanRefresh() const;

    void AnalyzeProfile(CProfile& profile);

    int SelectedRow() const;
    void SelectRow(int row);
    CProfileList& Profiles() { return m_profiles; }
    QTreeWidget* List() const { return m_list; }
    CAnalysisDlg* AnalysisDialog() const { return m_analysisDialog; }
    // The command with this object name ("actionAnalyze", ...).
    QAction* Action(const char* name) const;

    static constexpr int kRefreshMilliseconds = 10000;

    // The profile sheet the editing commands open: true when the user
    // confirmed and the profile was changed in place, false on Cancel (the
    // profile untouched). Without one, a copy is saved as it was made.
    using ProfileSheet = std::function<bool(CProfile& profile, bool newProfile)>;
    void SetProfileSheet(ProfileSheet sheet) { m_profileSheet = std::move(sheet); }

    // The commands after their file dialogs (the dialogs only choose the path).
    bool BackupSettingsTo(const std::string& path);
    void RestoreSettingsFrom(const std::string& path);
    // The address the update check opens.
    static std::string UpdateCheckUrl();

signals:
    // An analysis dialog was created and is about to run.
    void analysisStarting(CAnalysisDlg* dialog);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenusAndToolbar();
    void RebuildList();
    // Rebuilds the rows and selects the row of this profile file (none when
    // empty or not listed).
    void RebuildList(const QString& selectPath);
    void UpdateCommands();
    void ShowContextMenu(const QPoint& globalPos);
    void OnAnalyze();
    void OnLanguage();
    void OnNewProfile();
    void OnEditProfile();
    void OnCopyProfile();
    // Saves a new or copied profile the sheet confirmed and lists it.
    void AddNewProfile(std::unique_ptr<CProfile> profile, bool newProfile);
    void OnDeleteProfile();
    void OnCheckForUpdates();
    void OnBackup();
    void OnRestore();

    COptions& m_options;
    QSettings& m_settings;
    CDocumentOpener* m_opener;
    CProfileList m_profiles;
    QTreeWidget* m_list = nullptr;
    QTimer* m_timer = nullptr;
    CAnalysisDlg* m_analysisDialog = nullptr;
    ProfileSheet m_profileSheet;
};
