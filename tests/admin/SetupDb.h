#pragma once

#include "DbTestEnv.h"
#include "TestDir.h"
#include "config/TSystem.h"
#include "datastore/DataSet.h"
#include "datastore/DbConnection.h"

#include <QStringList>
#include <QVariant>
#include <memory>

// A new installation's database of the engine under test (schema, rights, the group
// "Administrators" with operator admin, no rooms) in an installation folder of its own, and a
// connection to it for the operations under test and for the checks.
struct SetupDb
{
    TestInstallation inst;
    TestDatabase db;
    DbConnection connection;

    SetupDb()
    {
        TSystem::LoadSettings();
        connection.open(db.connectionString());
    }

    // Test-side reads and writes (the SQL of the checks, not of the program); values bind to :p0, :p1...
    QVariant scalar(const QString& sql, const QVariantList& values = {})
    {
        const auto q = statement(sql, values);
        q->open();
        return q->isEmpty() ? QVariant() : q->value(0, 0);
    }
    QStringList column(const QString& sql, const QVariantList& values = {})
    {
        const auto q = statement(sql, values);
        q->open();
        QStringList out;
        for (int row = 0; row < q->recordCount(); ++row)
            out.append(q->value(row, 0).toString());
        return out;
    }
    void exec(const QString& sql, const QVariantList& values = {}) { statement(sql, values)->execSql(); }
    int count(const QString& fromWhere, const QVariantList& values = {})
    {
        return scalar(QStringLiteral("select count(*) from ") + fromWhere, values).toInt();
    }
    QStringList roomNumbers()
    {
        return column(QStringLiteral("select room_no from room order by building_id,floor,room_no_id"));
    }

private:
    std::unique_ptr<DataSet> statement(const QString& sql, const QVariantList& values)
    {
        auto q = std::make_unique<DataSet>();
        q->setConnection(&connection);
        q->setSql(sql);
        for (int i = 0; i < values.size(); ++i)
            q->bindValue(QStringLiteral("p%1").arg(i), values[i]);
        return q;
    }
};

// Skips a test program's cases on the server engine when no test cluster runs.
inline bool engineMissing()
{
    return TestDatabase::engineUnderTest() == Engine::PostgreSQL && !TestDatabase::postgresAvailable();
}
