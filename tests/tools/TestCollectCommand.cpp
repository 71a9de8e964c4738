// tolvane-card collect: in-process against the emulated encoder (CSV, summary, exit status by screen
// and answer), and the programs themselves end to end: tolvane-lock-datacard writes a set, the
// encoder emulator holds it on a pseudo-terminal, and tolvane-card asks for each next card on its
// own controlling terminal.

#include "CollectCommand.h"
#include "DataCardWriter.h"
#include "DeskFixture.h"
#include "EmulatorProcess.h"
#include "config/TextIds.h"
#include "platform/SerialByteStream.h"
#include "records/CollectionTexts.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace DataCards;

// Lets QTest keep a Screen in a data column, so collectsAsTheScreen can read it back with QFETCH.
Q_DECLARE_METATYPE(DataCards::Screen)

namespace {

// Builds a wall-clock instant from its parts, with seconds defaulting to 0. Every set clock and
// record start time in these tests comes from here.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return WallClock::at(QDate(y, mo, d), QTime(h, mi, s));
}

// Fills the set's contents with the given series and records, address 1,1,5 and the set clock
// 2024-05-06 14:30. That clock is what the expected rows show as get_time. A failure ends the
// whole test program through qFatal, because a helper that returns a value cannot use QVERIFY.
LockDataCard::WrittenSet writeSet(int series, const QList<LockDataCard::Opening>& records)
{
    LockDataCard::SetContents contents;
    contents.series = series;
    contents.address = {1, 1, 5, {}, 0, 0};
    contents.clock = at(2024, 5, 6, 14, 30);
    contents.records = records;
    QString error;
    auto set = LockDataCard::writeSet(contents, &error);
    if (!set)
        qFatal("%s", qPrintable(error));
    return std::move(*set);
}

// The terminal of a test: answers from a list (yes when empty), and lays the next card of the set
// when a question is answered yes or when the tool says it waits for a card.
class ScriptedTerminal final : public CollectCommand::Terminal
{
public:
    // With layOnNote the card is laid when the tool waits for it (--yes asks nothing).
    ScriptedTerminal(EncoderEngine& engine, bool layOnNote) : m_engine(engine), m_layOnNote(layOnNote) {}
    // Cards are laid front first and popped as they go, so the count still queued after a run
    // tells a test how many were laid.
    std::deque<MifareClassic> nextCards;
    // Answers are used front first. Once the list is used up, every further question is answered
    // yes.
    std::deque<bool> answers;
    QStringList asked;
    QStringList notes;
    // Runs on each note before any card is laid, so a test can act at the moment the tool starts
    // to wait.
    std::function<void()> onNote;

    // Every question is recorded whatever the answer. Only a yes lays the next card, so a no
    // leaves all later cards of the set unlaid.
    bool ask(const QString& question) override
    {
        asked.append(question);
        const bool yes = answers.empty() || answers.front();
        if (!answers.empty())
            answers.pop_front();
        if (yes)
            layNext();
        return yes;
    }
    void note(const QString& text) override
    {
        // The note is recorded and onNote runs first; only then is a card laid, if the terminal
        // lays on notes.
        notes.append(text);
        if (onNote)
            onNote();
        if (m_layOnNote)
            layNext();
    }

private:
    void layNext()
    {
        // With an empty queue nothing is laid, so the tool's wait goes unanswered, as the stop row
        // intends.
        if (nextCards.empty())
            return;
        m_engine.placeCard(nextCards.front());
        nextCards.pop_front();
    }
    EncoderEngine& m_engine;
    bool m_layOnNote;
};

struct Run
{
    int status = -1;
    QStringList out;
    QStringList err;
};

// The expected CSV line of a record of room 10105.
QString csvOf(const LockDataCard::Opening& r, const QString& kindName)
{
    // Builds one expected row: kind name, card number, room 10105, the record's time, the set
    // clock and issue_log_id 0. For example, card number 7 opened at 2024-05-01 08:00 gives
    // "name,7,10105,2024-05-01 08:00:00,2024-05-06 14:30:00,0".
    return QStringLiteral("%1,%2,10105,%3,2024-05-06 14:30:00,0")
        .arg(kindName)
        .arg(r.cardNo)
        .arg(r.when().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

} // namespace

class TestCollectCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void collectsAsTheScreen_data();
    void collectsAsTheScreen();
    void waitsEndWithAStatus_data();
    void waitsEndWithAStatus();
    void programsEndToEnd();
    void interruptedProgramPrintsWhatItStored();
    void importsPdaFilesAsTheScreen();
    void helpAndTextsWithoutTheTable();
};

