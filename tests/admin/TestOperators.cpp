// Operators and group rights on both engines: the refusals of adding, the own-row rule of
// deleting and its log entry, groups with their right rows, rights read by CheckRight at the
// next command, passwords stored as hashes and old entries rewritten at login, and a database of
// the earlier shape upgraded when it is opened.
#include "SetupDb.h"
#include "admin/OperatorLogin.h"
#include "admin/Operators.h"
#include "admin/RoomSetup.h"
#include "card/PasswordHash.h"
#include "card/TEncrypt.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/RoomStore.h"
#include "datastore/TDataM.h"

#include <QTest>

namespace {

// Checks operator accounts, operator groups with their right rows, name uniqueness across several
// kinds of record, password storage and its rewriting at login, and the upgrade of an
// earlier-shaped database when TDataM opens it. Each test builds a SetupDb that already holds the
// operator admin and the group Administrators, so counts start at one for both tables and at zero
// for the log. Refusals of adding and renaming come back as Except codes, with 0 for success,
// while login refusals are thrown as Eic. operatorNamed builds an AddRequest with name, full name
// and the password pw. rightOf opens a fresh TDataM as the named operator so each right is read as
// a new login would see it.
Operators::AddRequest operatorNamed(const QString& name,
                                    const QString& trueName = QStringLiteral("Full Name"))
{
    Operators::AddRequest r;
    r.name = name;
    r.trueName = trueName;
    r.password = QStringLiteral("pw");
    return r;
}

// The right as CheckRight gives it to the named operator, logged in anew.
int rightOf(SetupDb& s, const QString& operatorName, const QString& code)
{
    // A new TDataM for each call, with the operator name set before the connection opens, so no
    // earlier check's state carries over.
    TDataM dm;
    dm.CurrentOperatorName = operatorName;
    dm.OpenConnection(s.db.connectionString());
    // Only the low byte of CheckRight's result is compared, which these tests expect to be 1 or 0.
    return dm.CheckRight(code) & 0xFF;
}

} // namespace

class TestOperators : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void addRefusals_data();
    void addRefusals();
    void addStoresAndLogs();
    void deleteRules_data();
    void deleteRules();
    void deleteLogsEvenWithoutARow();
    void groupRefusals_data();
    void groupRefusals();
    void groupRightsReachTheNextCommand();
    void rebuildSwitchesEveryRightOff();
    void sameNameRefused_data();
    void sameNameRefused();
    void loginRewritesOldPasswordForm();
    void olderDatabaseUpgradedWhenOpened();
};

void TestOperators::initTestCase()
{
    if (engineMissing())
        POSTGRES_MISSING();
}

void TestOperators::addRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("trueName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("groups");
    QTest::addColumn<int>("except");
    // With every text empty the user name is what is reported, so it is checked before the other
    // texts.
    QTest::newRow("no user name") << ""
                                  << ""
                                  << "" << true << int(Except::UserNameMissing);
    QTest::newRow("no full name") << "night"
                                  << ""
                                  << "pw" << true << int(Except::FullNameMissing);
    QTest::newRow("no password") << "night"
                                 << "Night Porter"
                                 << "" << true << int(Except::PasswordMissing);
    // admin is the installation's own operator, so the name is already taken.
    QTest::newRow("name taken") << "admin"
                                << "Other"
                                << "pw" << true << int(Except::UserNameTaken);
    QTest::newRow("no group") << "night"
                              << "Night Porter"
                              << "pw" << false << int(Except::NoOperatorGroup);
    // 21 characters is refused as too long.
    QTest::newRow("name too long") << QString(21, u'n') << "Night Porter"
                                   << "pw" << true << int(Except::TextTooLong);
}

void TestOperators::addRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, trueName);
    QFETCH(QString, password);
    QFETCH(bool, groups);
    QFETCH(int, except);
    SetupDb s;
    // Without any group there is none for the new operator to fall back on.
    if (!groups)
        s.exec(QStringLiteral("delete from operator_group"));
    OperatorStore store(s.connection);
    Operators::AddRequest r;
    r.name = name;
    r.trueName = trueName;
    r.password = password;
    QCOMPARE(Operators::Add(store, r, QStringLiteral("admin")).except, except);
    // A refused add leaves only admin and writes nothing to the log.
    QCOMPARE(s.count(QStringLiteral("operator")), 1);
    QCOMPARE(s.count(QStringLiteral("log")), 0);
}

