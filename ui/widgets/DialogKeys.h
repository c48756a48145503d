#pragma once

// Keys that every window of the program answers alike, whoever made it:
//   - Alt with a key that no control of the window underlines changes
//     nothing. Left alone, the toolkit hands it to the focused control as if
//     Alt were not held: a field types the letter, a list box picks the
//     entry it starts. Keys typed with AltGr (a character of another
//     keyboard layout) reach the field as ever: the platform reports that
//     modifier apart from Alt.
//   - A label's letter moves the focus to its field, also when the field is
//     a check box or a radio button: only a control's own letter acts.
//   - F1 in a dialog with a Help button is that button: it opens the topic
//     the button opens.
// Menus and the menu bar keep the letters of their entries.

class QAbstractButton;
class QCoreApplication;
class QWidget;

// Puts the keys in place for the whole application; a second call does
// nothing.
void InstallDialogKeys(QCoreApplication* app);

// The Help button that F1 presses in the window: a shown and enabled button
// of the Help role in the window's own button row, or a wizard's Help
// button; nullptr when the window has none.
QAbstractButton* DialogHelpButton(QWidget* window);
