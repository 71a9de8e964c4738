// tolvane-key: keys from the command line, on the same key service as the hotel system's link,
// and that link without a desk screen.
//
//   tolvane-key [--home DIR] [--operator NAME --password P] [--encoder N] [--json] COMMAND [OPTIONS]
//
// The operator and password default to sys.ini [interface]. Exit status: 0 done, 1 refused or
// failed, 2 bad usage.

#include "KeyOutput.h"
#include "admin/OperatorLogin.h"
#include "card/CardOps.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "keyservice/InterfaceSettings.h"
#include "keyservice/KeyService.h"
#include "keyservice/net/KeyServer.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/Release.h"
#include "platform/WallClock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

// These are the values main returns as the process exit status.
enum Exit : int { Done = 0, Refused = 1, BadUsage = 2 };

const char* const kHelp = R"(tolvane-key: guest and staff keys for a hotel system or a script.

  tolvane-key [GLOBAL] new --room R --checkout T [--checkin T] [--doors 1,3] [--name N] [--keys K]
  tolvane-key [GLOBAL] duplicate --room R [--keys K]
  tolvane-key [GLOBAL] delete                      the card on the encoder
  tolvane-key [GLOBAL] delete --room R --without-card
  tolvane-key [GLOBAL] read
  tolvane-key [GLOBAL] modify-stay --checkout T
  tolvane-key [GLOBAL] issue KIND [--building B] [--floor F] [--last-floor F] [--work-area N]
                       [--name N] [--checkin T] [--checkout T] [--time T]
  tolvane-key [GLOBAL] serve [--port P]            the key interface for hotel systems over TCP
  tolvane-key --version                           the release of the program

GLOBAL: --home DIR (the installation folder), --operator NAME --password P (default: sys.ini
[interface] operator and password), --encoder N (default 1, mapped to a COM port by sys.ini
[interface] encoderN), --json (one JSON object instead of lines).
T is a wall-clock time, 2026-12-14T12:00. KIND: stop, checkout, floor, cleaning, building, control,
emergency, closed, time, long-opening, authorization, alarm, gate. With --keys K the next card is
awaited on the encoder after each one: a line on standard error asks for it. A name keeps 20
characters: a longer one is cut, and the card's text line says so.

Output: "result N" (0 done, else the "except" entry; -1 a refusal without one), then
"name value" lines per card. Exit status: 0 done, 1 refused or failed, 2 bad usage.
)";

// It returns BadUsage, so a caller can print and exit in one statement.
int usage(const QString& message)
{
    std::fprintf(stderr, "tolvane-key: %s (see --help)\n", qPrintable(message));
    return BadUsage;
}

// It returns Refused, so a caller can print and exit in one statement.
int fail(const QString& message)
{
    std::fprintf(stderr, "tolvane-key: %s\n", qPrintable(message));
    return Refused;
}

// A card time is a wall-clock reading: parsed as written, so that a reading the desk's zone skips
// (02:30 on the night clocks go forward) is still a time.
std::optional<QDateTime> timeOption(const QString& text)
{
    // One date format and two time formats are accepted, so seconds may be left out. Text that
    // does not parse gives nullopt, and callers report it as bad usage.
    const QDateTime t = WallClock::parse(text, {QStringLiteral("yyyy-MM-dd")},
                                         {QStringLiteral("HH:mm:ss"), QStringLiteral("HH:mm")});
    return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
}

// These are the KIND words of the issue command and the numbers requestOf stores in r.staff.kind.
// No entry maps to 0, which requestOf takes to mean no match.
const std::pair<const char*, int> kKinds[] = {
    {"stop", 1},           {"checkout", 2},  {"floor", 3},  {"cleaning", 4}, {"building", 5},
    {"control", 6},        {"emergency", 7}, {"closed", 9}, {"time", 10},    {"long-opening", 11},
    {"authorization", 12}, {"alarm", 13},    {"gate", 14},
};