void TestOperators::addStoresAndLogs()
{
    SetupDb s;
    OperatorStore store(s.connection);
    const auto group = GroupRights::AddGroup(store, QStringLiteral("Night desk"), {QStringLiteral("010101")});
    QCOMPARE(group.except, 0);
    // Apostrophes and non-Latin text must come back exactly as typed.
    auto r = operatorNamed(QStringLiteral("o'neil"), QStringLiteral("O'Neil 李"));
    r.password = QStringLiteral("Pa'ss%");
    r.remark = QStringLiteral("nights");
    r.group = group.group.id;
    QCOMPARE(Operators::Add(store, r, QStringLiteral("admin")).except, 0);
    const QList<OperatorRow> rows = store.operators();
    QCOMPARE(rows.size(), 2);
    // Index 1 is the new operator, after the installation's admin.
    QCOMPARE(rows[1].name, QStringLiteral("o'neil"));
    QCOMPARE(rows[1].trueName, QStringLiteral("O'Neil 李"));
    QCOMPARE(rows[1].groupName, QStringLiteral("Night desk"));
    const QString stored =
        s.scalar(QStringLiteral("select pass_word from operator where name = :p0"), {r.name}).toString();
    // pass_word holds a hash that matches the typed password, not the password itself.
    QVERIFY(PasswordHash::isHash(stored));
    QVERIFY(PasswordHash::matches(stored, r.password));
    // Both password columns hold the same stored value.
    QCOMPARE(s.scalar(QStringLiteral("select passwd from operator where name = :p0"), {r.name}),
             s.scalar(QStringLiteral("select pass_word from operator where name = :p0"), {r.name}));
    // Adding writes one log row of type 6 whose remark is the added-operator text followed by the
    // name, under the acting operator.
    QCOMPARE(s.count(QStringLiteral("log where type = 6 and remark = :p0 and operator = 'admin'"),
                     {cfg::texts().log(LogText::OperatorAdded) + QStringLiteral(": o'neil")}),
             1);
    // Without a group chosen the first group is taken; an unknown one is refused.
    QCOMPARE(Operators::Add(store, operatorNamed(QStringLiteral("day")), QStringLiteral("admin")).except, 0);
    QCOMPARE(store.operators()[2].groupName, QStringLiteral("Administrators"));
    auto unknown = operatorNamed(QStringLiteral("eve"));
    // 999 is the id of no group here.
    unknown.group = 999;
    QCOMPARE(Operators::Add(store, unknown, QStringLiteral("admin")).except, int(Except::UnknownGroup));
}

void TestOperators::deleteRules_data()
{
    QTest::addColumn<int>("power");
    QTest::addColumn<bool>("ownRow");
    QTest::addColumn<bool>("deleted");
    // Power 0 and 1 may delete their own row; 2 and 7 may not, yet 2 may delete another's.
    QTest::newRow("own row, group 0") << 0 << true << true;
    QTest::newRow("own row, group 1") << 1 << true << true;
    QTest::newRow("own row, group 2") << 2 << true << false;
    QTest::newRow("own row, group 7") << 7 << true << false;
    QTest::newRow("another's row, group 2") << 2 << false << true;
}

void TestOperators::deleteRules()
{
    QFETCH(int, power);
    QFETCH(bool, ownRow);
    QFETCH(bool, deleted);
    SetupDb s;
    OperatorStore store(s.connection);
    // The clerk is inserted directly with the power under test, so no group rules take part.
    s.exec(QStringLiteral("insert into operator(name,true_name,power) values('clerk','Clerk',:p0)"), {power});
    // Index 1 is the clerk, after admin.
    const OperatorRow clerk = store.operators()[1];
    // Own row is chosen by passing Clerk as the current operator; admin makes it another's row.
    const QString current = ownRow ? QStringLiteral("Clerk") : QStringLiteral("admin");
    const auto result = Operators::Delete(store, clerk, current);
    QCOMPARE(result.outcome,
             deleted ? Operators::DeleteOutcome::Deleted : Operators::DeleteOutcome::OwnRowRefused);
    QCOMPARE(s.count(QStringLiteral("operator where name = 'clerk'")), deleted ? 0 : 1);
    if (deleted)
        QCOMPARE(result.trueName, QStringLiteral("Clerk"));
    // Exactly one log row of type 4 is written, whose remark and operator are both the current
    // operator, whether the delete went ahead or was refused.
    QCOMPARE(
        s.count(QStringLiteral("log where type = 4 and remark = :p0 and operator = :p1"), {current, current}),
        1);
}

