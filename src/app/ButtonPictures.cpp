/*
 * Paints the globe and envelope button pictures at run time onto transparent, antialiased pixmaps,
 * using gradients, outlines and paths rather than image files.
 */
#include "app/ButtonPictures.h"

#include <QPainter>
#include <QPainterPath>

QPixmap makeGlobePicture()
{
    QPixmap picture(20, 20);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ball(1.5, 1.5, 17, 17);
    // The centre sits up and left of the ball's middle at (10, 10), so the light side falls at top
    // left and the blue darkens out to radius 14.
    QRadialGradient sea(QPointF(7, 6), 14);
    sea.setColorAt(0, QColor(150, 200, 255));
    sea.setColorAt(1, QColor(20, 80, 180));
    painter.setBrush(sea);
    painter.setPen(QPen(QColor(10, 50, 120), 1));
    painter.drawEllipse(ball);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(230, 240, 255, 200), 0.8));
    painter.drawEllipse(QRectF(6, 1.5, 8, 17));
    painter.drawLine(QPointF(10, 1.5), QPointF(10, 18.5));
    painter.drawLine(QPointF(1.5, 10), QPointF(18.5, 10));
    painter.drawLine(QPointF(3, 5.5), QPointF(17, 5.5));
    painter.drawLine(QPointF(3, 14.5), QPointF(17, 14.5));
    return picture;
}

QPixmap makeEnvelopePicture()
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(0.5, 3.5, 15, 10);
    painter.setBrush(QColor(250, 245, 225));
    painter.setPen(QPen(QColor(110, 90, 40), 1));
    painter.drawRect(body);
    QPainterPath flap;
    // The flap runs from the body's two top corners down to (8, 9.5), the envelope's middle, and
    // is only stroked, with no fill.
    flap.moveTo(0.5, 3.5);
    flap.lineTo(8, 9.5);
    flap.lineTo(15.5, 3.5);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(flap);
    return picture;
}
