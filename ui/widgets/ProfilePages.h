#pragma once

// The pages of a profile: general, analysis settings (files, processing,
// date and time), log files, Apache log format, time range, tracking, landing
// pages and goals, with the entries of their lists. Each page edits its own
// members, copied from a profile before it is shown and back after OK;
// SaveData refuses a bad value with a message and puts the focus on it.

#include "settings/LogSource.h"
#include "settings/ProfileRecords.h"
#include "ui/logic/ProfilePages.h"
#include "ui/widgets/PageDialog.h"
#include "ui/widgets/SampleLineBox.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class CClassicCheckListBox;
class CProfile;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;

// A page of the profile: loads its controls from its members and refuses
// bad values on the field named by the error.
class CProfilePage : public CPropertyPage {
public:
    using CPropertyPage::CPropertyPage;
    // Members -> controls.
    virtual void LoadData() = 0;

protected:
    // Shows the message, brings the page to the front of its sheet and
    // focuses the field (its whole text selected). Always false.
    bool Refuse(const PageError& error);
};

// A modal sheet of pages in tabs, without Apply: leaving a page saves it
// (a refusing page stays in front) and coming back reloads it; OK saves
// every page in order and stays open on the first that refuses.
class CProfilePageSheet : public QDialog {
public:
    CProfilePageSheet(const QString& title, QWidget* parent = nullptr);
    // Adds a page (owned by the caller, shown under the caption).
    void AddPage(CProfilePage* page, const QString& caption);
    // Loads the pages and runs the sheet; true for OK.
    bool RunModal();
    // Loads every page (RunModal does it); for tests.
    void Prepare();
    void accept() override;
    QTabWidget* tabs;

protected:
    // Ctrl+Tab, Ctrl+PgDn (step 1) and Ctrl+Shift+Tab, Ctrl+PgUp (step -1)
    // from anywhere in the sheet; a wizard turns its pages by its buttons.
    virtual void StepPage(int step);

private:
    void OnTabChanged(int index);
    std::vector<CProfilePage*> m_pages;
    int m_current = -1;
    bool m_switching = false;
};

// A check list with Add..., Edit..., Delete and More (the list commands).
class CCheckListPanel : public QWidget {
public:
    CCheckListPanel(bool sorted, QWidget* parent = nullptr);
    // Puts a row in (in sorted order for a sorted list, else at the end).
    int InsertRow(const std::string& text, int check);
    void Clear();
    // Edit..., Delete and More need a selected row.
    void UpdateButtons();
    void SetAllChecks(int mode);  // 0 clear, 1 set, 2 invert
    void MoveRow(int from, int to);
    int Selected() const;
    CClassicCheckListBox* list;
    QPushButton* addButton;
    QPushButton* editButton;
    QPushButton* deleteButton;
    QPushButton* moreButton;
    std::function<void()> onAdd, onEdit, onDelete, onMoveUp, onMoveDown;

private:
    bool m_sorted;
};

// ---- analysis settings ----

class CFileProfileAnalysisPage : public CProfilePage {
public:
    explicit CFileProfileAnalysisPage(QWidget* parent = nullptr);
    void LoadData() override;
    bool SaveData() override;
    std::string HelpTopic() const override;
    void UpdateQueryControls();
    CAnalysisSettings settings;
    QComboBox* queryMode;
    QLabel* parametersLabel;
    QLineEdit* parameters;
    QLabel* parametersHint;
    QComboBox* fileNameCase;
    QCheckBox* lowerCaseQueries;
};

class CProcessingProfileAnalysisPage : public CProfilePage {
public:
    explicit CProcessingProfileAnalysisPage(QWidget* parent = nullptr);
    void LoadData() override;
    bool SaveData() override;
    std::string HelpTopic() const override;
    CAnalysisSettings settings;
    QComboBox* spidersAsVisitors;
    QComboBox* hostReporting;
};

class CTimeDateProfileAnalysisPage : public CProfilePage {
public:
    explicit CTimeDateProfileAnalysisPage(QWidget* parent = nullptr);
    void LoadData() override;
    bool SaveData() override;
    std::string HelpTopic() const override;
    void UpdateEnabled();
    CAnalysisSettings settings;
    std::vector<QWidget*> timeZoneButtons;  // radio buttons of modes 0-2
    QLineEdit* timeOffset;
    std::vector<QWidget*> dateFormatButtons;
    QLineEdit* dateFormat;
    QComboBox* firstDayOfWeek;
};

