// tolvane-card: the installer's and support's tool for cards, encoders and site codes.
//
//   tolvane-card --port DEVICE read
//   tolvane-card --port DEVICE init
//   tolvane-card decode HEX64
//   tolvane-card init-site [--force]
//   tolvane-card site
//   tolvane-card collect [--port DEVICE] [--screen lock|access|patrol] [--room R] [--yes]
//                        [--card-wait SECONDS]
//   tolvane-card import-pda FILE [--screen lock|patrol]

#include "CardText.h"
#include "CollectCommand.h"
#include "admin/OperatorLogin.h"
#include "card/CardOps.h"
#include "card/SiteCode.h"
#include "card/TCard.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "platform/IniFile.h"
#include "platform/Release.h"
#include "platform/SerialByteStream.h"
#include "platform/WinPath.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <stdexcept>

namespace {

// The exit status of read, init, decode, init-site, site and wrong usage. collect and import-pda
// return the collection's codes instead.
enum ExitStatus { Success = 0, Failure = 1, Usage = 2 };

// Shown by --help through setApplicationDescription. It is the only place the output and
// exit-status rules of each command are spelled out for the user, so keep it in step with the run
// functions below.
const char* const kDescription = R"(Field tool for cards, the card encoder and the site code.

Commands:
  read            Reads the card on the encoder at --port DEVICE and prints the
                  result code, then the card's record when it holds an image.
                  A card of this installation gets a line "record active",
                  "record cancelled" or "record none" (no issue record knows its
                  serial and image: treat it as suspect) from the database.
  init            Initialises the card on the encoder at --port DEVICE for this
                  site, as the card-initialisation screen does (with ishdxk = 1 in
                  sys.ini also the auxiliary sector hdsq); prints the result.
  decode HEX64    Decodes a card image given as 64 hexadecimal digits.
  init-site       Chooses a random site code for a new installation and writes it
                  to sys.ini; --force replaces an existing one (every card issued
                  under the old code stops opening doors).
  site            Prints the site code sys.ini holds and the identification the
                  encoder must carry for it (after an "Update Authorization" card,
                  the identification to set on the encoder).
  collect         Reads a lock's opening records from its data cards on the
                  encoder (--port DEVICE, else the port of sys.ini) as the
                  collection screen --screen lock|access|patrol does, stores them
                  and prints them as CSV. --room R, --yes (no questions),
                  --card-wait SECONDS (how long a data card is awaited).
                  Exit status: the screen's code (0 and 12 read whole, 11 blocks
                  not read, see README.md).
  import-pda FILE Loads the opening records of a handheld's export file as the
                  PDA screen does (--screen patrol: patrol cards only), prints
                  them as CSV; exit status 0 loaded, 99 not (Get Data Error).

Settings (sys.ini, SetCard.ini for the kind names) are read from the working
directory, or from TOLVANE_HOME when it is set. DEVICE is a serial device path
(/dev/ttyUSB0) or the emulator's link.

Installing an encoder: every card is signed with the site code's first byte, and
reads expect the encoder's identification byte 1 to be that byte. After init-site,
set the encoder's identification to the printed "ident" value (for the emulator:
tolvane-encoder-emu --ident 4D00).

Output of read, init, decode, init-site and site is one "name value" line per
item; read, init and decode start with "result N". Their exit status: 0 done
(read: the encoder answered, whatever the card; init: result 0), 1 failure with a
one-line error, 2 wrong usage.)";

// Each line is encoded as UTF-8 with its own newline, and stdout is flushed after the batch. That
// way the record lines already reach the terminal before any error or warning written to stderr
// afterwards.
void printLines(const QStringList& lines)
{
    for (const QString& line : lines)
        std::fputs((line.toUtf8() + '\n').constData(), stdout);
    std::fflush(stdout);
}

// stdout is flushed first, so lines printed before a failure appear ahead of its message when both
// streams share a terminal. Returning Failure (1) lets callers write "return fail(...)".
int fail(const QString& message)
{
    std::fflush(stdout);
    std::fputs(("tolvane-card: " + message.toUtf8() + '\n').constData(), stderr);
    return Failure;
}

// A warning never changes the exit status, and it does not flush stdout.
void warn(const QString& message)
{
    std::fputs(("tolvane-card: warning: " + message.toUtf8() + '\n').constData(), stderr);
}