void TestCollectCommand::collectsAsTheScreen_data()
{
    // Each row gives the screen, the series, whether --yes is set, the answers to give, the
    // expected exit status, and how many cards after the first the terminal lays.
    QTest::addColumn<Screen>("screen");
    QTest::addColumn<int>("series");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("cardsLaid");
    QTest::newRow("lock, questions answered")
        << Screen::LockOpening << 0 << false << QList<bool>{} << 12 << 2;
    QTest::newRow("lock, --yes") << Screen::LockOpening << 0 << true << QList<bool>{} << 12 << 2;
    // The first question is answered no, so no card after the first is laid and the run ends with
    // a different status.
    QTest::newRow("lock, no before card 2")
        << Screen::LockOpening << 0 << false << QList<bool>{false} << 6 << 0;
    // The access-control row uses series 6 with --yes; its set needs five more cards than the
    // first.
    QTest::newRow("access, series 6, --yes")
        << Screen::AccessControl << 6 << true << QList<bool>{} << 12 << 5;
    QTest::newRow("patrol, series 3") << Screen::Patrol << 3 << false << QList<bool>{} << 12 << 2;
}

void TestCollectCommand::collectsAsTheScreen()
{
    QFETCH(Screen, screen);
    QFETCH(int, series);
    QFETCH(bool, yes);
    QFETCH(QList<bool>, answers);
    QFETCH(int, status);
    QFETCH(int, cardsLaid);
    DeskFixture desk;
    // Each row gets its own fixture and its own set of 60 random records. The records are kept so
    // the expected rows can be rebuilt from them.
    const auto records = LockDataCard::randomRecords(60, 9, at(2024, 4, 28, 0, 0));
    const auto set = writeSet(series, records);
    // Card 1 lies on the encoder before the run starts; the remaining cards wait in the terminal's
    // queue.
    desk.engine.placeCard(set.cards.front());
    // Cards are laid on notes exactly when --yes is set, because with --yes the tool asks nothing
    // and only says that it waits.
    ScriptedTerminal terminal(desk.engine, yes);
    for (size_t k = 1; k < set.cards.size(); ++k)
        terminal.nextCards.push_back(set.cards[k]);
    terminal.answers.assign(answers.begin(), answers.end());
    CollectCommand::Options options;
    options.screen = screen;
    options.yes = yes;

    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // The shared port object is opened just around the run and closed after it, so each row starts
    // with it closed.
    TForm_Com& com = TForm_Com::instance();
    com.open();
    const int result = CollectCommand::run(com, DataM(), options, terminal, outStream, errStream);
    com.close();

    QCOMPARE(result, status);
    // Cards laid equals the set's cards after the first minus those still queued. For example, a
    // set of 3 cards with an empty queue gives 3 - 1 - 0 = 2.
    QCOMPARE(int(set.cards.size()) - 1 - int(terminal.nextCards.size()), cardsLaid);
    // Questions are asked exactly when --yes is off.
    QCOMPARE(terminal.asked.isEmpty(), yes);
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("card_type,card_no,room_no,unlock_time,get_time,issue_log_id"));
    QStringList expected;
    int counted = 0;
    // Rebuilds the expected rows from the records. Every record counts as read. The patrol screen
    // keeps only patrol-kind records and names them all by the patrol card type. The other screens
    // take the type from the kind byte's high nibble, so 0x25 gives index 2. A card number 0 with
    // index 0 takes its own index instead.
    for (const auto& r : records) {
        ++counted;
        if (screen == Screen::Patrol && r.kindByte != kPatrolKindByte)
            continue;
        int index = screen == Screen::Patrol ? kPatrolCardType : r.kindByte >> 4;
        if (r.cardNo == 0 && index == 0)
            index = kIndexOfCardNumberZero;
        expected.append(csvOf(r, cfg::cardTypes()[size_t(index)].card_name));
    }
    QCOMPARE(lines.mid(1), expected);
    const QStringList errLines = err.split(u'\n', Qt::SkipEmptyParts);
    // The first line on the error stream sums up the series, the records read (all of them) and
    // the rows stored. The second gives the status and that screen's ending text for it.
    QCOMPARE(errLines.value(0), QStringLiteral("series %1, %2 records read, %3 stored")
                                    .arg(series)
                                    .arg(counted)
                                    .arg(expected.size()));
    QCOMPARE(errLines.value(1),
             QStringLiteral("code %1: %2").arg(status).arg(endingText(screen, Code(status), counted)));
}

