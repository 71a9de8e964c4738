#pragma once

#include "datastore/DataSet.h"
#include "datastore/DbConnection.h"
#include "datastore/LogStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QtEndian>

// Rows of the card history and the system log as the tests need them: a card record named by its remark
// (a status of an invalid QVariant is NULL), and a log entry of the operator "admin".
inline void insertCardRecord(DbConnection& connection, const QDateTime& published, int kind,
                             const QString& room, const QVariant& status, const QString& remark)
{
    DataSet q;
    q.setConnection(&connection);
    q.setSql(QStringLiteral(
        "insert into issue_card_log(card_hard_no,publish_datetime,publish_operator,card_status_code,"
        "checkin_datetime,checkout_datetime,own_name,card_type,card_type_name,room_no,remark,yn_loss,"
        "card_date_hex) values(:serial,:published,'admin',:status,:checkin,:checkout,'guest',:kind,"
        "'Card',:room,:remark,0,:hex)"));
    const QByteArray digest = QCryptographicHash::hash(remark.toUtf8(), QCryptographicHash::Md5);
    q.bindValue(QStringLiteral("serial"),
                QString::number(qFromBigEndian<quint32>(digest.constData()) % 100000000));
    q.bindValue(QStringLiteral("published"), published);
    q.bindValue(QStringLiteral("status"), status);
    q.bindValue(QStringLiteral("checkin"), published);
    q.bindValue(QStringLiteral("checkout"), published.addDays(1));
    q.bindValue(QStringLiteral("kind"), kind);
    q.bindValue(QStringLiteral("room"), room);
    q.bindValue(QStringLiteral("remark"), remark);
    q.bindValue(QStringLiteral("hex"), QString::fromLatin1(digest.toHex().toUpper()));
    q.execSql();
}

inline void insertLogEntry(DbConnection& connection, const QDateTime& when, const QString& remark)
{
    LogStore::InsertLogEntry(connection, remark, QStringLiteral("admin"), when, 4);
}
