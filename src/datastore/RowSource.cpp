/*
 * Gives RowSource its field lookup by name, and gives DataSetRows, an adapter that answers row
 * counts, field names and row slices straight from a DataSet that is already open.
 */
#include "datastore/RowSource.h"

#include "datastore/DataSet.h"

#include <algorithm>

// A linear, case-insensitive search over a fresh fieldNames() list; when two names are equal, the
// first one wins.
int RowSource::fieldIndex(const QString& name)
{
    const QStringList names = fieldNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int DataSetRows::totalRows()
{
    return m_set.recordCount();
}

QStringList DataSetRows::fieldNames()
{
    return m_set.fieldNames();
}

QList<QVariantList> DataSetRows::readRows(int first, int count)
{
    QList<QVariantList> rows;
    // The range is clamped at both ends. With first 8 and count 5 on 10 rows, it returns rows 8
    // and 9. A negative first starts at row 0, and a first past the end gives an empty list.
    const int end = std::min(first + count, m_set.recordCount());
    const int columns = m_set.fieldCount();
    for (int row = std::max(first, 0); row < end; ++row) {
        QVariantList values;
        values.reserve(columns);
        for (int c = 0; c < columns; ++c)
            values.append(m_set.value(row, c));
        rows.append(values);
    }
    return rows;
}
