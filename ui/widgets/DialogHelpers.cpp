#include "ui/widgets/DialogHelpers.h"

#include "ui/widgets/QtText.h"

#include <QFileDialog>
#include <QWidget>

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
