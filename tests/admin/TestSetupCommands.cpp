// tolvane-db's set-up commands on both engines: what each prints (one line per room or operator,
// a count with --quiet), names stored literally, and the exit status of bad input: 2 for bad usage,
// 1 with a one-line reason for what the data or the files refuse, nothing written either way.
#include "SetupTool.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "config/TextIds.h"
#include "datastore/DataSet.h"
#include "datastore/DbConnection.h"

#include <QFile>
#include <QStringDecoder>
#include <QTest>

namespace {

// The installation's own texts, for the refusals the tool prints.
const TextTables& installedTexts(const ToolInstallation& inst)
{
    // TSystem::LoadTexts reads the installation named by TOLVANE_HOME; the variable is cleared
    // again, but the loaded texts stay in cfg::texts() for the later lookups.
    qputenv("TOLVANE_HOME", inst.home().toUtf8());
    TSystem::LoadTexts();
    qunsetenv("TOLVANE_HOME");
    return cfg::texts();
}

QStringList roomLines(const ToolInstallation& inst)
{
    // Drops the first output line of "rooms list", leaving one line per room, or none when there
    // are no rooms.
    return inst.run({QStringLiteral("rooms"), QStringLiteral("list")}).lines().mid(1);
}

} // namespace

class TestSetupCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void generatePrintsEachRoom();
    void quietPrintsTheCount();
    void namesAreStoredLiterally();
    void badInput_data();
    void duplicateNamesRefused_data();
    void duplicateNamesRefused();
    void checkNamesLogRowsDeletedOrAltered();
    void badInput();
    void ruleFileMissingOrReadOnly();
    void missingDatabaseFile();
    void importSettingsOfAnOlderInstallation();
};

void TestSetupCommands::initTestCase()
{
    // Only a PostgreSQL run needs the server; SQLite runs always go ahead.
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL && !TestDatabase::postgresAvailable())
        POSTGRES_MISSING();
}

void TestSetupCommands::generatePrintsEachRoom()
{
    ToolInstallation inst;
    QCOMPARE(inst.create().status, 0);
    // One building, floors 1-3, rooms 1-8 give 24 positions; X4 skips index 4 on each floor, 3 in
    // all.
    const QStringList range{"--buildings", "1-1", "--floors", "1-3", "--rooms", "1-8", "--skip", "X4"};
    const ToolRun r = inst.run({QStringLiteral("rooms"), QStringLiteral("generate")}, range);
    QCOMPARE(r.status, 0);
    const QStringList lines = r.lines();
    QCOMPARE(lines.first(), QStringLiteral("21 rooms created (24 positions, 3 skipped, 0 numbers taken)"));
    // One summary line plus one line per created room: 1 + 21.
    QCOMPARE(lines.size(), 22);
    QCOMPARE(lines[1], QStringLiteral("created room 101 (building 1, floor 1, index 1)"));
    QCOMPARE(lines.last(), QStringLiteral("created room 308 (building 1, floor 3, index 8)"));
    // The rule used is written back; the second run finds every number taken.
    const ToolRun again = inst.run({QStringLiteral("rooms"), QStringLiteral("generate")}, range);
    QCOMPARE(again.status, 0);
    QCOMPARE(again.lines(), QStringList{"0 rooms created (24 positions, 3 skipped, 21 numbers taken)"});
    const QStringList listed = roomLines(inst);
    QCOMPARE(listed.size(), 21);
    QCOMPARE(listed.first(),
             QStringLiteral("room 101 (building 1, floor 1, index 1) type \"\" status room_empty cards 0"));
}

void TestSetupCommands::quietPrintsTheCount()
{
    ToolInstallation inst;
    QCOMPARE(inst.create().status, 0);
    // 2 by 5 by 20 gives 200 positions; the rule shows the building and pads the floor to two
    // digits.
    const ToolRun r = inst.run({QStringLiteral("rooms"), QStringLiteral("generate")},
                               {"--buildings", "1-2", "--floors", "1-5", "--rooms", "1-20", "--rule",
                                "dis_building=1,len_floor=2", "--quiet"});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.lines(), QStringList{"200 rooms created (200 positions, 0 skipped, 0 numbers taken)"});
    QCOMPARE(inst.run({QStringLiteral("rooms"), QStringLiteral("list")}, {"--quiet"}).lines(),
             QStringList{"200 rooms"});
    // The last room is building 2, floor "05", index 20, printed as "20520".
    QCOMPARE(roomLines(inst).last(),
             QStringLiteral("room 20520 (building 2, floor 5, index 20) type \"\" status "
                            "room_empty cards 0"));
    // The rule given on the command line is written to SetCard.ini's room section.
    QCOMPARE(IniFile(inst.path(QStringLiteral("SetCard.ini"))).readString("room", "len_floor", "-"),
             QStringLiteral("2"));
}

