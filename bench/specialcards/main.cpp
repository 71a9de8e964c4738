// bench-specialcards: a floor card from the staff and function card screen and a room setting
// card from the setting-card screen, each from its button to the card written and recorded,
// through the real screens, card layer and database against the encoder emulator on a
// pseudo-terminal, beside its floor (the frames on the 9600-baud line, the card's latency and
// the pauses the issue keeps); what the issue journal adds to a staff card's issue on SQLite (its
// entry opened before the write and closed after the record); and the longest time the
// card-initialisation screen's once-a-second classification keeps the window from its events.

#include "BenchSupport.h"
#include "Measure.h"
#include "datastore/IssueJournal.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "gui/specialcards/SpecialCardScreens.h"
#include "gui/specialcards/TForm_init.h"
#include "gui/specialcards/TForm_issue_allcard.h"
#include "gui/specialcards/TForm_issue_setcard.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

constexpr int kDefaultRuns = 10;
constexpr double kMeanTarget = 1.15;
constexpr double kP95Target = 1.25;
constexpr int kClassifyingMs = 3000;
constexpr double kStallTarget = 2.0; // x one exchange's wire time
constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;
constexpr double kJournalTargetMs = 5.0;
constexpr int kJournalRuns = 200;

int fail(const QString& message)
{
    std::fputs(qPrintable(QStringLiteral("bench-specialcards: ") + message + u'\n'), stderr);
    return 1;
}

void print(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

bool place(BenchEmulator& emulator, const QString& what, int serial)
{
    return emulator.control(QStringLiteral("place %1 uid=%2").arg(what).arg(serial, 8, 16, QLatin1Char('0')))
        .startsWith(QLatin1String("ok"));
}

// Times one press of a screen's button on a fresh blank card per run (run 0 not counted).
struct Timing
{
    QList<double> durations;
    Floor floor;
};
std::optional<Timing> timeIssues(BenchEmulator& emulator, FrameLog& frames, PauseMeter& meter, int runs,
                                 int latency, int& serial, const std::function<bool(int)>& press)
{
    Timing timing;
    for (int run = 0; run <= runs; ++run) {
        if (!place(emulator, QStringLiteral("blank"), ++serial))
            return std::nullopt;
        frames.clear();
        meter.clear();
        QElapsedTimer elapsed;
        elapsed.start();
        const bool written = press(serial);
        const double ms = double(elapsed.nsecsElapsed()) / 1e6;
        if (!written)
            return std::nullopt;
        if (run == 0)
            continue; // first-use costs stay out of the figures
        timing.durations.append(ms);
        timing.floor = floorOf(frames, meter.pauses(), latency);
    }
    return timing;
}

// The longest gap between the ticks of a 1 ms timer over kClassifyingMs of event loop.
double longestGap(const std::function<void()>& before)
{
    double longestMs = 0;
    before();
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestMs = std::max(longestMs, double(now - last) / 1e6);
        last = now;
    });
    ticks.start();
    while (clock.elapsed() < kClassifyingMs)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return longestMs;
}

