// Another program on a database, for the tests of what the desk does while somebody else uses it.
//
//   datastore_database_user write CONNECTION-STRING
//       records guest cards (InsertIssueLog) as fast as it can, printing each serial once committed
//   datastore_database_user hold FILE delete|wal
//       opens the SQLite file in that journal mode (delete: a rollback journal), reads it once, prints
//       "ready" and keeps the connection open, idle, until its standard input closes
#include "config/TSystem.h"
#include "datastore/TDataM.h"
#include "platform/WallClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdio>

namespace {

int write(const QString& connectionString)
{
    TSystem::LoadSettings();
    TDataM dm;
    dm.OpenConnection(connectionString);
    const QDateTime in = WallClock::fromSystem();
    for (int serial = 1; serial < 10000000; ++serial) {
        IssueRecord record;
        record.serial = serial;
        record.publishOperator = QStringLiteral("writer");
        record.imageHex = QStringLiteral("%1").arg(serial, 64, 10, QLatin1Char('0'));
        record.roomNo = QStringLiteral("10101");
        record.cardTypeName = QStringLiteral("GuestCard");
        record.holderName = QStringLiteral("guest");
        record.checkin = in;
        record.checkout = in.addDays(1);
        if (!dm.InsertIssueLog(record))
            return 1;
        std::printf("%d\n", serial);
        std::fflush(stdout);
    }
    return 0;
}

int hold(const QString& file, const QString& journal)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("held"));
    db.setDatabaseName(file);
    if (!db.open())
        return 1;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=") + journal) || !q.next() ||
        q.value(0).toString().compare(journal, Qt::CaseInsensitive) != 0)
        return 1;
    if (!q.exec(QStringLiteral("select count(*) from room")) || !q.next())
        return 1;
    q.finish();
    std::printf("ready\n");
    std::fflush(stdout);
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    in.readAll(); // until the test closes the pipe
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("write"))
        return write(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("hold"))
        return hold(args[2], args[3]);
    std::fprintf(stderr, "usage: %s write CONNECTION | hold FILE delete|wal\n", argv[0]);
    return 2;
}
