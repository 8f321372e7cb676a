// SPDX-License-Identifier: Apache-2.0
#include "forms/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace orvane::icons {

namespace {

// Paints the module's icons and logo with QPainter at fixed coordinates. Most drawings start from
// this square canvas, cleared to transparent because a new QPixmap has undefined contents; the
// logo clears its own, as its size need not be square. The check marks and the document icons each
// share a helper that takes the colours and variations, while the cross and the small magnifier
// are drawn directly. Coordinates suit the 20 or 48 pixel canvas they are drawn on, so changing a
// canvas size means changing them too.
QPixmap canvas(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon checkMark(const QColor& color, const QColor& square)
{
    QPixmap pixmap = canvas(20);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A default-constructed QColor is invalid and stands for no square, which is how okMark gets a
    // bare check.
    if (square.isValid()) {
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(square);
        p.drawRect(1, 1, 18, 18);
    }
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(4, 10);
    path.lineTo(8, 15);
    path.lineTo(16, 4);
    p.drawPath(path);
    return QIcon(pixmap);
}

QIcon document(const QColor& color, bool magnifier)
{
    QPixmap pixmap = canvas(48);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkGray, 2));
    p.setBrush(Qt::white);
    p.drawRect(8, 4, 30, 40);
    p.setPen(QPen(color, 3));
    // Gives three text lines, at y 14, 22 and 30; the next step, 38, is past the limit.
    for (int y = 14; y <= 34; y += 8)
        p.drawLine(13, y, 33, y);
    if (magnifier) {
        p.setPen(QPen(Qt::black, 4));
        p.setBrush(QColor(200, 230, 255, 200));
        // The lens is centred on (30, 30) with radius 9, so its rim crosses the diagonal near (36,
        // 36), where the handle starts.
        p.drawEllipse(QPoint(30, 30), 9, 9);
        p.drawLine(36, 36, 44, 44);
    }
    return QIcon(pixmap);
}

} // namespace

QIcon captureForm()
{
    return document(QColor(0, 128, 0), false);
}

QIcon searchDialog()
{
    return document(QColor(0, 0, 160), true);
}

QIcon search()
{
    QPixmap pixmap = canvas(20);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QPoint(8, 8), 5, 5);
    p.drawLine(12, 12, 18, 18);
    return QIcon(pixmap);
}

QIcon okMark()
{
    return checkMark(QColor(0, 140, 0), QColor());
}

QIcon cancelMark()
{
    QPixmap pixmap = canvas(20);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(5, 5, 15, 15);
    p.drawLine(15, 5, 5, 15);
    return QIcon(pixmap);
}

QIcon confirm()
{
    return checkMark(QColor(200, 0, 0), QColor(192, 192, 192));
}

QPixmap logo(const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Arial"));
    // The text height follows the requested height: 70 pixels give a 35 pixel font. The width is
    // not considered.
    font.setPixelSize(size.height() / 2);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0, 70, 140));
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("OrvanE"));
    return pixmap;
}

} // namespace orvane::icons
