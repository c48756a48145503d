#include "ui/widgets/AccessibleTexts.h"

#include "ui/widgets/SampleLineBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>

namespace {

// A combo box as the toolkit presents it (its current text, its list and
// its field as children, the actions that open the list), with the label's
// letter as its shortcut.
class CComboBoxAccessible : public QAccessibleWidget {
public:
    explicit CComboBoxAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override
    {
        QString text;
        switch (kind) {
        case QAccessible::Name:
            // A screen reader on this desktop names a combo box by its label
            // (the "labelled by" relation) and reads its text as its name.
            text = Combo()->accessibleName();
            if (!text.isEmpty())
                break;
            [[fallthrough]];
        case QAccessible::Value:
            text = Combo()->isEditable() && Combo()->lineEdit() != nullptr ? Combo()->lineEdit()->text()
                                                                            : Combo()->currentText();
            break;
        case QAccessible::Accelerator:
            text = ComboBoxShortcut(Combo());
            break;
        default:
            break;
        }
        return text.isEmpty() ? QAccessibleWidget::text(kind) : text;
    }

    int childCount() const override { return Combo()->isEditable() && Combo()->lineEdit() != nullptr ? 2 : 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(Combo()->view());
        if (index == 1 && Combo()->isEditable())
            return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child == nullptr)
            return -1;
        if (child->object() == Combo()->view())
            return 0;
        if (Combo()->isEditable() && child->object() == Combo()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString& action) override
    {
        if (action != QAccessibleActionInterface::showMenuAction() && action != QAccessibleActionInterface::pressAction())
            return;
        if (Combo()->view()->isVisible())
            Combo()->hidePopup();
        else
            Combo()->showPopup();
    }
    // No key of an action's own: a screen reader then gives the shortcut
    // (the accelerator) for each.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object)
{
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("QComboBox")) {
        if (auto* combo = qobject_cast<QComboBox*>(object))
            return new CComboBoxAccessible(combo);
    }
    if (className == QLatin1String("QPlainTextEdit")) {
        if (auto* box = dynamic_cast<CSampleLineBox*>(object))
            return MakeSampleLineAccessible(box);
    }
    return nullptr;
}

} // namespace

void InstallAccessibleTexts()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(AccessibleFactory);
}

QString ComboBoxShortcut(const QComboBox* combo)
{
    // The label may stand in another part of the window than its field (a
    // group, a page of a tab). The shortcut is written as the toolkit writes
    // a text field's: Alt and the letter as the label has it.
    for (const QLabel* label : combo->window()->findChildren<QLabel*>()) {
        if (label->buddy() != combo)
            continue;
        const QString text = label->text();
        for (qsizetype at = 0; at + 1 < text.size(); ++at) {
            if (text[at] != QLatin1Char('&'))
                continue;
            if (text[at + 1] == QLatin1Char('&')) {
                ++at;
                continue;
            }
            return QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + text[at + 1];
        }
    }
    return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
}