// The collection's texts come from the text table; without one they are the built-in English ones.
void warnWithoutTextTable()
{
    // Only warns; the collection still runs with its built-in texts.
    if (!QFileInfo::exists(cfg::icIniPath()))
        warn(QStringLiteral("no text table ic.ini in %1; the built-in English texts are used")
                 .arg(WinPath::installationFolder()));
}

void loadInstallation()
{
    // A missing sys.ini is not an error: LoadSettings still runs and its defaults are used.
    if (!QFileInfo::exists(cfg::sysIniPath()))
        warn(QStringLiteral("no sys.ini in %1; defaults are used").arg(WinPath::installationFolder()));
    TSystem::LoadSettings();
}

// The encoder module on DEVICE with this site's code and the card keys loaded. False with the
// reason when the device cannot be opened or the encoder does not answer.
bool openEncoder(const QString& device, QString* error)
{
    // The site code is set before opening, so the port works for this site from the start. The
    // stream factory ignores the port number it is given and always opens the named device.
    TForm_Com& com = TForm_Com::instance();
    com.setSiteCode(cfg::sys().siteCode());
    com.setStreamFactory([device](int) { return std::make_unique<SerialByteStream>(device); });
    try {
        com.open();
    } catch (const PortError&) {
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(device, com.port() ? com.port()->errorString() : QStringLiteral("no such port"));
        return false;
    }
    // The card keys are loaded before the identification is asked for. An encoder that gives no
    // complete reply counts as absent, even though the device itself opened.
    CardOps(com).LoadCardKeys();
    com.ReadIdentification();
    if (!com.ReplyComplete()) {
        *error = QStringLiteral("no answer from an encoder on %1").arg(device);
        return false;
    }
    return true;
}

QString identificationText(const std::array<quint8, 2>& id)
{
    // The two identification bytes as four upper-case hexadecimal digits, for example 0x4D, 0x00
    // as "4D00".
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char*>(id.data()), 2).toHex().toUpper());
}

void warnOnForeignEncoder()
{
    const auto site = cfg::sys().siteCode();
    const auto id = TForm_Com::instance().identification();
    // Only the first identification byte is compared with the first site byte. A mismatch is a
    // warning, and the read or init still goes ahead.
    if (id[0] != site[0])
        warn(QStringLiteral("the encoder's identification %1 does not start with the site's first byte %2; "
                            "cards of this site read as result 5")
                 .arg(identificationText(id), SiteCode::encoderIdentification(site).left(2)));
}

// What the issue records say of a card of this installation read whole: "active", "cancelled", or
// "none" (no record knows its serial and image: written by someone holding the keys, or while the
// records were lost).
QString recordLine(const TCard& card)
{
    try {
        // The records are only searched: the database is opened as it is, never created or compacted.
        if (OperatorLogin::usesServer(cfg::sys().database)) {
            OperatorLogin::openDatabase();
        } else {
            const QString file = OperatorLogin::configuredDatabaseFile();
            if (!QFileInfo::exists(file))
                return QStringLiteral("record unknown (no database at %1)").arg(file);
            DataM().OpenConnection(OperatorLogin::jetConnectionString(file));
        }
        // KnowsCard runs only when no active record matched, because an active record already
        // means known. The three outcomes map to active, cancelled (known but not active) and
        // none.
        const bool active = DataM().FindActiveRecord(card.contentHex, card.serial).has_value();
        const bool known = active || DataM().KnowsCard(card.serial, card.contentHex);
        // The connection is closed before returning on this path and in the handler below, so each
        // read leaves the database closed.
        DataM().Conn.close();
        if (!known)
            warn(QStringLiteral(
                "no issue record knows this card (serial and image): it was written by someone "
                "holding the keys, or while the records were lost; treat it as suspect"));
        return QStringLiteral("record ") + (active  ? QStringLiteral("active")
                                            : known ? QStringLiteral("cancelled")
                                                    : QStringLiteral("none"));
    } catch (const std::exception& e) {
        // A card read where the database is not reachable (a support laptop): said, not an error.
        DataM().Conn.close();
        // Any std::exception from the search yields an "unknown" record line instead of a failure,
        // so the read's exit status stays 0.
        return QStringLiteral("record unknown (the issue records cannot be searched: %1)")
            .arg(QString::fromUtf8(e.what()).simplified());
    }
}