void TestSetupCommands::namesAreStoredLiterally()
{
    ToolInstallation inst;
    QCOMPARE(inst.create().status, 0);
    const QString type = QStringLiteral("O'Brien 100%_套房");
    // The first type added gets code 0001 and is printed back with its quote, percent, underscore
    // and Chinese text unchanged.
    QCOMPARE(inst.run({"room-type", "add"}, {type}).lines(),
             QStringList{"added room type 0001 \"" + type + "\""});
    QCOMPARE(inst.run({"room-type", "add"}, {"Twin"}).lines(), QStringList{"added room type 0002 \"Twin\""});
    QCOMPARE(inst.run({"rooms", "generate"},
                      {"--buildings", "1", "--floors", "1", "--rooms", "1-2", "--type", type})
                 .status,
             0);
    QVERIFY(roomLines(inst).first().contains(QStringLiteral("type \"") + type + u'"'));
    QCOMPARE(inst.run({"workarea", "add"}, {"0007", "Lobby 'east' 100%"}).status, 0);
    // --all-rights grants every right, 37 of 37.
    QCOMPARE(inst.run({"group", "add"}, {"Nacht'dienst %", "--all-rights"}).lines(),
             QStringList{"added group \"Nacht'dienst %\" with 37 of 37 rights"});
    // Apostrophes and percent signs in the operator's name, true name, password and group must all
    // pass through unchanged.
    const ToolRun added = inst.run({"operator", "add"}, {"o'neil", "--true-name", "O'Neil 李", "--password",
                                                         "p'w%", "--group", "Nacht'dienst %"});
    QCOMPARE(added.status, 0);
    QCOMPARE(added.lines(), QStringList{"added operator o'neil (O'Neil 李) to group \"Nacht'dienst %\""});
}

void TestSetupCommands::badInput_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    // Rows with status 2 are usage errors and no refusal text is checked; rows with status 1 name
    // the refusal text that must follow the "tolvane-db: " prefix.
    QTest::addColumn<int>("except"); // the refusal printed, or 0
    const QStringList generate{"rooms", "generate"};
    QTest::newRow("no ranges") << generate << QStringList{} << 2 << 0;
    QTest::newRow("letters in a range")
        << generate << QStringList{"--buildings", "a-b", "--floors", "1", "--rooms", "1"} << 2 << 0;
    // "5-3" ends below its start; the command line refuses this as bad usage, while the library
    // call accepts it and creates nothing.
    QTest::newRow("empty range") << generate
                                 << QStringList{"--buildings", "1", "--floors", "5-3", "--rooms", "1"} << 2
                                 << 0;
    QTest::newRow("unknown rule key")
        << generate
        << QStringList{"--buildings", "1", "--floors", "1", "--rooms", "1", "--rule", "len_wing=2"} << 2 << 0;
    QTest::newRow("unknown skip") << generate << QStringList{"--buildings", "1", "--floors", "1",
                                                             "--rooms",     "1", "--skip",   "X5"}
                                  << 2 << 0;
    // These bounds parse fine, but the data refuses them, so the status is 1 with the TooManyRooms
    // text.
    QTest::newRow("huge range") << generate
                                << QStringList{"--buildings", "1-99", "--floors", "1-99", "--rooms", "1-999"}
                                << 1 << int(Except::TooManyRooms);
    QTest::newRow("index 300") << generate
                               << QStringList{"--buildings", "1", "--floors", "1", "--rooms", "290-300"} << 1
                               << int(Except::PositionAbove255);
    QTest::newRow("unknown type") << generate << QStringList{"--buildings", "1", "--floors", "1",
                                                             "--rooms",     "1", "--type",   "Villa"}
                                  << 1 << int(Except::UnknownRoomType);
    // An empty room-type name is a usage error here, status 2.
    QTest::newRow("room type without a name") << QStringList{"room-type", "add"} << QStringList{""} << 2 << 0;
    QTest::newRow("work-area code of letters")
        << QStringList{"workarea", "add"} << QStringList{"ab", "Lobby"} << 2 << 0;
    // A code of letters is a usage error, while a code with no description is a data refusal.
    QTest::newRow("work area without description") << QStringList{"workarea", "add"} << QStringList{"1", ""}
                                                   << 1 << int(Except::WorkAreaDescriptionMissing);
    QTest::newRow("group name taken")
        << QStringList{"group", "add"} << QStringList{"Administrators"} << 1 << int(Except::GroupNameTaken);
    QTest::newRow("unknown right") << QStringList{"group", "add"}
                                   << QStringList{"Night", "--rights", "010101,99"} << 1
                                   << int(Except::UnknownRight);
    // --all-rights and --rights together are a usage error.
    QTest::newRow("both right options")
        << QStringList{"group", "add"} << QStringList{"Night", "--all-rights", "--rights", "010101"} << 2
        << 0;
    QTest::newRow("operator without group")
        << QStringList{"operator", "add"} << QStringList{"night", "--true-name", "N", "--password", "p"} << 2
        << 0;
    QTest::newRow("operator of an unknown group")
        << QStringList{"operator", "add"}
        << QStringList{"night", "--true-name", "N", "--password", "p", "--group", "Night"} << 1
        << int(Except::UnknownGroup);
    QTest::newRow("operator without password")
        << QStringList{"operator", "add"}
        << QStringList{"night", "--true-name", "N", "--group", "Administrators"} << 1
        << int(Except::PasswordMissing);
    // The operator "admin" and the group "Administrators" exist right after create, which these
    // rows rely on.
    QTest::newRow("operator name taken")
        << QStringList{"operator", "add"}
        << QStringList{"admin", "--true-name", "N", "--password", "p", "--group", "Administrators"} << 1
        << int(Except::UserNameTaken);
    QTest::newRow("unknown option") << QStringList{"rooms", "list"} << QStringList{"--colour"} << 2 << 0;
}

