#pragma once

// The read-only box of a sample log line. It lays its lines out itself: a
// line breaks only at a blank between fields, never inside one ("HTTP/" |
// "1.1"), and the box is as tall as the lines need at the width it has
// (never a scroll bar). A break takes the place of its blank in the text the
// box holds, so the text keeps the line's length and every position in it
// is the same as in the line as written: what a screen reader reads and what
// a user copies is the line as written, with no mark in it.

#include <QPlainTextEdit>
#include <QString>

#include <vector>

class QAccessibleInterface;
class QFontMetricsF;

class CSampleLineBox : public QPlainTextEdit {
public:
    explicit CSampleLineBox(QWidget* parent = nullptr);
    void SetLine(const QString& line);
    // The line as written.
    QString Line() const { return m_line; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The width the lines of the text get in a box of this width.
    qreal TextWidth(int boxWidth) const;
    // The line with a line separator at each blank where a line breaks at
    // this text width.
    QString LaidOut(qreal textWidth) const;
    void LayOut();
    void KeepLinesShown();
    QString m_line;
};

// Where the line breaks when its lines are at most `width` wide: the
// positions of the blanks that end a line (a line goes on after its blank).
// A field wider than a line stands on a line of its own.
std::vector<qsizetype> SampleLineBreaks(const QString& line, const QFontMetricsF& metrics, qreal width);

// The accessible interface of a sample line box (installed with the
// program's others, AccessibleTexts.h): its text is the line as written.
QAccessibleInterface* MakeSampleLineAccessible(CSampleLineBox* box);
