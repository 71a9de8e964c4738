#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// Card, lock and record times are wall-clock readings without a time zone: what the card bytes,
// the lock's clock and the desk's records carry is a date and a time of day, nothing more. The
// program holds every such time as a QDateTime in UTC that carries the reading itself (never
// converted), so that "minus two hours", "plus N nights" and comparisons are plain arithmetic on
// the reading: no hour is skipped or repeated at a change of daylight saving, and a reading that
// does not exist in the desk's zone (02:30 on the night clocks go forward) is still a valid time.
namespace WallClock {

inline QDateTime at(const QDate& date, const QTime& time = QTime(0, 0))
{
    return QDateTime(date, time, Qt::UTC);
}

// The same reading (date and time of day) in the program's rule, whatever the value's Qt::TimeSpec.
inline QDateTime of(const QDateTime& any)
{
    return any.isValid() ? at(any.date(), any.time()) : QDateTime();
}

// What the desk's own clock shows now.
inline QDateTime fromSystem()
{
    const QDateTime local = QDateTime::currentDateTime();
    return at(local.date(), local.time());
}

// A reading written as text: a date in one of dateFormats, optionally followed by a space or a
// "T" and a time in one of timeFormats (midnight when there is none). The parts are parsed on
// their own, so a reading that a time zone would skip is read as written. Invalid when the text
// fits none of the formats.
QDateTime parse(const QString& text, const QStringList& dateFormats, const QStringList& timeFormats);

} // namespace WallClock
