#include "AppIcon.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>

namespace AppIcon {

QImage draw(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    // The door: a dark blue rounded panel with its handle.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x3a, 0x93));
    p.drawRoundedRect(QRectF(6, 2, 40, 60), 5, 5);
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    p.drawEllipse(QPointF(38, 34), 3.5, 3.5);

    // The key card, tilted over the door's lower right.
    p.translate(40, 42);
    p.rotate(-18);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(-20, -13, 40, 26), 3.5, 3.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    p.drawRoundedRect(QRectF(-15, -7, 10, 8), 1.5, 1.5);
    p.setBrush(QColor(0x1f, 0x3a, 0x93));
    p.drawRect(QRectF(-15, 5, 30, 3));
    return image;
}

QStringList writeAll(const QString& folder, const QString& name)
{
    QStringList failed;
    for (int size : kSizes) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = dir + u'/' + name + QStringLiteral(".png");
        if (!QDir().mkpath(dir) || !draw(size).save(file, "PNG"))
            failed << file;
    }
    return failed;
}

} // namespace AppIcon
