// bench-setup: room setup's work on a large hotel, on SQLite and on PostgreSQL.
//
//   generate  RoomSetup::Generate of 5,000 rooms (5 buildings x 10 floors x 100 rooms) into an empty
//             room table, one transaction, with its progress reported as the screen's bar takes it
//   rename    RoomSetup::Rename of a room with valid guest cards in a database of --records card
//             records (default 1,000,000): the number check, then the room and its valid records
// Targets: generate <= 1 s on SQLite and <= 3 s on PostgreSQL; rename <= 50 ms (mean).
//
// Beside each, the same work as plain per-room statements with the values written into the SQL
// text, each committed on its own (a select of the number, then the insert; for the rename the
// select and the two updates), and the ratio of the two.
//
//   bench-setup [--engine sqlite|postgresql|both] [--records N] [--runs N] [--check]
// PostgreSQL uses the test cluster of scripts/pg-test-cluster.sh (TOLVANE_TEST_PG_HOST/PORT/USER); it is
// skipped with a message when those are unset. --check makes the exit status 1 when a target is missed.
#include "Measure.h"
#include "ScratchPostgres.h"
#include "admin/RoomSetup.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "datastore/DatabaseError.h"
#include "datastore/DbConnection.h"
#include "datastore/Installer.h"
#include "datastore/RoomStore.h"
#include "datastore/SqlValue.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Options
{
    int records = 1000000;
    int runs = 20;
    bool check = false;
};

// Building, floor of two digits, index of three: building 2, floor 3, room 45 is "203045".
const RoomSetup::GenerateRequest kHotel{
    {true, 0, true, 2, true, 3}, {1, 5}, {1, 10}, {1, 100}, {}, QString()};

