#pragma once

#include "datastore/Records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class DbConnection;

// The journal of cards about to be written or erased. A card is written before it is recorded; a
// desk that stops in between (a power cut) would leave a working key that no record knows, or an
// erased card whose record still counts. So the entry goes into the journal, committed, just before
// the first frame that changes the card; once the record follows the card the entry is done. An
// entry still pending at the next start is resolved: by the record when it follows the card, by
// the card itself when it lies on the encoder, otherwise by the operator.
//
// An issue entry holds the record as it is to be stored (its image the one being written); an
// erase entry holds the record of the card being erased (its image the one the card held); a
// rewrite entry (room or stay change, time-card update) holds the record as it is to become, and
// the image the card held before.
class IssueJournal
{
public:
    enum class State { Pending, Done, Failed, Issued, Cancelled };
    enum class Operation { Issue, Erase, Rewrite };
    struct Entry
    {
        int id = 0;
        QDateTime created;
        QString workstation;
        State state = State::Pending;
        Operation operation = Operation::Issue;
        IssueRecord record;  // as it was to be stored, or as it stood before the erase
        QString imageBefore; // a rewrite's image before it
    };

    explicit IssueJournal(DbConnection& connection) : m_connection(connection) {}

    // Appends a pending entry in a transaction of its own, committed before it returns. Throws
    // DatabaseError: a card that cannot be journaled must not be written.
    int begin(const IssueRecord& record, const QString& workstation, Operation operation = Operation::Issue,
              const QString& imageBefore = QString());
    // The entry's end: its record stored (Done), or the card not written (Failed). Never throws.
    void finish(int id, State state);
    QList<Entry> pending();
    std::optional<Entry> entry(int id);
    // An operator's decision on a pending entry (Issued or Cancelled). Throws DatabaseError.
    void resolve(int id, State decision, const QString& operatorName);

    static QString stateName(State state);
    static QString operationName(Operation operation);

private:
    QList<Entry> select(const QString& where, const QVariant& value);

    DbConnection& m_connection;
};
