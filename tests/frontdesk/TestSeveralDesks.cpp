// Desks that share a database, and a desk that stops dead in the middle of a check-in.

#include "DbTestEnv.h"
#include "MifareClassic.h"
#include "config/Settings.h"
#include "datastore/DataSet.h"
#include "datastore/IssueJournal.h"
#include "datastore/TDataM.h"
#include "frontdesk/JournalRecovery.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList kRooms{QStringLiteral("10101"), QStringLiteral("10102"), QStringLiteral("10103")};

QString workerPath()
{
    return QStringLiteral(TOLVANE_DESK_WORKER);
}

struct Run
{
    int exitCode = -1;
    QString out;
};

Run work(const QStringList& args, int timeoutMs = 240000)
{
    QProcess p;
    p.start(workerPath(), args);
    Run run;
    if (!p.waitForFinished(timeoutMs))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    return run;
}

int number(const QString& text, const char* key)
{
    const auto m = QRegularExpression(QStringLiteral("%1 (-?\\d+)").arg(QLatin1String(key))).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

int scalar(TDataM& data, const QString& sql, const QString& room = QString())
{
    DataSet q;
    q.setConnection(&data.Conn);
    q.setSql(sql);
    if (!room.isEmpty())
        q.bindValue(QStringLiteral("room"), room);
    q.open();
    return q.isEmpty() ? 0 : q.value(0, 0).toInt();
}

// Rooms whose count differs from their active guest records.
QStringList miscounted(TDataM& data)
{
    QStringList rooms;
    for (const QString& room : kRooms) {
        const int counted =
            scalar(data, QStringLiteral("select card_num from room where room_no = :room"), room);
        const int active =
            scalar(data,
                   QStringLiteral("select count(*) from issue_card_log where room_no = :room and "
                                  "card_status_code = 'GC_AVAILABLE' and card_type = 0"),
                   room);
        if (counted != active)
            rooms.append(QStringLiteral("%1 counts %2, has %3").arg(room).arg(counted).arg(active));
    }
    return rooms;
}

// Two desks at once on the same rooms; returns the check-ins both recorded.
int twoDesks(const QString& connection, int operations, bool naive)
{
    const QStringList common{connection, QString::number(operations), kRooms.join(u',')};
    QProcess a;
    QProcess b;
    for (auto [p, seed] : {std::pair{&a, 1}, std::pair{&b, 2}}) {
        QStringList args{QStringLiteral("run"), common[0], QString::number(seed), common[1], common[2]};
        if (naive)
            args.append(QStringLiteral("naive"));
        p->start(workerPath(), args);
    }
    for (QProcess* p : {&a, &b}) {
        QByteArray out;
        while (!out.contains("ready\n") && p->waitForReadyRead(240000))
            out += p->readAllStandardOutput();
        if (!out.contains("ready\n"))
            return -1;
    }
    // Written out at once: a QProcess sends what it was given only inside one of its own waits.
    for (QProcess* p : {&a, &b}) {
        p->write("go\n");
        if (!p->waitForBytesWritten(240000))
            return -1;
    }
    int recorded = 0;
    for (QProcess* p : {&a, &b}) {
        if (!p->waitForFinished(240000) || p->exitCode() != 0)
            return -1;
        recorded += number(QString::fromUtf8(p->readAllStandardOutput()), "done");
    }
    return recorded;
}

} // namespace

class TestSeveralDesks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void twoDesksKeepEveryCount();
    void readingAndWritingBackACountLosesCards();
    void killedAtEveryStepOfACheckin();
};

void TestSeveralDesks::initTestCase()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL && !TestDatabase::postgresAvailable())
        POSTGRES_MISSING();
}

void TestSeveralDesks::twoDesksKeepEveryCount()
{
    const Installer::SampleHotel hotel{1, 1, 3};
    TestDatabase db(&hotel);
    const int recorded = twoDesks(db.connectionString(), 150, false);
    QVERIFY(recorded > 0);
    TDataM data;
    data.OpenConnection(db.connectionString());
    QCOMPARE(miscounted(data), QStringList());
    // No record lost or doubled: one row per recorded check-in, each card image once.
    QCOMPARE(scalar(data, QStringLiteral("select count(*) from issue_card_log")), recorded);
    QCOMPARE(scalar(data, QStringLiteral(
                              "select count(*) from (select card_hard_no, card_date_hex from "
                              "issue_card_log group by card_hard_no, card_date_hex having count(*) > 1) d")),
             0);
}

