#pragma once

#include "DbTestEnv.h"
#include "TestDir.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "datastore/DataSet.h"
#include "datastore/LogStore.h"
#include "datastore/TDataM.h"
#include "platform/WallClock.h"

#include <QCryptographicHash>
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
        return q.isEmpty() ? QVariant() : q.value(0, 0);
    }
    void exec(const QString& sql)
    {
        DataSet q;
        q.setConnection(&dm.Conn);
        q.setSql(sql);
        q.execSql();
    }

    // A card record as the tests need it; the remark names it. A status of an invalid QVariant is NULL.
    void insertCard(const QDateTime& published, int kind, const QString& room, const QVariant& status,
                    const QString& remark)
    {
        DataSet q;
        q.setConnection(&dm.Conn);
        q.setSql(QStringLiteral(
            "insert into issue_card_log(card_hard_no,publish_datetime,publish_operator,card_status_code,"
            "checkin_datetime,checkout_datetime,own_name,card_type,card_type_name,room_no,remark,yn_loss,"
            "card_date_hex) values(:serial,:published,'admin',:status,:checkin,:checkout,'guest',:kind,"
            "'Card',:room,:remark,0,:hex)"));
        q.bindValue(QStringLiteral("serial"), QString::number(qHash(remark) % 100000000));
        q.bindValue(QStringLiteral("published"), published);
        q.bindValue(QStringLiteral("status"), status);
        q.bindValue(QStringLiteral("checkin"), published);
        q.bindValue(QStringLiteral("checkout"), published.addDays(1));
        q.bindValue(QStringLiteral("kind"), kind);
        q.bindValue(QStringLiteral("room"), room);
        q.bindValue(QStringLiteral("remark"), remark);
        q.bindValue(
            QStringLiteral("hex"),
            QString::fromLatin1(
                QCryptographicHash::hash(remark.toUtf8(), QCryptographicHash::Md5).toHex().toUpper()));
        q.execSql();
    }
    void insertLog(const QDateTime& when, const QString& remark)
    {
        DataSet q;
        q.setConnection(&dm.Conn);
        q.setSql(
            QStringLiteral("insert into log(remark,operator,the_time,type) values(:remark,'admin',:when,4)"));
        q.bindValue(QStringLiteral("remark"), remark);
        q.bindValue(QStringLiteral("when"), when);
        q.execSql();
    }
    QStringList remarks(const QString& sql)
    {
        DataSet q;
        q.setConnection(&dm.Conn);
        q.setSql(sql);
        q.open();
        QStringList list;
        for (int row = 0; row < q.recordCount(); ++row)
            list.append(q.value(row, QStringLiteral("remark")).toString());
        return list;
    }
};

inline QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return WallClock::at(QDate(year, month, day), QTime(hour, minute, second, ms));
}