void TestOperators::deleteLogsEvenWithoutARow()
{
    SetupDb s;
    OperatorStore store(s.connection);
    // With no row chosen nothing is deleted, but the type 4 log row is still written.
    const auto result = Operators::Delete(store, std::nullopt, QStringLiteral("admin"));
    QCOMPARE(result.outcome, Operators::DeleteOutcome::NothingSelected);
    QCOMPARE(s.count(QStringLiteral("operator")), 1);
    QCOMPARE(s.count(QStringLiteral("log where type = 4")), 1);
}

void TestOperators::groupRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("rights");
    QTest::addColumn<int>("except");
    QTest::newRow("no name") << "" << QStringList{} << int(Except::GroupNameMissing);
    // A name of only blanks counts as no name.
    QTest::newRow("blank name") << "  " << QStringList{} << int(Except::GroupNameMissing);
    QTest::newRow("name taken") << "Administrators" << QStringList{} << int(Except::GroupNameTaken);
    // One unknown code refuses the whole group, known codes included, as the count below shows.
    QTest::newRow("unknown right") << "Night" << QStringList{"010101", "999999"} << int(Except::UnknownRight);
    // 51 characters is refused as too long.
    QTest::newRow("name too long") << QString(51, u'g') << QStringList{} << int(Except::TextTooLong);
}

void TestOperators::groupRefusals()
{
    QFETCH(QString, name);
    QFETCH(QStringList, rights);
    QFETCH(int, except);
    SetupDb s;
    OperatorStore store(s.connection);
    QCOMPARE(GroupRights::AddGroup(store, name, rights).except, except);
    // After any refusal only Administrators is left.
    QCOMPARE(s.count(QStringLiteral("operator_group")), 1);
    const int group = store.groups().front().id;
    // Renaming a group to the name it already has is not counted as taken.
    QCOMPARE(GroupRights::RenameGroup(store, group, QStringLiteral("Administrators")), 0); // its own name
    QCOMPARE(GroupRights::AddGroup(store, QStringLiteral("Other"), {}).except, 0);
    // Renaming onto another group's name is refused with the same code as adding it.
    QCOMPARE(GroupRights::RenameGroup(store, group, QStringLiteral("Other")), int(Except::GroupNameTaken));
}

void TestOperators::groupRightsReachTheNextCommand()
{
    SetupDb s;
    OperatorStore store(s.connection);
    const auto group = GroupRights::AddGroup(store, QStringLiteral("Front desk"),
                                             {QStringLiteral("010101"), QStringLiteral("010201")});
    // A new group gets a right row for every catalogue entry, not only for the two granted.
    QCOMPARE(store.groupRights(group.group.id).size(), store.catalogue().size());
    auto clerk = operatorNamed(QStringLiteral("clerk"));
    clerk.group = group.group.id;
    Operators::Add(store, clerk, QStringLiteral("admin"));
    // A freshly logged-in clerk has the granted right and not the other.
    QCOMPARE(rightOf(s, QStringLiteral("clerk"), QStringLiteral("010101")), 1);
    QCOMPARE(rightOf(s, QStringLiteral("clerk"), QStringLiteral("050101")), 0);

    // Turning one right off and another on is seen by the next login through rightOf, with no
    // other step.
    GroupRights::SetRight(store, group.group.id, QStringLiteral("010101"), false);
    GroupRights::SetRight(store, group.group.id, QStringLiteral("050101"), true);
    QCOMPARE(rightOf(s, QStringLiteral("clerk"), QStringLiteral("010101")), 0);
    QCOMPARE(rightOf(s, QStringLiteral("clerk"), QStringLiteral("050101")), 1);
    // Other groups keep theirs.
    QCOMPARE(rightOf(s, QStringLiteral("admin"), QStringLiteral("010101")), 1);
    const QList<GroupRight> rights = store.groupRights(group.group.id);
    const auto it =
        std::find_if(rights.begin(), rights.end(), [](const GroupRight& r) { return r.code == "050101"; });
    QVERIFY(it != rights.end());
    // module is the first two characters of the code.
    QCOMPARE(it->module(), QStringLiteral("05"));
    QCOMPARE(it->description, QStringLiteral("Room setting and data tidy"));
}

