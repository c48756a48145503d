#include "ui/widgets/DialogHelpers.h"

#include "ui/widgets/QtText.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLayout>
#include <QWidget>

#include <algorithm>

bool BrowseForFolder(const std::string& title, QWidget* owner, std::string& folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(owner, ToQt(title), ToQt(folder),
                                                             QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    folder = FromQt(chosen);
    return true;
}

bool MoveDlgItem(QWidget* dialog, const char* objectName, int dx, int dy)
{
    if (dialog == nullptr)
        return false;
    QWidget* item = dialog->findChild<QWidget*>(QString::fromLatin1(objectName));
    if (item == nullptr)
        return false;
    item->move(item->pos() + QPoint(dx, dy));
    return true;
}

std::vector<QWidget*> FocusChain(QWidget* container, bool shownOnly)
{
    std::vector<QWidget*> chain;
    for (QWidget* w = container->nextInFocusChain(); w != nullptr && w != container; w = w->nextInFocusChain()) {
        if (!container->isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) == 0 || w->focusProxy() != nullptr)
            continue;
        if (shownOnly && (!w->isEnabled() || !w->isVisibleTo(container)))
            continue;
        chain.push_back(w);
    }
    return chain;
}

bool FocusFirstField(QWidget* container)
{
    const std::vector<QWidget*> chain = FocusChain(container);
    if (chain.empty())
        return false;
    chain.front()->setFocus(Qt::TabFocusReason);
    return true;
}

void PutButtonsLastInTabOrder(QWidget* window, QDialogButtonBox* row)
{
    std::vector<QWidget*> buttons;
    if (QLayout* line = row->layout()) {
        for (int i = 0; i < line->count(); ++i)
            if (auto* button = qobject_cast<QAbstractButton*>(line->itemAt(i)->widget()))
                buttons.push_back(button);
    }
    if (buttons.empty())
        return;
    // The row hands the focus to its first button, which may be hidden (a
    // wizard's Back on its first page): Tab would stop on the row and the
    // focus go nowhere. The buttons are Tab stops of their own.
    row->setFocusProxy(nullptr);
    // The whole order is written again: the fields as they come, then the
    // buttons.
    std::vector<QWidget*> order;
    for (QWidget* w : FocusChain(window, false))
        if (!row->isAncestorOf(w))
            order.push_back(w);
    order.insert(order.end(), buttons.begin(), buttons.end());
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void ChainTabOrder(const std::vector<QWidget*>& parts)
{
    std::vector<QWidget*> order;
    for (QWidget* part : parts) {
        if ((part->focusPolicy() & Qt::TabFocus) != 0 && part->focusProxy() == nullptr)
            order.push_back(part);
        for (QWidget* w : FocusChain(part, false))
            order.push_back(w);
    }
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void KeepTabOnCheckedButton(QButtonGroup* group)
{
    QObject::connect(group, &QButtonGroup::buttonToggled, group, [group](QAbstractButton* toggled, bool on) {
        if (!on)
            return;
        for (QAbstractButton* button : group->buttons()) {
            const auto policy = static_cast<int>(button->focusPolicy());
            button->setFocusPolicy(static_cast<Qt::FocusPolicy>(button == toggled ? policy | Qt::TabFocus
                                                                                  : policy & ~Qt::TabFocus));
        }
    });
}
