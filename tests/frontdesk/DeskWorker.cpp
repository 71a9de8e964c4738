// A desk without a screen, for the tests of several desks and of a desk that stops dead: it works
// the operations of the core on a database of its own connection and an emulated encoder of its
// own.
//
//   desk-worker run CONNECTION SEED OPERATIONS ROOM,ROOM,... [naive]
//       issues, cancels, moves and replaces guest cards on the rooms at random, then prints
//       "done ISSUED" (the check-ins that were recorded). It prints "ready" once set up and starts
//       on a line on its standard input. naive counts the cards of a room by
//       reading the count and writing it back, as two desks must not.
//   desk-worker kill CONNECTION ROOM FRAME|record CARD-FILE
//       checks a guest card in for the room and kills itself with SIGKILL after the reply to the
//       FRAME-th frame (or right after the record is stored), writing the card as it is then to
//       CARD-FILE first (a power cut leaves the card as it was at that moment).

#include "EmulatedStream.h"
#include "EncoderEngine.h"
#include "MifareClassic.h"
#include "card/CardOps.h"
#include "config/Settings.h"
#include "datastore/DataSet.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "frontdesk/CardReading.h"
#include "frontdesk/Checkin.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

constexpr quint8 kSiteByte1 = 0x4D;

struct Desk
{
    VirtualClock clock{WallClock::at(QDate(2024, 5, 6), QTime(14, 30))};
    ScopedClock useClock{clock};
    EncoderEngine engine;
    TForm_Com com;
    CardOps cards{com};
    TDataM data;

    explicit Desk(const QString& connection)
    {
        cfg::sys().sys_sqcode = {kSiteByte1, 0x71, 0x2C, 0};
        cfg::sys().isfgfk = 1;
        com.setStreamFactory([this](int) { return std::make_unique<EmulatedStream>(engine); });
        com.setSiteCode(cfg::sys().siteCode());
        com.setIdentification({kSiteByte1, 0});
        engine.setIdentification(kSiteByte1, 0);
        data.CurrentOperatorName = QStringLiteral("admin");
        data.OpenConnection(connection);
        com.open();
        cards.LoadCardKeys();
        com.close();
    }

    void placeBlank(quint32 uid)
    {
        engine.placeCard(MifareClassic::factory(
            MifareClassic::Kind::Classic1K,
            MifareClassic::Uid{quint8(uid >> 24), quint8(uid >> 16), quint8(uid >> 8), quint8(uid)}));
        com.open();
        cards.InitialiseCard(kSiteByte1);
        com.close();
    }

    Checkin::Request request(const QString& room, bool lost = false) const
    {
        Checkin::Request r;
        r.room = room;
        r.checkin = clock.now();
        r.checkout = clock.now().addDays(1);
        r.lostCard = lost;
        return r;
    }
};

// The count of a room as two desks must not keep it: read before the check-in, written back one
// higher after it. Whatever the other desk counted for the room meanwhile is lost.
int readCount(TDataM& data, const QString& room)
{
    DataSet q;
    q.setConnection(&data.Conn);
    q.setSql(QStringLiteral("select card_num from room where room_no = :room"));
    q.bindValue(QStringLiteral("room"), room);
    q.open();
    return q.isEmpty() ? 0 : q.value(0, 0).toInt();
}

void writeCount(TDataM& data, const QString& room, int count)
{
    DataSet q;
    q.setConnection(&data.Conn);
    q.setSql(QStringLiteral("update room set card_num = :n where room_no = :room"));
    q.bindValue(QStringLiteral("n"), count);
    q.bindValue(QStringLiteral("room"), room);
    q.execSql();
}

int run(const QString& connection, quint32 seed, int operations, const QStringList& rooms, bool naive)
{
    Desk desk(connection);
    // Both desks set up first, then started together: their work overlaps from the first card.
    std::printf("ready\n");
    std::fflush(stdout);
    char go[8] = {};
    if (!std::fgets(go, sizeof go, stdin))
        return 1;
    QRandomGenerator random(seed);
    QList<MifareClassic> issued; // the guests' cards, in their pockets
    quint32 nextUid = seed << 16;
    int recorded = 0;
    for (int i = 0; i < operations; ++i) {
        const QString room = rooms[random.bounded(rooms.size())];
        // Counting by reading and writing back is shown on check-ins alone: a cancellation or a
        // room change counts from the records and would mend what was lost.
        const int what = issued.isEmpty() || naive ? 0 : random.bounded(10);
        if (what < 5 || what == 9) {
            desk.placeBlank(++nextUid);
            const int countBefore = naive ? readCount(desk.data, room) : 0;
            const Checkin::Result r = Checkin::CheckIn(desk.cards, desk.data, desk.request(room, what == 9));
            if (r.written && r.recordStored) {
                ++recorded;
                issued.append(*desk.engine.card());
                if (naive)
                    writeCount(desk.data, room, countBefore + 1);
            }
        } else {
            const int which = random.bounded(issued.size());
            desk.engine.placeCard(issued.takeAt(which));
            if (what < 8) {
                CardReading::CancelGuestCard(desk.cards, desk.data,
                                             {CardReading::Port::OwnPort, true, nullptr, false});
            } else {
                desk.com.open();
                const CardReading::CardChange moved = CardReading::ChangeRoom(desk.cards, desk.data, room);
                desk.com.close();
                if (moved.except == 0)
                    issued.append(*desk.engine.card());
            }
        }
    }
    std::printf("done %d\n", recorded);
    return 0;
}

[[noreturn]] void dieWithTheCard(const Desk& desk, const QString& cardFile)
{
    QFile file(cardFile);
    if (file.open(QIODevice::WriteOnly)) {
        const MifareClassic* card = desk.engine.card();
        file.write(card ? card->dump() : QByteArray());
        file.flush();
        file.close();
    }
    std::fflush(stdout);
    std::raise(SIGKILL);
    std::abort();
}

int killAt(const QString& connection, const QString& room, const QString& when, const QString& cardFile)
{
    Desk desk(connection);
    desk.placeBlank(0x0D0E0A0D);
    int replies = 0;
    const int frame = when == QLatin1String("record") ? 0 : when.toInt();
    QObject::connect(&desk.com, &TForm_Com::replyChanged, &desk.com, [&] {
        if (desk.com.ReplyComplete() && ++replies == frame)
            dieWithTheCard(desk, cardFile);
    });
    const Checkin::Result r = Checkin::CheckIn(desk.cards, desk.data, desk.request(room));
    std::printf("result %d written %d recorded %d replies %d\n", r.except, r.written ? 1 : 0,
                r.recordStored ? 1 : 0, replies);
    if (frame == 0)
        dieWithTheCard(desk, cardFile);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    try {
        if (a.value(0) == QLatin1String("run") && a.size() >= 5)
            return run(a[1], a[2].toUInt(), a[3].toInt(), a[4].split(u','),
                       a.value(5) == QLatin1String("naive"));
        if (a.value(0) == QLatin1String("kill") && a.size() == 5)
            return killAt(a[1], a[2], a[3], a[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "desk-worker: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "desk-worker: run CONNECTION SEED OPERATIONS ROOMS [naive] | kill CONNECTION ROOM "
                         "FRAME|record FILE\n");
    return 2;
}
