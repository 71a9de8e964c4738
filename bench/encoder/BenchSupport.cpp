/*
 * Shared support for the card benchmarks, built around the encoder emulator run as a child
 * process. BenchEmulator starts it with its link and control paths, waits for it to say "ready"
 * and sends it single-line commands over a local socket. RecordingStream sits between the card
 * layer and the emulator's line and logs every written command with the bytes read after it into a
 * FrameLog, while PauseMeter logs each Delay and Sleep before passing it on. floorOf turns one
 * measurement's log and pauses into the least possible time, spreadOf turns the timings into mean
 * and 95th percentile, and printReport compares the two. The log and the meter must be cleared
 * before each measured action.
 */
#include "BenchSupport.h"

#include "EncoderEngine.h"
#include "app/DemoInstallation.h"
#include "card/CardOps.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "platform/IniFile.h"
#include "platform/SerialByteStream.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace {

// Bounds the emulator's start and also each wait for more of its "ready" banner.
constexpr int kStartTimeoutMs = 10000;
// Bounds the control socket's connect and reads, and how long the emulator gets to exit after
// terminate before it is killed.
constexpr int kControlTimeoutMs = 3000;

void printLine(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Status 2 keeps a bad option apart from the status 1 that --check gives for a missed target.
[[noreturn]] void usageError(const QString& message)
{
    std::fputs(qPrintable(message + u'\n'), stderr);
    std::exit(2);
}

// One decimal: 12.345 becomes "12.3 ms".
QString milliseconds(double ms)
{
    return QString::number(ms, 'f', 1) + QStringLiteral(" ms");
}

} // namespace

BenchEmulator::BenchEmulator(QString program, int cardLatencyMs, QString identification)
    : m_program(std::move(program)), m_cardLatencyMs(cardLatencyMs),
      m_identification(std::move(identification))
{
    // The emulator's stderr goes straight to ours, so standard output carries only what start
    // reads for the banner.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

BenchEmulator::~BenchEmulator()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks the emulator to stop first and kills it only when it has not finished within the
    // control timeout.
    m_process.terminate();
    if (!m_process.waitForFinished(kControlTimeoutMs))
        m_process.kill();
}

// The path given to the emulator as --link and opened as the serial line by the stream factories.
QString BenchEmulator::link() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("encoder"));
}

QString BenchEmulator::controlPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("control"));
}

bool BenchEmulator::start(QString* error)
{
    m_process.start(m_program, {QStringLiteral("--link"), link(), QStringLiteral("--control"), controlPath(),
                                QStringLiteral("--latency"), QString::number(m_cardLatencyMs),
                                QStringLiteral("--ident"), m_identification});
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        *error = QStringLiteral("cannot start %1: %2").arg(m_program, m_process.errorString());
        return false;
    }
    // The banner can arrive in pieces, so output is gathered until it contains "ready"; the loop
    // also ends when a wait passes 10 s with no output.
    QByteArray banner;
    while (!banner.contains("ready") && m_process.waitForReadyRead(kStartTimeoutMs))
        banner += m_process.readAllStandardOutput();
    if (!banner.contains("ready")) {
        *error = QStringLiteral("%1 did not report ready").arg(m_program);
        return false;
    }
    return true;
}

// One connection per command, with the answer read up to its newline. Failures come back as text
// beginning "error", so callers that test for "ok" treat them as refusals.
QString BenchEmulator::control(const QString& line)
{
    QLocalSocket socket;
    socket.connectToServer(controlPath());
    if (!socket.waitForConnected(kControlTimeoutMs))
        return QStringLiteral("error no control connection");
    socket.write(line.toUtf8() + '\n');
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(kControlTimeoutMs))
        answer += socket.readAll();
    return answer.isEmpty() ? QStringLiteral("error no answer") : QString::fromUtf8(answer).trimmed();
}

RecordingStream::RecordingStream(std::unique_ptr<ByteStream> line, FrameLog& log)
    : m_line(std::move(line)), m_log(log)
{
    // Passes the line's readyRead on, so a reader connected to this wrapper hears of incoming
    // bytes.
    connect(m_line.get(), &ByteStream::readyRead, this, &ByteStream::readyRead);
}

void RecordingStream::write(const QByteArray& bytes)
{
    // Each write starts a new exchange, and floorOf counts each one as a command frame.
    m_log.exchanges.append({bytes, {}});
    m_line->write(bytes);
}