void TestSetupCommands::duplicateNamesRefused_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<int>("except");
    const QStringList op{"--true-name", "N", "--password", "p", "--group", "Administrators"};
    // An operator named "ADMIN" or "admin " is refused as taken, so names compare without case and
    // trailing blanks.
    QTest::newRow("operator in capitals") << QStringList{"operator", "add"} << QStringList{}
                                          << (QStringList{"ADMIN"} + op) << int(Except::UserNameTaken);
    QTest::newRow("operator with a trailing blank")
        << QStringList{"operator", "add"} << QStringList{} << (QStringList{"admin "} + op)
        << int(Except::UserNameTaken);
    // A leading blank and lower case still match "Administrators".
    QTest::newRow("group in other case") << QStringList{"group", "add"} << QStringList{}
                                         << QStringList{" administrators"} << int(Except::GroupNameTaken);
    QTest::newRow("room type in other case") << QStringList{"room-type", "add"} << QStringList{"Suite"}
                                             << QStringList{"SUITE "} << int(Except::RoomTypeNameTaken);
    // A work-area code must be unique even with a different description.
    QTest::newRow("work-area code again") << QStringList{"workarea", "add"} << QStringList{"0007", "Lobby"}
                                          << QStringList{"0007", "Garden"} << int(Except::WorkAreaCodeTaken);
}

void TestSetupCommands::duplicateNamesRefused()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(int, except);
    ToolInstallation inst;
    QCOMPARE(inst.create().status, 0);
    if (!first.isEmpty())
        QCOMPARE(inst.run(words, first).status, 0);
    const ToolRun r = inst.run(words, second);
    QCOMPARE(r.status, 1);
    // The whole error output is the prefix, the installation's refusal text and one newline.
    QCOMPARE(r.err, QStringLiteral("tolvane-db: ") + installedTexts(inst).except(except) + u'\n');
}

