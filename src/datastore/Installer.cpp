/*
 * Sets up a new database for the system. install checks the first operator, then inside one
 * WriteBatch creates the schema, writes the rights catalogue, an Administrators group granted
 * every right, and the operator linked to that group. fillSample adds room types, work areas and a
 * grid of rooms. createSqliteFile and initialisePostgres wrap both for each engine: the SQLite
 * path deletes the half-made file and its side files on failure, while the PostgreSQL path creates
 * a missing database first and refuses one that already holds the schema. The last two functions
 * write single sample rows that set a room's state or record a guest card.
 */
#include "datastore/Installer.h"

#include "card/PasswordHash.h"
#include "config/Settings.h"
#include "datastore/DataSet.h"
#include "datastore/DatabaseError.h"
#include "datastore/Schema.h"
#include "datastore/SqlValue.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QFile>
#include <QSqlQuery>

namespace Installer {
namespace {

// Returns the largest key in the table. In a fresh install the row just inserted is the only one,
// so this is its ID. A null maximum from an empty table reads as 0.
int lastKey(DbConnection& connection, const QString& table, const QString& key)
{
    QSqlQuery q(connection.database());
    if (!q.exec(QStringLiteral("select max(") + key + QStringLiteral(") from ") + table) || !q.next())
        throw DatabaseError(QStringLiteral("Cannot read the new row of ") + table);
    return q.value(0).toInt();
}

void checkOperator(const Operator& op)
{
    // Blank names are rejected after trimming, so "   " counts as empty.
    if (op.name.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("The first operator needs a name"));
    // size() counts UTF-16 code units, so the limit is 20 such units for the name and for the
    // password.
    if (op.name.size() > 20 || op.password.size() > 20)
        throw DatabaseError(QStringLiteral("Operator names and passwords have at most 20 characters"));
}

} // namespace

const QList<Right>& rightsCatalogue()
{
    // Built once and kept in a fixed order. install walks it twice: once for g_right and once to
    // grant every right to the group.
    static const QList<Right> rights{
        {QStringLiteral("010101"), QStringLiteral("Issue guest card")},
        {QStringLiteral("010201"), QStringLiteral("Read card")},
        {QStringLiteral("010401"), QStringLiteral("Change room")},
        {QStringLiteral("010501"), QStringLiteral("Change check-out time")},
        {QStringLiteral("010601"), QStringLiteral("Cancel card")},
        {QStringLiteral("010701"), QStringLiteral("Cancel card without the card")},
        {QStringLiteral("020201"), QStringLiteral("Shift")},
        {QStringLiteral("020301"), QStringLiteral("Change password")},
        {QStringLiteral("020401"), QStringLiteral("Set room state")},
        {QStringLiteral("020501"), QStringLiteral("Print hand-held terminal records")},
        {QStringLiteral("030101"), QStringLiteral("Staff and function cards")},
        {QStringLiteral("030102"), QStringLiteral("Issue control card")},
        {QStringLiteral("030103"), QStringLiteral("Issue checkout card")},
        {QStringLiteral("030104"), QStringLiteral("Issue emergency card")},
        {QStringLiteral("030105"), QStringLiteral("Issue stop card")},
        {QStringLiteral("030106"), QStringLiteral("Issue long-opening card")},
        {QStringLiteral("030107"), QStringLiteral("Issue closed card")},
        {QStringLiteral("030108"), QStringLiteral("Issue time card")},
        {QStringLiteral("030109"), QStringLiteral("Issue building card")},
        {QStringLiteral("030110"), QStringLiteral("Issue floor card")},
        {QStringLiteral("030111"), QStringLiteral("Issue cleaning card")},
        {QStringLiteral("030112"), QStringLiteral("Issue gate card")},
        {QStringLiteral("030113"), QStringLiteral("Issue alarm card")},
        {QStringLiteral("030114"), QStringLiteral("Issue work-area setting card")},
        {QStringLiteral("030115"), QStringLiteral("Issue room setting card")},
        {QStringLiteral("030117"), QStringLiteral("Issue authorization card")},
        {QStringLiteral("030201"), QStringLiteral("Read staff and function cards")},
        {QStringLiteral("030301"), QStringLiteral("Update time card")},
        {QStringLiteral("030401"), QStringLiteral("Cancel staff and function cards")},
        {QStringLiteral("040101"), QStringLiteral("System log query")},
        {QStringLiteral("040201"), QStringLiteral("Card-issue log query and patrol records")},
        {QStringLiteral("050101"), QStringLiteral("Room setting and data tidy")},
        {QStringLiteral("050201"), QStringLiteral("Work areas")},
        {QStringLiteral("050301"), QStringLiteral("System parameters, backup and restore")},
        {QStringLiteral("060101"), QStringLiteral("Operators")},
        {QStringLiteral("060301"), QStringLiteral("Authorization option of the authorization card")},
        {QStringLiteral("070101"), QStringLiteral("Group rights")},
    };
    return rights;
}

QString sampleRoomNumber(int building, int floor, int index)
{
    // The building number is not padded, while floor and index take two digits each: building 2,
    // floor 3, index 7 give "20307", and building 12, floor 1, index 1 give "120101".
    return QString::number(building) + QStringLiteral("%1").arg(floor, 2, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'));
}

void install(DbConnection& connection, const Operator& firstOperator)
{
    // Checked again here before any write, because install is also called directly.
    checkOperator(firstOperator);
    // On SQLite every insert below shares one transaction and so one durable commit.
    WriteBatch batch(connection);
    Schema::create(connection, cfg::codes().GC_AVAILABLE);

    // One DataSet is reused. setSql switches the statement, and every value is bound again for
    // each row.
    DataSet statement(QStringLiteral("install"));
    statement.setConnection(&connection);
    statement.setSql(QStringLiteral("insert into g_right(code,descript) values(:code,:descript)"));
    for (const Right& right : rightsCatalogue()) {
        statement.bindValue(QStringLiteral("code"), right.code);
        statement.bindValue(QStringLiteral("descript"), right.description);
        statement.execSql();
    }

    statement.setSql(QStringLiteral("insert into operator_group(g_name,g_code) values(:name,:code)"));
    statement.bindValue(QStringLiteral("name"), QStringLiteral("Administrators"));
    statement.bindValue(QStringLiteral("code"), 1);
    statement.execSql();
    // The ID of the new group links the grants and the first operator to it.
    const int group = lastKey(connection, QStringLiteral("operator_group"), QStringLiteral("ID"));

    statement.setSql(
        QStringLiteral("insert into group_right(group_id,code,the_right) values(:group,:code,:granted)"));
    for (const Right& right : rightsCatalogue()) {
        statement.bindValue(QStringLiteral("group"), group);
        statement.bindValue(QStringLiteral("code"), right.code);
        statement.bindValue(QStringLiteral("granted"), true);
        statement.execSql();
    }

    // Hashed once; the same stored value goes into both password columns.
    const QString stored = PasswordHash::make(firstOperator.password);
    statement.setSql(QStringLiteral("insert into operator(name,true_name,pass_word,passwd,descript,power) "
                                    "values(:name,:true_name,:pass_word,:passwd,:descript,:power)"));
    statement.bindValue(QStringLiteral("name"), firstOperator.name);
    statement.bindValue(QStringLiteral("true_name"), firstOperator.name);
    statement.bindValue(QStringLiteral("pass_word"), stored);
    statement.bindValue(QStringLiteral("passwd"), stored);
    statement.bindValue(QStringLiteral("descript"), QString());
    // power holds the group ID read back above, which puts the first operator in the
    // Administrators group.
    statement.bindValue(QStringLiteral("power"), group);
    statement.execSql();
}

void fillSample(DbConnection& connection, const SampleHotel& hotel, const QDateTime& created)
{
    WriteBatch batch(connection);
    DataSet statement(QStringLiteral("sample"));
    statement.setConnection(&connection);

    const QList<QPair<QString, QString>> types{{QStringLiteral("0001"), QStringLiteral("Standard room")},
                                               {QStringLiteral("0002"), QStringLiteral("Twin room")},
                                               {QStringLiteral("0003"), QStringLiteral("Suite")}};
    statement.setSql(QStringLiteral("insert into room_type(code,descript) values(:code,:descript)"));
    for (const auto& [code, name] : types) {
        statement.bindValue(QStringLiteral("code"), code);
        statement.bindValue(QStringLiteral("descript"), name);
        statement.execSql();
    }

    statement.setSql(QStringLiteral("insert into workarea(code,descript) values(:code,:descript)"));
    for (int area = 1; area <= 3; ++area) {
        // Area codes are two digits: "01", "02", "03".
        statement.bindValue(QStringLiteral("code"), QStringLiteral("%1").arg(area, 2, 10, QLatin1Char('0')));
        statement.bindValue(QStringLiteral("descript"), QStringLiteral("Housekeeping area %1").arg(area));
        statement.execSql();
    }

    // Every room starts with no cards (card_num and max_num 0), the room_empty status and losttime
    // set to created.
    statement.setSql(QStringLiteral(
        "insert into room(building_id,building_name,floor,room_no_id,room_no,card_num,max_num,room_type_code,"
        "room_status_code,remark,losttime) "
        "values(:building,:building_name,:floor,:room_index,:room_no,0,0,:type,"
        ":status,:remark,:created)"));
    // Writes buildings × floors × roomsPerFloor rows, for example 2 × 5 × 10 = 100. A count of
    // zero or less writes none at that level.
    for (int b = 1; b <= hotel.buildings; ++b) {
        for (int f = 1; f <= hotel.floors; ++f) {
            for (int i = 1; i <= hotel.roomsPerFloor; ++i) {
                statement.bindValue(QStringLiteral("building"), b);
                statement.bindValue(QStringLiteral("building_name"), QStringLiteral("Building %1").arg(b));
                statement.bindValue(QStringLiteral("floor"), f);
                statement.bindValue(QStringLiteral("room_index"), i);
                statement.bindValue(QStringLiteral("room_no"), sampleRoomNumber(b, f, i));
                statement.bindValue(QStringLiteral("type"), types[(i - 1) % types.size()].first);
                statement.bindValue(QStringLiteral("status"), cfg::codes().room_empty);
                statement.bindValue(QStringLiteral("remark"), QString());
                statement.bindValue(QStringLiteral("created"), created);
                statement.execSql();
            }
        }
    }
}

void createSqliteFile(const QString& file, const Operator& firstOperator, const SampleHotel* sample)
{
    // Checked before the file is created, so a bad operator leaves nothing on disk.
    checkOperator(firstOperator);
    DbConnection connection;
    // CreateNew throws when the path already exists, so the cleanup below can only remove a file
    // this call created.
    connection.openSqlite(file, DbConnection::SqliteMode::CreateNew);
    try {
        install(connection, firstOperator);
        if (sample)
            fillSample(connection, *sample, Clock::instance().now());
    } catch (...) {
        // Closing first releases the file; the -wal and -shm files are WAL mode's side files
        // beside it.
        connection.close();
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-wal"));
        QFile::remove(file + QStringLiteral("-shm"));
        // Rethrows the original error after the cleanup.
        throw;
    }
}

void initialisePostgres(const DbConnection::PgSettings& settings, const Operator& firstOperator,
                        const SampleHotel* sample)
{
    checkOperator(firstOperator);
    DbConnection connection;
    try {
        // Any DatabaseError here is taken to mean that the database is missing. A wrong password
        // or an unreachable server fails again on the maintenance connection, and that error
        // leaves this function.
        connection.openPostgres(settings);
    } catch (const DatabaseError&) {
        // The server may simply not have the database yet: create it from the maintenance database.
        DbConnection maintenance;
        DbConnection::PgSettings admin = settings;
        admin.database = QStringLiteral("postgres");
        maintenance.openPostgres(admin);
        QString name = settings.database;
        // Doubling the quotes keeps the name a single quoted identifier with its case kept: a"b
        // becomes "a""b".
        name.replace(u'"', QStringLiteral("\"\""));
        maintenance.exec(QStringLiteral("CREATE DATABASE \"") + name + u'"');
        // The maintenance connection is closed before the new database is opened.
        maintenance.close();
        connection.openPostgres(settings);
    }
    // A database that was just created has no schema, so only a database that already existed can
    // stop here, before anything is written.
    if (Schema::exists(connection))
        throw DatabaseError(
            QStringLiteral("The database %1 already holds the Tolvane tables").arg(settings.database));
    install(connection, firstOperator);
    if (sample)
        fillSample(connection, *sample, Clock::instance().now());
}

void setSampleRoomState(DbConnection& connection, const QString& room, const QString& status, int cards)
{
    DataSet q;
    q.setConnection(&connection);
    // Matches the room by its number, not by its key.
    q.setSql(QStringLiteral("update room set room_status_code = :s, card_num = :n where room_no = :r"));
    q.bindValue(QStringLiteral("s"), status);
    q.bindValue(QStringLiteral("n"), cards);
    q.bindValue(QStringLiteral("r"), room);
    q.execSql();
}

void addSampleGuestCard(DbConnection& connection, const QString& room, int serial, const QString& guest,
                        const QString& operatorName, const QString& kindName, const QDateTime& now)
{
    DataSet q;
    q.setConnection(&connection);
    q.setSql(QStringLiteral(
        "insert into "
        "issue_card_log(card_hard_no,publish_datetime,publish_operator,card_status_code,checkin_datetime,"
        "checkout_datetime,own_name,own_id,remark,card_type,card_type_name,room_no,yn_loss,card_date_hex) "
        "values(:no,:pub,:op,:st,:in,:out,:name,'','',0,:kind,:room,0,:hex)"));
    // The card number is the serial as decimal text.
    q.bindValue(QStringLiteral("no"), QString::number(serial));
    // Published one hour before now and checked in three hours before now.
    q.bindValue(QStringLiteral("pub"), now.addSecs(-3600));
    q.bindValue(QStringLiteral("op"), operatorName);
    q.bindValue(QStringLiteral("kind"), kindName);
    q.bindValue(QStringLiteral("st"), QStringLiteral("GC_AVAILABLE"));
    q.bindValue(QStringLiteral("in"), now.addSecs(-3 * 3600));
    // Checks out at noon on the day after now's date.
    q.bindValue(QStringLiteral("out"), WallClock::at(now.date().addDays(1), QTime(12, 0)));
    q.bindValue(QStringLiteral("name"), guest);
    q.bindValue(QStringLiteral("room"), room);
    // The serial as 64 uppercase hex digits: 255 gives 62 zeros followed by "FF".
    q.bindValue(QStringLiteral("hex"), QStringLiteral("%1").arg(serial, 64, 16, QLatin1Char('0')).toUpper());
    q.execSql();
}

} // namespace Installer
