/*
 * Draws the program's icons in code, so no image files are needed. Each Make function runs one
 * painter through Draw at several sizes and collects the pixmaps in a QIcon, which picks the
 * nearest one when shown. The painters give every position as a fraction of the side s, so one
 * drawing serves all sizes. Pixmaps need the application object, so call these only once it
 * exists.
 */
#include "ui/widgets/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace {

// An icon drawn at one size: `draw` paints on a clear square of side s.
using IconPainter = void (*)(QPainter& painter, qreal s);

QPixmap Draw(int size, IconPainter draw)
{
    QPixmap pixmap(size, size);
    // A new pixmap holds undefined pixels, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, size);
    return pixmap;
}

void PaintAppIcon(QPainter& painter, qreal s)
{
    QPainterPath tile;
    tile.addRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);
    QLinearGradient fill(0, 0, 0, s);
    fill.setColorAt(0, QColor(0x3b, 0x82, 0xc4));
    fill.setColorAt(1, QColor(0x1f, 0x4e, 0x85));
    painter.fillPath(tile, fill);
    // The bars' common foot. As y grows downwards, each bar starts at base minus its height: with
    // s = 100 the last one runs from y 22 to 78, at x 69.5 to 83.5.
    const qreal base = s * 0.78;
    const qreal width = s * 0.14;
    const qreal heights[] = {0.26, 0.44, 0.34, 0.56};
    for (int i = 0; i < 4; ++i) {
        const qreal x = s * 0.17 + i * s * 0.175;
        painter.fillRect(QRectF(x, base - s * heights[i], width, s * heights[i]), QColor(0xf2, 0xf6, 0xfb));
    }
    // Drawn after the bars, so that the trend line lies over them.
    painter.setPen(QPen(QColor(0xff, 0xc2, 0x4b), s * 0.05, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(s * 0.2, s * 0.42), QPointF(s * 0.42, s * 0.3),
                                    QPointF(s * 0.6, s * 0.36), QPointF(s * 0.82, s * 0.16)}));
}

void PaintAnalyzeIcon(QPainter& painter, qreal s)
{
    QPainterPath triangle;
    triangle.moveTo(s * 0.22, s * 0.12);
    triangle.lineTo(s * 0.86, s * 0.5);
    triangle.lineTo(s * 0.22, s * 0.88);
    triangle.closeSubpath();
    QLinearGradient fill(0, 0, 0, s);
    fill.setColorAt(0, QColor(0x5c, 0xc1, 0x4a));
    fill.setColorAt(1, QColor(0x2e, 0x8b, 0x2a));
    painter.fillPath(triangle, fill);
    // The outline scales with the icon but never gets thinner than one pixel: 1 at size 16, where
    // s / 24 is below that, and 2 at size 48.
    painter.setPen(QPen(QColor(0x23, 0x6b, 0x20), std::max(1.0, s / 24), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(triangle);
}

void PaintEditIcon(QPainter& painter, qreal s)
{
    // A sheet with lines of text...
    const qreal pen = std::max(1.0, s / 24);
    const QRectF sheet(s * 0.14, s * 0.08, s * 0.56, s * 0.78);
    painter.setPen(QPen(QColor(0x5a, 0x6b, 0x7d), pen));
    painter.setBrush(QColor(0xfb, 0xfc, 0xfe));
    painter.drawRect(sheet);
    painter.setPen(QPen(QColor(0x3b, 0x82, 0xc4), pen, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < 4; ++i) {
        const qreal y = s * (0.24 + i * 0.14);
        // The last line is shorter, like the end of a paragraph.
        painter.drawLine(QPointF(s * 0.24, y), QPointF(s * (i == 3 ? 0.44 : 0.6), y));
    }
    // ...and a yellow pencil across it, its tip at the last line.
    painter.save();
    // Puts the origin at the pencil's tip and turns the x axis up to the right, so the pencil can
    // be drawn as if lying flat: tip to 0.14, body to 0.56, end piece to 0.64 of s.
    painter.translate(s * 0.5, s * 0.74);
    painter.rotate(-45);
    const qreal w = s * 0.15;
    QPainterPath tip;
    tip.moveTo(0, 0);
    tip.lineTo(s * 0.14, -w / 2);
    tip.lineTo(s * 0.14, w / 2);
    tip.closeSubpath();
    painter.setPen(QPen(QColor(0x6b, 0x4a, 0x1c), pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(0xf1, 0xd3, 0xa1));
    painter.drawPath(tip);
    painter.setBrush(QColor(0xf5, 0xb3, 0x2a));
    painter.drawRect(QRectF(s * 0.14, -w / 2, s * 0.42, w));
    painter.setBrush(QColor(0xd9, 0x53, 0x4f));
    painter.drawRect(QRectF(s * 0.56, -w / 2, s * 0.08, w));
    painter.restore();
}

} // namespace

QIcon MakeEditIcon()
{
    QIcon icon;
    // Each size is painted anew, not scaled, so that the one-pixel minimum of the pen holds at the
    // small ones.
    for (int size : {16, 22, 24, 32, 48})
        icon.addPixmap(Draw(size, PaintEditIcon));
    return icon;
}

QIcon MakeAnalyzeIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48})
        icon.addPixmap(Draw(size, PaintAnalyzeIcon));
    return icon;
}

QIcon MakeAppIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(Draw(size, PaintAppIcon));
    return icon;
}
