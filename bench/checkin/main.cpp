// bench-checkin: the time of a check-in from the console's panel, from pressing OK to the card
// written, recorded and the room map repainted, through the real console, card layer and
// database against the encoder emulator on a pseudo-terminal; and of a batch of 20 queued
// rooms. Each is printed beside its floor: the frames on the 9600-baud line, the card's
// latency and the pauses the check-in keeps.

#include "BenchSupport.h"
#include "config/Settings.h"
#include "encoder/TForm_Com.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <cstdio>
#include <functional>

namespace {

constexpr int kDefaultRuns = 10;
constexpr int kBatchRooms = 20;
constexpr double kTargetRatio = kCardActionTargetRatio;

int fail(const QString& message)
{
    std::fputs(qPrintable(QStringLiteral("bench-checkin: ") + message + u'\n'), stderr);
    return 1;
}

bool placeBlank(BenchEmulator& emulator, int serial)
{
    return emulator.control(QStringLiteral("place blank uid=%1").arg(serial, 8, 16, QLatin1Char('0')))
        .startsWith(QLatin1String("ok"));
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench-checkin"));
    const BenchOptions options =
        parseBenchOptions(QCoreApplication::arguments(),
                          QStringLiteral("Times a check-in from the console's panel, and a batch of 20 "
                                         "rooms, against the encoder emulator."),
                          kDefaultRuns);

    QTemporaryDir home;
    qputenv("TOLVANE_HOME", home.path().toUtf8());
    try {
        openDemoDesk(home.path(), true, [](IniFile& sys) {
            sys.writeIntegers(QStringLiteral("sys"), {{QStringLiteral("sys_sqcode1"), 0x4D},
                                                      {QStringLiteral("sys_sqcode2"), 0x71},
                                                      {QStringLiteral("sys_sqcode3"), 0x2C},
                                                      {QStringLiteral("max_card"), 200},
                                                      {QStringLiteral("drts"), 0},
                                                      {QStringLiteral("xp"), 0}});
        });
        logInDemoOperator();
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    MessageBox::setAutoAnswer(true);

    BenchEmulator emulator(options.emulator, options.cardLatencyMs, QStringLiteral("4D00"));
    QString error;
    if (!emulator.start(&error))
        return fail(error);
    FrameLog frames;
    openDemoEncoder(TForm_Com::instance(), emulator, frames);

    PauseMeter meter;
    ScopedClock useMeter(meter);
    Tform_main console;
    console.resize(1280, 800);
    console.show();
    console.Timer3.stop();
    QApplication::processEvents();

    // One check-in from the panel, repeated on fresh blank cards.
    int serial = 0x0C000000;
    QList<double> durations;
    Floor floor;
    for (int run = 0; run <= options.runs; ++run) {
        if (!placeBlank(emulator, ++serial))
            return fail(QStringLiteral("cannot place a card"));
        console.ResetCheckinDates();
        console.T_room_no->setText(demoRoomNumber(run));
        console.StatusBar1->setPanelText(4, QString());
        frames.clear();
        meter.clear();
        QElapsedTimer elapsed;
        elapsed.start();
        console.B_okClick();
        console.DrawGrid1->repaint();
        const double ms = double(elapsed.nsecsElapsed()) / 1e6;
        if (console.StatusBar1->panelText(4) != cfg::texts().state(3))
            return fail(QStringLiteral("run %1: the card was not written").arg(run));
        if (run == 0)
            continue; // first-use costs stay out of the figures
        durations.append(ms);
        floor = floorOf(frames, meter.pauses(), options.cardLatencyMs);
    }
    bool met = printReport(
        QStringLiteral("bench-checkin: one check-in from the console (OK to map repainted), %1 runs")
            .arg(options.runs),
        floor, spreadOf(durations), kTargetRatio);

    // A batch of 20 rooms: each new card on the encoder is written for the next room. The time
    // the operator takes to lay the next card is not the program's, so only the steps count.
    for (int i = 0; i < kBatchRooms; ++i)
        console.QueueRoom(demoRoomNumber(20 + i));
    if (!placeBlank(emulator, ++serial))
        return fail(QStringLiteral("cannot place a card"));
    frames.clear();
    meter.clear();
    double batchMs = 0;
    auto timed = [&batchMs](const std::function<void()>& step) {
        QElapsedTimer t;
        t.start();
        step();
        batchMs += double(t.nsecsElapsed()) / 1e6;
    };
    timed([&] { console.B_okClick(); }); // probes the card and starts the queue
    while (console.ListBox1->count() > 0) {
        const int before = console.ListBox1->count();
        timed([&] {
            console.Timer2Timer();
            console.DrawGrid1->repaint();
        });
        if (console.ListBox1->count() == before)
            return fail(QStringLiteral("the batch did not advance (%1 rooms left)").arg(before));
        if (console.ListBox1->count() > 0 && !placeBlank(emulator, ++serial))
            return fail(QStringLiteral("cannot place a card"));
    }
    const Floor batchFloor = floorOf(frames, meter.pauses(), options.cardLatencyMs);
    met &= printReport(
        QStringLiteral("bench-checkin: a batch of %1 queued rooms, one card each").arg(kBatchRooms),
        batchFloor, Spread{batchMs, batchMs}, kTargetRatio);
    return options.check && !met ? 1 : 0;
}
