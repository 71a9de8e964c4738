/*
 * Runs the collect and import-pda commands from a terminal. run hands a TerminalDesk to the
 * collection, which calls back into it for confirmations, wait notes and the room box and lock
 * time that the desk keeps. report then prints the stored records as CSV on out and the summary on
 * err. One stop flag, set by the SIGINT/SIGTERM handler or by requestStop, is read by the desk's
 * wait answers and by the line reader behind ConsoleTerminal::ask. installStopSignals must run
 * before run for a signal to end the collection rather than the process.
 */
#include "CollectCommand.h"

#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "records/CollectionTexts.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace CollectCommand {

using namespace DataCards;

namespace {

// Seconds included; used for both times of each CSV row.
constexpr char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

// A field is quoted only when it holds a comma, a quote or a newline, and inner quotes are
// doubled: 12,"A" becomes "12,""A""".
QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// volatile sig_atomic_t, because the handler writes it while ordinary code reads it.
volatile std::sig_atomic_t g_stop = 0;

// C linkage for the function handed to sigaction; it only sets the flag.
extern "C" void onStopSignal(int)
{
    g_stop = 1;
}

// The terminal's side of a collection: the room box and lock time are kept here; the waits end
// when a signal came (the collection itself ends them when the card wait has passed).
class TerminalDesk final : public CollectionDesk
{
public:
    // The desk holds references to options, terminal and err, so it must not outlive them. m_room
    // starts empty when no --room was given.
    TerminalDesk(const Options& options, Terminal& terminal, QTextStream& err)
        : m_options(options), m_terminal(terminal), m_err(err)
    {
        m_room = options.room.value_or(QString());
    }

    bool confirmNextCard(int card, const QString&, const QString& text) override
    {
        // With --yes every next card is confirmed without a question.
        if (m_options.yes)
            return true;
        return m_terminal.ask(QStringLiteral("%1 [card %2] (y/n) ").arg(text).arg(card));
    }
    void waitingForCard(int card, bool waiting) override
    {
        // Only the start of a wait prints a note; its end is silent.
        if (waiting)
            m_terminal.note(QStringLiteral("waiting for data card %1").arg(card));
    }
    WaitRequest waitRequest() override
    {
        // Quit once a stop is requested; otherwise the collection keeps waiting until its own card
        // wait has passed.
        return stopRequested() ? WaitRequest::Quit : WaitRequest::KeepWaiting;
    }
    void cardAway(int card, bool away) override
    {
        // Only a card taken away is reported; its return is silent.
        if (away)
            say(cardAwayText(card));
    }
    void otherCardLaid(int card, const QByteArray& uid) override { say(otherCardText(card, uid)); }
    bool interrupted() override { return stopRequested(); }
    QString roomBox() const override { return m_room; }
    void setRoomBox(const QString& roomNo) override { m_room = roomNo; }
    QDateTime lockTime() const override { return m_lockTime; }
    void setLockTime(const QDateTime& when) override { m_lockTime = when; }

private:
    void say(const QString& text)
    {
        m_err << text << '\n';
        m_err.flush();
    }

    const Options& m_options;
    Terminal& m_terminal;
    QTextStream& m_err;
    QString m_room;
    QDateTime m_lockTime;
};

// One line from fd, given up when a stop is requested; none at the end of the input.
std::optional<QByteArray> readLineUnlessStopped(int fd)
{
    // Reads one byte at a time, so nothing after the newline is taken from fd. It polls in 200 ms
    // slices, so a stop request is seen within that time even when no input arrives.
    QByteArray line;
    for (;;) {
        if (stopRequested())
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 200);
        // EINTR, as caused by the stop signal, loops back to the flag check; any other poll error
        // ends the read with nothing.
        if (ready < 0 && errno != EINTR)
            return std::nullopt;
        if (ready <= 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // End of input or a read error returns what was gathered so far, or nothing when the line
        // is empty. A carriage return before the newline stays in the line.
        if (n <= 0)
            return line.isEmpty() ? std::nullopt : std::optional<QByteArray>(line);
        if (c == '\n')
            return line;
        line.append(c);
    }
}

} // namespace

std::optional<Screen> screenNamed(const QString& name)
{
    // Names are matched exactly and case-sensitively, so "Lock" yields nothing.
    if (name == QLatin1String("lock"))
        return Screen::LockOpening;
    if (name == QLatin1String("access"))
        return Screen::AccessControl;
    if (name == QLatin1String("patrol"))
        return Screen::Patrol;
    return std::nullopt;
}

struct ConsoleTerminal::Tty
{
    QFile file{QStringLiteral("/dev/tty")};
};

