#pragma once

#include "datastore/IssueJournal.h"

#include <functional>

class TDataM;

// Cards that may exist without a record: the pending entries of the issue journal, left by a desk
// that stopped between writing a card and recording it.
namespace JournalRecovery {

enum class Decision { Issued, Cancelled, Later };

struct Outcome
{
    int recorded = 0;  // the record was there (or the card was written again later): closed
    int issued = 0;    // recorded as issued on the operator's word
    int cancelled = 0; // recorded as cancelled on the operator's word
    int left = 0;      // still pending (the operator decides later)
};

// Closes every pending entry whose card has its record, and asks about each of the others.
// Throws DatabaseError.
Outcome Resolve(TDataM& data, const std::function<Decision(const IssueJournal::Entry&)>& ask);
// Records one entry as the operator decided: as issued (an active record, counted in its room) or
// as cancelled (a record, cancelled at once). False when the entry is not pending.
bool Decide(TDataM& data, int entryId, Decision decision);

} // namespace JournalRecovery