void TestOperators::rebuildSwitchesEveryRightOff()
{
    SetupDb s;
    OperatorStore store(s.connection);
    // A group made in place has no right rows until its list is rebuilt.
    s.exec(QStringLiteral("insert into operator_group(g_name,g_code) values('Bare',0)"));
    const int bare = store.groupNamed(QStringLiteral("Bare"))->id;
    // The directly inserted group has no right rows until Rebuild.
    QCOMPARE(store.groupRights(bare).size(), 0);
    // Rebuild gives the group one row per catalogue entry, every one switched off.
    GroupRights::Rebuild(store, bare);
    const QList<GroupRight> rights = store.groupRights(bare);
    QCOMPARE(rights.size(), store.catalogue().size());
    QVERIFY(std::none_of(rights.begin(), rights.end(), [](const GroupRight& r) { return r.granted; }));
    const int admins = store.groupNamed(QStringLiteral("Administrators"))->id;
    // Rebuilding Administrators switches its rights off too, so admin loses 070101, and the row
    // count stays one per entry with no doubles.
    GroupRights::Rebuild(store, admins);
    QCOMPARE(rightOf(s, QStringLiteral("admin"), QStringLiteral("070101")), 0);
    QCOMPARE(store.groupRights(admins).size(), store.catalogue().size());
}

void TestOperators::sameNameRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("except"); // 0: added
    const int userTaken = Except::UserNameTaken;
    const int groupTaken = Except::GroupNameTaken;
    const int typeTaken = Except::RoomTypeNameTaken;
    const int areaTaken = Except::WorkAreaCodeTaken;
    // Names are compared regardless of case and of leading and trailing blanks, for operators,
    // groups, room types and work area codes alike.
    QTest::newRow("operator, capitals") << "operator"
                                        << "admin"
                                        << "ADMIN" << userTaken;
    QTest::newRow("operator, trailing blank") << "operator"
                                              << "admin"
                                              << "admin " << userTaken;
    QTest::newRow("operator, leading blank") << "operator"
                                             << "admin"
                                             << " Admin" << userTaken;
    QTest::newRow("operator, other name") << "operator"
                                          << "admin"
                                          << "admin2" << 0;
    QTest::newRow("operator, Chinese")
        << "operator" << QStringLiteral("前台") << QStringLiteral(" 前台 ") << userTaken;
    // Case is also ignored for accented letters, here É against é.
    QTest::newRow("operator, accented capitals")
        << "operator" << QStringLiteral("émile") << QStringLiteral("ÉMILE") << userTaken;
    QTest::newRow("group, other case") << "group"
                                       << "Administrators"
                                       << "administrators " << groupTaken;
    QTest::newRow("group, other name") << "group"
                                       << "Administrators"
                                       << "Night desk" << 0;
    QTest::newRow("room type, other case") << "room type"
                                           << "Suite"
                                           << " SUITE" << typeTaken;
    QTest::newRow("room type, other name") << "room type"
                                           << "Suite"
                                           << "Suite 2" << 0;
    QTest::newRow("work area, same code") << "work area"
                                          << "0007"
                                          << "0007" << areaTaken;
    QTest::newRow("work area, blanks") << "work area"
                                       << "A1"
                                       << " a1 " << areaTaken;
    QTest::newRow("work area, other code") << "work area"
                                           << "0007"
                                           << "0008" << 0;
}

