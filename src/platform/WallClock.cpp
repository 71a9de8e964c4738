/*
 * Parses a wall-clock reading by splitting it at the first space, or else at the first 'T'. Each
 * format list is tried in order and the first fit wins. The result is built with at(), so no time
 * zone is applied.
 */
#include "platform/WallClock.h"

#include <QStringList>

namespace WallClock {

QDateTime parse(const QString& text, const QStringList& dateFormats, const QStringList& timeFormats)
{
    const QString t = text.trimmed();
    qsizetype split = t.indexOf(u' ');
    if (split < 0)
        split = t.indexOf(u'T');
    const QString datePart = split < 0 ? t : t.left(split);
    const QString timePart = split < 0 ? QString() : t.mid(split + 1).trimmed();
    QDate date;
    for (const QString& format : dateFormats) {
        date = QDate::fromString(datePart, format);
        if (date.isValid())
            break;
    }
    if (!date.isValid())
        return {};
    if (timePart.isEmpty())
        return at(date);
    for (const QString& format : timeFormats) {
        const QTime time = QTime::fromString(timePart, format);
        if (time.isValid())
            return at(date, time);
    }
    // A valid date followed by an unreadable time gives an invalid result, not midnight.
    return {};
}

} // namespace WallClock
