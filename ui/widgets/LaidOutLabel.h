#pragma once

// A label of explanations that lays out its lines itself, as a message box
// does (MessageLines.h): a line breaks only where the text engine allows and
// never inside a value it holds (a path or a URL, found by itself, or a
// value it is given, such as an example's "Mary Smith") where the value fits
// on a line. What it shows is the text as written with a line break in the
// place of each blank where a line ends; a screen reader reads the text as
// written, and no mark that steers the breaks is in either.

#include <QLabel>
#include <QStringList>

class CLaidOutLabel : public QLabel {
public:
    explicit CLaidOutLabel(QWidget* parent = nullptr);
    // The text as written and the values in it that a line never breaks
    // inside besides its paths and URLs.
    void SetWrittenText(const QString& text, const QStringList& values = {});
    QString WrittenText() const { return m_text; }
    QStringList Values() const { return m_values; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The room a line has in a label of this width.
    qreal Room(int width) const;
    // The text as shown at this width: a '\n' at each break.
    QString ShownAt(int width) const;
    // The size of the shown text with the label's margins.
    QSize SizeOf(const QString& shown) const;
    void LayOut();

    QString m_text;
    QStringList m_values;
};

// The values of an example line ("Example: /order.htm  /main/*.htm",
// "john mary \"Mary Smith\""): its words, a quoted value with its blanks.
QStringList ExampleValues(const QString& line);
