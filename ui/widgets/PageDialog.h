#pragma once

// A modal dialog that hosts one property page, so a page can be edited on
// its own: the page above a separator, OK, Cancel and Help below. OK keeps
// the dialog open while the page refuses its data; Help shows the page's
// own help topic.

#include <QDialog>
#include <QWidget>

#include <string>

class QFrame;
class QPushButton;

// A property page: stores its fields on OK (false after it has shown why
// and focused the offending field) and names its help topic.
class CPropertyPage : public QWidget {
public:
    using QWidget::QWidget;
    virtual bool SaveData() { return true; }
    virtual std::string HelpTopic() const { return std::string(); }
    // Opens the page's help topic.
    void ShowHelp() const;
};

class CPageDlg : public QDialog {
public:
    explicit CPageDlg(QWidget* parent = nullptr);

    // Set before RunModal. The page is owned by the caller.
    QString title = QStringLiteral("Dialog");
    CPropertyPage* page = nullptr;
    bool pageTakesFocus = false;
    bool showSeparator = true;

    // Puts the page in and runs the dialog; true for OK.
    bool RunModal();
    // Lays the page in (RunModal does it); for tests.
    void Prepare();

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QFrame* m_separator;
    QPushButton* m_help;
};