QByteArray RecordingStream::read(qint64 maxBytes)
{
    QByteArray bytes = m_line->read(maxBytes);
    // Bytes before the first frame of a measurement belong to no exchange of it.
    if (!m_log.exchanges.isEmpty())
        m_log.exchanges.last().reply += bytes;
    return bytes;
}

void PauseMeter::delay(int ms)
{
    m_pauses.append({Pause::Kind::Delay, ms});
    m_real.delay(ms);
}

void PauseMeter::sleep(int ms)
{
    m_pauses.append({Pause::Kind::Sleep, ms});
    m_real.sleep(ms);
}

Floor floorOf(const FrameLog& log, const QList<Pause>& pauses, int cardLatencyMs)
{
    Floor floor;
    for (const Exchange& e : log.exchanges) {
        // Byte 1 of the command decides whether the card is involved; only those exchanges carry
        // the card latency.
        const bool card =
            e.command.size() > 1 && EncoderEngine::touchesCard(static_cast<quint8>(e.command[1]));
        const int latency = card ? cardLatencyMs : 0;
        // The reply floor includes the latency, so it is taken off here and summed apart: with a 3
        // ms latency, a card command whose reply floor is 20 ms adds 17 ms of wire time and 3 ms
        // of card latency.
        floor.wireMs += EncoderEngine::replyFloorMs(static_cast<int>(e.command.size()),
                                                    static_cast<int>(e.reply.size()), latency) -
                        latency;
        floor.cardLatencyMs += latency;
        floor.bytesOut += static_cast<int>(e.command.size());
        floor.bytesIn += static_cast<int>(e.reply.size());
    }
    floor.frames = static_cast<int>(log.exchanges.size());
    floor.pauses = pauses;
    for (const Pause& pause : pauses)
        floor.pausesMs += pause.ms;
    return floor;
}

Spread spreadOf(QList<double> durationsMs)
{
    Spread spread;
    if (durationsMs.isEmpty())
        return spread;
    std::sort(durationsMs.begin(), durationsMs.end());
    spread.meanMs = std::accumulate(durationsMs.begin(), durationsMs.end(), 0.0) / double(durationsMs.size());
    // Nearest rank: 20 timings give rank 19, the 19th smallest; 10 timings give rank 10, the
    // largest. The clamp keeps the index at 0 or above for a single timing.
    const auto rank = static_cast<qsizetype>(std::ceil(0.95 * double(durationsMs.size())));
    spread.p95Ms = durationsMs[std::clamp<qsizetype>(rank, 1, durationsMs.size()) - 1];
    return spread;
}

