/*
 * Holds the steps every special-card issue shares. An issue runs inside runInto, which turns an
 * Eic into result.except and a FixedRefusal into result.message. The issue first checks rights
 * with requireRight and the card with probe, which leaves the probed card in the result.
 * writeAndRecord then takes that card's serial, writes inside a journal entry and judges the
 * result by a table; once the card is written, it stores the issue record and the system-log line.
 */
#include "specialcards/SpecialIssue.h"

#include "card/CardOps.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/TDataM.h"
#include "frontdesk/ExceptTables.h"
#include "frontdesk/JournaledWrite.h"
#include "specialcards/SpecialExceptTables.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSpecialIssue, "tolvane.specialcards", QtInfoMsg)

namespace SpecialIssue {

QString notANewCardText()
{
    return cfg::texts().except(Except::NotANewCard);
}

void requireRight(TDataM& data, const char* code)
{
    // Only the low byte of the right value counts, so 0x100 is refused.
    if ((data.CheckRight(QLatin1String(code)) & 0xFF) == 0)
        throw Eic(Except::RightRefused);
}

CardResult probe(CardOps& cards, const ExceptTable& table, Result& result)
{
    // Stored before judging, so a refused result still shows the code and the card that was read.
    result.probeResult = cards.ReadCardOwnPort(result.probed);
    const int refusal = table(result.probeResult);
    // The not-named entry is tested before the non-zero test, so it becomes the fixed text rather
    // than an Eic.
    if (refusal == ExceptTable::kNotNamed)
        throw FixedRefusal(notANewCardText());
    if (refusal != 0)
        throw Eic(refusal);
    return result.probeResult;
}

QString logTextFor(const QString& cardName)
{
    const TextTables& t = cfg::texts();
    return cardName.isEmpty() ? t.log(LogText::SpecialCardWithoutName)
                              : t.log(LogText::SpecialCardIssued) + cardName;
}

IssueRecord recordOf(const TCard& card, int kind, const QString& kindName)
{
    IssueRecord r;
    r.serial = card.serial;
    r.imageHex = card.contentHex;
    r.publishOperator = card.operatorName;
    r.checkin = card.start;
    r.checkout = card.end;
    r.holderName = card.holderName;
    r.remark = card.remark;
    r.cardType = kind;
    r.cardTypeName = kindName;
    // Only a loss value of 1 counts as lost.
    r.lostCard = card.loss == 1;
    return r;
}

namespace {

void record(TDataM& data, Result& result, const IssueRecord& record, const QString& logText)
{
    // The card is written and works from here on: record keeping never reports it as failed,
    // and never fails silently.
    result.record = record;
    result.recordStored = data.InsertIssueLog(result.record, &result.recordError);
    try {
        data.WriteLog(logText, LogType::SpecialCardIssue);
        result.logStored = true;
    } catch (const DatabaseError& e) {
        result.logError = QString::fromUtf8(e.what());
        qCCritical(lcSpecialIssue).noquote()
            << "Card" << record.serial
            << "was written; its system-log line could not be stored:" << result.logError;
    }
}

} // namespace

void writeAndRecord(CardOps& cards, TDataM& data, TCard& card, const Write& w, Result& result)
{
    result.writeAttempted = true;
    // The serial comes from the probe, so probe must have run first on the same Result.
    card.serial = result.probed.serial;
    cards.PrepareImage(card);
    // Built before the write so that the journal entry carries the intended record.
    const IssueRecord intended = w.record(card);
    JournaledWrite journaled(cards, data, cfg::sys().workstationId);
    const JournaledWrite::Target target{IssueJournal::Operation::Issue, intended, result.probed.serial,
                                        result.probed.contentHex, w.trailerMode};
    result.writeResult = journaled.run(
        target, card, [&] { return w.write ? w.write(card) : cards.WriteCardVerified(card, w.trailerMode); });
    const ExceptTable& failures = w.failures ? *w.failures : SpecialExceptTables::kVerifiedWrite;
    if (const int failure = failures(result.writeResult))
        throw Eic(failure);
    result.written = true;
    record(data, result, intended, w.logText);
    // When the record was not stored, the journal entry stays open.
    if (result.recordStored)
        journaled.close();
}

void runInto(Result& result, const std::function<void()>& issue)
{
    try {
        issue();
    } catch (const Eic& e) {
        result.except = e.code();
    } catch (const FixedRefusal& r) {
        result.message = r.text();
    }
}

} // namespace SpecialIssue
