#include "ui/widgets/DialogHelpers.h"

#include "ui/widgets/QtText.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLayout>
#include <QStringList>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <functional>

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

void MatchStepButtonIcons(const QWidget* row, QAbstractButton* back, QAbstractButton* next)
{
    QStyle* style = row->style();
    const bool icons = style->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, row) != 0;
    back->setIcon(icons ? style->standardIcon(QStyle::SP_ArrowBack, nullptr, back) : QIcon());
    next->setIcon(icons ? style->standardIcon(QStyle::SP_ArrowForward, nullptr, next) : QIcon());
}

namespace {

// The layout that places the widget's contents: its own, or that of a child
// that fills it (a wizard lays its parts out in such a child and sets its
// least size itself, only when it turns a page).
QLayout* ContentsLayout(QWidget* widget)
{
    if (QLayout* own = widget->layout())
        return own;
    for (QObject* child : widget->children()) {
        auto* part = qobject_cast<QWidget*>(child);
        if (part != nullptr && !part->isWindow() && part->layout() != nullptr && part->geometry() == widget->rect())
            return part->layout();
    }
    return nullptr;
}

// Follows the widget's layout and width; see KeepWrappedTextWhole.
class CWrappedTextKeeper : public QObject {
public:
    explicit CWrappedTextKeeper(QWidget* widget) : QObject(widget), m_widget(widget)
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // A layout request has been carried out by the time the filter sees
        // it (the widget's layout takes it first).
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize ||
            event->type() == QEvent::Show)
            Update();
        return false;
    }

private:
    void Update()
    {
        QLayout* layout = ContentsLayout(m_widget);
        if (layout == nullptr)
            return;
        if (QWidget* holder = layout->parentWidget(); holder != m_widget && holder != m_watched) {
            holder->installEventFilter(this);
            m_watched = holder;
        }
        int needed = layout->totalMinimumSize().height();
        if (layout->hasHeightForWidth())
            needed = std::max(needed, layout->totalMinimumHeightForWidth(m_widget->width()));
        if (needed != m_widget->minimumHeight())
            m_widget->setMinimumHeight(needed);
    }

    QWidget* m_widget;
    QWidget* m_watched = nullptr;
};

} // namespace

void KeepWrappedTextWhole(QWidget* widget)
{
    new CWrappedTextKeeper(widget);
}
