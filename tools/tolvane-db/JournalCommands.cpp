// tolvane-db check | journal list | journal resolve ID issued|cancelled
//
// Cards that a desk may have written without recording them (it stopped between the write and the
// record): check closes every entry whose record is there and lists the others; resolve records one
// as issued or as cancelled, as the operator decides.

#include "JournalCommands.h"

#include "admin/OperatorLogin.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "datastore/ConnectionString.h"
#include "datastore/DatabaseError.h"
#include "datastore/TDataM.h"
#include "frontdesk/CardReading.h"
#include "frontdesk/JournalRecovery.h"

#include <cstdio>

namespace {

enum Exit { Done = 0, Refused = 1, Usage = 2 };

int fail(const QString& message, int code)
{
    std::fprintf(stderr, "tolvane-db: %s\n", qPrintable(message));
    return code;
}

void openDatabase(TDataM& data, bool server)
{
    TSystem::LoadSettings();
    data.OpenConnection(
        server ? ConnectionString::buildSqlServer(cfg::sys())
               : OperatorLogin::jetConnectionString(OperatorLogin::resolveDatabaseFile(cfg::sys().database)));
}

QString line(const IssueJournal::Entry& e)
{
    const IssueRecord& r = e.record;
    return QStringLiteral("entry %1 card %2 room %3 valid %4 to %5 written %6 at %7 by %8")
        .arg(e.id)
        .arg(r.serial)
        .arg(r.roomNo.isEmpty() ? QStringLiteral("-") : r.roomNo, CardReading::dateTimeText(r.checkin),
             CardReading::dateTimeText(r.checkout), CardReading::dateTimeText(e.created),
             e.workstation.isEmpty() ? QStringLiteral("-") : e.workstation,
             r.publishOperator.isEmpty() ? QStringLiteral("-") : r.publishOperator);
}

int check(TDataM& data)
{
    QList<IssueJournal::Entry> left;
    const JournalRecovery::Outcome outcome =
        JournalRecovery::Resolve(data, [&left](const IssueJournal::Entry& e) {
            left.append(e);
            return JournalRecovery::Decision::Later;
        });
    std::printf("journal %d pending, %d closed by their records\n", outcome.left, outcome.recorded);
    for (const IssueJournal::Entry& e : left)
        std::printf("%s\n", qPrintable(line(e)));
    if (!left.isEmpty())
        std::printf("decide each: tolvane-db journal resolve ID issued|cancelled\n");
    return left.isEmpty() ? Done : Refused;
}

int list(TDataM& data)
{
    const QList<IssueJournal::Entry> pending = IssueJournal(data.Conn).pending();
    std::printf("journal %lld pending\n", static_cast<long long>(pending.size()));
    for (const IssueJournal::Entry& e : pending)
        std::printf("%s\n", qPrintable(line(e)));
    return Done;
}

int resolve(TDataM& data, const QString& idText, const QString& decisionText)
{
    bool numeric = false;
    const int id = idText.toInt(&numeric);
    const bool issued = decisionText == QLatin1String("issued");
    if (!numeric || (!issued && decisionText != QLatin1String("cancelled")))
        return fail(QStringLiteral("journal resolve takes an entry number and issued or cancelled"), Usage);
    if (!JournalRecovery::Decide(
            data, id, issued ? JournalRecovery::Decision::Issued : JournalRecovery::Decision::Cancelled))
        return fail(QStringLiteral("entry %1 is not pending").arg(id), Refused);
    std::printf("entry %d recorded as %s\n", id, qPrintable(decisionText));
    return Done;
}

} // namespace

int runJournalCommand(const QStringList& args, bool server)
{
    TDataM data;
    try {
        openDatabase(data, server);
        if (args.value(0) == QLatin1String("check") && args.size() == 1)
            return check(data);
        if (args.value(0) == QLatin1String("journal") && args.value(1) == QLatin1String("list") &&
            args.size() == 2)
            return list(data);
        if (args.value(0) == QLatin1String("journal") && args.value(1) == QLatin1String("resolve") &&
            args.size() == 4)
            return resolve(data, args[2], args[3]);
    } catch (const DatabaseError& e) {
        return fail(e.message(), Refused);
    }
    return fail(
        QStringLiteral("the commands are: check | journal list | journal resolve ID issued|cancelled"),
        Usage);
}
