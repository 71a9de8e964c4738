#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

class TDataM;

// Deleting the records of cards no longer valid from a period of issue; the desk asks first with the number
// CountRecords gives. The bounds
// are the times the pickers carry: the first day from 00:00:02, the last day up to 23:59:05, both
// included. A record with the active status is never deleted, so the room counts stay right.
namespace DataTidy {

inline const QTime kFirstDayTime{0, 0, 2};
inline const QTime kLastDayTime{23, 59, 5};

struct Request
{
    QDateTime begin;
    QDateTime end;
};
// The period of the two days with the pickers' times.
Request ForDays(const QDate& first, const QDate& last);

struct Result
{
    bool done = false;
    int deleted = 0;
    QString error; // the engine's text when it failed
};
Result DeleteRecords(TDataM& data, const Request& request);
// The number of records DeleteRecords would delete now, in Result::deleted.
Result CountRecords(TDataM& data, const Request& request);

} // namespace DataTidy
