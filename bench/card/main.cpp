// bench-card: the time of one verified write of a guest card (CardOps::WriteCardVerified(card, 1),
// no auxiliary sector) through the real card layer over a pseudo-terminal, against the least
// time the frames on the 9600-baud line, the card and the operation's own pauses allow.

#include "BenchSupport.h"
#include "card/CardKeys.h"
#include "card/CardOps.h"
#include "card/TCard.h"
#include "config/Settings.h"
#include "encoder/Frame.h"
#include "encoder/TForm_Com.h"
#include "platform/SerialByteStream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

constexpr int kDefaultRuns = 20;
constexpr double kTargetRatio = kCardActionTargetRatio;
constexpr std::array<quint8, 4> kSiteCode{0x4D, 0x71, 0x2C, 0x09};
constexpr char kEncoderIdentification[] = "4D00";

int fail(const QString& message)
{
    std::fputs(qPrintable(QStringLiteral("bench-card: ") + message + u'\n'), stderr);
    return 1;
}

void configureDesk(TForm_Com& com)
{
    cfg::sys() = SysSettings{};
    cfg::sys().sys_sqcode = {kSiteCode[0], kSiteCode[1], kSiteCode[2], kSiteCode[3]};
    cfg::cardTypes() = {};
    com.setSiteCode(kSiteCode);
    com.setIdentification({kSiteCode[0], 0x00});
}

// A blank card as card initialisation leaves it, with the card sector keys loaded as at
// start-up. The port is closed again: the verified write opens its own.
bool prepareCard(BenchEmulator& emulator, TForm_Com& com, QString* error)
{
    const QString placed = emulator.control(QStringLiteral("place factory1k uid=0A0B0C0D"));
    if (!placed.startsWith(QLatin1String("ok"))) {
        *error = QStringLiteral("cannot place a card: ") + placed;
        return false;
    }
    try {
        com.open();
    } catch (const PortError& e) {
        *error = QString::fromStdString(e.what());
        return false;
    }
    const int signature = CardOps(com).InitialiseCard(kSiteCode[0]);
    com.close();
    if (signature != 0) {
        *error = QStringLiteral("cannot initialise the card (result %1)").arg(signature);
        return false;
    }
    return true;
}

void fillGuestCard(TCard& card)
{
    card = TCard{};
    card.kind = 0;
    card.PlaceInRoom(QStringLiteral("203"), RoomAddress{1, 2, 3, 0});
    card.start = QDateTime(QDate(2024, 5, 6), QTime(14, 30));
    card.end = QDateTime(QDate(2024, 5, 8), QTime(12, 0));
    card.Encode();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench-card"));
    const BenchOptions options = parseBenchOptions(
        QCoreApplication::arguments(),
        QStringLiteral(
            "Times CardOps::WriteCardVerified(card, 1) of a guest card against the encoder emulator."),
        kDefaultRuns);

    BenchEmulator emulator(options.emulator, options.cardLatencyMs, QLatin1String(kEncoderIdentification));
    QString error;
    if (!emulator.start(&error))
        return fail(error);

    FrameLog frames;
    TForm_Com com;
    TCard card;
    CardOps cards(com);
    configureDesk(com);
    com.setStreamFactory([&](int) -> std::unique_ptr<ByteStream> {
        return std::make_unique<RecordingStream>(std::make_unique<SerialByteStream>(emulator.link()), frames);
    });
    PauseMeter meter;
    ScopedClock useMeter(meter);
    if (!prepareCard(emulator, com, &error))
        return fail(error);

    QList<double> durations;
    Floor floor;
    // Run 0 is not measured: first-use costs stay out of the figures.
    for (int run = 0; run <= options.runs; ++run) {
        fillGuestCard(card);
        frames.clear();
        meter.clear();
        QElapsedTimer elapsed;
        elapsed.start();
        const CardResult result = cards.WriteCardVerified(card, 1);
        const double ms = double(elapsed.nsecsElapsed()) / 1e6;
        if (result != CardResult::Done)
            return fail(QStringLiteral("run %1: WriteCardVerified gave %2").arg(run).arg(code(result)));
        if (run == 0)
            continue;
        durations.append(ms);
        floor = floorOf(frames, meter.pauses(), options.cardLatencyMs);
    }

    const bool met = printReport(
        QStringLiteral(
            "bench-card: CardOps::WriteCardVerified(card, 1), guest card, %1 runs, card latency %2 ms")
            .arg(options.runs)
            .arg(options.cardLatencyMs),
        floor, spreadOf(durations), kTargetRatio);
    return options.check && !met ? 1 : 0;
}
