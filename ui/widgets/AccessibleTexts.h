#pragma once

// What a screen reader gets of the program's controls where the toolkit's
// own account falls short:
//   - a combo box named by a label with an underlined letter gives that
//     letter as its shortcut (Alt+L), as a text field does; the toolkit
//     gives every combo box the key that opens its list (Down) instead;
//   - a sample log line box reads as the line as written (SampleLineBox.h).

#include <QString>

class QComboBox;

// Puts the accounts in place for the whole application; a second call does
// nothing. Call it once the application object exists.
void InstallAccessibleTexts();

// The shortcut a screen reader gives for the combo box: Alt with the letter
// of the label whose field it is, else the key that opens its list.
QString ComboBoxShortcut(const QComboBox* combo);
