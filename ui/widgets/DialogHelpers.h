#pragma once

// Helpers shared by the dialogs: the folder browser and moving a control.

#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QString;
class QDialogButtonBox;
class QWidget;

// The desktop's folder chooser, starting at the folder; true and the chosen
// path when the user confirms a folder, else false and the text unchanged.
bool BrowseForFolder(const std::string& title, QWidget* owner, std::string& folder);

// Moves the dialog's child with this object name by dx, dy, keeping its size
// and stacking order. False when the dialog has no such child.
bool MoveDlgItem(QWidget* dialog, const char* objectName, int dx, int dy);

// The widgets inside the container that take the focus by Tab, in Tab order;
// with shownOnly, without those hidden inside it (a stacked page not shown,
// say) and those disabled.
std::vector<QWidget*> FocusChain(QWidget* container, bool shownOnly = true);

// Gives the focus to the first of them: the field a user types into first
// when the dialog or page opens. False when there is none.
bool FocusFirstField(QWidget* container);

// Puts the buttons of the window's button row last in its Tab order, in
// the order they stand in the row: Tab goes through the fields first,
// whenever the buttons or the fields were made.
void PutButtonsLastInTabOrder(QWidget* window, QDialogButtonBox* row);

// Tab goes through the parts in this order, each part's own controls in
// their order: for a page whose parts were made in another order than
// they stand.
void ChainTabOrder(const std::vector<QWidget*>& parts);

// Tab reaches a group of radio buttons at its checked button (the arrows
// move within the group), also before any of them had the focus and after
// the program checked another.
void KeepTabOnCheckedButton(QButtonGroup* group);

// A wizard's step buttons ("< Back", "Next >") show icons exactly when the
// style gives the buttons of a dialog's button row theirs, so that they
// stand as the Finish, Cancel and Help buttons beside them: all with icons
// or none. `row` is the widget the buttons stand in.
void MatchStepButtonIcons(const QWidget* row, QAbstractButton* back, QAbstractButton* next);

// Keeps the least height of a window (or of a page that its window lays out
// by least sizes alone) at what its layout needs at the width it has, the
// lines of its word-wrapped labels included. A layout asks only the least
// size of each part, and a wrapped label's least size is its text on the
// fewest lines; at the width it really gets it takes more, and without the
// room the rows around it are squeezed and cut.
void KeepWrappedTextWhole(QWidget* widget);
