#pragma once

#include "datastore/LogStore.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <memory>

class PagedQuery;
class TDataM;

// The system log of one day.
namespace SystemLog {

struct Period
{
    QDateTime begin;
    QDateTime end;
};
// 00:00:00 to 23:59:59 of the day: an entry at 23:59:59.5 is not the day's.
Period DayBounds(const QDate& day);
// The day's entries on the log list (Q_log), in the log's order. Throws DatabaseError.
void OpenDay(TDataM& data, const QDate& day);

} // namespace SystemLog

// The card history: issued cards by issue period, card kind, room and status.
namespace CardHistory {

// The card kinds of the kind list, in its order, as the records keep them: the guest card, the
// staff and function kinds, the setting card, the three power cards (113-115) and the guide card.
inline constexpr std::array<int, 15> kKinds{0, 6, 4, 5, 12, 10, 3, 1, 2, 7, 8, 113, 114, 115, 242};
inline const QTime kFirstDayTime{0, 0, 1};

// The kind list: the names of the kinds above, as their cards read back, then the no-filter entry.
QStringList KindEntries();
// The name of a recorded card kind (a card-type entry, a power card or the guide card).
QString KindName(int recordedKind);
// The status list: the names of the active, cancelled, cancelled-without-card and lost-card
// cancellation codes, then the no-filter entry.
QStringList StatusEntries();
// The text a field of a card record shows: a status code by its name, the start and end of a
// power card (a mark, not a time) as "no end"; other values as the caller shows them (empty).
QString FieldText(const QString& field, const QVariant& value);
// The room list: the room numbers in the rooms' order, a number that repeats its predecessor skipped,
// then the no-filter entry. Throws DatabaseError.
QStringList RoomEntries(TDataM& data);

// What the screen's lists and dates hold when the search runs.
struct Request
{
    QDate firstDay;
    QDate lastDay;
    QTime shownAt; // the time of day the screen was shown: the end of the period on the last day
    QString kindText;
    int kindEntry = -1; // the selected entry of the kind list, -1 for none
    QString roomText;
    QString statusText; // an entry of the status list, or a status code typed
};
// From the first day at 00:00:01 to the last day at the time the screen was shown. A list whose text is
// empty or the no-filter entry adds no condition; a kind entry beyond the list (a text typed that names
// no kind) finds no card.
LogStore::CardFilter FilterOf(const Request& request);

struct Result
{
    std::unique_ptr<PagedQuery> rows;
    QString error; // the engine's text when the search failed
    bool ok() const { return rows != nullptr; }
};
Result Search(TDataM& data, const Request& request);

} // namespace CardHistory
