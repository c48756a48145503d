/*
 * Builds three modal-style dialogs whose widgets are owned through Qt parents, so no destructor
 * has to delete them. Button boxes turn clicks into accept or reject, and the accept overrides do
 * their work before handing on to QDialog::accept, which closes the dialog. The DNS reminder
 * writes its result into the options itself, while the mask and language dialogs leave the caller
 * to read the widget through a getter. Those getters read live widget state, so they return text
 * after a cancel too, and the dialog result has to be checked first.
 */
#include "ui/widgets/SmallDialogs.h"

#include "settings/Options.h"
#include "ui/logic/DialogLogic.h"
#include "ui/widgets/DialogHelpers.h"
#include "ui/widgets/LaidOutLabel.h"
#include "ui/widgets/QtText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Holds the options by reference, so the COptions object must outlive the dialog.
CDNSRemindDlg::CDNSRemindDlg(COptions& options, QWidget* parent) : QDialog(parent), m_options(options)
{
    setObjectName(QStringLiteral("dnsRemindDialog"));
    setWindowTitle(QStringLiteral("Analysis"));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral(
        "DNS lookup for the profile to be analyzed is ON. Please note that it will slow down the analysis and "
        "you should be connected to the Internet during the analysis.\n\nDo you wish to continue analyzing?"), this);
    text->setObjectName(QStringLiteral("message"));
    text->setWordWrap(true);
    text->setMinimumWidth(340);
    dontShow = new QCheckBox(QStringLiteral("&Don't show this dialog again"), this);
    dontShow->setObjectName(QStringLiteral("dontShowAgain"));
    // The box starts from the stored setting, so pressing Yes without touching it submits the same
    // state that was loaded.
    dontShow->setChecked(DnsRemindBoxFromOptions(m_options));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, this);
    buttons->button(QDialogButtonBox::Yes)->setObjectName(QStringLiteral("yesButton"));
    buttons->button(QDialogButtonBox::No)->setObjectName(QStringLiteral("noButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDNSRemindDlg::accept);
    // No goes straight to QDialog::reject, so a box ticked before pressing No is dropped and the
    // options stay as they were.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(dontShow);
    layout->addWidget(buttons);
    // Ties the dialog to its layout's size hint, so the user cannot resize it and it follows the
    // content.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDNSRemindDlg::accept()
{
    // Save runs only when ApplyDnsRemindBox returns true; the dialog closes as accepted either
    // way.
    if (ApplyDnsRemindBox(m_options, dontShow->isChecked()))
        m_options.Save();
    QDialog::accept();
}

CEditTrackingDlg::CEditTrackingDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("trackedFileDialog"));
    setWindowTitle(QStringLiteral("Tracked File"));
    // The examples are never broken inside; a line breaks before them.
    auto* explanation = new CLaidOutLabel(this);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->SetWrittenText(QStringLiteral(
        "A tracked file gets a report table of its own: who requested it, when and from where.\n"
        "Use '*' for any run of characters, e.g. /downloads/*.zip or "
        "http://www.example.com/files/setup*.exe."));
    auto* label = new QLabel(QStringLiteral("Tracked &file:"), this);
    edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("trackedFile"));
    edit->setMinimumWidth(360);
    // The buddy makes the label's Alt+F shortcut focus the edit field, which therefore has to be
    // created first.
    label->setBuddy(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CEditTrackingDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CEditTrackingDlg::SetMask(const std::string& mask)
{
    edit->setText(ToQt(mask));
}

std::string CEditTrackingDlg::Mask() const
{
    return FromQt(edit->text());
}

void CEditTrackingDlg::accept()
{
    const PromptRequest problem = ValidateTrackedFileMask(Mask());
    // An empty problem text means the mask passed. Otherwise the early return skips
    // QDialog::accept, so the dialog stays open with the typed text intact for correction.
    if (!problem.text.empty()) {
        GetPromptService().Ask(problem, this);
        edit->setFocus();
        return;
    }
    QDialog::accept();
}

CLanguageLiteVerDlg::CLanguageLiteVerDlg(const std::string& current, const std::vector<std::string>& installed,
                                         QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("languageDialog"));
    setWindowTitle(QStringLiteral("Report Language"));
    auto* label = new QLabel(QStringLiteral("&Report language:"), this);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("languageList"));
    label->setBuddy(list);
    const std::vector<std::string> rows = BuildLanguageList(installed);
    for (const std::string& row : rows)
        list->addItem(ToQt(row));
    // Items were added in the order of rows, so an index found in rows is also the list row.
    list->setCurrentRow(FindLanguageRow(rows, current));
    // Double-clicking a row selects it and accepts, the same as choosing it and pressing OK.
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(list);
    layout->addWidget(buttons);
    resize(300, 280);
}

std::string CLanguageLiteVerDlg::Language() const
{
    const QListWidgetItem* item = list->currentItem();
    // With no current row, currentItem is null and the result is an empty string.
    return item != nullptr ? FromQt(item->text()) : std::string();
}
