#pragma once

// The analysis dialog's progress bar: the style's empty bar, filled exactly
// to the position, without the busy animation some styles add.

#include <QProgressBar>

class CAdvProgressCtrl : public QProgressBar {
public:
    explicit CAdvProgressCtrl(QWidget* parent = nullptr);

    // Width in pixels of the filled part for the current value.
    int FilledWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect ContentRect() const;
};
