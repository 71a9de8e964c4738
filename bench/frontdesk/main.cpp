// bench-console: the main console's periodic refresh on a large hotel, as the desk sees it.
//
// Builds a hotel of --rooms rooms (default 5000: buildings of 20 floors x 50 rooms) in a temporary
// SQLite database, with --occupied occupied rooms (default 3000) holding one or two active guest cards
// each and --history cancelled card records (default 200000); shows the console offscreen with every
// building on the map (--columns columns, default 50, so the map keeps within its 256 rows) and a room
// with cards selected; then times, --runs times (default 30), what one tick of the refresh timer costs
// the UI thread:
//   refresh  Tform_main::Timer3Timer(): counts, map rebuild, the selected room's card list
//   paint    the repaint that follows: the map's visible cells, the status bar and the card list, as
//            the event loop draws them
//   total    the two together; target <= 100 ms, so the desk never stutters
//
//   bench-console [--rooms N] [--occupied N] [--history N] [--columns N] [--runs N] [--check]
// --check makes the exit status 1 when the p95 of total misses the target.
#include "Measure.h"
#include "app/DemoInstallation.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "datastore/ConnectionString.h"
#include "datastore/DbConnection.h"
#include "datastore/Installer.h"
#include "datastore/TDataM.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kTargetMs = 100.0;

struct Options
{
    int rooms = 5000;
    int occupied = 3000;
    int history = 200000;
    int columns = 50;
    int runs = 30;
    bool check = false;
};