double seconds(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

void exec(DbConnection& c, const QString& sql)
{
    c.exec(sql);
}

bool verdict(double figure, double target, const char* unit)
{
    const bool met = figure <= target;
    std::printf("   target <= %g %s: %s\n", target, unit, met ? "met" : "MISSED");
    return met;
}

// Each room as two statements of its own: the number looked up, then inserted when it is free.
double generateLiterally(DbConnection& c)
{
    QElapsedTimer t;
    t.start();
    const QString vacant = cfg::codes().room_empty;
    QSqlQuery find(c.database());
    QSqlQuery insert(c.database());
    insert.prepare(QStringLiteral(
        "insert into "
        "room(building_id,floor,room_no_id,room_no,card_num,room_type_code,room_status_code,losttime) "
        "values(?,?,?,?,0,'',?,?)"));
    const QString created = SqlValue::canonical(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    for (int b = kHotel.buildings.from; b <= kHotel.buildings.to; ++b)
        for (int f = kHotel.floors.from; f <= kHotel.floors.to; ++f)
            for (int r = kHotel.indexes.from; r <= kHotel.indexes.to; ++r) {
                const QString number = kHotel.rule.compose(b, f, r);
                if (!find.exec(QStringLiteral("select * from room where room_no=") +
                               SqlValue::quoted(number)))
                    throw DatabaseError(QStringLiteral("literal select failed"));
                if (find.next())
                    continue;
                for (const QVariant& v : {QVariant(b), QVariant(f), QVariant(r), QVariant(number),
                                          QVariant(vacant), QVariant(created)})
                    insert.addBindValue(v);
                if (!insert.exec())
                    throw DatabaseError(QStringLiteral("literal insert failed"));
            }
    return seconds(t);
}

bool benchGenerate(DbConnection& c)
{
    RoomStore store(c);
    int updates = 0;
    QElapsedTimer t;
    t.start();
    const RoomSetup::GenerateResult result = RoomSetup::Generate(store, kHotel, [&](int, int) { ++updates; });
    const double generated = seconds(t);
    if (result.failed() || result.created.size() != 5000)
        throw DatabaseError(QStringLiteral("generation failed: ") + result.error);
    const double target = c.engine() == Engine::SQLite ? 1.0 : 3.0;
    std::printf("generate  %d rooms in one transaction: %.3f s, %d progress updates",
                int(result.created.size()), generated, updates);
    const bool met = verdict(generated, target, "s");

    exec(c, QStringLiteral("delete from room"));
    const double literal = generateLiterally(c);
    QSqlQuery count(c.database());
    count.exec(QStringLiteral("select count(*) from room"));
    count.next();
    std::printf("literal   %d rooms, select + insert per room, each committed: %.3f s   ratio %.1f x\n",
                count.value(0).toInt(), literal, literal / generated);
    return met;
}

// Card records over the rooms, generated by the engine itself: about one in twenty active.
void fillRecords(DbConnection& c, int records)
{
    const bool pg = c.engine() == Engine::PostgreSQL;
    exec(c,
         QStringLiteral("create temporary table room_pick as select row_number() over (order by room_id) - 1 "
                        "as k, room_no from room"));
    const QString status =
        QStringLiteral("case when i %% 20 = 0 then %1 else %2 end")
            .arg(SqlValue::quoted(cfg::codes().GC_AVAILABLE), SqlValue::quoted(cfg::codes().GC_ISCANCEL));
    const QString series =
        pg ? QStringLiteral("generate_series(1::bigint, %1) as g(i)").arg(records) : QStringLiteral("n");
    const QString prefix =
        pg ? QString()
           : QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) ")
                 .arg(records);
    const QString when = SqlValue::quoted(SqlValue::canonical(QDateTime(QDate(2024, 1, 1), QTime(12, 0))));
    const QString sql =
        prefix +
        QStringLiteral("insert into issue_card_log(card_hard_no,publish_datetime,card_status_code,card_type,"
                       "checkin_datetime,checkout_datetime,room_no,card_date_hex) "
                       "select cast(i as varchar(18)), %1, %2, case when i %% 7 = 0 then 4 else 0 end, %1, "
                       "%1, r.room_no, '' from %3 join room_pick r on r.k = (i * 7919) %% 5000")
            .arg(pg ? QStringLiteral("timestamp ") + when : when, status, series);
    exec(c, QString(sql).replace(QStringLiteral("%%"), QStringLiteral("%")));
    exec(c, QStringLiteral("drop table room_pick"));
    exec(c, QStringLiteral("analyze"));
}

void printRuns(const char* name, const Figure& f)
{
    std::printf("%-9s mean %8.3f ms   p95 %8.3f ms   max %8.3f ms", name, f.mean, f.p95, f.max);
}

bool benchRename(DbConnection& c, const Options& o)
{
    QElapsedTimer build;
    build.start();
    fillRecords(c, o.records);
    QSqlQuery room(c.database());
    room.exec(
        QStringLiteral(
            "select room_no, count(*) from issue_card_log where card_type = 0 and card_status_code = ") +
        SqlValue::quoted(cfg::codes().GC_AVAILABLE) + QStringLiteral(" group by room_no order by room_no"));
    if (!room.next())
        throw DatabaseError(QStringLiteral("no room with valid cards"));
    const QString number = room.value(0).toString();
    std::printf("records   %d card records made in %.1f s; room %s has %d valid guest cards\n", o.records,
                seconds(build), qPrintable(number), room.value(1).toInt());
    const QString other = QStringLiteral("R-") + number;
    auto names = [&](int run) { return run % 2 == 0 ? std::pair{number, other} : std::pair{other, number}; };

    RoomStore store(c);
    int runIndex = 0;
    const Figure renamed = measure(o.runs, [&](int) {
        const auto [from, to] = names(runIndex++);
        if (RoomSetup::Rename(store, {from, to, QString()}).outcome != RoomSetup::RenameOutcome::Renamed)
            throw DatabaseError(QStringLiteral("rename refused"));
    });
    printRuns("rename", renamed);
    const bool met = verdict(renamed.mean, 50, "ms");

    const QString active = SqlValue::quoted(cfg::codes().GC_AVAILABLE);
    const Figure literal = measure(o.runs, [&](int) {
        const auto [from, to] = names(runIndex++);
        exec(c, QStringLiteral("select * from room where room_no=") + SqlValue::quoted(to));
        exec(c, QStringLiteral("update room set room_no=%1, room_type_code='' where room.room_no=%2")
                    .arg(SqlValue::quoted(to), SqlValue::quoted(from)));
        exec(c, QStringLiteral(
                    "update issue_card_log set room_no=%1 where issue_card_log.room_no=%2 and card_type=0 "
                    "and card_status_code=%3")
                    .arg(SqlValue::quoted(to), SqlValue::quoted(from), active));
    });
    printRuns("literal", literal);
    std::printf("   ratio %.2f x\n", literal.mean / renamed.mean);
    return met;
}

bool benchmark(const QString& engineName, DbConnection& c, const Options& o)
{
    std::printf("\n== %s ==\n", qPrintable(engineName));
    bool met = benchGenerate(c);
    met &= benchRename(c, o);
    return met;
}

bool benchPostgres(const Options& o)
{
    if (!ScratchPostgres::available())
        return true;
    const ScratchPostgres database(QStringLiteral("tolvane_bench_setup"));
    DbConnection c;
    c.openPostgres(database.settings());
    return benchmark(QStringLiteral("PostgreSQL"), c, o);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption engine(QStringLiteral("engine"), QStringLiteral("sqlite, postgresql or both"),
                                    QStringLiteral("E"), QStringLiteral("both"));
    const QCommandLineOption records(QStringLiteral("records"), QStringLiteral("card records"),
                                     QStringLiteral("N"), QStringLiteral("1000000"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("timed renames"),
                                  QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption check(QStringLiteral("check"), QStringLiteral("exit 1 when a target is missed"));
    parser.addOptions({engine, records, runs, check});
    parser.process(app);
    Options o;
    o.records = std::max(20, parser.value(records).toInt());
    o.runs = std::max(2, parser.value(runs).toInt());
    o.check = parser.isSet(check);
    const QString which = parser.value(engine).toLower();

    QTemporaryDir home;
    qputenv("TOLVANE_HOME", home.path().toUtf8());
    TSystem::LoadSettings();
    std::printf("bench-setup: 5000 rooms generated; rename among %d card records, %d runs\n", o.records,
                o.runs);
    bool met = true;
    try {
        if (which == QStringLiteral("sqlite") || which == QStringLiteral("both")) {
            const QString path = home.filePath(QStringLiteral("lodgex.mdb"));
            Installer::createSqliteFile(path, {QStringLiteral("bench"), QStringLiteral("bench")}, nullptr);
            DbConnection c;
            c.openSqlite(path);
            met &= benchmark(QStringLiteral("SQLite (WAL, synchronous=FULL)"), c, o);
        }
        if (which == QStringLiteral("postgresql") || which == QStringLiteral("both"))
            met &= benchPostgres(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-setup: %s\n", e.what());
        return 1;
    }
    return o.check && !met ? 1 : 0;
}
