/*
 * Shows rows with check boxes and settles itself what a click or the space key does to them.
 * Callers use 0, 1 and 2 for a check, while the item holds a Qt::CheckState; two small converters
 * join them. The mouse and key handlers look at an event first: a left press on a box or a space
 * on the current row goes to ToggleRow, and the rest goes on to QListWidget. ToggleRow works out
 * one new state and gives it to the row and, in a list of several selected rows, to the selection.
 */
#include "ui/widgets/ClassicCheckListBox.h"

#include "ui/logic/DialogLogic.h"
#include "ui/widgets/QtText.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace {

// The shown text may be cut, so the item keeps the full one under this role for RowText to read
// back.
constexpr int kFullTextRole = Qt::UserRole + 1;

Qt::CheckState ToState(int check)
{
    // A value other than 1 and 2 counts as unchecked.
    return check == 1 ? Qt::Checked : check == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

int FromState(Qt::CheckState state)
{
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

} // namespace

CClassicCheckListBox::CClassicCheckListBox(QWidget* parent) : QListWidget(parent)
{
    setUniformItemSizes(true);
}

int CClassicCheckListBox::AddRow(const std::string& text, int check)
{
    auto* item = new QListWidgetItem(ToQt(CheckListDisplayText(text)));
    item->setData(kFullTextRole, ToQt(text));
    // The box is changed by this class only, so that the three-state cycle
    // and the multiple selection rule hold.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // Written even for 0: the view draws no box for an item whose check state was never set.
    item->setCheckState(ToState(check));
    addItem(item);
    return count() - 1;
}

void CClassicCheckListBox::SetCheck(int row, int check)
{
    // item() gives null for a row outside the list, so such a row is ignored here and in
    // EnableRow; the getters answer 0, false or an empty text.
    if (QListWidgetItem* it = item(row))
        it->setCheckState(ToState(check));
}

int CClassicCheckListBox::GetCheck(int row) const
{
    const QListWidgetItem* it = item(row);
    return it != nullptr ? FromState(it->checkState()) : 0;
}

void CClassicCheckListBox::EnableRow(int row, bool enabled)
{
    if (QListWidgetItem* it = item(row))
        it->setFlags(enabled ? (it->flags() | Qt::ItemIsEnabled) : (it->flags() & ~Qt::ItemIsEnabled));
}

bool CClassicCheckListBox::IsRowEnabled(int row) const
{
    const QListWidgetItem* it = item(row);
    return it != nullptr && (it->flags() & Qt::ItemIsEnabled);
}

std::string CClassicCheckListBox::RowText(int row) const
{
    const QListWidgetItem* it = item(row);
    return it != nullptr ? FromQt(it->data(kFullTextRole).toString()) : std::string();
}

void CClassicCheckListBox::ToggleRow(int row)
{
    QListWidgetItem* clicked = item(row);
    if (clicked == nullptr || !isEnabled() || !IsRowEnabled(row))
        return;
    // The new state comes from the clicked row alone, and the selected rows copy it instead of
    // each advancing. With one row checked and one not, a click on the unchecked one's box leaves
    // both checked.
    const int next = NextCheckState(GetCheck(row), m_threeState);
    clicked->setCheckState(ToState(next));
    if (selectionMode() == QAbstractItemView::ExtendedSelection ||
        selectionMode() == QAbstractItemView::MultiSelection) {
        // A box outside the selection changes only its own row. Disabled rows keep their state
        // even when selected.
        if (clicked->isSelected())
            for (QListWidgetItem* other : selectedItems())
                if (other->flags() & Qt::ItemIsEnabled)
                    other->setCheckState(ToState(next));
    }
}

bool CClassicCheckListBox::OnCheckBox(const QPoint& point, int& row) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    // The option set up above describes the view, not this item. Without this feature the style
    // would reserve no place for a box and no point would hit it.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    // The row is set for a point anywhere on it, even when the result is false because the point
    // misses the box.
    row = index.row();
    return box.contains(point);
}

void CClassicCheckListBox::mousePressEvent(QMouseEvent* event)
{
    int row = -1;
    if (event->button() == Qt::LeftButton && OnCheckBox(event->position().toPoint(), row)) {
        // The base class doesn't see this press, so the focus is taken here. The selection stays
        // too; a plain press would cut it down to one row before ToggleRow could use it.
        setFocus();
        ToggleRow(row);
        return;
    }
    QListWidget::mousePressEvent(event);
}

void CClassicCheckListBox::mouseReleaseEvent(QMouseEvent* event)
{
    // The press changed the box; the view's own editing must not change it back.
    int row = -1;
    if (event->button() == Qt::LeftButton && OnCheckBox(event->position().toPoint(), row))
        return;
    QListWidget::mouseReleaseEvent(event);
}

void CClassicCheckListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click on a box is a second click on it; elsewhere it is the
    // list's usual double-click.
    int row = -1;
    if (event->button() == Qt::LeftButton && OnCheckBox(event->position().toPoint(), row)) {
        ToggleRow(row);
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
}

void CClassicCheckListBox::keyPressEvent(QKeyEvent* event)
{
    // The key stops here, or the view would toggle the current row a second time.
    if (event->key() == Qt::Key_Space && currentRow() >= 0) {
        ToggleRow(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}
