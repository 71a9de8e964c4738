// tolvane-db check | journal list | journal resolve: cards that a desk may have written without
// recording them (it stopped between the write and the record). check closes every entry whose
// record is there and lists the others, and walks the system log's hash chain for rows deleted or
// altered; resolve records one as issued or as cancelled, as the operator decides.
#include "Command.h"
#include "card/CardOps.h"
#include "config/Settings.h"
#include "datastore/ConnectionString.h"
#include "datastore/DatabaseError.h"
#include "datastore/LogStore.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "frontdesk/CardReading.h"
#include "frontdesk/JournalRecovery.h"
#include "platform/SerialByteStream.h"

namespace {

// With --server, the connection string comes from the sys settings (SQL Server); otherwise it is a
// Jet string for the database file named on the command line. Workstation and operator name are
// set on the connection before it opens.
void openDatabase(TDataM& data, const Cli::Target& target)
{
    data.Conn.setWorkstation(cfg::sys().workstationId);
    data.Conn.setOperatorName(Cli::actor());
    data.OpenConnection(target.server ? ConnectionString::buildSqlServer(cfg::sys())
                                      : ConnectionString::buildJet(target.file));
}

// One text line per journal entry, shared by check and journal list. An empty room number,
// workstation or operator prints as "-", so every field keeps its place, e.g. "room -".
QString line(const IssueJournal::Entry& e)
{
    const IssueRecord& r = e.record;
    auto orDash = [](const QString& t) { return t.isEmpty() ? QStringLiteral("-") : t; };
    return QStringLiteral("entry %1 %2 card %3 room %4 valid %5 to %6 written %7 at %8 by %9")
        .arg(e.id)
        .arg(JournalRecovery::KindText(e))
        .arg(r.serial)
        .arg(orDash(r.roomNo), CardReading::dateTimeText(r.checkin), CardReading::dateTimeText(r.checkout),
             CardReading::dateTimeText(e.created), orDash(e.workstation), orDash(r.publishOperator));
}

// The system log's chain: one line for the whole, one per row where it breaks. True when intact.
bool reportLogChain(const LogStore::ChainReport& report)
{
    // The plural follows the count: 1 gives "1 break", 0 gives "0 breaks".
    Cli::say(QStringLiteral("log %1 rows, %2 written before the chain began, %3 %4")
                 .arg(report.rows)
                 .arg(report.unchained)
                 .arg(report.breaks.size())
                 .arg(report.breaks.size() == 1 ? QStringLiteral("break") : QStringLiteral("breaks")));
    for (const LogStore::ChainBreak& b : report.breaks) {
        switch (b.kind) {
        case LogStore::ChainBreak::Kind::Altered:
            Cli::say(QStringLiteral("log row %1 was altered after it was written").arg(b.id));
            break;
        case LogStore::ChainBreak::Kind::RowsMissing:
            Cli::say(QStringLiteral("log row %1: the row before it was deleted").arg(b.id));
            break;
        case LogStore::ChainBreak::Kind::Unchained:
            Cli::say(QStringLiteral("log row %1 was written without its chain hash").arg(b.id));
            break;
        }
    }
    // Rows written before the chain began are counted but are not breaks, so they alone never make
    // the log count as broken.
    return report.breaks.isEmpty();
}

// The card on the encoder at DEVICE, for deciding its entry; nothing (with a warning) when the
// encoder cannot be opened or does not answer.
std::optional<JournalRecovery::CardOnEncoder> cardOn(const QString& device)
{
    // The encoder is a shared instance, and its site code and stream factory are set again on each
    // call. The factory opens the serial device DEVICE whatever number it is passed.
    TForm_Com& com = TForm_Com::instance();
    com.setSiteCode(cfg::sys().siteCode());
    com.setStreamFactory([device](int) { return std::make_unique<SerialByteStream>(device); });
    CardOps cards(com);
    try {
        com.open();
        // Card keys are loaded after the port opens and before the identification request.
        // ReplyComplete then tells whether the encoder answered.
        cards.LoadCardKeys();
        com.ReadIdentification();
        const bool answered = com.ReplyComplete();
        com.close();
        // A PortError and a missing answer both fall through to the warning and return nothing.
        // check then goes on without a card.
        if (answered)
            return JournalRecovery::ReadCardOnEncoder(cards);
    } catch (const PortError&) {
    }
    com.close();
    Cli::say(QStringLiteral("no encoder answers on %1; the card is not read").arg(device));
    return std::nullopt;
}

int check(const Command& command, const QStringList& args)
{
    Cli::Parser parser(command);
    const QCommandLineOption encoder(QStringLiteral("encoder"),
                                     QStringLiteral("The encoder device holding a card of an open entry."),
                                     QStringLiteral("DEVICE"));
    parser.options().addOption(encoder);
    if (!parser.parse(args, 0))
        return Cli::BadUsage;
    try {
        TDataM data;
        openDatabase(data, parser.target());
        std::optional<JournalRecovery::CardOnEncoder> onEncoder;
        // The encoder is opened only when --encoder is given and entries are pending, so a clean
        // journal never touches the device.
        if (parser.isSet(encoder) && JournalRecovery::Pending(data))
            onEncoder = cardOn(parser.value(encoder));
        QList<IssueJournal::Entry> left;
        // Resolve closes the entries whose records exist and may decide one from the card. Each
        // remaining entry goes to the callback, and answering Later keeps it pending while
        // collecting it for the listing.
        const JournalRecovery::Outcome outcome = JournalRecovery::Resolve(
            data,
            [&left](const IssueJournal::Entry& e) {
                left.append(e);
                return JournalRecovery::Decision::Later;
            },
            onEncoder);
        Cli::say(QStringLiteral("journal %1 pending, %2 closed by their records, %3 decided from the card")
                     .arg(outcome.left)
                     .arg(outcome.recorded)
                     .arg(outcome.fromCard));
        for (const IssueJournal::Entry& e : left)
            Cli::say(line(e));
        if (!left.isEmpty())
            Cli::say(
                QStringLiteral("decide each: tolvane-db journal resolve FILE|--server ID issued|cancelled"));
        // The log chain is checked even when entries are left, so one run reports both.
        const bool logIntact = reportLogChain(LogStore::Check(data.Conn));
        // Exit is Refused when any entry is left or the chain is broken (the help text calls this
        // status 1); otherwise it is Done.
        return left.isEmpty() && logIntact ? Cli::Done : Cli::Refused;
    } catch (const DatabaseError& e) {
        return Cli::fail(e);
    }
}

int list(const Command& command, const QStringList& args)
{
    Cli::Parser parser(command);
    if (!parser.parse(args, 0))
        return Cli::BadUsage;
    try {
        TDataM data;
        openDatabase(data, parser.target());
        // Only reads the pending entries. Unlike check, it closes nothing and does not examine the
        // log.
        const QList<IssueJournal::Entry> pending = IssueJournal(data.Conn).pending();
        Cli::say(QStringLiteral("journal %1 pending").arg(pending.size()));
        for (const IssueJournal::Entry& e : pending)
            Cli::say(line(e));
        return Cli::Done;
    } catch (const DatabaseError& e) {
        return Cli::fail(e);
    }
}

int resolve(const Command& command, const QStringList& args)
{
    Cli::Parser parser(command);
    // Takes two positionals after the target: the entry ID and the decision.
    if (!parser.parse(args, 2))
        return Cli::BadUsage;
    bool numeric = false;
    // toInt with its ok flag rejects IDs such as "12a". The decision must be exactly "issued" or
    // "cancelled", so "Issued" is refused as usage.
    const int id = parser.positional().at(0).toInt(&numeric);
    const QString decision = parser.positional().at(1);
    const bool issued = decision == QLatin1String("issued");
    if (!numeric || (!issued && decision != QLatin1String("cancelled")))
        return parser.usageError(QStringLiteral("give an entry number and issued or cancelled"));
    try {
        TDataM data;
        openDatabase(data, parser.target());
        // Decide returns false for an entry that is not pending, such as an ID already decided or
        // one that does not exist.
        if (!JournalRecovery::Decide(
                data, id, issued ? JournalRecovery::Decision::Issued : JournalRecovery::Decision::Cancelled))
            return Cli::fail(QStringLiteral("entry %1 is not pending").arg(id));
        Cli::say(QStringLiteral("entry %1 recorded as %2").arg(id).arg(decision));
        return Cli::Done;
    } catch (const DatabaseError& e) {
        return Cli::fail(e);
    }
}

} // namespace

QList<Command> journalCommands()
{
    return {
        makeCommand(
            {QStringLiteral("check")}, QStringLiteral("check FILE|--server [--encoder DEVICE]"),
            QStringLiteral(
                "Closes the journal entries of cards whose records exist, decides the entry of the card "
                "lying on the encoder from the card, and lists the cards that may have been written "
                "or erased without their record following; checks the system log for rows deleted or altered "
                "(exit status 1 while a card is left or the log is broken)."),
            check),
        makeCommand({QStringLiteral("journal"), QStringLiteral("list")},
                    QStringLiteral("journal list FILE|--server"),
                    QStringLiteral("Lists the cards that may have been written without a record."), list),
        makeCommand({QStringLiteral("journal"), QStringLiteral("resolve")},
                    QStringLiteral("journal resolve FILE|--server ID issued|cancelled"),
                    QStringLiteral("Records the card of a journal entry as issued or as cancelled."),
                    resolve),
    };
}
