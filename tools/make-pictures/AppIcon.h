#pragma once

#include <QImage>
#include <QList>
#include <QString>

// The program's icon for the desktop's menus: a key card before a door, drawn at each size the
// desktop's icon theme (hicolor) asks for.
namespace AppIcon {

inline const QList<int> kSizes{16, 24, 32, 48, 64, 128, 256};

QImage draw(int size);

// Writes folder/<size>x<size>/apps/<name>.png for every size; returns the files not written.
QStringList writeAll(const QString& folder, const QString& name);

} // namespace AppIcon