ConsoleTerminal::ConsoleTerminal() : m_tty(std::make_unique<Tty>())
{
    // When /dev/tty cannot be opened, m_tty is dropped: ask then reads standard input without a
    // prompt, and note prints nothing.
    if (!m_tty->file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        m_tty.reset();
}

ConsoleTerminal::~ConsoleTerminal() = default;

bool ConsoleTerminal::ask(const QString& question)
{
    int fd = STDIN_FILENO;
    if (m_tty) {
        m_tty->file.write(question.toUtf8());
        fd = m_tty->file.handle();
    }
    // A stop, the end of input or an empty line all become an empty word and so count as no. "Y"
    // and " yes " count as yes after trimming and lower-casing.
    const QByteArray word = readLineUnlessStopped(fd).value_or(QByteArray()).trimmed().toLower();
    return word == "y" || word == "yes";
}

void ConsoleTerminal::note(const QString& text)
{
    if (m_tty)
        m_tty->file.write((text + u'\n').toUtf8());
}

QString csvHeader()
{
    // The column order here must match the field order in csvLine.
    return QStringLiteral("card_type,card_no,room_no,unlock_time,get_time,issue_log_id");
}

QString csvLine(const OpeningRecord& r)
{
    // Numbers are written bare; only the card type and room are quoted when needed.
    return QStringList{csvField(r.cardType),
                       QString::number(r.cardNo),
                       csvField(r.roomNo),
                       r.unlockTime.toString(QLatin1String(kTimeFormat)),
                       r.getTime.toString(QLatin1String(kTimeFormat)),
                       QString::number(r.issueLogId)}
        .join(u',');
}

QString summaryLine(const Result& result)
{
    // A negative series prints as "none". For example, series 3 with 40 counted, 38 stored and 2
    // already stored gives "series 3, 40 records read, 38 stored, 2 stored before".
    const QString series = result.series < 0 ? QStringLiteral("none") : QString::number(result.series);
    QString line = QStringLiteral("series %1, %2 records read, %3 stored")
                       .arg(series)
                       .arg(result.counted)
                       .arg(result.stored.size());
    if (result.alreadyStored > 0)
        line += QStringLiteral(", %1 stored before").arg(result.alreadyStored);
    return line;
}

void installStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read returns; the second signal ends the process as usual.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested()
{
    return g_stop != 0;
}

void requestStop(bool stop)
{
    g_stop = stop ? 1 : 0;
}

int run(TForm_Com& com, TDataM& data, const Options& options, Terminal& terminal, QTextStream& out,
        QTextStream& err)
{
    TerminalDesk desk(options, terminal, err);
    // PrepareEncoder comes before Collect and RestoreEncoder after it. If Collect throws,
    // RestoreEncoder is skipped and the exception leaves run for the caller to handle.
    PrepareEncoder(com);
    const Result result = Collect(com, data, desk, Request{options.screen, options.cardWaitSeconds});
    try {
        RestoreEncoder(com);
    } catch (const std::exception&) {
        // the records are read; the keys are loaded again by the next desk that opens the port
    }
    // report runs even when restoring failed, so the records read are still printed.
    return report(result, out, err);
}

int report(const Result& result, QTextStream& out, QTextStream& err)
{
    // The header is written even when there are no records, and out is flushed before anything
    // goes to err.
    out << csvHeader() << '\n';
    for (const OpeningRecord& r : result.stored)
        out << csvLine(r) << '\n';
    out.flush();
    err << summaryLine(result) << '\n';
    // The code line appears only for an ending other than Completed; NotADataCard adds its own
    // explanation line after it.
    if (result.code != Code::Completed) {
        err << QStringLiteral("code %1").arg(static_cast<int>(result.code));
        if (!result.text.isEmpty())
            err << ": " << result.text;
        err << '\n';
    }
    if (result.code == Code::NotADataCard)
        err << notADataCardText() << '\n';
    if (!result.detail.isEmpty())
        err << result.detail << '\n';
    err.flush();
    // The collection's code is returned unchanged as the exit status.
    return static_cast<int>(result.code);
}

} // namespace CollectCommand

namespace CollectCommand {

int importPda(TDataM& data, const QString& file, PdaImport::Kinds kinds, QTextStream& out, QTextStream& err)
{
    PdaImport::ViewState state;
    const PdaImport::LoadResult result = PdaImport::Load(data, file, state, kinds);
    out << csvHeader() << '\n';
    for (const OpeningRecordStore::PdaRow& row : result.insertedRows)
        out << csvLine(OpeningRecord{row.cardNo, 0, row.roomNo, row.cardTypeId, row.cardType, row.unlockTime,
                                     row.getTime, 0})
            << '\n';
    out.flush();
    // When no header was read from the file, the room shows as "none".
    const QString room = result.header ? result.header->roomNo : QStringLiteral("none");
    err << QStringLiteral("room %1, %2 records stored").arg(room).arg(result.inserted);
    if (result.duplicates > 0)
        err << QStringLiteral(", %1 stored before").arg(result.duplicates);
    err << '\n';
    if (!result.ok)
        err << QStringLiteral("code %1: %2\n").arg(int(Code::Failed)).arg(PdaImport::errorText())
            << result.detail << '\n';
    err.flush();
    // Only two statuses come out of this path: Completed when the load succeeded, Failed
    // otherwise.
    return result.ok ? int(Code::Completed) : int(Code::Failed);
}

} // namespace CollectCommand
