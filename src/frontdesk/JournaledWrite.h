#pragma once

#include "card/CardResult.h"
#include "datastore/IssueJournal.h"

#include <QString>
#include <functional>

class CardOps;
class TCard;
class TDataM;

// A card write or erase inside an entry of the issue journal. The entry is committed just before
// the write (after the probe: a card that was never touched needs no entry). When the write is
// not confirmed the card is read back before anything is reported: the card holding the image
// meant is a write that succeeded; the card holding what it held before is a write that failed,
// and the entry is closed; anything else (the card gone, half written) leaves the entry open for
// the next start or `tolvane-db check` to resolve.
//
// A successful write leaves the entry open: the caller closes it (close()) once the record
// follows the card.
class JournaledWrite
{
public:
    struct Target
    {
        IssueJournal::Operation operation = IssueJournal::Operation::Issue;
        // The record as it is to be stored (issue), or as it stands (erase).
        IssueRecord record;
        qint64 serial = 0;   // the card the probe read
        QString imageBefore; // its image as the probe read it
        int trailerMode = 1; // the trailer the write puts on the card
    };

    JournaledWrite(CardOps& cards, TDataM& data, const QString& workstation);

    // Opens the entry (throws DatabaseError: a card that cannot be journaled is not written),
    // runs the write and settles a doubtful result from the card. Done when the card holds
    // `card`'s image.
    CardResult run(const Target& target, TCard& card, const std::function<CardResult()>& write);

    // The record followed the card: the entry is done.
    void close();
    // The entry left open (the card may hold part or all of the image).
    bool open() const { return m_open; }
    int entry() const { return m_entry; }

private:
    CardOps& m_cards;
    IssueJournal m_journal;
    QString m_workstation;
    int m_entry = 0;
    bool m_open = false;
};
