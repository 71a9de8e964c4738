#pragma once

#include "datastore/DataSet.h"

class DbConnection;

// The base of the typed stores: one statement data set on the connection, reused statement by
// statement, and the readers of its rows' values.
class StatementStore
{
public:
    explicit StatementStore(DbConnection& connection);
    StatementStore(const StatementStore&) = delete;
    StatementStore& operator=(const StatementStore&) = delete;

    DbConnection& connection() const { return m_connection; }

protected:
    // The statement data set with a new text (its parameters forgotten).
    DataSet& statement(const QString& sql);
    // A text field of a row (a null value as an empty text) and an integer field.
    static QString text(const DataSet& set, int row, const char* field);
    static int integer(const DataSet& set, int row, const char* field);

private:
    DbConnection& m_connection;
    DataSet m_statement;
};
