// bench-records: (1) the collection of a full series-0 set of 3 data cards on the lock-record screen's
// engine, against the encoder emulator on a pseudo-terminal, with the operator's answers given at
// once; printed beside its floor (the frames on the 9600-baud line, the card's latency and the pauses
// the collection keeps) and beside the literal timing, where every poll of a reply runs in whole
// periods (50 ms, 20 ms for the keys) as a fixed-period poll would. (2) Matching 2,000 opening
// records against 1,000,000 card records. (3) The PDA import of a 100,000-line export beside the
// screen's one-line file.

#include "BenchSupport.h"
#include "DataCardWriter.h"
#include "EncoderEngine.h"
#include "app/DemoInstallation.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "datastore/DataSet.h"
#include "datastore/DbConnection.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "platform/IniFile.h"
#include "platform/SerialByteStream.h"
#include "platform/WallClock.h"
#include "records/DataCardCollection.h"
#include "records/PdaImport.h"
#include "records/RecordMatching.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <sys/resource.h>

namespace {

// The default for the collection's run count, handed to parseBenchOptions; the matching and the
// PDA import run once whatever it is.
constexpr int kDefaultRuns = 1;
// The collection's measured mean may exceed its floor by at most 15 %; for example, a 2,000 ms
// floor allows a mean of up to 2,300 ms.
constexpr double kTargetRatio = 1.15;
constexpr int kCardRecords = 1'000'000;
constexpr int kMatchedRecords = 2'000;
// The budget for all 2,000 matches together, which is 0.5 ms per record.
constexpr double kMatchTargetMs = 1000;

// Always returns 1, so the bool benchmarks write `fail(...) == 0` to print the message and report
// false in one step.
int fail(const QString& message)
{
    std::fputs(qPrintable(QStringLiteral("bench-records: ") + message + u'\n'), stderr);
    return 1;
}

// Flushes after each line so every report line is out at once, even when stdout is a pipe.
void print(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// One decimal place; for example, 12.345 prints as "12.3 ms".
QString ms(double value)
{
    return QStringLiteral("%1 ms").arg(value, 0, 'f', 1);
}

// The operator: each question answered Yes at once, the next card laid just before.
class InstantDesk final : public DataCards::CollectionDesk
{
public:
    // cards holds the dump file of each card in order, so card n of the set is m_cards[n - 1].
    InstantDesk(BenchEmulator& emulator, QStringList cards) : m_emulator(emulator), m_cards(std::move(cards))
    {}
    // The collection numbers cards from 1. The answer is Yes only when the emulator accepts the
    // placement. For an out-of-range card, value() yields an empty string, so the command names no
    // file.
    bool confirmNextCard(int card, const QString&, const QString&) override
    {
        return m_emulator.control(QStringLiteral("place ") + m_cards.value(card - 1))
            .startsWith(QLatin1String("ok"));
    }
    // The room box and lock time are only held here, so whatever the collection sets it reads back
    // unchanged.
    QString roomBox() const override { return m_room; }
    void setRoomBox(const QString& roomNo) override { m_room = roomNo; }
    QDateTime lockTime() const override { return m_lock; }
    void setLockTime(const QDateTime& when) override { m_lock = when; }

private:
    BenchEmulator& m_emulator;
    QStringList m_cards;
    QString m_room;
    QDateTime m_lock;
};

// Each reply noticed at the end of the poll period in which it arrived; the pauses as they are.
double literalMs(const FrameLog& log, const QList<Pause>& pauses, int cardLatencyMs)
{
    double total = 0;
    for (const Exchange& e : log.exchanges) {
        // The command code is the frame's second byte. A frame shorter than two bytes counts as
        // command 0, which is never LoadKey and takes a 50 ms period.
        const quint8 command = e.command.size() > 1 ? quint8(e.command[1]) : 0;
        // Only commands that reach the card add the card's latency. The others cost their bytes on
        // the line alone.
        const int latency = EncoderEngine::touchesCard(command) ? cardLatencyMs : 0;
        const double reply = EncoderEngine::replyFloorMs(int(e.command.size()), int(e.reply.size()), latency);
        // Each reply is rounded up to whole periods. For example, a 73 ms reply becomes ceil(1.46)
        // × 50 = 100 ms, or 4 × 20 = 80 ms for LoadKey.
        const int period = command == EncoderEngine::LoadKey ? 20 : 50;
        total += std::ceil(reply / period) * period;
    }
    // Pauses are added as measured and are not rounded to a period.
    for (const Pause& p : pauses)
        total += p.ms;
    return total;
}

// Groups the pauses by kind and length. QMap orders the keys as strings, so three 10 ms sleeps and
// one 50 ms delay give "1 x Delay 50, 3 x Sleep 10".
QString pauseSummary(const QList<Pause>& pauses)
{
    QMap<QString, int> counts;
    for (const Pause& p : pauses)
        ++counts[QStringLiteral("%1 %2").arg(p.kind == Pause::Kind::Delay ? "Delay" : "Sleep").arg(p.ms)];
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts.append(QStringLiteral("%1 x %2").arg(it.value()).arg(it.key()));
    return parts.join(QStringLiteral(", "));
}

// Returns true only when the target is met. Every failure is printed and then reported as false,
// never thrown.
bool benchCollection(const BenchOptions& options, const QString& home)
{
    // A full set: every record block of the three cards holds a record.
    LockDataCard::SetContents contents;
    contents.series = 0;
    contents.address = {1, 1, 5, {}, 0, 0};
    contents.clock = WallClock::at(QDate(2024, 5, 6), QTime(14, 30));
    // The record count is the capacity of a series-0 set, so every record block of the three cards
    // is filled.
    contents.records = LockDataCard::randomRecords(LockDataCard::capacity(DataCards::series0()), 1,
                                                   WallClock::at(QDate(2024, 1, 1), QTime(0, 0)));
    QString error;
    // Yields nothing and sets error when the set cannot be built.
    const auto set = LockDataCard::writeSet(contents, &error);
    if (!set)
        return fail(error) == 0;
    QStringList files;
    // Cards are dumped as lock-1.bin, lock-2.bin and so on. A dump that is not exactly 4096 bytes
    // stops the benchmark.
    for (size_t k = 0; k < set->cards.size(); ++k) {
        QFile dump(QDir(home).filePath(QStringLiteral("lock-%1.bin").arg(k + 1)));
        if (!dump.open(QIODevice::WriteOnly) || dump.write(set->cards[k].dump()) != 4096)
            return fail(QStringLiteral("cannot write %1").arg(dump.fileName())) == 0;
        files.append(dump.fileName());
    }

    BenchEmulator emulator(options.emulator, options.cardLatencyMs, QStringLiteral("4D00"));
    if (!emulator.start(&error))
        return fail(error) == 0;
    FrameLog frames;
    TForm_Com& com = TForm_Com::instance();
    // Every stream the encoder opens is wrapped so that each exchange lands in frames. The port
    // number passed in is ignored.
    com.setStreamFactory([&](int) -> std::unique_ptr<ByteStream> {
        return std::make_unique<RecordingStream>(std::make_unique<SerialByteStream>(emulator.link()), frames);
    });
    PauseMeter meter;
    // While useMeter lives, the pauses the collection keeps are recorded in meter, which floorOf
    // and literalMs then read.
    ScopedClock useMeter(meter);
    com.open();
    // The encoder is prepared once, before the runs, so this step stays out of every timing.
    DataCards::PrepareEncoder(com);

    QList<double> durations;
    Floor floor;
    double literal = 0;
    for (int run = 0; run < options.runs; ++run) {
        // Each run starts by placing the first card again, because the desk has moved the emulator
        // on to the later cards.
        if (!emulator.control(QStringLiteral("place ") + files[0]).startsWith(QLatin1String("ok")))
            return fail(QStringLiteral("cannot place a card")) == 0;
        InstantDesk desk(emulator, files);
        // Both logs are cleared so the floor and the literal timing cover this run only.
        frames.clear();
        meter.clear();
        QElapsedTimer elapsed;
        elapsed.start();
        const DataCards::Result result =
            DataCards::Collect(com, DataM(), desk, {DataCards::Screen::LockOpening});
        durations.append(double(elapsed.nsecsElapsed()) / 1e6);
        // A run must complete and count every record written to the set, or the benchmark stops.
        if (result.code != DataCards::Code::Completed || result.counted != contents.records.size())
            return fail(QStringLiteral("run %1 ended with code %2 after %3 records: %4")
                            .arg(run)
                            .arg(int(result.code))
                            .arg(result.counted)
                            .arg(result.detail)) == 0;
        // Overwritten on each run, so the report shows the last run's floor and literal timing
        // beside the mean of all runs.
        floor = floorOf(frames, meter.pauses(), options.cardLatencyMs);
        literal = literalMs(frames, meter.pauses(), options.cardLatencyMs);
    }
    com.close();

    const Spread measured = spreadOf(durations);
    // For example, a 2,200 ms mean over a 2,000 ms floor gives 1.100, which meets the 1.15 target.
    const double ratio = measured.meanMs / floor.totalMs();
    print(
        QStringLiteral("bench-records: a full series-0 set of 3 data cards (%1 records), lock-record screen, "
                       "%2 run(s), card latency %3 ms")
            .arg(contents.records.size())
            .arg(options.runs)
            .arg(options.cardLatencyMs));
    print(QStringLiteral("frames  %1 commands, %2 bytes out, %3 bytes in")
              .arg(floor.frames)
              .arg(floor.bytesOut)
              .arg(floor.bytesIn));
    print(QStringLiteral("floor   %1 = wire %2 + card latency %3 + bare pauses %4 (%5)")
              .arg(ms(floor.totalMs()), ms(floor.wireMs), ms(floor.cardLatencyMs), ms(floor.pausesMs),
                   pauseSummary(floor.pauses)));
    print(QStringLiteral("literal %1 (every reply poll run in whole 50 ms / 20 ms periods)  ratio %2")
              .arg(ms(literal))
              .arg(literal / floor.totalMs(), 0, 'f', 3));
    print(QStringLiteral("mean    %1  ratio %2").arg(ms(measured.meanMs)).arg(ratio, 0, 'f', 3));
    const bool met = ratio <= kTargetRatio;
    print(QStringLiteral("target  mean <= %1 x floor: %2")
              .arg(kTargetRatio, 0, 'f', 2)
              .arg(met ? "met" : "MISSED"));
    return met;
}

// 1,000,000 issue records of 200,000 serials (kinds 0-7, guest cards in the rooms of the demo hotel,
// several stays per card), then the matching of 2,000 opening records of those serials.
bool benchMatching()
{
    TDataM& data = DataM();
    QElapsedTimer filling;
    filling.start();
    {
        // All million inserts share one transaction, committed once they are all done.
        Transaction transaction(data.Conn);
        DataSet insert;
        insert.setConnection(&data.Conn);
        insert.setSql(QStringLiteral(
            "insert into issue_card_log(card_hard_no,card_type,room_no,checkin_datetime,"
            "checkout_datetime,card_status_code) values(:no,:type,:room,:in,:out,'GC_ISCANCEL')"));
        // The fixed seed gives the same check-in times on every run of the benchmark.
        QRandomGenerator random(42);
        const QDateTime start = WallClock::at(QDate(2020, 1, 1));
        for (int i = 0; i < kCardRecords; ++i) {
            // Serials cycle through 200,000 values, so each serial gets five records, one for each
            // stay.
            const int serial = 100'000'000 + i % 200'000;
            // Stay i / 200,000 (0 to 4) begins 30 days per stay after the start, plus a random
            // second of that day. For example, i = 450,000 gives serial 100,050,000 on stay 2, at
            // day 60.
            const QDateTime in = start.addSecs(qint64(i / 200'000) * 30 * 86400 + random.bounded(86400));
            insert.bindValue(QStringLiteral("no"), QString::number(serial));
            insert.bindValue(QStringLiteral("type"), serial % 8);
            // "1", then 1 + serial % 4, then 1 + serial % 12, each as two digits. For serial
            // 100,050,000, both remainders are 0, which gives "10101".
            insert.bindValue(QStringLiteral("room"), QStringLiteral("1%1%2")
                                                         .arg(1 + serial % 4, 2, 10, QLatin1Char('0'))
                                                         .arg(1 + serial % 12, 2, 10, QLatin1Char('0')));
            insert.bindValue(QStringLiteral("in"), in);
            insert.bindValue(QStringLiteral("out"), in.addDays(3));
            insert.execSql();
        }
        transaction.commit();
    }
    const double fillMs = double(filling.nsecsElapsed()) / 1e6;

    QRandomGenerator random(7);
    QElapsedTimer elapsed;
    elapsed.start();
    int matched = 0;
    for (int i = 0; i < kMatchedRecords; ++i) {
        // The serial is drawn from the same 200,000 serials as the card records, and its kind and
        // room are derived exactly as they were at fill time.
        const int serial = 100'000'000 + random.bounded(200'000);
        const QString room = QStringLiteral("1%1%2")
                                 .arg(1 + serial % 4, 2, 10, QLatin1Char('0'))
                                 .arg(1 + serial % 12, 2, 10, QLatin1Char('0'));
        // Day 30k + 1 at midnight, for k from 0 to 4. Stay k checks in during day 30k and checks
        // out three days later, so this moment lies inside that stay.
        const QDateTime opened =
            WallClock::at(QDate(2020, 1, 1)).addSecs(qint64(random.bounded(5)) * 30 * 86400 + 86400);
        // Only non-zero results of matchIssueRecord are counted as matched.
        matched += DataCards::matchIssueRecord(data, serial % 8, serial, room, opened) != 0;
    }
    const double matchMs = double(elapsed.nsecsElapsed()) / 1e6;
    print(QStringLiteral("bench-records: matching %1 opening records against %2 card records (filled in %3)")
              .arg(kMatchedRecords)
              .arg(kCardRecords)
              .arg(ms(fillMs)));
    print(QStringLiteral("matched %1 of %2; total %3, %4 per record")
              .arg(matched)
              .arg(kMatchedRecords)
              .arg(ms(matchMs))
              .arg(ms(matchMs / kMatchedRecords)));
    // The target is on the total for all records, not on the time per record.
    const bool met = matchMs <= kMatchTargetMs;
    print(QStringLiteral("target  total <= %1: %2").arg(ms(kMatchTargetMs)).arg(met ? "met" : "MISSED"));
    return met;
}

// The first line of a handheld's export with every record slot filled.
QByteArray fullPdaLine(int lineNumber = 0)
{
    // This 46-character header comes before the record slots.
    QByteArray line = QByteArrayLiteral("PDAEXPORT01010105XXXX240506143000ZZZZZZZZZZZZZ");
    // Lower-case hex, zero-padded to the width; for example, hex(10, 2) gives "0a".
    auto hex = [](int value, int width) { return QByteArray::number(value, 16).rightJustified(width, '0'); };
    // Each record takes 45 characters: 2 + 8 + 6 + 2 + 2 + 2 + 23.
    for (int k = 0; k < PdaImport::kMaxRecords; ++k) {
        // For example, k = 75 gives hour 1 and minute 15, written "01" and "0f". Even k get kind
        // "00" and odd k get "F5".
        const int minute = k % 60;
        const int hour = (k / 60) % 24;
        // Kind, card number, year-month-day, hour, minute, second (hex), then the filler.
        line += (k % 2 ? "F5" : "00") + hex(100'000 + lineNumber * 1000 + k, 8) + "180506" + hex(hour, 2) +
                hex(minute, 2) + "00" + QByteArray(23, '-');
    }
    return line + "\r\n";
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak, so it never falls. On Linux it is counted in kilobytes.
    return usage.ru_maxrss;
}

// The PDA screen's import of its one-line data.txt, beside the same import of a 100,000-line
// export: only the first line is read, so the time and the memory do not grow with the file.
bool benchPdaImport(const QString& home)
{
    constexpr int kLines = 100'000;
    const QString small = home + QStringLiteral("/data.txt");
    const QString large = home + QStringLiteral("/export-100000.txt");
    {
        QFile s(small);
        QFile l(large);
        if (!s.open(QIODevice::WriteOnly) || !l.open(QIODevice::WriteOnly))
            throw std::runtime_error("the PDA files cannot be written");
        const QByteArray first = fullPdaLine(0);
        s.write(first);
        // The later lines: further exports of the handheld, which the import does not read.
        const QByteArray later = first.left(46 + 45) + "\r\n";
        bool written = l.write(first) == first.size();
        // Writing stops at the first short write.
        for (int i = 1; i < kLines && written; ++i)
            written = l.write(later) == later.size();
        if (!written)
            throw std::runtime_error("the 100,000-line file cannot be written");
    }
    // Each load gets a fresh view state. A failed load throws, and main reports it.
    auto timeLoad = [](const QString& file) {
        PdaImport::ViewState state;
        QElapsedTimer elapsed;
        elapsed.start();
        const PdaImport::LoadResult result = PdaImport::Load(DataM(), file, state);
        if (!result.ok)
            throw std::runtime_error(result.detail.toStdString());
        return double(elapsed.nsecsElapsed()) / 1e6;
    };
    const double screenMs = timeLoad(small);
    // The peak is read after the small load, so the growth covers only the large file. It is 0
    // when the large load never raises the peak.
    const long rssBefore = peakRssKb();
    const double largeMs = timeLoad(large);
    const long rssGrowthKb = peakRssKb() - rssBefore;
    print(QStringLiteral("bench-records: PDA import of %1 records, the screen's data.txt beside a %2-line "
                         "export (%3 MB)")
              .arg(PdaImport::kMaxRecords)
              .arg(kLines)
              .arg(double(QFileInfo(large).size()) / 1e6, 0, 'f', 0));
    print(QStringLiteral("screen's file %1; %2-line file %3; peak memory grew %4 kB")
              .arg(ms(screenMs))
              .arg(kLines)
              .arg(ms(largeMs))
              .arg(rssGrowthKb));
    // For example, a 10 ms screen load allows 65 ms for the large file. Memory growth may be at
    // most 16,384 kB.
    const bool met = largeMs <= 1.5 * screenMs + 50 && rssGrowthKb <= 16 * 1024;
    print(QStringLiteral("target  %1-line file <= 1.5 x screen's file + 50 ms, memory growth <= 16 MB: %2")
              .arg(kLines)
              .arg(met ? "met" : "MISSED"));
    return met;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench-records"));
    const BenchOptions options = parseBenchOptions(
        QCoreApplication::arguments(),
        QStringLiteral(
            "Times the collection of a full series-0 set of data cards against the encoder emulator, "
            "and the matching of 2,000 opening records against 1,000,000 card records."),
        kDefaultRuns);

    QTemporaryDir home;
    // The demo desk and the lock dumps are created under the temporary directory, which is removed
    // when home goes out of scope.
    qputenv("TOLVANE_HOME", home.path().toUtf8());
    try {
        openDemoDesk(home.path(), false);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    // The collection reports failure through its result rather than throwing, so it stays outside
    // the try.
    bool met = benchCollection(options, home.path());
    print(QString());
    try {
        // `&=` keeps running the later benchmarks after a missed target.
        met &= benchMatching();
        print(QString());
        met &= benchPdaImport(home.path());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    // Exits with 1 for a missed target only when the check option is set. The early failures above
    // always exit with 1.
    return options.check && !met ? 1 : 0;
}
