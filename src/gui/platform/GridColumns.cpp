/*
 * Arranges a table view over a DataSet. apply hides every column, then shows, titles and orders
 * the requested fields, and gives status-code fields one shared status-name delegate. showColumns
 * runs apply now and again each time the data set reopens. showFieldTexts installs a display
 * delegate for one column and disposes of the delegate it replaces when the grid owns it and it
 * has no name.
 */
#include "gui/platform/GridColumns.h"

#include "config/StatusNames.h"
#include "datastore/DataSet.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

// Shows a value by the text a function gives for it (a status code by its name); the model
// keeps the value (sorting, editing, locate). An empty text leaves the value as it is.
class FieldTextDelegate : public QStyledItemDelegate
{
public:
    FieldTextDelegate(std::function<QString(const QVariant&)> text, QObject* parent)
        : QStyledItemDelegate(parent), m_text(std::move(text))
    {}
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        const QString shown = m_text(value);
        // Falls back to standard formatting when the function gives nothing, for example for a
        // code with no name.
        return shown.isEmpty() ? QStyledItemDelegate::displayText(value, locale) : shown;
    }

private:
    std::function<QString(const QVariant&)> m_text;
};

bool isStatusCodeField(const QString& field)
{
    // A case-insensitive suffix match, so both room_status_code and CARD_STATUS_CODE qualify.
    return field.endsWith(QLatin1String("status_code"), Qt::CaseInsensitive);
}

QStyledItemDelegate* statusNameDelegate(QTableView* grid)
{
    const QString name = QStringLiteral("statusNames");
    // A single delegate per grid, found by its object name, serves every status column; the name
    // also keeps showFieldTexts from deleting it when it is replaced.
    if (auto* existing = grid->findChild<QStyledItemDelegate*>(name, Qt::FindDirectChildrenOnly))
        return existing;
    auto* delegate = new FieldTextDelegate(
        [](const QVariant& value) {
            // Only string values are mapped; other types get an empty text and show as themselves.
            return value.typeId() == QMetaType::QString ? StatusNames::name(value.toString()) : QString();
        },
        grid);
    delegate->setObjectName(name);
    return delegate;
}

void apply(QTableView* grid, DataSet* data, const QList<QPair<QString, QString>>& columns)
{
    QHeaderView* header = grid->horizontalHeader();
    // Hiding everything first keeps unlisted fields hidden, including after a reopen.
    for (int i = 0; i < data->columnCount(); ++i)
        grid->setColumnHidden(i, true);
    int visual = 0;
    for (const auto& [field, title] : columns) {
        const int logical = data->fieldIndex(field);
        // A listed field missing from the data set is skipped and takes no position.
        if (logical < 0)
            continue;
        data->setDisplayLabel(field, title);
        grid->setColumnHidden(logical, false);
        if (isStatusCodeField(field))
            grid->setItemDelegateForColumn(logical, statusNameDelegate(grid));
        // Moves the column into the next visual slot: with columns listed as B then A, B goes to
        // slot 0 and A to slot 1, whatever their model order.
        header->moveSection(header->visualIndex(logical), visual++);
    }
}

} // namespace

void showFieldTexts(QTableView* grid, int column, std::function<QString(const QVariant&)> text)
{
    QAbstractItemDelegate* previous = grid->itemDelegateForColumn(column);
    grid->setItemDelegateForColumn(column, new FieldTextDelegate(std::move(text), grid));
    // Only an unnamed delegate owned by the grid is deleted, and deleteLater lets the view finish
    // with it first; the named status delegate survives.
    if (previous && previous->parent() == grid && previous->objectName().isEmpty())
        previous->deleteLater();
}

void showColumns(QTableView* grid, DataSet* data, const QList<QPair<QString, QString>>& columns)
{
    grid->setModel(data);
    apply(grid, data, columns);
    QObject::disconnect(data, &DataSet::afterOpen, grid, nullptr); // one connection, however often shown
    // The lambda captures the column list by value, so after the disconnect above only the latest
    // list is reapplied.
    QObject::connect(data, &DataSet::afterOpen, grid, [grid, data, columns] { apply(grid, data, columns); });
}
