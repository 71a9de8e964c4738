#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

class DataSet;

// Rows of a result read a piece at a time, as a report reads them page by page: the number of rows,
// the field names, and the values of a run of rows (in the order of fieldNames(), date-times as
// wall-clock values, SQL NULL as an invalid QVariant). Reads throw DatabaseError.
class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual int totalRows() = 0;
    virtual QStringList fieldNames() = 0;
    // Rows first .. first + count - 1 (fewer at the end).
    virtual QList<QVariantList> readRows(int first, int count) = 0;

    // The field's index in fieldNames() without regard to case; -1 when absent.
    int fieldIndex(const QString& name);
};

// The rows of an open data set (which holds them already).
class DataSetRows : public RowSource
{
public:
    explicit DataSetRows(const DataSet& set) : m_set(set) {}
    int totalRows() override;
    QStringList fieldNames() override;
    QList<QVariantList> readRows(int first, int count) override;

private:
    const DataSet& m_set;
};
