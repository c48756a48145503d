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
