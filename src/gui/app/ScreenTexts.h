#pragma once

#include <QStringList>

class QWidget;

// Every text a screen shows as it stands: its title, labels, buttons, group and tab captions,
// list and box entries, menus, the headers of its grids and their cells as drawn (through their
// delegates), read-only fields. Hidden widgets are left out; each text once, in widget order.
namespace ScreenTexts {
QStringList of(QWidget* screen);
}
