// tolvane-db rooms generate | rooms list | room-type add | workarea add: the rooms of a new
// installation, on the same operations as room setup.
#include "Command.h"
#include "admin/RoomSetup.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/DbConnection.h"
#include "datastore/RoomStore.h"

#include <QHash>
#include <QRegularExpression>
#include <optional>

namespace {

// Shorthand for the installation's text tables, which turn refusal codes and labels into text.
const TextTables& T()
{
    return cfg::texts();
}

// "A-B" or "N"; none when it is not that or the end is below the start.
std::optional<RoomSetup::Range> parseRange(const QString& text)
{
    // Accepts one to six digits, optionally a dash and another one to six digits, with no spaces
    // or signs. "3" gives 3 to 3 and "1-12" gives 1 to 12. An absent option gives an empty string,
    // which does not match.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,6})(?:-(\\d{1,6}))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const RoomSetup::Range range{m.captured(1).toInt(),
                                 m.hasCaptured(2) ? m.captured(2).toInt() : m.captured(1).toInt()};
    // A reversed range such as "5-2" has a count of 0 and is refused.
    if (range.count() == 0)
        return std::nullopt;
    return range;
}

// KEY=N,... over the rule of SETCARD.INI; false on an unknown key or a value that is no number.
bool applyRule(const QString& text, RoomSetup::NumberRule* rule)
{
    // Each key maps to a setter on the rule. A dis_ key switches its part on for any nonzero
    // value, and a len_ key sets that part's width.
    const QHash<QString, std::function<void(int)>> keys{
        {QStringLiteral("dis_building"), [rule](int v) { rule->useBuilding = v != 0; }},
        {QStringLiteral("len_building"), [rule](int v) { rule->buildingWidth = v; }},
        {QStringLiteral("dis_floor"), [rule](int v) { rule->useFloor = v != 0; }},
        {QStringLiteral("len_floor"), [rule](int v) { rule->floorWidth = v; }},
        {QStringLiteral("dis_room"), [rule](int v) { rule->useIndex = v != 0; }},
        {QStringLiteral("len_room"), [rule](int v) { rule->indexWidth = v; }}};
    // Items are split on commas, with empty ones skipped. Each item must be KEY=N with N from 0 to
    // 9, and the key is matched case-insensitively after trimming. "len_room=2,DIS_FLOOR=1" sets
    // indexWidth 2 and useFloor; "len_room=10" fails. Items before a failing one are already
    // applied. Empty text changes nothing and succeeds.
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList pair = item.split(u'=');
        bool ok = false;
        const int value = pair.value(1).toInt(&ok);
        const auto key = keys.find(pair.value(0).trimmed().toLower());
        if (pair.size() != 2 || !ok || value < 0 || value > 9 || key == keys.end())
            return false;
        (*key)(value);
    }
    return true;
}

// Codes match case-insensitively after trimming, so "4x, x7" sets floors4 and indexes7. Any other
// code fails. Empty text skips nothing.
bool applySkips(const QString& text, RoomSetup::Skips* skip)
{
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        const QString s = item.trimmed().toUpper();
        if (s == QLatin1String("4X"))
            skip->floors4 = true;
        else if (s == QLatin1String("7X"))
            skip->floors7 = true;
        else if (s == QLatin1String("X4"))
            skip->indexes4 = true;
        else if (s == QLatin1String("X7"))
            skip->indexes7 = true;
        else
            return false;
    }
    return true;
}

QString describe(const Room& room)
{
    return QStringLiteral("room %1 (building %2, floor %3, index %4)")
        .arg(room.number)
        .arg(room.building)
        .arg(room.floor)
        .arg(room.index);
}

