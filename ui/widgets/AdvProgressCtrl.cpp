/*
 * Paints a progress bar in two layers: the style's empty groove, then a gradient chunk whose width
 * comes from ProgressFillRight. FilledWidth and the painting share ContentRect, so the width
 * reported is the width drawn.
 */
#include "ui/widgets/AdvProgressCtrl.h"

#include "ui/logic/DialogLogic.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionProgressBar>
#include <QStylePainter>

CAdvProgressCtrl::CAdvProgressCtrl(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

QRect CAdvProgressCtrl::ContentRect() const
{
    // Leaves two pixels free on each side for the groove's edge: a bar 200 wide has 196 to fill.
    return rect().adjusted(2, 2, -2, -2);
}

int CAdvProgressCtrl::FilledWidth() const
{
    const QRect content = ContentRect();
    // Passes left plus width because QRect::right() is one pixel less, which would leave a full
    // bar short.
    const int right = ProgressFillRight(content.left(), content.left() + content.width(), minimum(), maximum(), value());
    return right - content.left();
}

void CAdvProgressCtrl::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    // The style draws the empty bar; the filled part is drawn here so that it
    // ends exactly at the position and never animates.
    option.progress = option.minimum;
    painter.drawControl(QStyle::CE_ProgressBarGroove, option);
    const int filled = FilledWidth();
    if (filled <= 0)
        return;
    const QRect content = ContentRect();
    QRectF chunk(content.left(), content.top(), filled, content.height());
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled bar takes the palette's disabled highlight, so it looks inactive.
    QColor colour = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
    QLinearGradient fill(chunk.topLeft(), chunk.bottomLeft());
    fill.setColorAt(0, colour.lighter(118));
    fill.setColorAt(1, colour);
    QPainterPath path;
    path.addRoundedRect(chunk, 2, 2);
    painter.fillPath(path, fill);
}
