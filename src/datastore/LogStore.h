#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

class DataSet;
class DbConnection;
class PagedQuery;

// What the desk looks back at: the system log of a period, the card history, and the tidy-up of old
// card records.
namespace LogStore {

// The log entries written from begin to end (both included) on the log list (Q_log), in the log's
// order. Throws DatabaseError.
void OpenLog(DataSet& log, const QDateTime& begin, const QDateTime& end);

// Writes a log entry with its own time and operator (demonstration data; the desk writes through
// TDataM::WriteLog). Throws DatabaseError.
void InsertLogEntry(DbConnection& connection, const QString& remark, const QString& operatorName,
                    const QDateTime& when, int type);

// A card-history search: the issue period (both ends included) and the conditions in use.
struct CardFilter
{
    QDateTime from;
    QDateTime to;
    std::optional<int> cardType;
    std::optional<QString> room;
    std::optional<QString> status;
};
// The card records of the filter, oldest issue first, read a page at a time. Throws DatabaseError.
std::unique_ptr<PagedQuery> CardHistory(DbConnection& connection, const CardFilter& filter);

// Deletes the card records issued from begin to end (both included) whose status is not the active
// code; a record without a status is kept too. Returns the number deleted. Throws DatabaseError.
int DeleteInactiveRecords(DbConnection& connection, const QDateTime& begin, const QDateTime& end,
                          const QString& activeCode);

} // namespace LogStore
