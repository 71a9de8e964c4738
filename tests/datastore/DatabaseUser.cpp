// Another program holding a database file open, for the tests of what the desk does while somebody
// else uses it.
//
//   datastore_database_user hold FILE delete|wal
//       opens the SQLite file in that journal mode (delete: a rollback journal), reads it once, prints
//       "ready" and keeps the connection open, idle, until its standard input closes
//   datastore_database_user lock FILE
//       opens the SQLite file with a rollback journal and holds it in an exclusive transaction (nobody
//       else reads or writes it), prints "ready" and keeps the lock until its standard input closes
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdio>

namespace {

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

int lock(const QString& file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locked"));
    db.setDatabaseName(file);
    if (!db.open())
        return 1;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=delete")) || !q.exec(QStringLiteral("BEGIN EXCLUSIVE")))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    in.readAll();
    q.exec(QStringLiteral("ROLLBACK"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("hold"))
        return hold(args[2], args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("lock"))
        return lock(args[2]);
    std::fprintf(stderr, "usage: %s hold FILE delete|wal | lock FILE\n", argv[0]);
    return 2;
}