void TestSetupCommands::checkNamesLogRowsDeletedOrAltered()
{
    ToolInstallation inst;
    QCOMPARE(inst.create().status, 0);
    // Four room types are added; the first check reports four log rows, a chain with no breaks.
    for (const char* type : {"Single", "Double", "Suite", "Villa"})
        QCOMPARE(inst.run({"room-type", "add"}, {type}).status, 0);
    ToolRun r = inst.run({"check"});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.contains(QLatin1String("log 4 rows, 0 written before the chain began, 0 breaks")),
             qPrintable(r.out));

    QStringList ids;
    {
        DbConnection db;
        db.open(inst.connectionString());
        DataSet q;
        q.setConnection(&db);
        q.setSql(QStringLiteral("select id from log order by id"));
        q.open();
        for (int row = 0; row < q.recordCount(); ++row)
            ids.append(q.value(row, 0).toString());
        QCOMPARE(ids.size(), 4);
        // Deleting the second row breaks the chain at the third row; rewriting the fourth row's
        // remark breaks its own check.
        db.exec(QStringLiteral("delete from log where id = ") + ids[1]);
        db.exec(QStringLiteral("update log set remark = 'Room type added: 0004 Hut' where id = ") + ids[3]);
    }
    r = inst.run({"check"});
    QCOMPARE(r.status, 1);
    // The deleted row shows up as a break in the row after it, ids[2], since the deleted row is no
    // longer there to report.
    QVERIFY2(r.out.contains(QStringLiteral("log row %1: the row before it was deleted").arg(ids[2])),
             qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("log row %1 was altered after it was written").arg(ids[3])),
             qPrintable(r.out));
    // Three rows remain with two breaks, and check then exits with status 1.
    QVERIFY2(r.out.contains(QLatin1String("log 3 rows, 0 written before the chain began, 2 breaks")),
             qPrintable(r.out));
}

void TestSetupCommands::badInput()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(int, except);
    ToolInstallation inst;
    QCOMPARE(inst.create().status, 0);
    // The rule file's bytes are saved before the run to prove afterwards that a failed command
    // changed nothing.
    const QByteArray rule = [&] {
        QFile f(inst.path(QStringLiteral("SetCard.ini")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const ToolRun r = inst.run(words, args);
    QCOMPARE(r.status, status);
    // Bad input prints nothing to stdout; everything goes to stderr after the tool's name.
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith(QLatin1String("tolvane-db: ")), qPrintable(r.err));
    if (except != 0)
        QVERIFY2(r.err.startsWith(QStringLiteral("tolvane-db: ") + installedTexts(inst).except(except)),
                 qPrintable(r.err));
    // A data refusal is exactly one line.
    if (status == 1)
        QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY(roomLines(inst).isEmpty());
    QFile f(inst.path(QStringLiteral("SetCard.ini")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), rule);
}

void TestSetupCommands::ruleFileMissingOrReadOnly()
{
    ToolInstallation inst;
    QCOMPARE(inst.create().status, 0);
    const QString file = inst.path(QStringLiteral("SetCard.ini"));
    const QStringList range{"--buildings", "1",   "--floors", "1",
                            "--rooms",     "1-2", "--rule",   "dis_room=1,len_room=3"};
    // With SetCard.ini read-only, generation is refused before any room is written, since the rule
    // could not be saved.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const ToolRun refused = inst.run({QStringLiteral("rooms"), QStringLiteral("generate")}, range);
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QLatin1String("read-only")), qPrintable(refused.err));
    QVERIFY(roomLines(inst).isEmpty());

    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // With the file gone, generation goes ahead and creates it.
    QVERIFY(QFile::remove(file));
    const ToolRun created = inst.run({QStringLiteral("rooms"), QStringLiteral("generate")}, range);
    QCOMPARE(created.status, 0);
    QCOMPARE(roomLines(inst).size(), 2);
    // Only the index is shown, padded to three digits, so the rooms are "001" and "002".
    QVERIFY(roomLines(inst).first().startsWith(QLatin1String("room 001 ")));
    QCOMPARE(IniFile(file).readString("room", "len_room", "-"), QStringLiteral("3"));
}

void TestSetupCommands::missingDatabaseFile()
{
    // The server run is skipped because its database is named in sys.ini and is not a file to look
    // for.
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL)
        QSKIP("the server names its database in sys.ini");
    ToolInstallation inst;
    // Without create, the installation has no database; listing fails with status 1 and must not
    // create the database file as a side effect.
    const ToolRun r = inst.run({QStringLiteral("rooms"), QStringLiteral("list")});
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFile::exists(inst.path(QStringLiteral("lodgex.db"))));
}

namespace {

// The text as an older installation wrote it: GBK, by iconv.
QByteArray gbk(const QString& text)
{
    // Pipes the text through iconv from UTF-8 to GBK; it returns empty when iconv cannot start or
    // exits with an error, and the caller treats that as a reason to skip.
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"),
                {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QStringLiteral("GBK")});
    if (!iconv.waitForStarted())
        return {};
    iconv.write(text.toUtf8());
    iconv.closeWriteChannel();
    iconv.waitForFinished();
    return iconv.exitCode() == 0 ? iconv.readAllStandardOutput() : QByteArray();
}