// Runs the "Analysis Settings" sheet on a copy; true and the settings (the
// parameter list trimmed) on OK.
bool EditAnalysisSettings(CAnalysisSettings& settings, QWidget* parent);

// ---- general ----

class CGeneralProfilePage : public CProfilePage {
public:
    explicit CGeneralProfilePage(QWidget* parent = nullptr);
    void LoadFromProfile(const CProfile& profile);
    void StoreToProfile(CProfile& profile) const;
    void LoadData() override;
    bool SaveData() override;
    std::string HelpTopic() const override;
    void UpdateButtons();
    void OnCustomize();
    void OnClearCache();

    std::string cachePath;  // the profile's analysis cache; empty for an unsaved profile
    std::string name, indexPage, domain;
    bool dnsLookup = false, retrievePageTitles = false, cacheResults = true, customAnalysis = false;
    CAnalysisSettings analysisSettings;
    // The "Analysis Settings" sheet; replaced by tests.
    std::function<bool(CAnalysisSettings&)> customize;

    QLineEdit* nameEdit;
    QLineEdit* indexEdit;
    QLineEdit* domainEdit;
    QCheckBox* dnsBox;
    QCheckBox* titlesBox;
    QCheckBox* cacheBox;
    QCheckBox* customBox;
    QPushButton* customizeButton;
    QPushButton* clearCacheButton;
};

// ---- Apache log format ----

class CApacheLogFormatPage : public CProfilePage {
public:
    explicit CApacheLogFormatPage(QWidget* parent = nullptr);
    void LoadData() override;
    bool SaveData() override;
    std::string HelpTopic() const override;
    void Update();
    CLogFormat format;
    QComboBox* preset;
    QLineEdit* formatString;
    QCheckBox* domainBox;
    QLabel* hint;
    QLabel* separatorLabel;
    QComboBox* separator;
    CSampleLineBox* sample;
    QLabel* sampleLabel;
};

// ---- log files ----

class CLogFilesProfilePage : public CProfilePage {
public:
    explicit CLogFilesProfilePage(QWidget* parent = nullptr);
    void LoadFromProfile(const CProfile& profile);
    void StoreToProfile(CProfile& profile) const;
    void LoadData() override;
    bool SaveData() override;
    std::string HelpTopic() const override;
    void Arrange();
    void UpdateButtons();
    void UpdateDownloadNote();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnMove(int step);
    void OnBrowse();
    void OnCustomFormat();
    QWidget* InitialFocus() const;

    CLogSource source;
    std::vector<CLogSource> listed;
    bool loadBalanced = false;
    bool trackingCode = false;
    bool entryMode = false;
    bool loadBalancedEntry = false;
    bool goingBack = false;
    // One entry of the list in the "Log Location" dialog, and the Apache
    // format dialog; replaced by tests.
    std::function<bool(CLogSource&, bool loadBalancedList)> editEntry;
    std::function<bool(CLogFormat&)> editApacheFormat;

    QComboBox* location;
    QWidget* localGroup;
    QWidget* ftpGroup;
    QWidget* httpGroup;
    QWidget* multipleGroup;
    QLineEdit* filePath;
    QLineEdit* ftpPath;
    QLineEdit* ftpServer;
    QLineEdit* ftpUser;
    QLineEdit* ftpPassword;
    QLineEdit* ftpPort;
    QCheckBox* ftpPassive;
    QLineEdit* httpPath;
    QLineEdit* httpUser;
    QLineEdit* httpPassword;
    CCheckListPanel* sources;
    QCheckBox* loadBalancedBox;
    QWidget* formatRow;
    QComboBox* formatCombo;
    QPushButton* customButton;
    QWidget* serverRow;
    QCheckBox* serverBox;
    QLineEdit* serverName;
    QCheckBox* trackingBox;
    QPushButton* getCodeButton;
    // Shown while the location (or an enabled entry of the list) is FTP or
    // HTTP, which this version keeps but does not download.
    QLabel* downloadNote;

private:
    void ReadControls();
};

