#pragma once

// The profile's "Report" page: where the reports go (local folder or file,
// FTP, e-mail, the report web server, or several of these), in which format,
// and the report options of the profile. The same page, nested, edits one
// destination of the "Multiple" list.

#include "settings/ProfileRecords.h"
#include "settings/ReportItems.h"
#include "ui/logic/ReportDestLogic.h"
#include "ui/widgets/PageDialog.h"

#include <memory>

class CClassicCheckListBox;
class COptions;
class CProfile;
class CWebServerSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CReportProfilePage : public CPropertyPage {
public:
    CReportProfilePage(COptions& options, bool nested = false, bool webServerAllowed = true,
                       QWidget* parent = nullptr);
    ~CReportProfilePage() override;

    // ---- page state ----
    CReportDest dest;
    CReportDestListModel list;
    CReportItems reportItems;
    bool customContents = false;
    bool periodCharts = false;
    int32_t chartPeriod = 2;
    bool showGenerated = true;
    // Set by Back in a wizard: the next save reads only the boxes and edits.
    bool leavingByBack = false;

    // The profile sheet's side: fills the page from the profile (global mail
    // and dashboard defaults in when the destination has none of its own, the
    // global contents when the profile has none) and stores it back; the
    // listed destinations are stored only in "Multiple" mode.
    void LoadFromProfile(const CProfile& profile);
    void StoreToProfile(CProfile& profile) const;

    // Puts the state into the controls.
    void LoadData();
    // The text field of the destination type (the list for "Multiple")
    // takes the focus, its text selected (FTP: caret at the start); the
    // sheet asks for it when the page opens.
    QWidget* FocusTypeField();
    bool SaveData() override;
    std::string HelpTopic() const override { return "profileproperties_report.htm"; }

    // ---- controls ----
    QComboBox* destination;
    QComboBox* format;
    QLineEdit* folder;
    QPushButton* browse;
    QLineEdit* ftpText;
    QPushButton* ftpEdit;
    QLineEdit* email;
    QCheckBox* customMail;
    QPushButton* customizeMail;
    QPushButton* customFormat;
    QCheckBox* removeOld;
    QCheckBox* vavav;
    // What of the chosen destination and format this version does not
    // deliver or write; hidden when all of it is.
    QLabel* deliveryNote;
    CClassicCheckListBox* destList;
    QPushButton* listButtons[4];  // Add, Edit, Delete, More
    QLabel* usersText;
    QPushButton* manageUsers;
    QCheckBox* customDashboard;
    QPushButton* customizeDashboard;
    QCheckBox* detailedLog;
    QCheckBox* customContentsBox;
    QPushButton* customizeContents;
    QCheckBox* periodChartsBox;
    QComboBox* period;
    QCheckBox* showGeneratedBox;

    // Commands (public for tests).
    void OnDestinationChange();
    void OnFormatChange();
    void OnEditFtp();
    void OnCustomizeContents();
    void OnCustomizeMail();
    void OnCustomizeDashboard();
    void OnCustomFormat();
    void OnManageUsers();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnListCommand(int command);  // 0 up, 1 down, 2 check all, 3 uncheck all, 4 invert

private:
    void Arrange();
    void RefreshFtpText();
    void RefreshList();
    void RefreshButtons();
    void RefreshUsers();
    void RefreshDeliveryNote();
    void TakeListChecks();
    int CurrentType() const;
    int CurrentFormat() const;
    CWebServerSettings& WebServer();

    COptions& m_options;
    bool m_nested;
    bool m_webServerAllowed;
    std::vector<ReportChoice> m_destChoices;
    std::unique_ptr<CWebServerSettings> m_webServer;
    // Rows of the controls that only some types show.
    QWidget* m_rows[8];
    QLabel* m_folderLabel;
    QLabel* m_fileLabel;
};
