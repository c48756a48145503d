#pragma once

// The check list of the profile and report pages: one check box per row,
// rows that can be disabled, long texts cut for display, and in a list of
// several selected rows a click on a selected row's box sets every selected
// row to the same state.

#include <QListWidget>

#include <string>

class CClassicCheckListBox : public QListWidget {
public:
    explicit CClassicCheckListBox(QWidget* parent = nullptr);

    // A three-state list cycles its boxes unchecked, checked, indeterminate.
    void SetThreeState(bool threeState) { m_threeState = threeState; }

    int AddRow(const std::string& text, int check = 0);
    // 0 unchecked, 1 checked, 2 indeterminate.
    void SetCheck(int row, int check);
    int GetCheck(int row) const;
    void EnableRow(int row, bool enabled);
    bool IsRowEnabled(int row) const;
    // The full text of a row (the list shows at most the first 1000 characters).
    std::string RowText(int row) const;

    // Advances the check of a row as a click on its box does.
    void ToggleRow(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool OnCheckBox(const QPoint& point, int& row) const;
    bool m_threeState = false;
};
