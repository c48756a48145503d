#include "ui/widgets/LaidOutLabel.h"

#include "ui/widgets/MessageLines.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

CLaidOutLabel::CLaidOutLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CLaidOutLabel::SetWrittenText(const QString& text, const QStringList& values)
{
    m_text = text;
    m_values = values;
    setAccessibleName(m_text);
    setText(ShownAt(width()));
    updateGeometry();
}

qreal CLaidOutLabel::Room(int width) const
{
    const QMargins margins = contentsMargins();
    // A pixel to spare: a line is measured as the text engine lays it out,
    // rounding aside.
    return std::max<qreal>(width - margins.left() - margins.right() - 2 * margin() - 1, 1);
}

QString CLaidOutLabel::ShownAt(int width) const
{
    if (m_text.isEmpty())
        return m_text;
    const std::vector<qsizetype> breaks =
        MessageLineBreaks(m_text, m_values, QFontMetricsF(font()), Room(width), PathExists());
    return TextWithLineBreaks(m_text, breaks);
}

QSize CLaidOutLabel::SizeOf(const QString& shown) const
{
    const QMargins margins = contentsMargins();
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, shown);
    return QSize(bounds.width() + margins.left() + margins.right() + 2 * margin(),
                 bounds.height() + margins.top() + margins.bottom() + 2 * margin());
}

int CLaidOutLabel::heightForWidth(int width) const
{
    if (m_text.isEmpty())
        return 0;
    return SizeOf(ShownAt(width)).height();
}

QSize CLaidOutLabel::sizeHint() const
{
    if (m_text.isEmpty())
        return QSize(0, 0);
    // As wide as the text on the fewest lines, up to about 60 characters a
    // line, as a wrapped text would ask.
    const int widest = SizeOf(m_text).width();
    const int width = std::min(widest, SizeOf(QString(60, QLatin1Char('x'))).width());
    return QSize(width, heightForWidth(width));
}

QSize CLaidOutLabel::minimumSizeHint() const
{
    if (m_text.isEmpty())
        return QSize(0, 0);
    // Never narrower than its widest word or value: a line could then
    // not hold it whole.
    int widest = 0;
    const QFontMetrics metrics(font());
    for (const QString& line : m_text.split(QLatin1Char('\n'))) {
        for (const TextSpan& span : MessageValueSpans(line, m_values, PathExists()))
            widest = std::max(widest, metrics.horizontalAdvance(line.mid(span.start, span.end - span.start)));
        for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    const QMargins margins = contentsMargins();
    const int width = widest + margins.left() + margins.right() + 2 * margin() + 2;
    return QSize(width, heightForWidth(std::max(this->width(), width)));
}

void CLaidOutLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    LayOut();
}

void CLaidOutLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        LayOut();
        updateGeometry();
    }
}

void CLaidOutLabel::LayOut()
{
    const QString shown = ShownAt(width());
    if (shown != text()) {
        setText(shown);
        // The new lines take another height at this width.
        updateGeometry();
    }
}

QStringList ExampleValues(const QString& line)
{
    QStringList values;
    QString value;
    bool quoted = false;
    for (QChar ch : line) {
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        if (ch == QLatin1Char(' ') && !quoted) {
            if (!value.isEmpty())
                values << value;
            value.clear();
        } else {
            value += ch;
        }
    }
    if (!value.isEmpty())
        values << value;
    return values;
}
