#include "ui/widgets/DialogKeys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QWizard>

namespace {

constexpr char kFilterName[] = "dialogKeys";

// Alt held with a key that types a character, and no other modifier that
// changes what the key means (Shift only picks the letter's case). AltGr
// comes as its own modifier, not as Alt, and stays out.
bool IsAltLetter(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers held = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (held != Qt::AltModifier)
        return false;
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// Menus take the letters of their entries without Alt or with it.
bool TakesLettersItself(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<const QMenu*>(w) != nullptr || qobject_cast<const QMenuBar*>(w) != nullptr)
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

// A label's letter takes the focus to its field and does nothing more. The
// toolkit also clicks a field that is a button: Alt with the letter of
// "Filter activity by day of week:" would tick or untick the box after it.
// The only shortcut a label holds is its letter; a button's own letter
// (a check box's, say) still presses it.
bool LabelLetterMovesFocusOnly(QObject* watched)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (label == nullptr || qobject_cast<QAbstractButton*>(label->buddy()) == nullptr)
        return false;
    QWidget* field = label->buddy();
    if (field->focusPolicy() != Qt::NoFocus)
        field->setFocus(Qt::ShortcutFocusReason);
    label->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    return true;
}

class CDialogKeys : public QObject {
public:
    explicit CDialogKeys(QObject* parent) : QObject(parent) { setObjectName(QString::fromLatin1(kFilterName)); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Shortcut)
            return LabelLetterMovesFocusOnly(watched);
        // Shortcuts (the underlined letters among them) have had their turn
        // by the time a key press reaches a widget: what is left here is a
        // key no control of the window claimed.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (IsAltLetter(key))
            return !TakesLettersItself(widget);
        if (key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (QAbstractButton* help = DialogHelpButton(widget->window())) {
                help->click();
                return true;
            }
        }
        return false;
    }
};

bool Usable(const QAbstractButton* button, const QWidget* window)
{
    return button != nullptr && button->window() == window && button->isVisible() && button->isEnabled();
}

} // namespace

void InstallDialogKeys(QCoreApplication* app)
{
    if (app == nullptr || app->findChild<QObject*>(QString::fromLatin1(kFilterName), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new CDialogKeys(app));
}

QAbstractButton* DialogHelpButton(QWidget* window)
{
    if (window == nullptr)
        return nullptr;
    if (auto* wizard = qobject_cast<QWizard*>(window)) {
        QAbstractButton* help = wizard->testOption(QWizard::HaveHelpButton) ? wizard->button(QWizard::HelpButton)
                                                                             : nullptr;
        return Usable(help, window) ? help : nullptr;
    }
    // Rows of dialogs opened from this one are its children too.
    for (QDialogButtonBox* row : window->findChildren<QDialogButtonBox*>()) {
        if (row->window() != window)
            continue;
        for (QAbstractButton* button : row->buttons())
            if (row->buttonRole(button) == QDialogButtonBox::HelpRole && Usable(button, window))
                return button;
    }
    return nullptr;
}
