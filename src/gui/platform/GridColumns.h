#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>

class DataSet;
class QTableView;

// Shows a data set in a grid with the given columns, in that order and with those titles;
// its other fields are hidden. Re-applied whenever the data set reopens. Status-code fields
// (room_status_code, card_status_code) show their codes' names.
void showColumns(QTableView* grid, DataSet* data, const QList<QPair<QString, QString>>& columns);
// A column of a grid shows its values by `text` (an empty text: the value as it is).
void showFieldTexts(QTableView* grid, int column, std::function<QString(const QVariant&)> text);