// The waits of the command line end: a wrong card is told once and waited out, a card taken off
// and not put back ends with the blocks not read, a stop ends the wait; each prints the CSV of
// what was stored.
void TestCollectCommand::waitsEndWithAStatus_data()
{
    // Each row names what happens at the wait for card 2, the expected status, and the rows
    // stored. A value of -1 means only a range is checked.
    QTest::addColumn<QString>("happening");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("storedRows");
    // 195 is what card 1 of the 420-record set holds, as the pull row's range shows. The wrong row
    // stores card 1 only.
    QTest::newRow("wrong card at the wait") << QStringLiteral("wrong") << int(Code::NotSecondCard) << 195;
    QTest::newRow("card 2 taken off, not put back")
        << QStringLiteral("pull") << int(Code::RecordsNotRead) << -1;
    QTest::newRow("stopped at the wait") << QStringLiteral("stop") << int(Code::RecordsNotRead) << 195;
}

void TestCollectCommand::waitsEndWithAStatus()
{
    QFETCH(QString, happening);
    QFETCH(int, status);
    QFETCH(int, storedRows);
    DeskFixture desk;
    // 420 records make the set span more cards. The second set, of series 3, provides a card 2
    // that belongs to another set.
    const auto records = LockDataCard::randomRecords(420, 9, at(2024, 4, 28, 0, 0));
    const auto set = writeSet(0, records);
    const auto other = writeSet(3, LockDataCard::randomRecords(5, 2, at(2024, 4, 28, 0, 0)));
    desk.engine.placeCard(set.cards.front());
    ScriptedTerminal terminal(desk.engine, true);
    // The wrong row lays the other set's card 2 when the tool says it waits; the other rows lay
    // the right one.
    terminal.nextCards.push_back(happening == QLatin1String("wrong") ? other.cards[1] : set.cards[1]);
    CollectCommand::Options options;
    options.yes = true;
    // A three-second bound on the wait for a card lets the pull row end, since its card never
    // comes back.
    options.cardWaitSeconds = 3;
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    if (happening == QLatin1String("stop")) {
        // The stop row lays nothing and asks to stop as soon as the tool notes its wait.
        terminal.nextCards.clear();
        terminal.onNote = [] { CollectCommand::requestStop(true); };
    }
    // Card 1 takes some 300 frames: the 450th falls on card 2.
    if (happening == QLatin1String("pull"))
        desk.engine.armFault({EncoderEngine::Fault::Kind::PullAfter, 0}, 450);
    TForm_Com& com = TForm_Com::instance();
    com.open();
    const int result = CollectCommand::run(com, DataM(), options, terminal, outStream, errStream);
    com.close();
    // The stop request is cleared after every row, whatever happened, so a stop asked by the stop
    // row does not reach later runs.
    CollectCommand::requestStop(false);

    QCOMPARE(result, status);
    const int rows = desk.count(QStringLiteral("tmp_unlock_log"));
    // The output holds the header plus one CSV line per row found in tmp_unlock_log.
    QCOMPARE(out.split(u'\n', Qt::SkipEmptyParts).size(), 1 + rows);
    if (storedRows >= 0)
        QCOMPARE(rows, storedRows);
    else
        QVERIFY(rows > 195 && rows < 420); // card 1 whole, card 2 in part
    const QStringList errLines = err.split(u'\n', Qt::SkipEmptyParts);
    if (happening == QLatin1String("wrong"))
        QCOMPARE(errLines.filter(otherCardText(2, QByteArray::fromHex("DA7A0002"))).size(), 1);
    if (happening == QLatin1String("pull")) {
        QCOMPARE(errLines.filter(cardAwayText(2)).size(), 1);
        QVERIFY(errLines.last().contains(cfg::texts().state(RecordText::CardNotRead).arg(3)));
    }
    if (happening == QLatin1String("stop"))
        QVERIFY(errLines.last().startsWith(QStringLiteral("code 11: ") +
                                           cfg::texts().state(RecordText::CardNotRead).arg(2)));
}

