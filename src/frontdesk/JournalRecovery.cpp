#include "frontdesk/JournalRecovery.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/TDataM.h"

namespace JournalRecovery {

namespace {

void record(TDataM& data, const IssueJournal::Entry& entry, Decision decision)
{
    QString error;
    if (!data.InsertIssueLog(entry.record, &error))
        throw DatabaseError(error);
    if (decision == Decision::Cancelled)
        data.CancelCardRecord(entry.record.imageHex, entry.record.serial);
    IssueJournal(data.Conn).resolve(
        entry.id, decision == Decision::Issued ? IssueJournal::State::Issued : IssueJournal::State::Cancelled,
        data.currentOperatorTrueName());
    data.WriteLog(
        cfg::texts().log(decision == Decision::Issued ? LogText::JournalIssued : LogText::JournalCancelled) +
            QStringLiteral("%1, %2").arg(entry.id).arg(entry.record.serial),
        LogType::JournalDecision, entry.record.roomNo, entry.record.holderName);
}

} // namespace

Outcome Resolve(TDataM& data, const std::function<Decision(const IssueJournal::Entry&)>& ask)
{
    IssueJournal journal(data.Conn);
    Outcome outcome;
    for (const IssueJournal::Entry& entry : journal.pending()) {
        if (data.HasRecordOf(entry.record.serial, entry.record.imageHex, entry.created)) {
            journal.finish(entry.id, IssueJournal::State::Done);
            ++outcome.recorded;
            continue;
        }
        const Decision decision = ask(entry);
        if (decision == Decision::Later) {
            ++outcome.left;
            continue;
        }
        record(data, entry, decision);
        ++(decision == Decision::Issued ? outcome.issued : outcome.cancelled);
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

} // namespace JournalRecovery
