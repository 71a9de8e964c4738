/*
 * Copies each argument into the field of a fresh IssueRecord and returns it, so a test builds an
 * expected or stored record in one call; lost fills lostCard, kind fills cardType and kindName
 * fills cardTypeName.
 */
#pragma once

#include "datastore/Records.h"

#include <QDateTime>
#include <QString>

// An issue record in the order of the record's columns as the desk fills them.
inline IssueRecord issueRecordOf(qint64 serial, const QString& publishOperator, const QString& imageHex,
                                 bool lost, const QString& room, const QString& kindName, int kind,
                                 const QString& remark, const QString& holderId, const QString& holderName,
                                 const QDateTime& checkin, const QDateTime& checkout)
{
    IssueRecord r;
    r.serial = serial;
    r.publishOperator = publishOperator;
    r.imageHex = imageHex;
    r.lostCard = lost;
    r.roomNo = room;
    r.cardTypeName = kindName;
    r.cardType = kind;
    r.remark = remark;
    r.holderId = holderId;
    r.holderName = holderName;
    r.checkin = checkin;
    r.checkout = checkout;
    return r;
}
