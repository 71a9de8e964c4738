/*
 * Loads the settings, builds a test database holding a sample hotel, and opens a data module of
 * the fixture's own on it, with admin as the current operator. Every query helper binds to that
 * module's connection rather than to the program's shared one. insertCard and insertLog hand the
 * same connection to the RecordRows helpers, and remarks reads their remark column back. at()
 * builds a wall-clock time from its parts.
 */
#pragma once

#include "DbTestEnv.h"
#include "RecordRows.h"
#include "TestDir.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "datastore/DataSet.h"
#include "datastore/TDataM.h"
#include "platform/WallClock.h"

#include <QTest>
#include <memory>

// The database of the engine under test (TOLVANE_TEST_ENGINE) with a small hotel (rooms 10101..10103
// and 10201..10203), its data module open on it, in an installation folder of its own.
struct AdminDb
{
    TestInstallation installation;
    std::unique_ptr<TestDatabase> db;
    TDataM dm;

    AdminDb()
    {
        TSystem::LoadSettings();
        const Installer::SampleHotel hotel{1, 2, 3};
        db = std::make_unique<TestDatabase>(&hotel);
        dm.OpenConnection(db->connectionString());
        dm.CurrentOperatorName = QStringLiteral("admin");
        dm.ConnAfterConnect();
    }

    // True only on PostgreSQL when no server can be reached, so a test can skip.
    static bool skipWithoutEngine()
    {
        return TestDatabase::engineUnderTest() == Engine::PostgreSQL && !TestDatabase::postgresAvailable();
    }

    QVariant scalar(const QString& sql)
    {
        DataSet q;
        q.setConnection(&dm.Conn);
        q.setSql(sql);
        q.open();
        // A query with no rows yields an invalid QVariant.
        return q.isEmpty() ? QVariant() : q.value(0, 0);
    }
    void exec(const QString& sql)
    {
        DataSet q;
        q.setConnection(&dm.Conn);
        q.setSql(sql);
        q.execSql();
    }

    void insertCard(const QDateTime& published, int kind, const QString& room, const QVariant& status,
                    const QString& remark)
    {
        insertCardRecord(dm.Conn, published, kind, room, status, remark);
    }
    void insertLog(const QDateTime& when, const QString& remark) { insertLogEntry(dm.Conn, when, remark); }
    QStringList remarks(const QString& sql)
    {
        DataSet q;
        q.setConnection(&dm.Conn);
        q.setSql(sql);
        q.open();
        QStringList list;
        // The SQL must select a column named remark; rows keep the query's order.
        for (int row = 0; row < q.recordCount(); ++row)
            list.append(q.value(row, QStringLiteral("remark")).toString());
        return list;
    }
};

// Unspecified parts are zero, so at(2024, 5, 6) is midnight that day.
inline QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return WallClock::at(QDate(year, month, day), QTime(hour, minute, second, ms));
}