QByteArray contentOf(const QString& file)
{
    // An unreadable or missing file reads as empty, so a missing backup fails the comparison
    // instead of throwing.
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TestSetupCommands::importSettingsOfAnOlderInstallation()
{
    ToolInstallation inst;
    QTemporaryDir older;
    // The older sys.ini names a different database file, which the import must not carry over.
    const QByteArray sysIni = gbk(QStringLiteral("[sys]\r\nWorkstationID=前台\r\ndatabase=LODGEX.MDB\r\n"
                                                 "sys_sqcode1=17\r\nsys_sqcode2=34\r\nsys_sqcode3=51\r\n"
                                                 "sys_sqcode4=68\r\nmax_card=3\r\n"));
    if (sysIni.isEmpty())
        QSKIP("iconv with GBK is not installed");
    const QByteArray setCard =
        gbk(QStringLiteral("[0]\r\ncard_type=0\r\ncard_name=宾客卡\r\n[5]\r\n"
                           "card_type=5\r\ncard_name=楼层卡\r\n[room]\r\ndis_building=1\r\n"
                           "len_building=2\r\ndis_floor=1\r\nlen_floor=2\r\n"));
    {
        QFile f(QDir(older.path()).filePath(QStringLiteral("sys.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(sysIni);
        // The upper-case name must still be found as the card settings file.
        QFile g(QDir(older.path()).filePath(QStringLiteral("SETCARD.INI"))); // as Windows wrote it
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write(setCard);
    }
    // The current database setting and the whole sys.ini are kept to compare after the import.
    const QString databaseBefore =
        IniFile(inst.path(QStringLiteral("sys.ini"))).readString("sys", "database", "");
    const QByteArray currentSysIni = contentOf(inst.path(QStringLiteral("sys.ini")));

    QProcess tool;
    tool.start(QStringLiteral(TOLVANE_DB_TOOL),
               {QStringLiteral("import-settings"), QStringLiteral("--home"), inst.home(), older.path()});
    // The tool gets up to 60 seconds; on failure its error output is shown.
    QVERIFY(tool.waitForFinished(60000));
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    QVERIFY2(tool.exitCode() == 0, qPrintable(QString::fromUtf8(tool.readAllStandardError())));
    QVERIFY2(out.contains(QStringLiteral("site code")), qPrintable(out));

    // UTF-8 now, and the older installation's values read right, short ones included.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The new sys.ini must decode as UTF-8 without error and hold the Chinese workstation name as
    // text.
    const QString sysText = utf8.decode(contentOf(inst.path(QStringLiteral("sys.ini"))));
    QVERIFY(!utf8.hasError());
    QVERIFY(sysText.contains(QStringLiteral("WorkstationID=前台")));
    const IniFile sys(inst.path(QStringLiteral("sys.ini")));
    QVERIFY(!sys.isGbk());
    QCOMPARE(sys.readInteger("sys", "sys_sqcode1", 0), 17);
    QCOMPARE(sys.readInteger("sys", "sys_sqcode4", 0), 68);
    QCOMPARE(sys.readInteger("sys", "max_card", 0), 3);
    // The database stays this installation's; sections only the newer program has stay too.
    QCOMPARE(sys.readString("sys", "database", ""), databaseBefore);
    QVERIFY(sys.sectionExists(QStringLiteral("interface")));
    // The sys.ini from before the import is saved alongside, byte for byte.
    QCOMPARE(contentOf(inst.path(QStringLiteral("sys.ini.before-import"))), currentSysIni);

    const IniFile cards(inst.path(QStringLiteral("SetCard.ini")));
    QVERIFY(!cards.isGbk());
    // The card names and the room rule from the GBK SETCARD.INI are read back correctly from the
    // UTF-8 SetCard.ini.
    QCOMPARE(cards.readString("5", "card_name", ""), QStringLiteral("楼层卡"));
    QCOMPARE(cards.readInteger("room", "len_building", 0), 2);
    QCOMPARE(cards.readInteger("room", "dis_floor", 0), 1);
}

QTEST_GUILESS_MAIN(TestSetupCommands)
#include "TestSetupCommands.moc"