int runRead(const QString& device)
{
    loadInstallation();
    QString error;
    if (!openEncoder(device, &error))
        return fail(error);
    warnOnForeignEncoder();
    TCard card;
    // The port is closed right after the read. The identification printed below is the value kept
    // from openEncoder, not a new request to the encoder.
    const CardResult result = CardOps(TForm_Com::instance()).ReadCard(card);
    TForm_Com::instance().close();

    QStringList lines{QStringLiteral("result %1").arg(code(result)),
                      QStringLiteral("meaning ") + CardText::resultMeaning(result),
                      QStringLiteral("ident ") + identificationText(TForm_Com::instance().identification())};
    // The serial line appears only when exactly four serial bytes were read.
    if (card.serialText.size() == 4)
        lines.append(CardText::serialLine(card));
    // A failed exchange still prints what is known (result, meaning, ident) before the one-line
    // error, and it exits with 1.
    if (result == CardResult::PortOrException) {
        printLines(lines);
        return fail(QStringLiteral("the exchange with the encoder on %1 failed").arg(device));
    }
    // Only a complete read of a card of this installation is looked up; service cards carry their
    // marker instead of site bytes and have no issue record.
    if (result == CardResult::Done && !CardText::isServiceCard(card))
        lines.append(recordLine(card));
    if (result == CardResult::DamagedImage) {
        // Half of one image beside half of another: nothing in it can be trusted as a field.
        lines.append(QStringLiteral("image ") + card.contentHex);
    } else if (!card.contentHex.isEmpty()) {
        // A decode failure prints the raw image beside the lines gathered so far, then exits with
        // 1.
        try {
            lines += CardText::recordLines(card);
        } catch (const ConversionError& e) {
            printLines(lines + QStringList{QStringLiteral("image ") + card.contentHex});
            return fail(
                QStringLiteral("the card's image cannot be decoded: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    printLines(lines);
    return Success;
}

// The results of card initialisation.
QString initMeaning(int result)
{
    // 0, 1 and 2 have their own texts; every other value is read as a refused factory Key A.
    switch (result) {
    case 0:
        return QStringLiteral("initialised, blank");
    case 1:
        return QStringLiteral("no card on the encoder");
    case 2:
        return QStringLiteral("a write was refused (an initialised card takes writes with Key B only)");
    default:
        return QStringLiteral("the factory Key A was refused (an issued card, or a card of another system)");
    }
}

int runInit(const QString& device)
{
    loadInstallation();
    const quint8 siteByte = cfg::sys().siteCode()[0];
    // A zero site byte is refused before the port is opened, so no card is touched without a site
    // code.
    if (siteByte == 0)
        return fail(QStringLiteral(
            "sys.ini holds no site code (sys_sqcode1 is 0); run tolvane-card init-site first"));
    QString error;
    if (!openEncoder(device, &error))
        return fail(error);
    warnOnForeignEncoder();
    TForm_Com& com = TForm_Com::instance();
    const int result = CardOps(com).InitialiseCard(siteByte);
    com.close();

    printLines({QStringLiteral("result %1").arg(result), QStringLiteral("meaning ") + initMeaning(result)});
    // Only result 0 counts as success; a card left untouched or refused exits with 1.
    return result == 0 ? Success : Failure;
}

int runDecode(const QString& text)
{
    QString error;
    // The text is parsed before any settings or texts are loaded, so bad input fails at once with
    // the parse reason.
    const auto image = CardText::parseImage(text, &error);
    if (!image)
        return fail(error);
    // Kind names: the installation's (SetCard.ini, else its text table; the built-in English
    // texts without one).
    TSystem::LoadTexts();
    TSystem::LoadCardTypes();
    TCard card;
    card.image = *image;
    QStringList lines;
    try {
        lines = CardText::recordLines(card);
    } catch (const ConversionError& e) {
        return fail(QStringLiteral("the image cannot be decoded: %1").arg(QString::fromUtf8(e.what())));
    }
    // The same blank test recordLines applies, so a blank image prints "result" with the Blank
    // code followed by its image line alone.
    const CardResult result = card.D(1) == 0xFF ? CardResult::Blank : CardResult::Done;
    printLines(QStringList{QStringLiteral("result %1").arg(code(result))} + lines);
    return Success;
}

// Prints the code, the encoder identification derived from it and the sys.ini path, for both
// init-site and site.
void printSite(const SiteCode::Code& code, const IniFile& sysIni)
{
    printLines({QStringLiteral("site-code ") + SiteCode::text(code),
                QStringLiteral("ident ") + SiteCode::encoderIdentification(code),
                QStringLiteral("sys-ini ") + sysIni.path()});
}

// The encoder on the device, or on the port of the settings when none is given.
bool openCollectionPort(const std::optional<QString>& device, QString* error)
{
    TForm_Com& com = TForm_Com::instance();
    com.setSiteCode(cfg::sys().siteCode());
    // A given device is opened through the factory; without one, the port number from sys.ini's
    // com setting is used. Unlike openEncoder, no keys are loaded and no identification is asked
    // for here.
    if (device)
        com.setStreamFactory([path = *device](int) { return std::make_unique<SerialByteStream>(path); });
    else
        com.setPortNumber(cfg::sys().com);
    try {
        com.open();
    } catch (const PortError& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

int runCollect(const std::optional<QString>& device, CollectCommand::Options options,
               std::optional<int> cardWaitSeconds)
{
    // Whatever keeps the collection from starting ends it as the screen's general error does.
    auto cannotStart = [](const QString& message) {
        fail(message);
        return static_cast<int>(DataCards::Code::Failed);
    };
    loadInstallation();
    warnWithoutTextTable();
    try {
        OperatorLogin::openDatabase();
    } catch (const std::exception& e) {
        return cannotStart(
            QStringLiteral("the database cannot be opened: %1").arg(QString::fromUtf8(e.what())));
    }
    // --card-wait, when given, wins over sys.ini's value (which itself defaults to 60 s).
    options.cardWaitSeconds =
        cardWaitSeconds.value_or(DataCards::cardReturnSeconds(IniFile(cfg::sysIniPath())));
    QString error;
    if (!openCollectionPort(device, &error))
        return cannotStart(error);
    // The stop signals are installed only once the database and port are open, so a signal before
    // this point ends the process as usual.
    CollectCommand::installStopSignals();
    QTextStream out(stdout);
    QTextStream err(stderr);
    CollectCommand::ConsoleTerminal terminal;
    int status = 0;
    try {
        // An exception from the collection closes the port and becomes the Failed code; a normal
        // end closes both the port and the database connection.
        status = CollectCommand::run(TForm_Com::instance(), DataM(), options, terminal, out, err);
    } catch (const std::exception& e) {
        TForm_Com::instance().close();
        return cannotStart(QString::fromUtf8(e.what()));
    }
    TForm_Com::instance().close();
    DataM().Conn.close();
    return status;
}

// Needs only the database, no encoder. A database that cannot be opened ends with Failed, as in
// runCollect.
int runImportPda(const QString& file, PdaImport::Kinds kinds)
{
    loadInstallation();
    warnWithoutTextTable();
    try {
        OperatorLogin::openDatabase();
    } catch (const std::exception& e) {
        fail(QStringLiteral("the database cannot be opened: %1").arg(QString::fromUtf8(e.what())));
        return static_cast<int>(DataCards::Code::Failed);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = CollectCommand::importPda(DataM(), file, kinds, out, err);
    DataM().Conn.close();
    return status;
}

int runInitSite(bool force)
{
    IniFile sysIni(cfg::sysIniPath());
    // An existing code is replaced only with --force, because replacing it stops every card issued
    // under it from opening doors.
    if (SiteCode::isSet(sysIni) && !force)
        return fail(
            QStringLiteral("%1 already holds site code %2; --force replaces it, and every card issued "
                           "under it stops opening doors")
                .arg(sysIni.path(), SiteCode::text(SiteCode::read(sysIni))));
    // The current code, as read even when unset, is passed together with the system random source.
    // A write that throws runtime_error ends with its message and nothing is printed.
    const SiteCode::Code code = SiteCode::chooseReplacing(SiteCode::read(sysIni), SiteCode::systemRandom());
    try {
        SiteCode::write(sysIni, code);
    } catch (const std::runtime_error& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    printSite(code, sysIni);
    return Success;
}

int runSite()
{
    const IniFile sysIni(cfg::sysIniPath());
    // Nothing is printed unless sys.ini already holds a code; otherwise it exits with 1.
    if (!SiteCode::isSet(sysIni))
        return fail(
            QStringLiteral("%1 holds no site code; run tolvane-card init-site first").arg(sysIni.path()));
    printSite(SiteCode::read(sysIni), sysIni);
    return Success;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvane-card"));
    // When Release::answer takes the arguments, the program ends with 0 before any option parsing.
    if (Release::answer(QCoreApplication::arguments()))
        return 0;

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The encoder's serial device."),
                                  QStringLiteral("DEVICE"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("init-site: replace an existing site code."));
    const QCommandLineOption screen(
        QStringLiteral("screen"),
        QStringLiteral("collect: lock, access or patrol; import-pda: lock or patrol (default lock)."),
        QStringLiteral("SCREEN"), QStringLiteral("lock"));
    const QCommandLineOption room(QStringLiteral("room"),
                                  QStringLiteral("collect: the room number to begin with."),
                                  QStringLiteral("R"));
    const QCommandLineOption yes(QStringLiteral("yes"),
                                 QStringLiteral("collect: no questions; wait for each next card at once."));
    const QCommandLineOption cardWait(
        QStringLiteral("card-wait"),
        QStringLiteral("collect: seconds to wait for a data card (the next one, or one taken off while it "
                       "is read); default datacard_wait of sys.ini, else 60."),
        QStringLiteral("SECONDS"));
    // Every option is accepted with every command; a command ignores the options it does not use,
    // for example --force with read.
    parser.addOptions({port, force, screen, room, yes, cardWait});
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("read, init, decode, init-site, site, collect or import-pda."));
    parser.addPositionalArgument(QStringLiteral("ARGUMENT"),
                                 QStringLiteral("decode: the card image; import-pda: the handheld's file."),
                                 QStringLiteral("[HEX64|FILE]"));
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    auto usage = [](const QString& message) {
        std::fputs(("tolvane-card: " + message.toUtf8() + " (see --help)\n").constData(), stderr);
        return Usage;
    };
    // decode and import-pda take one argument after the command, all others none. For example,
    // "tolvane-card decode" alone gives 1 argument against 2 expected and exits with 2.
    const qsizetype expectedArgs =
        command == QLatin1String("decode") || command == QLatin1String("import-pda") ? 2 : 1;
    if (args.size() != expectedArgs)
        return usage(args.isEmpty() ? QStringLiteral("a command is needed")
                                    : QStringLiteral("wrong number of arguments for %1").arg(command));
    const bool needsPort = command == QLatin1String("read") || command == QLatin1String("init");
    // read and init must have --port; collect falls back to the sys.ini port when it is missing.
    if (needsPort && !parser.isSet(port))
        return usage(QStringLiteral("%1 needs --port DEVICE").arg(command));

    if (command == QLatin1String("read"))
        return runRead(parser.value(port));
    if (command == QLatin1String("init"))
        return runInit(parser.value(port));
    if (command == QLatin1String("decode"))
        return runDecode(args[1]);
    if (command == QLatin1String("init-site"))
        return runInitSite(parser.isSet(force));
    if (command == QLatin1String("site"))
        return runSite();
    if (command == QLatin1String("collect")) {
        CollectCommand::Options options;
        // --screen defaults to "lock", so an absent option chooses the lock-opening screen.
        const auto chosen = CollectCommand::screenNamed(parser.value(screen));
        if (!chosen)
            return usage(QStringLiteral("--screen takes lock, access or patrol"));
        options.screen = *chosen;
        if (parser.isSet(room))
            options.room = parser.value(room);
        options.yes = parser.isSet(yes);
        std::optional<int> wait;
        if (parser.isSet(cardWait)) {
            bool ok = false;
            wait = parser.value(cardWait).toInt(&ok);
            // A non-number or a negative number is wrong usage; 0 seconds is accepted.
            if (!ok || *wait < 0)
                return usage(QStringLiteral("--card-wait takes a number of seconds"));
        }
        return runCollect(parser.isSet(port) ? std::optional<QString>(parser.value(port)) : std::nullopt,
                          options, wait);
    }
    if (command == QLatin1String("import-pda")) {
        const QString kinds = parser.value(screen);
        // access is refused here; patrol restricts the load to patrol cards, and lock loads every
        // kind.
        if (kinds != QLatin1String("lock") && kinds != QLatin1String("patrol"))
            return usage(QStringLiteral("import-pda takes --screen lock or patrol"));
        return runImportPda(args[1], kinds == QLatin1String("patrol") ? PdaImport::Kinds::PatrolCards
                                                                      : PdaImport::Kinds::All);
    }
    // Reached only by a command with the right argument count that none of the branches above
    // matched.
    return usage(QStringLiteral("unknown command %1").arg(command));
}