// Every option is added to a single parser, so any command accepts any option. A command ignores
// the options it does not read.
struct Options
{
    QCommandLineOption home{QStringLiteral("home"), QStringLiteral("The installation folder."),
                            QStringLiteral("DIR")};
    QCommandLineOption op{QStringLiteral("operator"), QStringLiteral("The operator."),
                          QStringLiteral("NAME")};
    QCommandLineOption password{QStringLiteral("password"), QStringLiteral("The operator's password."),
                                QStringLiteral("P")};
    QCommandLineOption encoder{QStringLiteral("encoder"), QStringLiteral("The encoder number."),
                               QStringLiteral("N")};
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("Print one JSON object.")};
    QCommandLineOption room{QStringLiteral("room"), QStringLiteral("The room."), QStringLiteral("R")};
    QCommandLineOption checkin{QStringLiteral("checkin"), QStringLiteral("Check-in."), QStringLiteral("T")};
    QCommandLineOption checkout{QStringLiteral("checkout"), QStringLiteral("Check-out."),
                                QStringLiteral("T")};
    QCommandLineOption doors{QStringLiteral("doors"), QStringLiteral("Door options 0-7."),
                             QStringLiteral("LIST")};
    QCommandLineOption name{QStringLiteral("name"), QStringLiteral("The holder's name."),
                            QStringLiteral("N")};
    QCommandLineOption keys{QStringLiteral("keys"), QStringLiteral("Cards to write."), QStringLiteral("K")};
    QCommandLineOption withoutCard{QStringLiteral("without-card"),
                                   QStringLiteral("delete: every guest card of the room, without them.")};
    QCommandLineOption building{QStringLiteral("building"), QStringLiteral("Building."), QStringLiteral("B")};
    QCommandLineOption floor{QStringLiteral("floor"), QStringLiteral("Floor."), QStringLiteral("F")};
    QCommandLineOption lastFloor{QStringLiteral("last-floor"), QStringLiteral("Last floor."),
                                 QStringLiteral("F")};
    QCommandLineOption workArea{QStringLiteral("work-area"), QStringLiteral("Work area."),
                                QStringLiteral("N")};
    QCommandLineOption timeToSet{QStringLiteral("time"), QStringLiteral("Time card's time."),
                                 QStringLiteral("T")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("serve: the TCP port."),
                            QStringLiteral("P")};
    // Both --help and -h set this option.
    QCommandLineOption help{QStringList{QStringLiteral("help"), QStringLiteral("h")},
                            QStringLiteral("Help.")};
};