namespace {

// A pseudo-terminal whose slave side becomes the controlling terminal and standard input of a child.
class Pty
{
public:
    Pty()
    {
        // O_NOCTTY keeps the master from becoming the test's own controlling terminal. grantpt and
        // unlockpt must both succeed before the slave can be opened, and only then is its name
        // kept, so ok() is false if any step fails.
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_slave = QString::fromLocal8Bit(ptsname(m_master));
    }
    ~Pty()
    {
        // Only the master is held here; the slave is opened in the child alone.
        if (m_master >= 0)
            ::close(m_master);
    }
    bool ok() const { return !m_slave.isEmpty(); }

    void attach(QProcess& process) const
    {
        // The path is converted in the parent and captured by value, so the child runs only the
        // system calls below between fork and exec.
        const QByteArray slave = m_slave.toLocal8Bit();
        process.setChildProcessModifier([slave] {
            ::setsid();
            const int fd = ::open(slave.constData(), O_RDWR);
            // Only standard input is moved to the terminal. Standard output and error stay with
            // QProcess, so the CSV and the summary are read from the process while questions and
            // notes appear on the pseudo-terminal.
            if (fd >= 0) {
                ::ioctl(fd, TIOCSCTTY, 0);
                ::dup2(fd, 0);
            }
        });
    }
    // What the child wrote on its terminal within the time (appended to the seen text).
    QString read(int timeoutMs)
    {
        // One poll of up to timeoutMs is followed by at most one read of 512 bytes. m_seen only
        // grows, so callers test everything seen so far, and read(0) returns it after a look that
        // does not wait.
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN)) {
            char buffer[512];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                m_seen += QString::fromUtf8(buffer, int(n));
        }
        return m_seen;
    }
    // The bytes reach the child as typed terminal input. The count actually written is not
    // checked.
    void write(const QByteArray& bytes) { (void)!::write(m_master, bytes.constData(), size_t(bytes.size())); }

private:
    int m_master = -1;
    QString m_slave;
    QString m_seen;
};

// Starts tolvane-card on the installation, the pseudo-terminal its controlling terminal.
void startCardTool(QProcess& tool, const Pty& pty, const QString& home, const QStringList& args)
{
    // TOLVANE_HOME points the tool at the fixture's installation; the rest of the environment is
    // passed on unchanged.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANE_HOME"), home);
    tool.setProcessEnvironment(env);
    pty.attach(tool);
    tool.start(qEnvironmentVariable("TOLVANE_BUILD_DIR") + QStringLiteral("/tools/tolvane-card/tolvane-card"),
               args);
}

} // namespace

