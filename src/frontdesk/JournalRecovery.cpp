#include "frontdesk/JournalRecovery.h"

#include "card/CardOps.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/TDataM.h"

namespace JournalRecovery {

namespace {

using Operation = IssueJournal::Operation;

// A rewrite that reached the card: the card's record takes the new room, stay and image.
void recordRewrite(TDataM& data, const IssueJournal::Entry& entry)
{
    const IssueRecord& r = entry.record;
    const auto before = data.FindActiveRecord(entry.imageBefore, r.serial);
    if (!before)
        return;
    if (before->roomNo != r.roomNo)
        data.MoveCardRecord(entry.imageBefore, r.serial, before->roomNo, r.roomNo, r.imageHex);
    else
        data.ChangeCardStay(entry.imageBefore, r.serial, r.checkout, r.imageHex);
}

// The decision goes to the system log with the card's room and holder.
void logDecision(TDataM& data, const IssueJournal::Entry& entry, bool issued)
{
    data.WriteLog(cfg::texts().log(issued ? LogText::JournalIssued : LogText::JournalCancelled) +
                      QStringLiteral("%1, %2").arg(entry.id).arg(entry.record.serial),
                  LogType::JournalDecision, entry.record.roomNo, entry.record.holderName);
}

void record(TDataM& data, const IssueJournal::Entry& entry, Decision decision)
{
    const bool issued = decision == Decision::Issued;
    if (entry.operation == Operation::Rewrite) {
        if (issued)
            recordRewrite(data, entry);
        else // the card holds neither image for sure: its record goes
            data.CancelCardRecord(entry.imageBefore, entry.record.serial);
        IssueJournal(data.Conn).resolve(entry.id,
                                        issued ? IssueJournal::State::Issued : IssueJournal::State::Cancelled,
                                        data.currentOperatorTrueName());
        logDecision(data, entry, issued);
        return;
    }
    if (entry.operation == Operation::Issue && issued && entry.record.lostCard && entry.record.cardType == 0)
        data.CancelRoomCards(entry.record.roomNo); // the replacement's card exists: the lost ones go
    if (entry.operation == Operation::Issue) {
        QString error;
        if (!data.InsertIssueLog(entry.record, &error))
            throw DatabaseError(error);
    }
    if (!issued)
        data.CancelCardRecord(entry.record.imageHex, entry.record.serial);
    IssueJournal(data.Conn).resolve(entry.id,
                                    issued ? IssueJournal::State::Issued : IssueJournal::State::Cancelled,
                                    data.currentOperatorTrueName());
    logDecision(data, entry, issued);
}

// The record already follows the card: the issue's record is stored, or the erased card's record
// is no longer active.
bool recordFollows(TDataM& data, const IssueJournal::Entry& entry)
{
    const IssueRecord& r = entry.record;
    if (entry.operation == Operation::Erase)
        return r.imageHex.isEmpty() || !data.FindActiveRecord(r.imageHex, r.serial);
    if (entry.operation == Operation::Rewrite) // moved to the new image, or no record to move
        return data.FindActiveRecord(r.imageHex, r.serial) ||
               !data.FindActiveRecord(entry.imageBefore, r.serial);
    return data.HasRecordOf(r.serial, r.imageHex, entry.created);
}

// What the entry's card, lying on the encoder, says: the decision, or nothing when it is another
// card or holds neither the entry's image nor a blank one.
std::optional<Decision> decisionFromCard(const IssueJournal::Entry& entry, const CardOnEncoder& card)
{
    if (card.serial != entry.record.serial)
        return std::nullopt;
    const bool holdsEntryImage = card.result == CardResult::Done && card.imageHex == entry.record.imageHex;
    const bool blank = card.result == CardResult::Blank;
    if (entry.operation == Operation::Rewrite) {
        if (holdsEntryImage)
            return Decision::Issued;
        if (card.imageHex == entry.imageBefore)
            return Decision::Cancelled;
    } else if (entry.operation == Operation::Issue) {
        if (holdsEntryImage)
            return Decision::Issued;
        if (blank)
            return Decision::Cancelled;
    } else {
        if (blank)
            return Decision::Cancelled;
        if (holdsEntryImage)
            return Decision::Issued;
    }
    return std::nullopt;
}

} // namespace

std::optional<CardOnEncoder> ReadCardOnEncoder(CardOps& cards)
{
    TCard card;
    const CardResult result = cards.ReadCardOwnPort(card);
    if (result != CardResult::Done && result != CardResult::Blank)
        return std::nullopt;
    return CardOnEncoder{result, card.serial, card.contentHex};
}

bool Pending(TDataM& data)
{
    return !IssueJournal(data.Conn).pending().isEmpty();
}

Outcome Resolve(TDataM& data, const std::function<Decision(const IssueJournal::Entry&)>& ask,
                const std::optional<CardOnEncoder>& card)
{
    IssueJournal journal(data.Conn);
    Outcome outcome;
    for (const IssueJournal::Entry& entry : journal.pending()) {
        if (recordFollows(data, entry)) {
            journal.finish(entry.id, IssueJournal::State::Done);
            ++outcome.recorded;
            continue;
        }
        std::optional<Decision> decision = card ? decisionFromCard(entry, *card) : std::nullopt;
        if (decision) {
            ++outcome.fromCard;
            // An issue, a rewrite or an erase that never reached the card leaves nothing to record.
            const bool nothingHappened =
                (entry.operation != Operation::Erase) == (*decision == Decision::Cancelled);
            if (nothingHappened) {
                journal.finish(entry.id, IssueJournal::State::Failed);
                ++outcome.cancelled;
                continue;
            }
        } else {
            decision = ask(entry);
        }
        if (*decision == Decision::Later) {
            ++outcome.left;
            continue;
        }
        record(data, entry, *decision);
        ++(*decision == Decision::Issued ? outcome.issued : outcome.cancelled);
    }
    return outcome;
}

bool Decide(TDataM& data, int entryId, Decision decision)
{
    const auto entry = IssueJournal(data.Conn).entry(entryId);
    if (!entry || entry->state != IssueJournal::State::Pending || decision == Decision::Later)
        return false;
    record(data, *entry, decision);
    return true;
}

QString KindText(const IssueJournal::Entry& entry)
{
    const IssueRecord& r = entry.record;
    QString kind = r.cardType == 0 ? QStringLiteral("guest card") : r.cardTypeName.trimmed();
    if (kind.isEmpty())
        kind = QStringLiteral("card kind %1").arg(r.cardType);
    switch (entry.operation) {
    case Operation::Erase:
        return QStringLiteral("erase of ") + kind;
    case Operation::Rewrite:
        return QStringLiteral("rewrite of ") + kind;
    case Operation::Issue:
        break;
    }
    return kind;
}

} // namespace JournalRecovery
