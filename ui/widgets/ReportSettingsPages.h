/*
 * Editors for one report destination's settings, each holding its data in public members that the
 * owner can read once the user is done. Data enters through the constructor, except on the mail
 * page, where the owner sets the fields and then calls LoadData. The pages share a base class and
 * override its SaveData; the FTP editor is a plain QDialog and overrides accept instead. Two pages
 * keep references to the caller's data, so that data must outlive them.
 */
#pragma once

// The settings pages of one report destination: report format, FTP
// location, mail contents, dashboard tables and web-server users.

#include "settings/ProfileRecords.h"
#include "ui/logic/ReportSettingsLogic.h"
#include "ui/widgets/PageDialog.h"

#include <QDialog>

// Only pointers and references to these types appear below, so declarations are enough; types held
// by value, such as CReportFormat, need their full headers.
class CClassicCheckListBox;
class COptions;
class CWebServerSettings;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class CReportFormatPage : public CPropertyPage {
public:
    // The page edits a copy of the format; installed are the language files.
    CReportFormatPage(const CReportFormat& format, const COptions& options,
                      const std::vector<std::string>& installed, QWidget* parent = nullptr);
    CReportFormat format;
    bool SaveData() override;
    std::string HelpTopic() const override { return "report_format.htm"; }

    QCheckBox* customGeneral;
    QComboBox* language;
    QCheckBox* customTitle;
    QLineEdit* title;
    QCheckBox* customHtml;
    QComboBox* style;
    QComboBox* layout;
    QComboBox* categoryLayout;
    QCheckBox* customExtension;
    QLineEdit* extension;
    QCheckBox* customIndex;
    QLineEdit* indexName;
    QCheckBox* customPdf;
    QComboBox* pageSize;
    QCheckBox* showContents;
    QCheckBox* embeddedFonts;

private:
    ReportFormatForm Form() const;
    void UpdateEnabling();
    ReportFormatForm m_loaded;
    QWidget* m_generalLabels[1];
    // Starts as four null pointers, so a slot that has not been filled can be told from one that
    // has.
    QLabel* m_htmlLabels[4] = {};
    QLabel* m_pageSizeLabel = nullptr;
    QGroupBox* m_htmlGroup;
    QGroupBox* m_pdfGroup;
};

class CReportFTPDlg : public QDialog {
public:
    explicit CReportFTPDlg(const ReportFtpForm& form, QWidget* parent = nullptr);
    // The fields as typed (path, server and user name are trimmed by the owner).
    ReportFtpForm form;
    // Held as a number, while portEdit holds text. It starts at 21, the standard FTP control port.
    int32_t port = 21;
    // A QDialog closes with success only when QDialog::accept runs, so returning before that call
    // keeps the dialog open with what was typed.
    void accept() override;

    QLineEdit* path;
    QLineEdit* server;
    QLineEdit* portEdit;
    QLineEdit* userName;
    QLineEdit* password;
    QCheckBox* passive;
};

class CMailContentsPage : public CPropertyPage {
public:
    explicit CMailContentsPage(QWidget* parent = nullptr);
    std::string subject, message, attachmentName;
    bool doNotAttach = false;
    // Has no constructor argument, so an owner that wants false must set it on the finished page.
    bool offerDoNotAttach = true;
    // Puts the fields into the controls (after the owner set them).
    void LoadData();
    bool SaveData() override;
    std::string HelpTopic() const override { return "mail_contents.htm"; }

    QLineEdit* subjectEdit;
    QPlainTextEdit* messageEdit;
    QLineEdit* attachmentEdit;
    QCheckBox* doNotAttachBox;
};

class CDashboardSettingsPage : public CPropertyPage {
public:
    CDashboardSettingsPage(const std::vector<CCustomReportTable>& tables, const CDashboardSettings& settings,
                           QWidget* parent = nullptr);
    CDashboardListModel model;
    bool SaveData() override;
    std::string HelpTopic() const override { return "options_report_webserver.htm"; }
    // The switch and the ids after OK.
    CDashboardSettings Result() const;

    QCheckBox* showDashboard;
    QListWidget* list;
    // Callers reach a button by its index, so the order is part of the interface: buttons[2] is
    // Move Up.
    QPushButton* buttons[4];  // Add, Delete, Move Up, Move Down

private:
    void Refresh();
    // A reference, not a copy: the caller's vector must live as long as the page, and a temporary
    // passed to the constructor would leave this dangling.
    const std::vector<CCustomReportTable>& m_tables;
};

class CDashboardItemPage : public CPropertyPage {
public:
    CDashboardItemPage(const std::vector<CCustomReportTable>& tables, QWidget* parent = nullptr);
    // Empty after construction unless the constructor sets it, since no initial choice is passed
    // in.
    std::string chosenId;
    bool SaveData() override;
    std::string HelpTopic() const override { return "options_report_webserver.htm"; }
    QTreeWidget* tree;

private:
    DashboardItemTree m_tree;
};

class CServerProfileUsersPage : public CPropertyPage {
public:
    CServerProfileUsersPage(const CWebServerSettings& settings, const std::string& userList,
                            QWidget* parent = nullptr);
    std::string userList;
    bool SaveData() override;
    std::string HelpTopic() const override { return "web_server_general.htm"; }
    CClassicCheckListBox* users;

private:
    // Refers to the caller's object, which must outlive the page; userList, by contrast, is the
    // page's own copy.
    const CWebServerSettings& m_settings;
};
