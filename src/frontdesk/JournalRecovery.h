#pragma once

#include "card/CardResult.h"
#include "datastore/IssueJournal.h"

#include <functional>
#include <optional>

class CardOps;
class TDataM;

// Cards that may have been written or erased without their record following: the pending entries
// of the issue journal, left by a desk that stopped in between, or by a write whose card left the
// encoder before it could be read back.
namespace JournalRecovery {

enum class Decision { Issued, Cancelled, Later };

// The card lying on the encoder, as a read found it.
struct CardOnEncoder
{
    CardResult result = CardResult::NoCard;
    qint64 serial = 0;
    QString imageHex;
};
// Reads the card on the encoder (opening the port for itself); nothing when no card answers.
std::optional<CardOnEncoder> ReadCardOnEncoder(CardOps& cards);

// True when any entry is pending (worth reading the card on the encoder for).
bool Pending(TDataM& data);

struct Outcome
{
    int recorded = 0;  // the record was there (or the card was written again later): closed
    int issued = 0;    // recorded as issued (on the operator's word or from the card)
    int cancelled = 0; // recorded as cancelled or as not written (on the operator's word or from the card)
    int fromCard = 0;  // of these, decided from the card on the encoder
    int left = 0;      // still pending (the operator decides later)
};

// Closes every pending entry whose record follows its card; decides each entry whose card lies on
// the encoder from the card's own bytes (the image of the entry: issued, or for an erase not
// erased; a blank card: not issued, or erased); asks about each of the others. Throws
// DatabaseError.
Outcome Resolve(TDataM& data, const std::function<Decision(const IssueJournal::Entry&)>& ask,
                const std::optional<CardOnEncoder>& card = std::nullopt);
// Records one entry as the operator decided. An issue entry: as issued (an active record,
// counted in its room) or as cancelled (a record, cancelled at once). An erase entry: issued keeps
// the card's record active (the card still opens), cancelled cancels it. False when the entry is
// not pending.
bool Decide(TDataM& data, int entryId, Decision decision);

// "guest", "floor card", "erase of guest card", ... for lists.
QString KindText(const IssueJournal::Entry& entry);

} // namespace JournalRecovery
