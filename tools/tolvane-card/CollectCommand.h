#pragma once

// tolvane-card collect: the opening records of a lock's data cards, read on the encoder as the
// chosen collection screen reads them, stored as that screen stores them, and printed as CSV.

#include "records/DataCardCollection.h"
#include "records/PdaImport.h"

#include <QString>
#include <QTextStream>
#include <memory>
#include <optional>

class TDataM;
class TForm_Com;

namespace CollectCommand {

struct Options
{
    DataCards::Screen screen = DataCards::Screen::LockOpening;
    std::optional<QString> room; // the room box before the first card
    bool yes = false;            // no questions: wait for each next card at once
    // How long a card is awaited: the next card of the set, and a card taken off in the middle of
    // its reading.
    int cardWaitSeconds = DataCards::kDefaultCardReturnSeconds;
};

// SIGINT and SIGTERM end the collection at its next step instead of the process: the records
// stored so far are printed and the port is closed. A second signal ends the process.
void installStopSignals();
bool stopRequested();
// As if a signal had come (tests), and back.
void requestStop(bool stop);

// The screen named lock, access or patrol.
std::optional<DataCards::Screen> screenNamed(const QString& name);

// Where the questions between the cards go and their answers come from.
class Terminal
{
public:
    virtual ~Terminal() = default;
    // The question; true for yes.
    virtual bool ask(const QString& question) = 0;
    // A note for whoever watches (the card awaited).
    virtual void note(const QString& text) = 0;
};

// The controlling terminal (/dev/tty) for the prompts and notes, answers from it as well; with no
// terminal, answers are read from standard input without a prompt. "y" or "yes" is yes; anything
// else, or the end of the input, is no.
class ConsoleTerminal final : public Terminal
{
public:
    ConsoleTerminal();
    ~ConsoleTerminal() override;
    bool ask(const QString& question) override;
    void note(const QString& text) override;

private:
    struct Tty;
    std::unique_ptr<Tty> m_tty;
};

// The CSV of the records stored: a header line, then one line per record.
QString csvHeader();
QString csvLine(const DataCards::OpeningRecord& record);
// The first line of standard error: the series and the count of records.
QString summaryLine(const DataCards::Result& result);

// Runs the collection on the open encoder link and the open database. Writes the CSV to out, what
// the collection waits for (a card taken off, another card laid) and the summary (then, for an
// error, its code and text) to err. Returns the exit status: 0 on a normal end, otherwise the
// screen's code.
int run(TForm_Com& com, TDataM& data, const Options& options, Terminal& terminal, QTextStream& out,
        QTextStream& err);
// tolvane-card import-pda: the PDA screen's load of a handheld's export file on the open database,
// the records written printed as collect prints them; the summary and an error on err. Exit status
// 0 when the whole line was loaded, otherwise the general error's code (Failed).
int importPda(TDataM& data, const QString& file, PdaImport::Kinds kinds, QTextStream& out, QTextStream& err);

// The stored records as CSV on out, the summary and the ending on err; the exit status.
int report(const DataCards::Result& result, QTextStream& out, QTextStream& err);

} // namespace CollectCommand
