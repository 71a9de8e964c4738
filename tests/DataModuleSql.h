#pragma once

#include "datastore/DataSet.h"
#include "datastore/TDataM.h"

#include <QVariant>

// Statements a test runs on the program's data module connection, to set up or look at rows.
namespace DataModuleSql {

// The first column of the first row, or nothing when there is no row.
inline QVariant scalar(const QString& sql)
{
    DataSet q;
    q.setConnection(&DataM().Conn);
    q.setSql(sql);
    q.open();
    return q.isEmpty() ? QVariant() : q.value(0, 0);
}

inline void exec(const QString& sql)
{
    DataSet q;
    q.setConnection(&DataM().Conn);
    q.setSql(sql);
    q.execSql();
}

} // namespace DataModuleSql