void TestOperators::sameNameRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, existing);
    QFETCH(QString, typed);
    QFETCH(int, except);
    SetupDb s;
    OperatorStore operators(s.connection);
    RoomStore rooms(s.connection);
    // Adds the name of the kind; returns the refusal, or 0 when added. The existing names of the
    // installation (operator admin, group Administrators) are there already.
    auto add = [&](const QString& name) {
        if (kind == QLatin1String("operator"))
            return Operators::Add(operators, operatorNamed(name), QStringLiteral("admin")).except;
        if (kind == QLatin1String("group"))
            return GroupRights::AddGroup(operators, name, {}).except;
        if (kind == QLatin1String("room type")) {
            const auto r = RoomSetup::AddRoomType(rooms, name);
            // AddRoomType reports success through added, which is turned into 0 so every kind
            // returns the same form.
            return r.added ? 0 : r.except;
        }
        return RoomSetup::AddWorkArea(rooms, name, QStringLiteral("Area"));
    };
    // admin and Administrators come with the installation; every other existing name is added
    // first and must be accepted.
    if (existing != QLatin1String("admin") && existing != QLatin1String("Administrators"))
        QCOMPARE(add(existing), 0);
    auto count = [&] {
        if (kind == QLatin1String("operator"))
            return s.count(QStringLiteral("operator"));
        if (kind == QLatin1String("group"))
            return s.count(QStringLiteral("operator_group"));
        if (kind == QLatin1String("room type"))
            return s.count(QStringLiteral("room_type"));
        return s.count(QStringLiteral("workarea"));
    };
    const int before = count();
    QCOMPARE(add(typed), except);
    // The row count rises by one only when the typed name was accepted.
    QCOMPARE(count(), before + (except == 0 ? 1 : 0));
}

void TestOperators::loginRewritesOldPasswordForm()
{
    SetupDb s;
    // The password in the old cipher form, written directly into both columns below.
    const QString old = TEncrypt::PasswordCipher(QStringLiteral("night1"));
    s.exec(QStringLiteral("insert into operator(name,true_name,pass_word,passwd,descript,power) "
                          "values('night','Night Porter',:p0,:p0,'',1)"),
           {old});
    auto stored = [&] {
        return s.scalar(QStringLiteral("select pass_word from operator where name = 'night'")).toString();
    };
    // DataM gives the shared TDataM, whose connection is closed at the end of the test.
    TDataM& dm = DataM();
    dm.OpenConnection(s.db.connectionString());

    // A wrong password is refused and changes nothing.
    try {
        // verify throws Eic on a wrong password, so reaching QFAIL means it was accepted.
        OperatorLogin::verify(dm.Q_select, QStringLiteral("night"), QStringLiteral("night2"));
        QFAIL("a wrong password was accepted");
    } catch (const Eic& e) {
        QCOMPARE(e.code(), int(Except::WrongPassword));
    }
    // A refused login leaves the old form in place.
    QCOMPARE(stored(), old);

    // The right one logs in and leaves a hash behind, in both copies.
    OperatorLogin::verify(dm.Q_select, QStringLiteral("night"), QStringLiteral("night1"));
    // After the right password, pass_word holds a hash and passwd the same value.
    const QString hash = stored();
    QVERIFY(PasswordHash::isHash(hash));
    QCOMPARE(s.scalar(QStringLiteral("select passwd from operator where name = 'night'")).toString(), hash);
    // The hash left behind still matches the password typed.
    QVERIFY(OperatorLogin::passwordMatches(dm.Q_select, QStringLiteral("night1")));

    // Later logins check the hash and leave it as it is.
    OperatorLogin::verify(dm.Q_select, QStringLiteral("night"), QStringLiteral("night1"));
    // A login against a stored hash does not rewrite it.
    QCOMPARE(stored(), hash);
    // The old cipher text itself and an empty password are refused as well as a wrong one.
    for (const QString& wrong : {QStringLiteral("night2"), old, QString()}) {
        try {
            OperatorLogin::verify(dm.Q_select, QStringLiteral("night"), wrong);
            QFAIL(qPrintable(QStringLiteral("%1 was accepted").arg(wrong)));
        } catch (const Eic& e) {
            QCOMPARE(e.code(), int(Except::WrongPassword));
        }
    }
    dm.Conn.close();
}

