// Another program holding a database file open, for the tests of what the desk does while somebody
// else uses it.
//
//   datastore_database_user hold FILE delete|wal
//       opens the SQLite file in that journal mode (delete: a rollback journal), reads it once, prints
//       "ready" and keeps the connection open, idle, until its standard input closes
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("hold"))
        return hold(args[2], args[3]);
    std::fprintf(stderr, "usage: %s hold FILE delete|wal\n", argv[0]);
    return 2;
}
