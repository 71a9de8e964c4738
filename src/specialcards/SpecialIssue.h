#pragma once

#include "card/CardResult.h"
#include "card/TCard.h"
#include "datastore/Records.h"

#include <QString>
#include <exception>
#include <functional>

class CardOps;
class TDataM;
struct ExceptTable;

// What the special-card issues (staff, function, setting, power-switch and guide cards) share:
// the result they hand back, the probe of the card on the encoder, the write, and the records
// that follow a written card.
namespace SpecialIssue {

// The fixed text shown when the probe finds a card that is neither blank nor refused by name.
QString notANewCardText();

struct Result
{
    int except = 0;  // the "except" entry of the refusal or failure; 0 when the card was written
    QString message; // a fixed text in place of an entry
    CardResult probeResult = CardResult::NoCard;
    TCard probed; // the card as the probe read it
    CardResult writeResult = CardResult::Done;
    bool writeAttempted = false; // the refusals before the write had all passed
    bool written = false;
    TCard card;         // the card as written (serial, image)
    IssueRecord record; // its issue_card_log row
    // After a good write: false when the record could not be stored (the card works, nothing
    // knows it); recordError says why. The same for the system-log row.
    bool recordStored = false;
    QString recordError;
    bool logStored = false;
    QString logError;

    bool refused() const { return !written; }
};

// A refusal with a fixed text rather than an "except" entry.
class FixedRefusal : public std::exception
{
public:
    explicit FixedRefusal(QString text) : m_text(std::move(text)) {}
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return "FixedRefusal"; }

private:
    QString m_text;
};

// Throws Eic 81 when the current operator's group does not hold the right.
void requireRight(TDataM& data, const char* code);
// Reads the card on the encoder (opening the port for itself) and judges it by the table:
// throws Eic with the entry, or FixedRefusal for a code the table does not name. The result
// code of a card that may be written.
CardResult probe(CardOps& cards, const ExceptTable& table, Result& result);
// How a special card is written and recorded.
struct Write
{
    int trailerMode = 1;
    // The record of the card as it will be written (serial and image already in place).
    std::function<IssueRecord(const TCard&)> record;
    QString logText;
    // The write itself (default: with read-back) and the table of its failures (default: the
    // verified write's).
    std::function<CardResult(TCard&)> write;
    const ExceptTable* failures = nullptr;
};
// Writes the card on the probed card inside a journal entry (a doubtful result is settled by
// reading the card back) and throws Eic when the table names the result a failure; then stores
// the record and the system-log line (type 5): neither failure makes the card count as failed,
// each is reported in the result, and the journal entry stays open while the record is missing.
void writeAndRecord(CardOps& cards, TDataM& data, TCard& card, const Write& write, Result& result);
// The log line of an issued card: "log" entry 19 followed by the card's name, or "log" entry 5
// alone when the name is empty.
QString logTextFor(const QString& cardName);

// The record every special card shares: serial, image, operator, status, times, kind, name.
IssueRecord recordOf(const TCard& card, int kind, const QString& kindName);

// Runs one issue: an Eic ends it with its entry, a FixedRefusal with its text; any other
// exception (the database, a port error) passes to the caller.
void runInto(Result& result, const std::function<void()>& issue);

} // namespace SpecialIssue
