#pragma once

#include <QDateTime>
#include <QList>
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

// A row of the system log.
struct LogEntry
{
    QString remark;
    QString operatorName; // empty: the connection's operator
    QDateTime when;
    int type = 0;
    QString workstation; // empty: the connection's workstation
    QString roomNo;      // of the card or room the row is about, when it is about one
    QString guestName;
};

// Every row of the system log is written here. The row carries the SHA-256 of the row before it
// (prev_hash) and of that hash with its own fields (row_hash): a row deleted or altered later
// breaks the chain, and Check finds it. Rows are chained in the order of their keys: the previous
// row is read and the new one inserted while no other desk can add one (a write transaction on
// SQLite, a table lock held to the end of the transaction on PostgreSQL). The workstation, room
// and guest name are cut to their columns; a remark or operator longer than its column is
// refused. Throws DatabaseError.
void Append(DbConnection& connection, const LogEntry& entry);

// Writes a log entry with its own time and operator (demonstration data; the desk writes through
// TDataM::WriteLog). Throws DatabaseError.
void InsertLogEntry(DbConnection& connection, const QString& remark, const QString& operatorName,
                    const QDateTime& when, int type);

// The hash a row carries: SHA-256 (hex) over the previous row's hash and the row's fields.
QString ChainHash(const QString& previousHash, const LogEntry& entry);

// What Check found wrong at a row.
struct ChainBreak
{
    enum class Kind {
        Altered,     // the row's fields or its hash were changed after it was written
        RowsMissing, // the row before it in the chain is gone (deleted)
        Unchained,   // a row without hashes after chained rows: written past the log writer
    };
    int id = 0;
    Kind kind = Kind::Altered;
};
struct ChainReport
{
    int rows = 0;
    int unchained = 0; // rows before the first chained one (written before the chain existed)
    QList<ChainBreak> breaks;
};
// Walks the whole log in key order. Throws DatabaseError.
ChainReport Check(DbConnection& connection);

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