// The request of the command line; nothing (after the usage message) when the options are wrong.
std::optional<KeyRequest> requestOf(const QCommandLineParser& p, const Options& o, const QStringList& args,
                                    int* status)
{
    *status = BadUsage;
    // value(0) gives an empty string when there are no positional arguments, which ends in "a
    // command is needed".
    const QString command = args.value(0);
    KeyRequest r;
    r.room = p.value(o.room).trimmed();
    // keepName cuts the name to its limit (20 characters, per the help text).
    r.guestName = r.keepName(p.value(o.name));
    // It returns true and leaves the target unchanged when the option is absent. It returns false
    // only after printing the usage message for a time that does not parse.
    auto time = [&](const QCommandLineOption& option, QDateTime* into) {
        if (!p.isSet(option))
            return true;
        const auto t = timeOption(p.value(option));
        if (!t) {
            usage(QStringLiteral("--%1 takes a time like 2026-12-14T12:00").arg(option.names().first()));
            return false;
        }
        *into = *t;
        return true;
    };
    // It prints "<command> needs --<option>" when the option is missing.
    auto needs = [&](const QCommandLineOption& option) {
        if (p.isSet(option))
            return true;
        usage(QStringLiteral("%1 needs --%2").arg(command, option.names().first()));
        return false;
    };
    // --keys accepts only 1 to 9, so "0", "10" or "x" is refused.
    if (p.isSet(o.keys)) {
        bool ok = false;
        r.keys = p.value(o.keys).toInt(&ok);
        if (!ok || r.keys < 1 || r.keys > 9) {
            usage(QStringLiteral("--keys takes 1 to 9"));
            return std::nullopt;
        }
    }
    if (command == u"new" || command == u"duplicate") {
        r.action = command == u"new" ? KeyAction::New : KeyAction::Duplicate;
        // new needs --room and --checkout, while duplicate needs only --room.
        if (!needs(o.room) || (r.action == KeyAction::New && !needs(o.checkout)))
            return std::nullopt;
        // Check-in is parsed into a local first, so r.checkin keeps its default unless a valid
        // time was given.
        QDateTime in;
        if (!time(o.checkin, &in) || !time(o.checkout, &r.checkout))
            return std::nullopt;
        if (in.isValid())
            r.checkin = in;
        if (p.isSet(o.doors)) {
            // A list that doorByte cannot turn into a door byte comes back empty and is refused.
            const auto doors = KeyFields::doorByte(p.value(o.doors));
            if (!doors) {
                usage(QStringLiteral("--doors takes door options 0 to 7, e.g. 1,3"));
                return std::nullopt;
            }
            r.doorByte = *doors;
        }
    } else if (command == u"delete") {
        r.action = KeyAction::Delete;
        r.withoutCard = p.isSet(o.withoutCard);
        // Both options or neither: "delete" deletes the card on the encoder, "delete --room 12
        // --without-card" deletes the room's guest cards, and "--room 12" alone is refused.
        if (r.withoutCard != p.isSet(o.room)) {
            usage(QStringLiteral("delete takes --room R together with --without-card, or neither"));
            return std::nullopt;
        }
    } else if (command == u"read") {
        r.action = KeyAction::Read;
    } else if (command == u"modify-stay") {
        r.action = KeyAction::ModifyStay;
        // needs runs first, so a missing --checkout gets its own message before any parsing.
        if (!needs(o.checkout) || !time(o.checkout, &r.checkout))
            return std::nullopt;
    } else if (command == u"issue") {
        r.action = KeyAction::Issue;
        // KIND is the second positional argument, after "issue".
        const QString kind = args.value(1);
        // The loop does not stop at a match, but the names are distinct, so at most one sets the
        // kind.
        for (const auto& [name, number] : kKinds)
            if (kind == QLatin1String(name))
                r.staff.kind = number;
        if (r.staff.kind == 0) {
            usage(kind.isEmpty() ? QStringLiteral("issue needs a KIND")
                                 : QStringLiteral("unknown kind %1").arg(kind));
            return std::nullopt;
        }
        r.staff.building = p.value(o.building);
        r.staff.floor = p.value(o.floor);
        r.staff.lastFloor = p.value(o.lastFloor);
        r.staff.holderName = r.keepName(p.value(o.name));
        // toInt is not checked here, so a value that is not a number gives 0.
        if (p.isSet(o.workArea))
            r.staff.workArea = p.value(o.workArea).toInt();
        // By default a staff card is valid from now for one year, and --checkin and --checkout
        // override either end.
        r.staff.checkin = Clock::instance().now();
        r.staff.checkout = r.staff.checkin.addYears(1);
        if (!time(o.checkin, &r.staff.checkin) || !time(o.checkout, &r.staff.checkout) ||
            !time(o.timeToSet, &r.staff.timeToSet))
            return std::nullopt;
        // Without --time, the time card gets the current time.
        if (!r.staff.timeToSet.isValid())
            r.staff.timeToSet = Clock::instance().now();
    } else {
        usage(command.isEmpty() ? QStringLiteral("a command is needed")
                                : QStringLiteral("unknown command %1").arg(command));
        return std::nullopt;
    }
    // The argument count is checked after the option checks, so their messages come first. issue
    // takes KIND besides the command, and "read extra" is refused here.
    const qsizetype expected = command == u"issue" ? 2 : 1;
    if (args.size() != expected) {
        usage(QStringLiteral("wrong number of arguments for %1").arg(command));
        return std::nullopt;
    }
    *status = Done;
    return r;
}

