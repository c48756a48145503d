#include "ui/widgets/HyperLink.h"

#include "platform/DocumentOpener.h"
#include "ui/widgets/QtText.h"

#include <QEnterEvent>
#include <QMouseEvent>

CHyperLink::CHyperLink(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    m_url = text;
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::TabFocus);
    ApplyLook();
}

void CHyperLink::SetURL(const QString& url)
{
    m_url = url;
    if (text().isEmpty())
        setText(url);
    ApplyLook();
}

void CHyperLink::SetOptions(int options)
{
    m_options = options;
    ApplyLook();
}

QColor CHyperLink::CurrentColour() const
{
    if (m_pressed)
        return QColor(0, 0, 200);
    if (m_hovering && (m_options & HoverColour))
        return QColor(255, 0, 0);
    return QColor(0, 0, 255);
}

void CHyperLink::ApplyLook()
{
    QFont linkFont = font();
    linkFont.setUnderline((m_options & Underline) != 0);
    setFont(linkFont);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, CurrentColour());
    setPalette(colours);
    if (m_options & SizeToText)
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    update();
}

void CHyperLink::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    ApplyLook();
    QLabel::enterEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event)
{
    m_hovering = false;
    ApplyLook();
    QLabel::leaveEvent(event);
}

void CHyperLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        ApplyLook();
    }
    QLabel::mousePressEvent(event);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const bool open = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        m_hovering = false;
        ApplyLook();
        if (open && !m_url.isEmpty())
            GetDocumentOpener().Open(FromQt(m_url));
    }
    QLabel::mouseReleaseEvent(event);
}
