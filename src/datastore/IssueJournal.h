#pragma once

#include "datastore/Records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class DbConnection;

// The journal of cards about to be written. A card is written before it is recorded; a desk that
// stops in between (a power cut) would leave a working key that no record knows. So the intended
// record goes into the journal, committed, before the write; once the record is stored the entry
// is done. An entry still pending at the next start is resolved: by the record when it exists,
// otherwise by the operator, who records the card as issued or as cancelled.
class IssueJournal
{
public:
    enum class State { Pending, Done, Failed, Issued, Cancelled };
    struct Entry
    {
        int id = 0;
        QDateTime created;
        QString workstation;
        State state = State::Pending;
        IssueRecord record; // as it was to be stored
    };

    explicit IssueJournal(DbConnection& connection) : m_connection(connection) {}

    // Appends a pending entry in a transaction of its own, committed before it returns. Throws
    // DatabaseError: a card that cannot be journaled must not be written.
    int begin(const IssueRecord& intended, const QString& workstation);
    // The entry's end: its record stored (Done), or the card not written (Failed). Never throws.
    void finish(int id, State state);
    QList<Entry> pending();
    std::optional<Entry> entry(int id);
    // An operator's decision on a pending entry (Issued or Cancelled). Throws DatabaseError.
    void resolve(int id, State decision, const QString& operatorName);

    static QString stateName(State state);

private:
    QList<Entry> select(const QString& where, const QVariant& value);

    DbConnection& m_connection;
};
