#include "ui/widgets/SampleLineBox.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

bool IsBlank(QChar ch)
{
    return ch == QLatin1Char(' ') || ch == QLatin1Char('\t');
}

// The width of the text from `from` to `to` as a line shows it: blanks at
// its end take no room.
qreal PieceWidth(const QFontMetricsF& metrics, const QString& text, qsizetype from, qsizetype to)
{
    while (to > from && IsBlank(text[to - 1]))
        --to;
    return metrics.horizontalAdvance(text.mid(from, to - from));
}

} // namespace

std::vector<qsizetype> SampleLineBreaks(const QString& line, const QFontMetricsF& metrics, qreal width)
{
    std::vector<qsizetype> breaks;
    qsizetype start = 0;
    qsizetype lastBlank = -1;   // the last blank of this line so far where it may break
    for (qsizetype at = 0; at <= line.size(); ++at) {
        if (at < line.size() && !IsBlank(line[at]))
            continue;
        // A field ends at `at`: does the line up to it still fit?
        if (PieceWidth(metrics, line, start, at) > width && lastBlank > start) {
            breaks.push_back(lastBlank);
            start = lastBlank + 1;
        }
        if (at < line.size() && at > start)
            lastBlank = at;
    }
    return breaks;
}

CSampleLineBox::CSampleLineBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CSampleLineBox::SetLine(const QString& line)
{
    if (line == m_line && !document()->isEmpty())
        return;
    m_line = line;
    setPlainText(LaidOut(TextWidth(width())));
    KeepLinesShown();
}

qreal CSampleLineBox::TextWidth(int boxWidth) const
{
    const QMargins frame = contentsMargins() + viewportMargins();
    // The document's margins and room for the cursor, and a pixel to spare:
    // the text engine measures a line as it lays it out, rounding aside.
    return std::max<qreal>(boxWidth - frame.left() - frame.right() - 2 * document()->documentMargin() -
                               cursorWidth() - 1,
                           1);
}

QString CSampleLineBox::LaidOut(qreal textWidth) const
{
    QString text = m_line;
    for (qsizetype at : SampleLineBreaks(m_line, QFontMetricsF(font()), textWidth))
        text[at] = QChar::LineSeparator;
    return text;
}

void CSampleLineBox::LayOut()
{
    const QString text = LaidOut(TextWidth(width()));
    if (text == toPlainText().replace(QLatin1Char('\n'), QChar::LineSeparator))
        return;
    // The same text with its breaks elsewhere: what was selected stays so.
    QTextCursor cursor = textCursor();
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    setPlainText(text);
    cursor = textCursor();
    cursor.setPosition(std::min<int>(anchor, static_cast<int>(text.size())));
    cursor.setPosition(std::min<int>(position, static_cast<int>(text.size())), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

int CSampleLineBox::heightForWidth(int width) const
{
    const qreal margin = document()->documentMargin();
    const QMargins frame = contentsMargins() + viewportMargins();
    // At the width it has, the lines as the box has laid them out.
    if (width == this->width() && isVisible()) {
        qreal lines = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            lines += blockBoundingRect(block).height();
        if (lines > 0)
            return static_cast<int>(std::ceil(lines + 2 * margin)) + frame.top() + frame.bottom() + 1;
    }
    // At another, the lines the line takes with the breaks it would have at
    // that width.
    const qreal textWidth = TextWidth(width);
    QTextLayout layout(LaidOut(textWidth), font());
    layout.setCacheEnabled(true);
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(wordWrapMode());
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textWidth + 1);
        height += line.height();
    }
    layout.endLayout();
    if (height <= 0)
        height = fontMetrics().height();
    return static_cast<int>(std::ceil(height + 2 * margin)) + frame.top() + frame.bottom() + 1;
}

QSize CSampleLineBox::sizeHint() const
{
    const int width = QPlainTextEdit::sizeHint().width();
    return QSize(width, heightForWidth(width));
}

QSize CSampleLineBox::minimumSizeHint() const
{
    const int width = QPlainTextEdit::minimumSizeHint().width();
    return QSize(width, heightForWidth(this->width() > 0 ? this->width() : sizeHint().width()));
}

QMimeData* CSampleLineBox::createMimeDataFromSelection() const
{
    // Every break stands in the place of a blank.
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(m_line.mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()));
    return data;
}

void CSampleLineBox::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    LayOut();
    KeepLinesShown();
}

void CSampleLineBox::KeepLinesShown()
{
    // A new width or line may take another number of lines: the box asks
    // for their height at the width it has (the height does not change the
    // width, so this settles at once).
    const int needed = heightForWidth(width());
    if (needed != minimumHeight())
        setMinimumHeight(needed);
}

// ---- what a screen reader reads

namespace {

// The box as a read-only text: its text is the line as written. A position
// in the line is the same position in the box's document.
class CSampleLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CSampleLineAccessible(CSampleLineBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return Box()->Line();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    // The text interface.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const QTextCursor cursor = Box()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection())
            return;
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }
    int selectionCount() const override { return Box()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = Box()->textCursor();
        cursor.clearSelection();
        Box()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = Box()->textCursor();
        cursor.setPosition(Clamped(startOffset));
        cursor.setPosition(Clamped(endOffset), QTextCursor::KeepAnchor);
        Box()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return Box()->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor = Box()->textCursor();
        cursor.setPosition(Clamped(position));
        Box()->setTextCursor(cursor);
    }
    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset > endOffset)
            return QString();
        return Box()->Line().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Box()->Line().size()); }
    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount())
            return QRect();
        QTextCursor cursor(Box()->document());
        cursor.setPosition(offset);
        QRect rect = Box()->cursorRect(cursor);
        const QString ch = Box()->Line().mid(offset, 1);
        rect.setWidth(std::max(1, QFontMetrics(Box()->font()).horizontalAdvance(ch)));
        rect.moveTo(Box()->viewport()->mapToGlobal(rect.topLeft()));
        return rect;
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint inside = Box()->viewport()->mapFromGlobal(point);
        if (!Box()->viewport()->rect().contains(inside))
            return -1;
        return Box()->cursorForPosition(inside).position();
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        QTextCursor cursor(Box()->document());
        cursor.setPosition(Clamped(endIndex));
        Box()->setTextCursor(cursor);
        Box()->ensureCursorVisible();
        cursor.setPosition(Clamped(startIndex));
        Box()->setTextCursor(cursor);
        Box()->ensureCursorVisible();
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        // One font for the whole line: no attributes of its own.
        *startOffset = *endOffset = offset;
        return QString();
    }

private:
    CSampleLineBox* Box() const { return static_cast<CSampleLineBox*>(widget()); }
    int Clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

} // namespace

QAccessibleInterface* MakeSampleLineAccessible(CSampleLineBox* box)
{
    return new CSampleLineAccessible(box);
}
