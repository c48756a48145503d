#pragma once

// Three small dialogs: the DNS reminder before an analysis, one tracked-file
// mask, and the report language.

#include <QDialog>

#include <string>

class COptions;
class QCheckBox;
class QLineEdit;
class QListWidget;

// "DNS lookup ... is ON" with Yes, No and "Don't show this dialog again".
// Yes stores the box into the options and saves them when it changed.
class CDNSRemindDlg : public QDialog {
public:
    explicit CDNSRemindDlg(COptions& options, QWidget* parent = nullptr);
    void accept() override;
    QCheckBox* dontShow;

private:
    COptions& m_options;
};

// One tracked-file mask; OK refuses an empty mask.
class CEditTrackingDlg : public QDialog {
public:
    explicit CEditTrackingDlg(QWidget* parent = nullptr);
    void SetMask(const std::string& mask);
    // The mask as typed.
    std::string Mask() const;
    void accept() override;
    QLineEdit* edit;
};

// The report language: "English" and the installed languages.
class CLanguageLiteVerDlg : public QDialog {
public:
    // The list holds the installed languages; the row of the current one is selected.
    CLanguageLiteVerDlg(const std::string& current, const std::vector<std::string>& installed,
                        QWidget* parent = nullptr);
    // The chosen language (the selected row's text).
    std::string Language() const;
    QListWidget* list;
};