bool printReport(const QString& title, const Floor& floor, const Spread& measured, double targetRatio,
                 double p95TargetRatio)
{
    QStringList pauses;
    for (const Pause& pause : floor.pauses)
        pauses.append(
            QStringLiteral("%1 %2")
                .arg(pause.kind == Pause::Kind::Delay ? QStringLiteral("Delay") : QStringLiteral("Sleep"))
                .arg(pause.ms));
    const double ratio = measured.meanMs / floor.totalMs();
    const double p95Ratio = measured.p95Ms / floor.totalMs();
    // Met only when both the mean ratio and the p95 ratio are within their targets.
    const bool met = ratio <= targetRatio && p95Ratio <= p95TargetRatio;
    printLine(title);
    printLine(QStringLiteral("frames  %1 commands, %2 bytes out, %3 bytes in")
                  .arg(floor.frames)
                  .arg(floor.bytesOut)
                  .arg(floor.bytesIn));
    printLine(QStringLiteral("floor   %1 = wire %2 + card latency %3 + bare pauses %4 (%5)")
                  .arg(milliseconds(floor.totalMs()), milliseconds(floor.wireMs),
                       milliseconds(floor.cardLatencyMs), milliseconds(floor.pausesMs),
                       pauses.isEmpty() ? QStringLiteral("none") : pauses.join(QStringLiteral(" + "))));
    printLine(
        QStringLiteral("mean    %1  ratio %2").arg(milliseconds(measured.meanMs)).arg(ratio, 0, 'f', 3));
    printLine(QStringLiteral("p95     %1  ratio %2")
                  .arg(milliseconds(measured.p95Ms))
                  .arg(measured.p95Ms / floor.totalMs(), 0, 'f', 3));
    printLine(QStringLiteral("target  mean <= %1 x floor, p95 <= %2 x floor: %3")
                  .arg(targetRatio, 0, 'f', 2)
                  .arg(p95TargetRatio, 0, 'f', 2)
                  .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED")));
    return met;
}

BenchOptions parseBenchOptions(const QStringList& arguments, const QString& description, int defaultRuns)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    const QCommandLineOption runs(QStringLiteral("runs"),
                                  QStringLiteral("Measured runs (default %1).").arg(defaultRuns),
                                  QStringLiteral("N"), QString::number(defaultRuns));
    const QCommandLineOption emulator(QStringLiteral("emulator"),
                                      QStringLiteral("The emulator program (default: the one built with this "
                                                     "benchmark)."),
                                      QStringLiteral("PATH"), QStringLiteral(TOLVANE_EMULATOR_PROGRAM));
    const QCommandLineOption latency(QStringLiteral("latency"),
                                     QStringLiteral("Card latency per card command in ms (default 3)."),
                                     QStringLiteral("MS"), QStringLiteral("3"));
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("Exit with status 1 when the target is missed."));
    parser.addOptions({runs, emulator, latency, check});
    // Leaves the program on --help or an unknown option.
    parser.process(arguments);

    BenchOptions options;
    bool valid = false;
    // The validity flag rejects text such as "abc", which would otherwise read as 0.
    options.runs = parser.value(runs).toInt(&valid);
    if (!valid || options.runs < 1)
        usageError(QStringLiteral("--runs takes a positive number"));
    options.cardLatencyMs = parser.value(latency).toInt(&valid);
    if (!valid || options.cardLatencyMs < 0)
        usageError(QStringLiteral("--latency takes milliseconds"));
    options.emulator = parser.value(emulator);
    options.check = parser.isSet(check);
    return options;
}

QString demoRoomNumber(int n)
{
    // A "1", a floor from 01 to 04 and a room from 01 to 12, giving 48 numbers before they repeat:
    // n=0 gives "10101", n=13 gives "10202", n=47 gives "10412" and n=48 gives "10101" again.
    return QStringLiteral("1%1%2")
        .arg(1 + (n / 12) % 4, 2, 10, QLatin1Char('0'))
        .arg(1 + n % 12, 2, 10, QLatin1Char('0'));
}

void openDemoDesk(const QString& folder, bool roomStates, const std::function<void(IniFile&)>& settings)
{
    DemoInstallation::copyInstallData(folder, QStringLiteral("en"), true);
    // The settings are written to sys.ini before LoadSettings below, so they are in force when the
    // desk is opened.
    if (settings) {
        IniFile sys(QDir(folder).filePath(QStringLiteral("sys.ini")));
        settings(sys);
    }
    const QString database = QDir(folder).filePath(QStringLiteral("lodgex.db"));
    DemoInstallation::createDatabase(database, QStringLiteral("admin"), QStringLiteral("admin"), roomStates);
    TSystem::LoadSettings();
    // The database is the SQLite file just created, named inside a Jet-style connection string.
    DataM().OpenConnection(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + database + u';');
}

void logInDemoOperator()
{
    // Makes admin the current operator and opens its row, as a login would.
    DataM().CurrentOperatorName = QStringLiteral("admin");
    DataM().Q_operator.setSql(QStringLiteral("select * from OPERATOR where name = 'admin'"));
    DataM().Q_operator.open();
}

void recordEncoderLine(TForm_Com& com, const BenchEmulator& emulator, FrameLog& frames)
{
    // Every open of the encoder gets a fresh recording stream over the emulator's link; the
    // emulator and the frame log are captured by reference, so both must outlive every use of com.
    com.setStreamFactory([&emulator, &frames](int) -> std::unique_ptr<ByteStream> {
        return std::make_unique<RecordingStream>(std::make_unique<SerialByteStream>(emulator.link()), frames);
    });
}

void openDemoEncoder(TForm_Com& com, const BenchEmulator& emulator, FrameLog& frames)
{
    recordEncoderLine(com, emulator, frames);
    // The site code comes from the loaded settings, so openDemoDesk has to run before this.
    com.setSiteCode(cfg::sys().siteCode());
    com.setIdentification({0x4D, 0x00});
    // The port is opened only to load the card keys and is closed again, so each later card
    // operation opens its own.
    com.open();
    CardOps(com).LoadCardKeys();
    com.close();
}
