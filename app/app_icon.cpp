/*
 * Paints the icon once per size from the same vector shapes and gathers the pixmaps in one QIcon,
 * so that each size is rasterised on its own rather than scaled from another. The shapes go down
 * back to front, so their order is part of the picture.
 */
#include "app/app_icon.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace korvane {

namespace {

// One size: drawn on a 64-unit square, like the desktop entry's SVG.
QPixmap IconAt(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x10, 0x10, 0x10));
    painter.drawRoundedRect(QRectF(4, 10, 56, 44), 4, 4);
    painter.setBrush(QColor(0x2a, 0x6f, 0x97));
    painter.drawRect(QRectF(9, 15, 46, 34));
    painter.setBrush(QColor(0xf2, 0xc1, 0x4e));
    painter.drawEllipse(QPointF(22, 26), 5, 5);
    QPainterPath hills;
    hills.moveTo(9, 49);
    // Starts and ends on y = 49, the lower edge of the blue rectangle (15 + 34), and keeps within
    // its sides at x = 9 and 55.
    for (const QPointF& p :
         {QPointF(26, 32), QPointF(36, 42), QPointF(44, 34), QPointF(55, 45), QPointF(55, 49)})
        hills.lineTo(p);
    hills.closeSubpath();
    painter.setBrush(QColor(0x3c, 0x9d, 0x5d));
    painter.drawPath(hills);
    if (size >= 48) {  // smaller, the status line is a blur
        QFont font(QStringLiteral("Sans Serif"));
        // In the 64-unit square: 4.5 device pixels at size 48.
        font.setPixelSize(6);
        painter.setFont(font);
        painter.setPen(QColor(0, 0xc0, 0));
        painter.drawText(QPointF(11, 13), QStringLiteral("#1 [1/9]"));
    }
    return pixmap;
}

}  // namespace

QIcon KorvaneIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(IconAt(size));
    return icon;
}

}  // namespace korvane