void TestSeveralDesks::readingAndWritingBackACountLosesCards()
{
    // The same work with a count read and written back: the two desks overwrite each other.
    const Installer::SampleHotel hotel{1, 1, 3};
    QStringList wrong;
    for (int attempt = 0; attempt < 3 && wrong.isEmpty(); ++attempt) {
        TestDatabase db(&hotel);
        QVERIFY(twoDesks(db.connectionString(), 150, true) > 0);
        TDataM data;
        data.OpenConnection(db.connectionString());
        wrong = miscounted(data);
    }
    QVERIFY2(!wrong.isEmpty(), "two desks reading and writing back a count never lost one");
}

void TestSeveralDesks::killedAtEveryStepOfACheckin()
{
    const Installer::SampleHotel hotel{1, 1, 3};
    QTemporaryDir dir;
    const QString cardFile = dir.filePath(QStringLiteral("card.bin"));
    int replies = 0;
    {
        TestDatabase db(&hotel);
        const Run full = work(
            {QStringLiteral("kill"), db.connectionString(), kRooms[0], QStringLiteral("record"), cardFile});
        replies = number(full.out, "replies");
        QVERIFY2(number(full.out, "recorded") == 1, qPrintable(full.out));
    }
    QVERIFY(replies > 5);
    // Every reply of the check-in in turn is the last thing the desk sees, then after the record.
    for (int k = 1; k <= replies + 1; ++k) {
        const QString at = k <= replies ? QString::number(k) : QStringLiteral("record");
        TestDatabase db(&hotel);
        QFile::remove(cardFile);
        const Run killed = work({QStringLiteral("kill"), db.connectionString(), kRooms[0], at, cardFile});
        QCOMPARE(killed.exitCode, -1); // killed, not ended
        QFile file(cardFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto card = MifareClassic::fromDump(file.readAll());
        QVERIFY(card);
        const QByteArray image = card->rawBlock(5) + card->rawBlock(6);
        const QString onCard = QString::fromLatin1(image.toHex().toUpper());
        // A lock opens for a whole image only: its last byte checks the 31 before it.
        quint8 check = 0;
        for (int i = 0; i < 31; ++i)
            check ^= quint8(image[i]);
        const bool holdsAGuestImage = quint8(image[0]) != 0xFF && check == quint8(image[31]);

        TDataM data;
        data.OpenConnection(db.connectionString());
        const int records = scalar(data, QStringLiteral("select count(*) from issue_card_log"));
        const QList<IssueJournal::Entry> pending = IssueJournal(data.Conn).pending();
        const bool recorded =
            scalar(data, QStringLiteral("select count(*) from issue_card_log where card_date_hex = :room"),
                   onCard) > 0;
        const bool journaled = std::any_of(pending.begin(), pending.end(), [&](const IssueJournal::Entry& e) {
            return e.record.imageHex == onCard;
        });
        const QString where = QStringLiteral("killed at %1").arg(at);
        // A card that was written has its record, or a journal entry that says it may exist.
        QVERIFY2(!holdsAGuestImage || recorded || journaled, qPrintable(where));
        QVERIFY2(records <= 1, qPrintable(where));

        // The next start: the operator looks at the card and says what became of it.
        JournalRecovery::Resolve(data, [&](const IssueJournal::Entry& e) {
            return e.record.imageHex == onCard ? JournalRecovery::Decision::Issued
                                               : JournalRecovery::Decision::Cancelled;
        });
        QVERIFY2(IssueJournal(data.Conn).pending().isEmpty(), qPrintable(where));
        if (holdsAGuestImage) {
            QVERIFY2(
                scalar(data,
                       QStringLiteral("select count(*) from issue_card_log where card_date_hex = :room and "
                                      "card_status_code = 'GC_AVAILABLE'"),
                       onCard) == 1,
                qPrintable(where));
        }
        QCOMPARE(miscounted(data), QStringList());
    }
}

QTEST_GUILESS_MAIN(TestSeveralDesks)
#include "TestSeveralDesks.moc"
