/*
 * Builds the queries behind the system-log day view and the card-history search. SystemLog turns a
 * date into the day's bounds and opens the log list over them. CardHistory fills the kind, status
 * and room lists, each ending with the no-filter label. It turns what the screen holds into a
 * LogStore::CardFilter, mapping list entries back to kind numbers and status codes. Search runs
 * that filter and returns the rows or the engine's text. The lists and FilterOf share the kKinds
 * order and the statusCodes order, so an entry's index or name maps back to what built it.
 */
#include "admin/LogQueries.h"

#include "card/TCard.h"
#include "config/Settings.h"
#include "config/StatusNames.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/PagedQuery.h"
#include "datastore/TDataM.h"
#include "platform/WallClock.h"
#include "specialcards/GuideCard.h"
#include "specialcards/PowerCards.h"

namespace SystemLog {

Period DayBounds(const QDate& day)
{
    return {WallClock::at(day, QTime(0, 0, 0)), WallClock::at(day, QTime(23, 59, 59))};
}

void OpenDay(TDataM& data, const QDate& day)
{
    const Period period = DayBounds(day);
    // OpenLog fills data.Q_log; a DatabaseError is not caught here and reaches the caller.
    LogStore::OpenLog(data.Q_log, period.begin, period.end);
}

} // namespace SystemLog

namespace CardHistory {
namespace {

// The text of a list names a condition unless it is empty or the no-filter entry.
bool filters(const QString& text)
{
    // Compared with the current All label, so a typed text equal to that label also adds no
    // condition.
    return !text.isEmpty() && text != cfg::texts().label(Label::All);
}

// The status list's order; statusCodeOf searches in it, so if two codes shared a name the first
// would win.
std::array<QString, 4> statusCodes()
{
    const StatusCodes& codes = cfg::codes();
    return {codes.GC_AVAILABLE, codes.GC_ISCANCEL, codes.GC_NOCARDCANCEL, codes.GC_LOSSCANCEL};
}

// The status code of an entry of the status list; a code typed stays as it is.
QString statusCodeOf(const QString& entry)
{
    for (const QString& code : statusCodes())
        if (StatusNames::name(code) == entry)
            return code;
    // A text that names no code is used as the code itself, e.g. a status code typed into the
    // list.
    return entry;
}

} // namespace

QString KindName(int recordedKind)
{
    // Indices 0 to kCardTypeCount-1 read the card-type table; the guide kind and every other
    // number fall through.
    if (recordedKind >= 0 && recordedKind < cfg::kCardTypeCount)
        return cfg::cardTypes()[static_cast<size_t>(recordedKind)].card_name;
    if (recordedKind == GuideCard::kKind)
        return GuideCard::KindName();
    // Any number that is neither a card-type index nor the guide kind is named as a power card.
    return TCard::PowerCardName(recordedKind);
}

QStringList KindEntries()
{
    QStringList entries;
    // Entry i is kKinds[i]; FilterOf relies on this when it maps kindEntry back to a kind.
    for (int kind : kKinds)
        entries.append(KindName(kind));
    entries.append(cfg::texts().label(Label::All));
    return entries;
}

QStringList StatusEntries()
{
    QStringList entries;
    for (const QString& code : statusCodes())
        entries.append(StatusNames::name(code));
    entries.append(cfg::texts().label(Label::All));
    return entries;
}

QString FieldText(const QString& field, const QVariant& value)
{
    // Any field whose name ends in status_code, in any case, shows the status name.
    if (field.endsWith(QLatin1String("status_code"), Qt::CaseInsensitive))
        return StatusNames::name(value.toString());
    const bool period = field.compare(QLatin1String("checkin_datetime"), Qt::CaseInsensitive) == 0 ||
                        field.compare(QLatin1String("checkout_datetime"), Qt::CaseInsensitive) == 0;
    if (!period)
        return {};
    // Lists show date-times as text already; reports keep the value.
    const bool mark =
        value.typeId() == QMetaType::QDateTime
            ? value.toDateTime() == PowerCards::Mark()
            : value.toString() == PowerCards::Mark().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (mark)
        return cfg::texts().label(Label::NoEnd);
    return {};
}

QStringList RoomEntries(TDataM& data)
{
    // Reopened first so the list reflects the rooms as they are now; only a room number equal to
    // the one just before it is dropped, so repeats that are not adjacent stay.
    data.ReopenRoomsWithTypes();
    const DataSet& rooms = data.Q_setroom;
    QStringList entries;
    const int column = rooms.fieldIndex(QStringLiteral("room_no"));
    for (int row = 0; row < rooms.recordCount(); ++row) {
        const QString room = rooms.value(row, column).toString();
        if (entries.isEmpty() || entries.last() != room)
            entries.append(room);
    }
    entries.append(cfg::texts().label(Label::All));
    return entries;
}

LogStore::CardFilter FilterOf(const Request& request)
{
    LogStore::CardFilter filter;
    filter.from = WallClock::at(request.firstDay, kFirstDayTime);
    // The period ends at the time the screen was shown: shown at 14:30, a card issued on the last
    // day at 15:00 is not found.
    filter.to = WallClock::at(request.lastDay, request.shownAt);
    if (filters(request.kindText)) {
        const bool listed = request.kindEntry >= 0 && request.kindEntry < static_cast<int>(kKinds.size());
        // kindEntry -1 with a non-empty kind text also gives -1, which finds no card.
        filter.cardType = listed ? kKinds[static_cast<size_t>(request.kindEntry)] : -1;
    }
    if (filters(request.roomText))
        filter.room = request.roomText;
    if (filters(request.statusText))
        filter.status = statusCodeOf(request.statusText);
    return filter;
}

Result Search(TDataM& data, const Request& request)
{
    try {
        return {LogStore::CardHistory(data.Conn, FilterOf(request)), QString()};
    } catch (const DatabaseError& e) {
        // A null rows pointer is what Result::ok reads as failure.
        return {nullptr, e.message()};
    }
}

} // namespace CardHistory