// It turns an exception from opening the database into a message on stderr and a false result.
bool openDatabase()
{
    try {
        OperatorLogin::openDatabase();
        return true;
    } catch (const std::exception& e) {
        fail(QStringLiteral("the database cannot be opened: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

// settings is a copy, so the port and operator set from the command line change only this server's
// settings.
int serve(QCoreApplication& app, InterfaceSettings settings, const QCommandLineParser& p, const Options& o)
{
    // The port's toInt is not checked, so a value that is not a number gives 0.
    if (p.isSet(o.port))
        settings.port = p.value(o.port).toInt();
    // A non-empty --operator replaces the sys.ini operator, and --password is taken with it even
    // when empty.
    if (!p.value(o.op).isEmpty()) {
        settings.session.operatorName = p.value(o.op);
        settings.session.password = p.value(o.password);
    }
    // A missing operator here exits with Refused, not BadUsage.
    if (settings.session.operatorName.isEmpty())
        return fail(QStringLiteral("no operator: set operator and password in sys.ini [interface]"));
    if (!openDatabase())
        return Refused;
    // The service and server live on this stack frame until the event loop returns.
    CardOps cards(TForm_Com::instance());
    KeyService service(cards, DataM(), settings.service);
    KeyServer server(service, settings);
    QString error;
    if (!server.listen(&error))
        return fail(
            QStringLiteral("cannot listen on %1:%2: %3").arg(settings.address).arg(settings.port).arg(error));
    // It is flushed at once so that a script reading stdout sees the address before the event loop
    // takes over.
    std::printf("listening %s %u\n", qPrintable(server.address().toString()), unsigned(server.port()));
    std::fflush(stdout);
    // The event loop's return value becomes the exit status.
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvane-key"));
    if (Release::answer(QCoreApplication::arguments()))
        return 0;
    QCommandLineParser p;
    const Options o;
    p.addOptions({o.home, o.op, o.password, o.encoder, o.json, o.room, o.checkin, o.checkout, o.doors, o.name,
                  o.keys, o.withoutCard, o.building, o.floor, o.lastFloor, o.workArea, o.timeToSet, o.port,
                  o.help});
    // An unknown option or an option missing its value ends here with the parser's own text.
    if (!p.parse(app.arguments()))
        return usage(p.errorText());
    if (p.isSet(o.help)) {
        std::fputs(kHelp, stdout);
        return Done;
    }
    const QStringList args = p.positionalArguments();
    // The variable is set before LoadSettings, so settings, texts and status codes are read from
    // that folder.
    if (p.isSet(o.home))
        qputenv("TOLVANE_HOME", QDir(p.value(o.home)).absolutePath().toUtf8());
    TSystem::LoadSettings();
    // The encoder gets the site code before any card operation.
    TForm_Com::instance().setSiteCode(cfg::sys().siteCode());
    const InterfaceSettings settings = InterfaceSettings::read(cfg::sysIni());
    // serve is handled before requestOf, which would reject it as an unknown command.
    if (args.value(0) == u"serve") {
        if (args.size() != 1)
            return usage(QStringLiteral("serve takes no arguments"));
        return serve(app, settings, p, o);
    }

    int status = Done;
    auto request = requestOf(p, o, args, &status);
    if (!request)
        return status;
    // The command-line operator and password each override sys.ini on their own when set.
    request->operatorName = p.isSet(o.op) ? p.value(o.op) : settings.session.operatorName;
    request->password = p.isSet(o.password) ? p.value(o.password) : settings.session.password;
    if (p.isSet(o.encoder)) {
        bool ok = false;
        // Without --encoder, the request keeps its default encoder (1, per the help text).
        request->encoder = p.value(o.encoder).toInt(&ok);
        if (!ok)
            return usage(QStringLiteral("--encoder takes a number"));
    }
    // This check comes after requestOf, so option errors show first. Here a missing operator is
    // bad usage.
    if (request->operatorName.isEmpty())
        return usage(QStringLiteral("--operator NAME and --password P are needed (or sys.ini [interface])"));
    // The database is opened only after every usage check has passed.
    if (!openDatabase())
        return Refused;

    CardOps cards(TForm_Com::instance());
    KeyService service(cards, DataM(), settings.service);
    QList<KeyOutcome> outcomes;
    // The callback runs once per card. Outcomes are kept for the final output, and the prompt goes
    // to stderr at once.
    service.run(*request, [&outcomes, &request](const KeyOutcome& outcome) {
        outcomes.append(outcome);
        // With --keys 3, the prompt follows cards 1 and 2 but not card 3, nor any card that was
        // not done.
        if (outcome.ok() && outcome.card < request->keys) {
            // The answer lines come at the end: whoever lays the cards needs to know now.
            std::fprintf(stderr, "tolvane-key: card %d of %d written; lay the next card on the encoder\n",
                         outcome.card, request->keys);
            std::fflush(stderr);
        }
    });
    // The encoder and the database connection are closed before anything is printed.
    TForm_Com::instance().close();
    DataM().Conn.close();
    if (p.isSet(o.json))
        std::printf("%s\n", KeyOutput::json(*request, outcomes).constData());
    else
        for (const QString& line : KeyOutput::lines(*request, outcomes))
            std::printf("%s\n", line.toUtf8().constData());
    // Any card not done gives Refused. A run with no outcomes has result 0 and exits Done.
    return KeyOutput::resultOf(outcomes) == 0 ? Done : Refused;
}