double elapsedMs(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

Options parse(const QApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times the console's periodic refresh on a large hotel."));
    parser.addHelpOption();
    const QCommandLineOption rooms(QStringLiteral("rooms"), QStringLiteral("Rooms (default 5000)."),
                                   QStringLiteral("N"), QStringLiteral("5000"));
    const QCommandLineOption occupied(
        QStringLiteral("occupied"), QStringLiteral("Occupied rooms with active guest cards (default 3000)."),
        QStringLiteral("N"), QStringLiteral("3000"));
    const QCommandLineOption history(QStringLiteral("history"),
                                     QStringLiteral("Cancelled card records (default 200000)."),
                                     QStringLiteral("N"), QStringLiteral("200000"));
    const QCommandLineOption columns(QStringLiteral("columns"),
                                     QStringLiteral("Map columns, cols_num (default 50)."),
                                     QStringLiteral("N"), QStringLiteral("50"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Measured refreshes (default 30)."),
                                  QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("Exit status 1 when the target is missed."));
    parser.addOptions({rooms, occupied, history, columns, runs, check});
    parser.process(app);
    Options o;
    o.rooms = std::max(1, parser.value(rooms).toInt());
    o.occupied = std::clamp(parser.value(occupied).toInt(), 0, o.rooms);
    o.history = std::max(0, parser.value(history).toInt());
    o.columns = std::clamp(parser.value(columns).toInt(), 1, 255);
    o.runs = std::max(1, parser.value(runs).toInt());
    o.check = parser.isSet(check);
    return o;
}

// Buildings of 20 floors x 50 rooms, cut to the room count; occupied rooms spread over the hotel
// with one or two active cards each, and a history of cancelled cards; counts and states put right
// by the data module's own recount.
void fillHotel(const QString& file, const Options& o)
{
    const int perFloor = 50;
    const int floors = 20;
    const int buildings = (o.rooms + perFloor * floors - 1) / (perFloor * floors);
    const Installer::SampleHotel hotel{buildings, floors, perFloor};
    Installer::createSqliteFile(file, {QStringLiteral("admin"), QStringLiteral("admin")}, &hotel);
    DbConnection c;
    c.openSqlite(file);
    c.exec(QStringLiteral("delete from room where room_id > %1").arg(o.rooms));
    c.exec(
        QStringLiteral("create temporary table pick as select row_number() over (order by room_id) - 1 as k, "
                       "room_no from room"));
    const QString cards = QStringLiteral(
        "with recursive n(i) as (select 0 union all select i + 1 from n where i < %1) "
        "insert into issue_card_log(card_hard_no,publish_datetime,publish_operator,cancel_datetime,"
        "cancel_operator,card_status_code,card_type,card_type_name,checkin_datetime,checkout_datetime,own_"
        "name,"
        "own_id,room_no,remark,yn_loss,card_date_hex) "
        "select cast(%2 + i as varchar(18)), strftime('%Y-%m-%dT%H:%M:%f', '2024-05-01', '+' || (i %% 86400) "
        "|| "
        "' seconds'), 'bench', %3, %4, %5, 0, 'GuestCard', strftime('%Y-%m-%dT%H:%M:%f', '2024-05-01'), "
        "strftime('%Y-%m-%dT%H:%M:%f', '2024-05-09'), 'guest', '', p.room_no, '', 0, "
        "upper(hex(randomblob(32))) "
        "from n join pick p on p.k = %6");
    auto run = [&](QString sql) { c.exec(sql.replace(QStringLiteral("%%"), QStringLiteral("%"))); };
    const QString available = QStringLiteral("'") + cfg::codes().GC_AVAILABLE + u'\'';
    const QString cancelled = QStringLiteral("'") + cfg::codes().GC_ISCANCEL + u'\'';
    // Occupied room j is room j x 7919 mod rooms: a prime step scatters them over every building and
    // floor without hitting a room twice.
    auto occupiedRoom = [&](const QString& j) {
        return QStringLiteral("((%1) * 7919) %% %2").arg(j).arg(o.rooms);
    };
    if (o.occupied > 0) {
        // One card in every occupied room, a second one in every third of them.
        run(cards.arg(o.occupied - 1)
                .arg(1000000)
                .arg(QStringLiteral("null"), QStringLiteral("null"), available,
                     occupiedRoom(QStringLiteral("i"))));
        if (o.occupied >= 3)
            run(cards.arg(o.occupied / 3 - 1)
                    .arg(2000000)
                    .arg(QStringLiteral("null"), QStringLiteral("null"), available,
                         occupiedRoom(QStringLiteral("i * 3"))));
    }
    if (o.history > 0)
        run(cards.arg(o.history - 1)
                .arg(5000000)
                .arg(QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f', '2024-05-02')"), QStringLiteral("'bench'"),
                     cancelled, QStringLiteral("(i * 104729) %% %1").arg(o.rooms)));
    c.exec(QStringLiteral("drop table pick"));
    c.close();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options o = parse(app);

    QTemporaryDir home;
    qputenv("TOLVANE_HOME", home.path().toUtf8());
    DemoInstallation::copyInstallData(home.path(), QStringLiteral("en"), true);
    IniFile(QDir(home.path()).filePath(QStringLiteral("sys.ini")))
        .writeInteger(QStringLiteral("sys"), QStringLiteral("cols_num"), o.columns);
    TSystem::LoadSettings();
    MessageBox::setAutoAnswer(true);

    const QString file = QDir(home.path()).filePath(QStringLiteral("lodgex.db"));
    QElapsedTimer setup;
    setup.start();
    fillHotel(file, o);
    TDataM& dm = DataM();
    dm.OpenConnection(ConnectionString::buildJet(file));
    dm.CurrentOperatorName = QStringLiteral("admin");
    dm.Q_operator.setSql(QStringLiteral("select * from OPERATOR where name = 'admin'"));
    dm.Q_operator.open();
    dm.RecountRoomCards();
    dm.RefreshRoomStatus();
    dm.CountRoomStatus();
    std::printf("bench-console: hotel of %d rooms, %d occupied, %d active guest cards, %d card records; "
                "built in %.1f s\n",
                dm.RoomCount, dm.UsedRoomCount, dm.ActiveCardCount, o.occupied + o.occupied / 3 + o.history,
                elapsedMs(setup) / 1000.0);

    Tform_main console;
    console.resize(1366, 768);
    console.show();
    console.Timer1.stop();
    console.Timer3.stop();
    console.SetBuild->setCurrentIndex(console.SetBuild->count() - 1); // every building
    console.BuildRoomMap();
    QString selected;
    for (const MapRoom& room : console.DrawGrid1->rooms()) {
        if (room.cardNum > 1) {
            selected = room.roomNo;
            break;
        }
    }
    console.DrawGrid1->selectRoom(selected);
    console.T_room_no->setText(selected);
    console.RefreshConsole();
    QApplication::processEvents();

    const RoomMapGrid& map = *console.DrawGrid1;
    std::printf("map      %d x %d cells (%zu rooms), %d x %d pixels; selected room %s with %d cards\n",
                map.layout().rowCount(), map.layout().columnCount(), map.rooms().size(), map.width(),
                map.height(), qPrintable(selected), static_cast<int>(dm.Q_issue_card.recordCount()));

    std::vector<double> refresh;
    std::vector<double> paint;
    std::vector<double> total;
    for (int i = -1; i < o.runs; ++i) {
        QElapsedTimer t;
        t.start();
        console.Timer3Timer();
        const double refreshed = elapsedMs(t);
        // Everything the tick left to draw, drawn now: the map's visible cells, panels, grids.
        console.DrawGrid1->repaint();
        QApplication::processEvents();
        const double all = elapsedMs(t);
        if (i < 0)
            continue; // warm-up, not counted
        refresh.push_back(refreshed);
        paint.push_back(all - refreshed);
        total.push_back(all);
    }
    console.Timer3.stop();

    const Figure r = figure(refresh);
    const Figure p = figure(paint);
    const Figure all = figure(total);
    std::printf("runs     %d (one warm-up not counted)\n", o.runs);
    std::printf("refresh  mean %7.2f ms  p95 %7.2f ms  max %7.2f ms  (counts, map rebuild, card list)\n",
                r.mean, r.p95, r.max);
    std::printf("paint    mean %7.2f ms  p95 %7.2f ms  max %7.2f ms  (visible map, status bar, grids)\n",
                p.mean, p.p95, p.max);
    std::printf("total    mean %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", all.mean, all.p95, all.max);
    const bool met = all.p95 <= kTargetMs;
    std::printf("target   p95 <= %.0f ms of UI-thread time per refresh: %s\n", kTargetMs,
                met ? "met" : "MISSED");
    dm.Conn.close();
    return o.check && !met ? 1 : 0;
}