void TestOperators::olderDatabaseUpgradedWhenOpened()
{
    SetupDb s;
    // Log columns dropped below to imitate the earlier shape; the upgrade must add each back.
    const QStringList added{QStringLiteral("workstation"), QStringLiteral("room_no"),
                            QStringLiteral("guest_name"), QStringLiteral("prev_hash"),
                            QStringLiteral("row_hash")};
    // The database as an earlier program made it: 20-character password columns, a log without
    // the audit columns, and an operator whose stored password is in the old form.
    const QString old = TEncrypt::PasswordCipher(QStringLiteral("secret"));
    // Every operator gets the old form, so admin's login below must rewrite it.
    s.exec(QStringLiteral("update operator set pass_word = :p0, passwd = :p0"), {old});
    s.exec(QStringLiteral("delete from log"));
    // admin's id is noted to show the upgrade keeps it.
    const int adminId =
        s.scalar(QStringLiteral("select operator_id from operator where name = 'admin'")).toInt();
    // PostgreSQL can narrow the columns in place; SQLite cannot change a column's type, so there
    // the table is rebuilt in the older shape.
    if (s.connection.engine() == Engine::PostgreSQL) {
        s.exec(QStringLiteral("alter table operator alter column pass_word type varchar(20), "
                              "alter column passwd type varchar(20)"));
    } else {
        // A deleted operator with a higher number: numbers are never given twice.
        s.exec(QStringLiteral("insert into operator(operator_id,name) values(40,'gone')"));
        s.exec(QStringLiteral("delete from operator where operator_id = 40"));
        // The CHECK constraints hold the password columns to 20 characters, since SQLite does not
        // enforce a declared VARCHAR length.
        s.exec(QStringLiteral("create table operator_old (operator_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "name VARCHAR(20), true_name VARCHAR(50), "
                              "pass_word VARCHAR(20) CHECK (length(pass_word) <= 20), "
                              "passwd VARCHAR(20) CHECK (length(passwd) <= 20), descript VARCHAR(20), "
                              "power SMALLINT)"));
        s.exec(QStringLiteral("insert into operator_old select operator_id,name,true_name,pass_word,passwd,"
                              "descript,power from operator"));
        s.exec(QStringLiteral("drop table operator"));
        s.exec(QStringLiteral("alter table operator_old rename to operator"));
        // The counter of the renamed table is set back to 40, where the deleted operator left it.
        s.exec(QStringLiteral("update sqlite_sequence set seq = 40 where name = 'operator'"));
    }
    for (const QString& column : added)
        s.exec(QStringLiteral("alter table log drop column ") + column);

    TDataM& dm = DataM();
    dm.CurrentOperatorName = QStringLiteral("admin");
    dm.OpenConnection(s.db.connectionString());
    // Opening the connection brings back each dropped log column.
    for (const QString& column : added)
        QVERIFY2(dm.Q_log.hasField(column), qPrintable(column));
    // Logging in with the old form stores a hash, which the upgraded password columns must be able
    // to hold.
    OperatorLogin::verify(dm.Q_operator, QStringLiteral("admin"), QStringLiteral("secret"));
    QVERIFY(PasswordHash::isHash(
        s.scalar(QStringLiteral("select pass_word from operator where name = 'admin'")).toString()));
    // The rebuilt table keeps admin's id.
    QCOMPARE(dm.Q_operator.field(QStringLiteral("operator_id")).toInt(), adminId);

    // Opened again: nothing left to do.
    dm.OpenConnection(s.db.connectionString());
    // After a second open, the login checks the stored hash.
    OperatorLogin::verify(dm.Q_operator, QStringLiteral("admin"), QStringLiteral("secret"));
    if (s.connection.engine() == Engine::SQLite) {
        OperatorStore store(s.connection);
        auto r = operatorNamed(QStringLiteral("late"));
        QCOMPARE(Operators::Add(store, r, QStringLiteral("admin")).except, 0);
        // The new operator gets 41, so the upgrade kept the counter and gives no number twice.
        QCOMPARE(s.scalar(QStringLiteral("select operator_id from operator where name = 'late'")).toInt(),
                 41);
    }
    // The shared connection is closed before the next test opens it again.
    dm.Conn.close();
}

QTEST_GUILESS_MAIN(TestOperators)
#include "TestOperators.moc"
