/*
 * Converts values between Qt and the SQL engines. Date-times are written as the fixed wall-clock
 * text yyyy-MM-ddTHH:mm:ss.zzz and read back as wall-clock QDateTimes, never shifted between
 * zones. toBindable prepares values before they are bound and fromResult normalises cells read
 * back, so both engines hand the callers the same types. parse tries a fixed-layout reader before
 * the general WallClock parser, and literal and quoted build inline SQL text.
 */
#include "datastore/SqlValue.h"

#include "platform/WallClock.h"

#include <QLocale>
#include <QSet>

namespace SqlValue {
namespace {

const QString kCanonicalFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

QDateTime wallClock(const QDate& date, const QTime& time)
{
    return WallClock::at(date, time);
}

} // namespace

// The C locale keeps the digits and separators independent of the user's locale. The result is
// always 23 characters: a time such as 09:05:03.007 keeps its three-digit milliseconds.
QString canonical(const QDateTime& when)
{
    // The reading as it stands: wall-clock values are never converted between zones.
    return QLocale::c().toString(when.date(), u"yyyy-MM-dd") + u'T' +
           QLocale::c().toString(when.time(), u"HH:mm:ss.zzz");
}

namespace {

// The canonical form read without the general parser: this runs for every date-time cell a screen reads.
QDateTime parseCanonical(QStringView t)
{
    // Position 10 accepts 'T' or a space, so both forms take this fast path. Any other length,
    // such as text without milliseconds, returns an invalid value and falls through to the general
    // parser.
    if (t.size() != 23 || t[4] != u'-' || t[7] != u'-' || (t[10] != u'T' && t[10] != u' ') || t[13] != u':' ||
        t[16] != u':' || t[19] != u'.')
        return {};
    // A non-digit clears ok but the loop goes on. The number it produces is then thrown away by
    // the ok check that follows.
    auto number = [&](qsizetype from, qsizetype length, bool* ok) {
        int n = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                *ok = false;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    bool ok = true;
    const QDate date(number(0, 4, &ok), number(5, 2, &ok), number(8, 2, &ok));
    const QTime time(number(11, 2, &ok), number(14, 2, &ok), number(17, 2, &ok), number(20, 3, &ok));
    // Date and time validity reject impossible fields such as month 13 or hour 24. The caller then
    // falls back to WallClock::parse.
    if (!ok || !date.isValid() || !time.isValid())
        return {};
    return wallClock(date, time);
}

} // namespace

QDateTime parse(const QString& text)
{
    // For example, text ending in "T09:05" fails the fast path and is tried against the date
    // format combined with the three time formats.
    if (const QDateTime fast = parseCanonical(text); fast.isValid())
        return fast;
    static const QStringList dates{QStringLiteral("yyyy-MM-dd")};
    static const QStringList times{QStringLiteral("HH:mm:ss.zzz"), QStringLiteral("HH:mm:ss"),
                                   QStringLiteral("HH:mm")};
    return WallClock::parse(text, dates, times);
}

QVariant toBindable(const QVariant& value, Engine engine)
{
    // An invalid value becomes a null QString-typed variant, so a NULL is bound with a type.
    if (!value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QVariant(canonical(dt)) : QVariant(QMetaType::fromType<QString>());
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        // A date is bound as the canonical text of its midnight, ending in "T00:00:00.000".
        return d.isValid() ? QVariant(canonical(wallClock(d, QTime(0, 0))))
                           : QVariant(QMetaType::fromType<QString>());
    }
    case QMetaType::QString: {
        const QString s = value.toString();
        // A null QString is bound as empty text, so a string never becomes SQL NULL here.
        return s.isNull() ? QVariant(QStringLiteral("")) : value;
    }
    case QMetaType::Bool:
        // SQLite receives 1 or 0; PostgreSQL keeps the boolean.
        return engine == Engine::SQLite ? QVariant(value.toBool() ? 1 : 0) : value;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QVariant(value.toInt());
    // Unsigned and long types are widened to qlonglong, and the small integer types above to int.
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QVariant(value.toLongLong());
    default:
        return value;
    }
}

QVariant fromResult(const QVariant& value, bool isNull, bool dateTimeColumn)
{
    if (isNull)
        return {};
    // A cell is treated as a date-time when the caller names it so or when the driver returned a
    // QDateTime.
    if (dateTimeColumn || value.typeId() == QMetaType::QDateTime) {
        if (value.typeId() == QMetaType::QDateTime) {
            // The PostgreSQL driver hands over the stored reading; keep it as a wall-clock value.
            const QDateTime dt = value.toDateTime();
            return dt.isValid() ? QVariant(wallClock(dt.date(), dt.time())) : QVariant();
        }
        if (value.typeId() == QMetaType::QString) {
            const QDateTime dt = parse(value.toString());
            // Text that cannot be parsed is returned unchanged instead of as null.
            return dt.isValid() ? QVariant(dt) : value;
        }
        return value;
    }
    // Booleans read back as 1 or 0, matching what SQLite stores.
    if (value.typeId() == QMetaType::Bool)
        return QVariant(value.toBool() ? 1 : 0);
    return value;
}

bool isDateTimeColumn(const QString& columnName)
{
    static const QSet<QString> columns{
        QStringLiteral("losttime"),          QStringLiteral("publish_datetime"),
        QStringLiteral("cancel_datetime"),   QStringLiteral("checkin_datetime"),
        QStringLiteral("checkout_datetime"), QStringLiteral("the_time"),
        QStringLiteral("unlock_time"),       QStringLiteral("get_time"),
        QStringLiteral("created_datetime"),  QStringLiteral("resolved_datetime")};
    // Only these ten names are date-time columns; they are matched after lowercasing.
    return columns.contains(columnName.toLower());
}

QString literal(const QDateTime& when, Engine engine)
{
    const QString text = quoted(canonical(when));
    // PostgreSQL gets a typed literal, for example TIMESTAMP '…T09:05:03.007'. SQLite gets the
    // bare quoted text.
    return engine == Engine::PostgreSQL ? QStringLiteral("TIMESTAMP ") + text : text;
}

QString quoted(const QString& text)
{
    QString out = text;
    // Each single quote is doubled, so it's becomes 'it''s'.
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

} // namespace SqlValue