int generate(const Command& command, const QStringList& args)
{
    Cli::Parser parser(command);
    const QCommandLineOption buildings(QStringLiteral("buildings"), QStringLiteral("Buildings A-B."),
                                       QStringLiteral("A-B"));
    const QCommandLineOption floors(QStringLiteral("floors"), QStringLiteral("Floors A-B."),
                                    QStringLiteral("A-B"));
    const QCommandLineOption rooms(QStringLiteral("rooms"), QStringLiteral("Room indexes A-B."),
                                   QStringLiteral("A-B"));
    const QCommandLineOption rule(QStringLiteral("rule"), QStringLiteral("Room-number rule keys."),
                                  QStringLiteral("KEY=N,..."));
    const QCommandLineOption skip(QStringLiteral("skip"), QStringLiteral("Skip 4X, 7X, X4, X7."),
                                  QStringLiteral("LIST"));
    const QCommandLineOption type(QStringLiteral("type"), QStringLiteral("Room type name."),
                                  QStringLiteral("NAME"));
    parser.options().addOptions({buildings, floors, rooms, rule, skip, type});
    if (!parser.parse(args, 0))
        return Cli::BadUsage;
    RoomSetup::GenerateRequest request;
    const auto b = parseRange(parser.value(buildings));
    const auto f = parseRange(parser.value(floors));
    const auto r = parseRange(parser.value(rooms));
    // A missing or malformed range gives none, so --buildings, --floors and --rooms are all
    // effectively required.
    if (!b || !f || !r)
        return parser.usageError(QStringLiteral(
            "--buildings, --floors and --rooms each take a range A-B of numbers, B not below A"));
    request.buildings = *b;
    request.floors = *f;
    request.indexes = *r;
    // The rule starts from SETCARD.INI, and --rule replaces only the keys it names.
    request.rule = RoomSetup::LoadRule(cfg::setCardIniPath());
    if (!applyRule(parser.value(rule), &request.rule))
        return parser.usageError(
            QStringLiteral("--rule takes KEY=N,... with the keys dis_building, len_building, "
                           "dis_floor, len_floor, dis_room, len_room and N from 0 to 9"));
    if (!applySkips(parser.value(skip), &request.skip))
        return parser.usageError(QStringLiteral("--skip takes 4X, 7X, X4 and X7, separated by commas"));
    request.typeName = parser.value(type);
    try {
        const auto connection = Cli::open(parser.target());
        RoomStore store(*connection);
        // An empty type name means no type. A named one must exist before anything is checked or
        // written.
        if (!request.typeName.isEmpty() && !RoomSetup::TypeCode(store, request.typeName))
            return Cli::fail(T().except(Except::UnknownRoomType) + request.typeName);
        // The request is vetted as a whole (the help text names a 50000-position limit) before the
        // rule is saved, so a refused request leaves the ini untouched.
        if (const int refusal = RoomSetup::Refusal(request))
            return Cli::fail(T().except(refusal));
        // The rule is written back before generating, so the ini holds the rule used even if
        // Generate then fails. A std::runtime_error, caught below, is reported with the
        // settings-not-written text.
        RoomSetup::SaveRule(cfg::setCardIniPath(), request.rule);
        const RoomSetup::GenerateResult result = RoomSetup::Generate(store, request);
        if (result.failed())
            return Cli::fail(QStringLiteral("no room was created: ") + result.error);
        // By the help text, positions covers every building, floor and index of the ranges; for
        // example, 1 building, floors 1-2 and rooms 1-3 give 6. Skipped are positions dropped by
        // --skip, and numbers taken are those that already existed and were left alone.
        Cli::say(QStringLiteral("%1 rooms created (%2 positions, %3 skipped, %4 numbers taken)")
                     .arg(result.created.size())
                     .arg(result.positions)
                     .arg(result.skipped)
                     .arg(result.existing));
        // With --quiet only the summary line is printed.
        if (!parser.target().quiet)
            for (const Room& room : result.created)
                Cli::say(QStringLiteral("created ") + describe(room));
    } catch (const DatabaseError& e) {
        return Cli::fail(e);
    } catch (const std::runtime_error& e) {
        return Cli::fail(T().except(Except::SettingsNotWritten) + QString::fromUtf8(e.what()));
    }
    return Cli::Done;
}

