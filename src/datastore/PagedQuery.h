#pragma once

#include "datastore/RowSource.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariant>

class DbConnection;

// A select read a page at a time, for results too long to read whole before the first rows show: a grid
// shows the first page at once and reads on as it is scrolled (canFetchMore/fetchMore), and a report
// reads the rows of one page at a time (RowSource). Rows come in the order of the key columns, which
// together tell every row apart (the table's key last); reading on continues after the last row read
// (keyset), so a later page costs no more than the first. The select has no order of its own.
class PagedQuery : public QAbstractTableModel, public RowSource
{
    Q_OBJECT
public:
    using Parameters = QList<QPair<QString, QVariant>>;

    PagedQuery(DbConnection& connection, const QString& select, const Parameters& parameters,
               const QStringList& keys, int pageSize = 200, QObject* parent = nullptr);

    // Reads the first page. Throws DatabaseError.
    void open();
    const QString& sql() const { return m_select; }
    QVariant boundValue(const QString& name) const;

    // The grid's columns: these fields with these titles, in this order (all fields by default).
    void setColumns(const QList<QPair<QString, QString>>& columns);
    // Rows read so far, and a value of one of them by field name.
    int loadedRows() const { return static_cast<int>(m_loaded.size()); }
    QVariant value(int row, const QString& field) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // RowSource: the whole result, counted once.
    int totalRows() override;
    QStringList fieldNames() override { return m_fields; }
    QList<QVariantList> readRows(int first, int count) override;

private:
    QList<QVariantList> run(const QString& sql, const Parameters& extra, bool readFields);
    QString keysetCondition(Parameters* values) const;
    int fieldOf(const QString& name) const;

    DbConnection& m_connection;
    QString m_select;
    Parameters m_parameters;
    QStringList m_keys;
    int m_pageSize;

    QStringList m_fields;
    QList<bool> m_dateTimeFields;
    QList<int> m_keyFields;
    QList<QPair<int, QString>> m_columns; // field index, title
    QList<QVariantList> m_loaded;
    bool m_complete = false;
    int m_total = -1;
    // Where the last read ended, so that the next run of rows continues there by key.
    int m_continueAt = -1;
    QVariantList m_lastKey;
};
