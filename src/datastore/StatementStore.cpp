/*
 * Shared base of the typed stores: one DataSet tied to the connection at construction, reused for
 * each statement text, with field readers.
 */
#include "datastore/StatementStore.h"

StatementStore::StatementStore(DbConnection& connection) : m_connection(connection)
{
    m_statement.setConnection(&connection);
}

DataSet& StatementStore::statement(const QString& sql)
{
    m_statement.setSql(sql);
    return m_statement;
}

QString StatementStore::text(const DataSet& set, int row, const char* field)
{
    const QVariant v = set.value(row, QLatin1String(field));
    return v.isNull() ? QString() : v.toString();
}

int StatementStore::integer(const DataSet& set, int row, const char* field)
{
    // A null or non-numeric value reads as 0.
    return set.value(row, QLatin1String(field)).toInt();
}