int list(const Command& command, const QStringList& args)
{
    Cli::Parser parser(command);
    if (!parser.parse(args, 0))
        return Cli::BadUsage;
    try {
        const auto connection = Cli::open(parser.target());
        RoomStore store(*connection);
        // Maps each type code to its name. A room whose code has no type prints an empty name.
        QHash<QString, QString> typeNames;
        for (const RoomType& t : store.roomTypes())
            typeNames.insert(t.code, t.name);
        const QList<Room> rooms = store.rooms();
        Cli::say(QStringLiteral("%1 rooms").arg(rooms.size()));
        if (parser.target().quiet)
            return Cli::Done;
        for (const Room& room : rooms)
            Cli::say(describe(room) + QStringLiteral(" type \"%1\" status %2 cards %3")
                                          .arg(typeNames.value(room.typeCode), room.status)
                                          .arg(room.cardCount));
    } catch (const DatabaseError& e) {
        return Cli::fail(e);
    }
    return Cli::Done;
}

int addRoomType(const Command& command, const QStringList& args)
{
    Cli::Parser parser(command);
    if (!parser.parse(args, 1))
        return Cli::BadUsage;
    const QString name = parser.positional().at(0);
    // An empty positional such as "" is refused before the database is opened.
    if (name.isEmpty())
        return parser.usageError(QStringLiteral("the room type needs a name"));
    try {
        const auto connection = Cli::open(parser.target());
        RoomStore store(*connection);
        const RoomSetup::AddTypeResult result = RoomSetup::AddRoomType(store, name);
        // For TextTooLong, the room-type-name label is appended so the message names the field
        // that was too long.
        if (result.except != 0)
            return Cli::fail(T().except(result.except) + (result.except == Except::TextTooLong
                                                              ? T().label(Label::RoomTypeName)
                                                              : QString()));
        Cli::say(QStringLiteral("added room type %1 \"%2\"").arg(result.code, name));
    } catch (const DatabaseError& e) {
        return Cli::fail(e);
    }
    return Cli::Done;
}

int addWorkArea(const Command& command, const QStringList& args)
{
    Cli::Parser parser(command);
    if (!parser.parse(args, 2))
        return Cli::BadUsage;
    const QString code = parser.positional().at(0);
    const QString description = parser.positional().at(1);
    static const QRegularExpression digits(QStringLiteral("^\\d*$"));
    // Only all-digit codes pass this check; any other limit on the code is left to AddWorkArea's
    // refusal.
    if (!digits.match(code).hasMatch())
        return parser.usageError(QStringLiteral("the work-area code is a number of up to 4 digits"));
    try {
        const auto connection = Cli::open(parser.target());
        RoomStore store(*connection);
        const int refusal = RoomSetup::AddWorkArea(store, code, description);
        // A nonzero refusal is a text-table code. TextTooLong gets the work-area label appended,
        // as for room types.
        if (refusal != 0)
            return Cli::fail(T().except(refusal) +
                             (refusal == Except::TextTooLong ? T().label(Label::WorkArea) : QString()));
        Cli::say(QStringLiteral("added work area %1 \"%2\"").arg(code, description));
    } catch (const DatabaseError& e) {
        return Cli::fail(e);
    }
    return Cli::Done;
}

} // namespace

QList<Command> roomCommands()
{
    return {
        makeCommand(
            {QStringLiteral("rooms"), QStringLiteral("generate")},
            QStringLiteral("rooms generate FILE|--server --buildings A-B --floors A-B --rooms A-B "
                           "[--rule KEY=N,...] [--skip 4X,7X,X4,X7] [--type NAME] [--quiet]"),
            QStringLiteral(
                "Rooms for every building, floor and room index of the ranges, numbered by the rule of\n"
                "SETCARD.INI section \"room\" (keys given by --rule replace it, and the rule used is\n"
                "written back); numbers that exist are left alone. At most 50000 positions."),
            generate),
        makeCommand({QStringLiteral("rooms"), QStringLiteral("list")},
                    QStringLiteral("rooms list FILE|--server [--quiet]"),
                    QStringLiteral("Every room by building, floor and index."), list),
        makeCommand({QStringLiteral("room-type"), QStringLiteral("add")},
                    QStringLiteral("room-type add FILE|--server NAME"),
                    QStringLiteral("A room type with the next four-digit code."), addRoomType),
        makeCommand({QStringLiteral("workarea"), QStringLiteral("add")},
                    QStringLiteral("workarea add FILE|--server CODE DESCRIPTION"),
                    QStringLiteral("A work area (code of up to 4 digits)."), addWorkArea),
    };
}