// The longest stall while the classification runs, for each of the cards it meets; the same
// with the classification stopped (what the machine itself costs); and the wire time of the
// longest exchange the classification made.
struct Stall
{
    double classifyingMs = 0;
    double idleMs = 0;
    double exchangeWireMs = 0;
};
Stall measureClassification(BenchEmulator& emulator, FrameLog& frames, TForm_init& screen, int& serial)
{
    Stall stall;
    screen.Timer1.stop();
    stall.idleMs = longestGap([] {});
    for (const char* card : {"blank", "factory1k", "none"}) {
        frames.clear();
        stall.classifyingMs = std::max(stall.classifyingMs, longestGap([&] {
                                           if (QLatin1String(card) == QLatin1String("none"))
                                               emulator.control(QStringLiteral("remove"));
                                           else
                                               place(emulator, QLatin1String(card), ++serial);
                                           screen.Timer1.start();
                                       }));
        for (const Exchange& e : frames.exchanges)
            stall.exchangeWireMs =
                std::max(stall.exchangeWireMs, double(e.command.size() + e.reply.size()) * kByteMs);
    }
    return stall;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench-specialcards"));
    const BenchOptions options = parseBenchOptions(
        QCoreApplication::arguments(),
        QStringLiteral("Times a floor card and a room setting card from their screens, and the card-"
                       "initialisation screen's longest stall, against the encoder emulator."),
        kDefaultRuns);

    QTemporaryDir home;
    qputenv("TOLVANE_HOME", home.path().toUtf8());
    try {
        openDemoDesk(home.path(), true, [](IniFile& sys) {
            sys.writeIntegers(QStringLiteral("sys"), {{QStringLiteral("sys_sqcode1"), 0x4D},
                                                      {QStringLiteral("sys_sqcode2"), 0x71},
                                                      {QStringLiteral("sys_sqcode3"), 0x2C},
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
    installSpecialCardScreens(console, [] {});
    console.resize(1280, 800);
    console.show();
    console.Timer3.stop();
    QApplication::processEvents();
    auto* allcard = console.findChild<TForm_issue_allcard*>(QStringLiteral("Form_issue_allcard"));
    auto* setcard = console.findChild<TForm_issue_setcard*>(QStringLiteral("Form_issue_setcard"));
    auto* init = console.findChild<TForm_init*>(QStringLiteral("Form_init"));

    int serial = 0x0E000000;
    console.RunCommand(QStringLiteral("M_issue_cards"));
    allcard->setPage(TForm_issue_allcard::FloorCard);
    const auto floorCards =
        timeIssues(emulator, frames, meter, options.runs, options.cardLatencyMs, serial, [&](int card) {
            allcard->T_floor_building->setText(QStringLiteral("1"));
            allcard->T_floor_floor->setText(QStringLiteral("2"));
            allcard->B_issueClick();
            return allcard->T_card_no->text() == QString::number(card);
        });
    if (!floorCards)
        return fail(QStringLiteral("a floor card was not written"));
    bool met =
        printReport(QStringLiteral("bench-specialcards: floor card from its screen (OK to card recorded), "
                                   "%1 runs")
                        .arg(options.runs),
                    floorCards->floor, spreadOf(floorCards->durations), kMeanTarget, kP95Target);

    // The journal's part of that issue: the entry committed before the first changing frame, and
    // closed once the record is stored; the same record a floor card's entry holds.
    IssueRecord floorRecord;
    floorRecord.serial = serial;
    floorRecord.imageHex = QString(64, u'A');
    floorRecord.cardType = 3;
    floorRecord.roomNo = QStringLiteral("1-2");
    floorRecord.holderName = QStringLiteral("floor staff");
    IssueJournal journal(DataM().Conn);
    const Figure journaled = measure(kJournalRuns, [&](int) {
        journal.finish(journal.begin(floorRecord, QStringLiteral("bench")), IssueJournal::State::Done);
    });
    const bool journalMet = journaled.mean <= kJournalTargetMs;
    print(QStringLiteral("bench-specialcards: the issue journal's part of a staff card's issue on SQLite "
                         "(entry opened and closed), %1 runs")
              .arg(kJournalRuns));
    print(QStringLiteral("journal mean %1 ms, p95 %2 ms (%3 % of the floor card's mean)")
              .arg(journaled.mean, 0, 'f', 2)
              .arg(journaled.p95, 0, 'f', 2)
              .arg(100.0 * journaled.mean / spreadOf(floorCards->durations).meanMs, 0, 'f', 1));
    print(QStringLiteral("target  mean <= %1 ms: %2")
              .arg(kJournalTargetMs, 0, 'f', 1)
              .arg(journalMet ? QStringLiteral("met") : QStringLiteral("MISSED")));
    met &= journalMet;

    allcard->setPage(TForm_issue_allcard::SettingCard); // hands over to the setting-card screen
    const auto roomCards =
        timeIssues(emulator, frames, meter, options.runs, options.cardLatencyMs, serial, [&](int card) {
            setcard->BitBtn3Click();
            return setcard->StatusBar1->panelText(0).endsWith(u' ' + QString::number(card));
        });
    if (!roomCards)
        return fail(QStringLiteral("a room setting card was not written"));
    met &= printReport(QStringLiteral("bench-specialcards: room setting card from its screen (OK to card "
                                      "recorded), %1 runs")
                           .arg(options.runs),
                       roomCards->floor, spreadOf(roomCards->durations), kMeanTarget, kP95Target);
    setcard->close();

    // The classification's stall, on the real clock's waits.
    Clock::install(nullptr);
    console.RunCommand(QStringLiteral("N4"));
    const Stall stall = measureClassification(emulator, frames, *init, serial);
    init->close();
    const bool stallMet = stall.classifyingMs <= kStallTarget * stall.exchangeWireMs;
    print(QStringLiteral("bench-specialcards: card-initialisation screen, classification once a second on a "
                         "blank, a factory and no card, %1 s each")
              .arg(kClassifyingMs / 1000));
    print(QStringLiteral(
              "stall   longest %1 ms between two turns of the event loop (classification stopped: %2 ms)")
              .arg(stall.classifyingMs, 0, 'f', 1)
              .arg(stall.idleMs, 0, 'f', 1));
    print(QStringLiteral("target  <= %1 x one exchange's wire time (%2 ms, the longest exchange) = %3 ms: %4")
              .arg(kStallTarget, 0, 'f', 1)
              .arg(stall.exchangeWireMs, 0, 'f', 1)
              .arg(kStallTarget * stall.exchangeWireMs, 0, 'f', 1)
              .arg(stallMet ? QStringLiteral("met") : QStringLiteral("MISSED")));
    met &= stallMet;
    return options.check && !met ? 1 : 0;
}