// ---- time range ----

class CTimeRangeProfilePage : public CProfilePage {
public:
    explicit CTimeRangeProfilePage(QWidget* parent = nullptr);
    void LoadFromProfile(const CProfile& profile);
    void StoreToProfile(CProfile& profile) const;
    void LoadData() override;
    bool SaveData() override;
    std::string HelpTopic() const override;
    void Arrange();
    // The date pickers show dates in this picture (empty: the desktop's).
    void SetDatePicture(const std::string& picture);

    int32_t kind = 0;
    int64_t start = 0, end = 0;
    int32_t count = 1;
    bool additional = false;

    QComboBox* kindCombo;
    QLabel* fromLabel;
    QLabel* toLabel;
    QDateEdit* fromDate;
    QTimeEdit* fromTime;
    QDateEdit* toDate;
    QTimeEdit* toTime;
    QLabel* lastLabel;
    QLineEdit* countEdit;
    QLabel* unitLabel;
    QCheckBox* additionalBox;
};

// ---- landing pages and goals ----

class CLandingPagePage : public CProfilePage {
public:
    CLandingPagePage(const std::vector<std::string>& engines, QWidget* parent = nullptr);
    void LoadData() override;
    bool SaveData() override;
    std::string HelpTopic() const override;
    void UpdateEnabled();
    CLandingPage page;
    QCheckBox* fileBox;
    QLineEdit* fileMask;
    QLabel* fileHint;
    QCheckBox* fileCase;
    QCheckBox* queryBox;
    QLabel* nameLabel;
    QLineEdit* parameterName;
    QLabel* valueLabel;
    QLineEdit* parameterValue;
    QLabel* queryHint;
    QCheckBox* queryCase;
    QComboBox* engine;
};

class CGoalPage : public CProfilePage {
public:
    explicit CGoalPage(QWidget* parent = nullptr);
    void LoadData() override;
    bool SaveData() override;
    std::string HelpTopic() const override;
    CConversionGoal goal;
    QLineEdit* goalName;
    QLineEdit* fileMask;
    QCheckBox* caseSensitive;
    QCheckBox* includeQuery;
};

class CLandingPagesProfilePage : public CProfilePage {
public:
    CLandingPagesProfilePage(const std::vector<std::string>& engines, QWidget* parent = nullptr);
    void LoadData() override;
    bool SaveData() override;
    std::string HelpTopic() const override;
    void OnAdd();
    void OnEdit();
    void OnDelete();
    std::vector<CLandingPage> pages;
    std::vector<std::string> engines;
    std::function<bool(CLandingPage&)> editItem;  // the "Landing Page" dialog; replaced by tests
    CCheckListPanel* panel;
};

class CGoalsProfilePage : public CProfilePage {
public:
    explicit CGoalsProfilePage(QWidget* parent = nullptr);
    void LoadData() override;
    bool SaveData() override;
    std::string HelpTopic() const override;
    void OnAdd();
    void OnEdit();
    void OnDelete();
    std::vector<CConversionGoal> goals;
    std::function<bool(CConversionGoal&)> editItem;  // the "Goal" dialog; replaced by tests
    CCheckListPanel* panel;
};

// ---- tracking ----

class CTrackingProfilePage : public CProfilePage {
public:
    explicit CTrackingProfilePage(QWidget* parent = nullptr);
    void LoadFromProfile(const CProfile& profile);
    void StoreToProfile(CProfile& profile) const;
    void LoadData() override;
    bool SaveData() override;
    std::string HelpTopic() const override;
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnCustomize();

    std::vector<CTrackedFile> trackedFiles;
    bool trackPaidSearch = false;
    std::vector<CLandingPage> landingPages;
    std::vector<CConversionGoal> goals;
    std::vector<std::string> engines;  // search engine names of the options
    // The tracked-file dialog and the "Paid Search And Goals" sheet; replaced by tests.
    std::function<bool(std::string&)> editTrackedFile;
    std::function<bool(std::vector<CLandingPage>&, std::vector<CConversionGoal>&)> customize;

    CCheckListPanel* panel;
    QCheckBox* paidBox;
    QPushButton* customizeButton;
};