void TestCollectCommand::programsEndToEnd()
{
    DeskFixture desk; // the installation: settings, texts and the database the tool opens
    const QString build = qEnvironmentVariable("TOLVANE_BUILD_DIR");
    QTemporaryDir dir;

    // The lock writes its set.
    QProcess lock;
    // Series 0, address 1,1,5, clock 14:30 and 25 random records from seed 4 are written under the
    // prefix "lock". The per-card files lock-1.bin to lock-3.bin are used below, and standard
    // output gives one placement line per record.
    lock.start(build + QStringLiteral("/tools/lock-datacard/tolvane-lock-datacard"),
               {QStringLiteral("--series"), QStringLiteral("0"), QStringLiteral("--address"),
                QStringLiteral("1,1,5"), QStringLiteral("--clock"), QStringLiteral("2024-05-06 14:30"),
                QStringLiteral("--random"), QStringLiteral("25"), QStringLiteral("--seed"),
                QStringLiteral("4"), QStringLiteral("--out"), dir.filePath(QStringLiteral("lock"))});
    QVERIFY(lock.waitForFinished(20000));
    QCOMPARE(lock.exitCode(), 0);
    const QStringList placements =
        QString::fromUtf8(lock.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(placements.size(), 25);

    EmulatorProcess emulator;
    QVERIFY(emulator.ready());
    // Card 1 goes on the emulated encoder before the tool starts; the emulator's link is the
    // tool's port.
    QVERIFY(emulator.control(QStringLiteral("place ") + dir.filePath(QStringLiteral("lock-1.bin")))
                .startsWith("ok"));

    Pty pty;
    QVERIFY(pty.ok());
    QProcess tool;
    // collect runs without --yes, so the tool asks on its terminal before each further card.
    startCardTool(tool, pty, desk.home.path(),
                  {QStringLiteral("collect"), QStringLiteral("--port"), emulator.link()});
    QVERIFY(tool.waitForStarted(5000));
    // Each question on the terminal: the next card goes on the encoder, then the answer.
    for (int card = 2; card <= 3; ++card) {
        const QString mark = QStringLiteral("[card %1]").arg(card);
        QElapsedTimer waited;
        waited.start();
        // The terminal is polled half a second at a time until the card's mark appears, the tool
        // exits, or 150 s pass. The QVERIFY2 below then shows the whole terminal text if the mark
        // never came.
        while (!pty.read(500).contains(mark) && tool.state() == QProcess::Running &&
               waited.elapsed() < 150'000) {
        }
        QVERIFY2(pty.read(0).contains(mark), qPrintable(pty.read(0)));
        // The questions for card 2 and card 3 carry different state texts from the table, and each
        // must appear.
        QVERIFY(pty.read(0).contains(cfg::texts().state(card == 2 ? 61 : 60)));
        // The card is placed before the answer is typed, because the tool goes on reading the
        // encoder as soon as it gets y.
        QVERIFY(
            emulator.control(QStringLiteral("place ") + dir.filePath(QStringLiteral("lock-%1.bin").arg(card)))
                .startsWith("ok"));
        pty.write("y\n");
    }
    QVERIFY(tool.waitForFinished(150'000));
    QCOMPARE(tool.exitCode(), int(Code::FinalBlockEmpty));
    const QStringList err = QString::fromUtf8(tool.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(err.value(0), QStringLiteral("series 0, 25 records read, 25 stored"));
    const QStringList out = QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // 26 lines are the header plus one row for each of the 25 placements.
    QCOMPARE(out.size(), 26);
    // card,block,kind,card_no,time from the lock; card_type,card_no,room_no,unlock_time,... from the desk.
    for (int i = 0; i < 25; ++i) {
        const QStringList wrote = placements[i].split(u',');
        const QStringList read = out[i + 1].split(u',');
        QCOMPARE(read.value(1), wrote.value(3));
        QCOMPARE(read.value(2), QStringLiteral("10105"));
        QCOMPARE(read.value(3), wrote.value(4));
        QCOMPARE(read.value(4), QStringLiteral("2024-05-06 14:30:00"));
    }
    QCOMPARE(desk.count(QStringLiteral("tmp_unlock_log")), 25);
}

// Ctrl+C while the program waits for the next card: the CSV of what was stored, the ending that
// names the cards not read, the port closed.
void TestCollectCommand::interruptedProgramPrintsWhatItStored()
{
    DeskFixture desk;
    QTemporaryDir dir;
    // The set is written in-process, and only card 1 is dumped to a file; its image is 4096 bytes.
    const auto set = writeSet(0, LockDataCard::randomRecords(25, 4, at(2024, 4, 28, 0, 0)));
    const QString first = dir.filePath(QStringLiteral("card-1.bin"));
    {
        QFile dump(first);
        QVERIFY(dump.open(QIODevice::WriteOnly));
        QCOMPARE(dump.write(set.cards[0].dump()), qint64(4096));
    }
    EmulatorProcess emulator;
    QVERIFY(emulator.ready());
    QVERIFY(emulator.control(QStringLiteral("place ") + first).startsWith("ok"));

    Pty pty;
    QVERIFY(pty.ok());
    QProcess tool;
    startCardTool(
        tool, pty, desk.home.path(),
        {QStringLiteral("collect"), QStringLiteral("--yes"), QStringLiteral("--port"), emulator.link()});
    QVERIFY(tool.waitForStarted(5000));
    QElapsedTimer waited;
    waited.start();
    while (!pty.read(500).contains(QStringLiteral("waiting for data card 2")) &&
           tool.state() == QProcess::Running && waited.elapsed() < 150'000) {
    }
    QVERIFY2(pty.read(0).contains(QStringLiteral("waiting for data card 2")), qPrintable(pty.read(0)));
    ::kill(pid_t(tool.processId()), SIGINT);
    QVERIFY(tool.waitForFinished(30'000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), int(Code::RecordsNotRead));
    const QStringList out = QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The header plus all 25 records: here card 1 holds every record, and all were stored before
    // the wait.
    QCOMPARE(out.size(), 26);
    const QStringList err = QString::fromUtf8(tool.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(err.value(0), QStringLiteral("series 0, 25 records read, 25 stored"));
    QVERIFY(err.value(1).startsWith(QStringLiteral("code 11: ") +
                                    cfg::texts().state(RecordText::CardNotRead).arg(2)));
    // The port is free again: another program opens it.
    SerialByteStream again(emulator.link());
    QVERIFY(again.open());
    again.close();
}

namespace {

QString pdaRecord(const char* kind, quint32 serial, int day, int hour)
{
    // Joins the kind, the serial as 8 uppercase hexadecimal digits, the fixed "1805", the day and
    // the hour as two hexadecimal digits each, and "0000". For example, ("10", 77, 6, 11) gives
    // "100000004D1805060B0000".
    return QLatin1String(kind) + QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper() +
           QStringLiteral("1805%1%2%3")
               .arg(day, 2, 16, QLatin1Char('0'))
               .arg(hour, 2, 16, QLatin1Char('0'))
               .arg(QStringLiteral("0000"));
}

} // namespace

// import-pda: the PDA screen's load; the records written as collect prints them; a broken line
// keeps the records before it and ends with the general error.
void TestCollectCommand::importsPdaFilesAsTheScreen()
{
    DeskFixture desk;
    const QString file = desk.path(QStringLiteral("export.txt"));
    // Rewrites the file as one line: the fixed header, three records each followed by 23 dashes,
    // the case's tail and CRLF, encoded in Latin-1.
    auto write = [&](const QString& tail) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QString line = QStringLiteral("PDAEXPORT01010105XXXX240506143000ZZZZZZZZZZZZZ");
        for (const QString& r :
             {pdaRecord("00", 168496141, 6, 9), pdaRecord("F5", 3, 6, 10), pdaRecord("10", 77, 6, 11)})
            line += r + QString(23, u'-');
        f.write((line + tail + QStringLiteral("\r\n")).toLatin1());
    };
    struct Case
    {
        PdaImport::Kinds kinds;
        QString tail;
        int status;
        int rows;
    };
    // Importing all kinds stores the three records, and the patrol-card filter stores one. Five
    // extra digits at the end make a record cut short: the three records before it stay stored,
    // and the status is Failed.
    const Case cases[] = {
        {PdaImport::Kinds::All, QString(), 0, 3},
        {PdaImport::Kinds::PatrolCards, QString(), 0, 1},
        {PdaImport::Kinds::All, QStringLiteral("00000"), int(Code::Failed), 3}, // a record cut short
    };
    for (const Case& c : cases) {
        write(c.tail);
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        QCOMPARE(CollectCommand::importPda(DataM(), file, c.kinds, outStream, errStream), c.status);
        const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + c.rows);
        QCOMPARE(lines.first(), CollectCommand::csvHeader());
        QCOMPARE(desk.count(QStringLiteral("unlock_log")), c.rows);
        QVERIFY(lines.last().contains(QStringLiteral(",1105,2024-05-06 ")));
        // The first line on the error stream gives the room and the rows stored even when the
        // import fails. Only a failing import adds the code 99 line with the general error text.
        QCOMPARE(err.split(u'\n').first(), QStringLiteral("room 1105, %1 records stored").arg(c.rows));
        if (c.status != 0)
            QVERIFY(err.contains(QStringLiteral("code 99: ") + PdaImport::errorText()));
    }
}

// --help names every command; without ic.ini the texts are the built-in English ones, never keys.
void TestCollectCommand::helpAndTextsWithoutTheTable()
{
    QProcess tool;
    // The tool runs with --help and no TOLVANE_HOME, so the help needs no installation.
    tool.start(qEnvironmentVariable("TOLVANE_BUILD_DIR") + QStringLiteral("/tools/tolvane-card/tolvane-card"),
               {QStringLiteral("--help")});
    QVERIFY(tool.waitForFinished(20000));
    const QString help = QString::fromUtf8(tool.readAllStandardOutput());
    // Each command must start its own help line, indented two spaces and followed by a space.
    for (const char* command : {"read", "init", "decode", "init-site", "site", "collect", "import-pda"})
        QVERIFY2(help.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(command))), command);

    DeskFixture desk;
    // Removing ic.ini and reloading leaves only the built-in texts. Labels and endings must then
    // read as English words, such as "Records:48!".
    QVERIFY(QFile::remove(desk.path(QStringLiteral("ic.ini"))));
    TSystem::LoadTexts();
    QCOMPARE(cfg::texts().label(RecordText::RecordCount), QStringLiteral("Records"));
    const QString ending = endingText(Screen::LockOpening, Code::FinalBlockEmpty, 48);
    QCOMPARE(ending, QStringLiteral("Records:48!"));
    // The text must not fall back to showing a raw key word.
    QVERIFY(!cardAwayText(2).contains(QLatin1String("state")));
}

QTEST_MAIN(TestCollectCommand)
#include "TestCollectCommand.moc"
