#include "ui/widgets/PageDialog.h"

#include "foundation/Help.h"
#include "ui/widgets/DialogHelpers.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

void CPropertyPage::ShowHelp() const
{
    const std::string topic = HelpTopic();
    if (!topic.empty())
        ShowHelpTopic(topic);
}

CPageDlg::CPageDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("pageDialog"));
    m_separator = new QFrame(this);
    m_separator->setObjectName(QStringLiteral("separator"));
    m_separator->setFrameShape(QFrame::HLine);
    m_separator->setFrameShadow(QFrame::Sunken);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help,
                                         this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    m_help = buttons->button(QDialogButtonBox::Help);
    m_help->setObjectName(QStringLiteral("helpButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CPageDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        if (page != nullptr)
            page->ShowHelp();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_separator);
    layout->addWidget(buttons);
    KeepWrappedTextWhole(this);
}

void CPageDlg::Prepare()
{
    setWindowTitle(title);
    m_separator->setVisible(showSeparator);
    if (page == nullptr)
        return;
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // A page that chose its field before it came here loses that focus when
    // it moves into the dialog: remember it.
    QWidget* chosen = pageTakesFocus ? page->focusWidget() : nullptr;
    if (layout->indexOf(page) < 0) {
        page->setParent(this);
        layout->insertWidget(0, page, 1);
        // The page came last in the Tab order; it stands first on screen.
        std::vector<QWidget*> order = FocusChain(page, false);
        for (QAbstractButton* button : findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->buttons())
            order.push_back(button);
        for (std::size_t i = 1; i < order.size(); ++i)
            QWidget::setTabOrder(order[i - 1], order[i]);
    }
    page->show();
    if (chosen != nullptr && page->isAncestorOf(chosen))
        chosen->setFocus(Qt::OtherFocusReason);
    else
        FocusFirstField(page);
}

bool CPageDlg::RunModal()
{
    Prepare();
    return exec() == QDialog::Accepted;
}

void CPageDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog first took the height its page asked for at the width a
    // widget has before it is laid out: a page whose text wraps (the Apache
    // format's sample line) asked for its lines at that narrow width, and
    // the dialog opened with the room they no longer take empty below
    // them. At the width it opens with it takes the height it needs there;
    // the heights for a width the layouts kept from before are asked anew.
    QLayout* layout = this->layout();
    if (layout == nullptr || !layout->hasHeightForWidth())
        return;
    for (QWidget* part : findChildren<QWidget*>())
        if (part->hasHeightForWidth())
            part->updateGeometry();
    layout->activate();
    // The least height kept for the wrapped text follows (see
    // KeepWrappedTextWhole); it may still be the one of that narrow width.
    const int least = std::max(layout->totalMinimumSize().height(), layout->totalMinimumHeightForWidth(width()));
    if (least < minimumHeight())
        setMinimumHeight(least);
    const int needed = std::max(layout->totalHeightForWidth(width()), least);
    if (height() > needed)
        resize(width(), needed);
}

void CPageDlg::accept()
{
    if (page != nullptr && !page->SaveData())
        return;
    QDialog::accept();
}

