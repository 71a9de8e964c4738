// Operators and group rights on both engines: the refusals of adding, the own-row rule of
// deleting and its log entry, groups with their right rows, and rights read by CheckRight at the
// next command.
#include "SetupDb.h"
#include "admin/Operators.h"
#include "card/TEncrypt.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"

#include <QTest>

namespace {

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
    TDataM dm;
    dm.CurrentOperatorName = operatorName;
    dm.OpenConnection(s.db.connectionString());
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
};

void TestOperators::initTestCase()
{
    if (engineMissing())
        QSKIP(qPrintable(TestDatabase::postgresMissingReason()));
}

void TestOperators::addRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("trueName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("groups");
    QTest::addColumn<int>("except");
    QTest::newRow("no user name") << ""
                                  << ""
                                  << "" << true << int(Except::UserNameMissing);
    QTest::newRow("no full name") << "night"
                                  << ""
                                  << "pw" << true << int(Except::FullNameMissing);
    QTest::newRow("no password") << "night"
                                 << "Night Porter"
                                 << "" << true << int(Except::PasswordMissing);
    QTest::newRow("name taken") << "admin"
                                << "Other"
                                << "pw" << true << int(Except::UserNameTaken);
    QTest::newRow("no group") << "night"
                              << "Night Porter"
                              << "pw" << false << int(Except::NoOperatorGroup);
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
    if (!groups)
        s.exec(QStringLiteral("delete from operator_group"));
    OperatorStore store(s.connection);
    Operators::AddRequest r;
    r.name = name;
    r.trueName = trueName;
    r.password = password;
    QCOMPARE(Operators::Add(store, r, QStringLiteral("admin")).except, except);
    QCOMPARE(s.count(QStringLiteral("operator")), 1);
    QCOMPARE(s.count(QStringLiteral("log")), 0);
}

void TestOperators::addStoresAndLogs()
{
    SetupDb s;
    OperatorStore store(s.connection);
    const auto group = GroupRights::AddGroup(store, QStringLiteral("Night desk"), {QStringLiteral("010101")});
    QCOMPARE(group.except, 0);
    auto r = operatorNamed(QStringLiteral("o'neil"), QStringLiteral("O'Neil 李"));
    r.password = QStringLiteral("Pa'ss%");
    r.remark = QStringLiteral("nights");
    r.group = group.group.id;
    QCOMPARE(Operators::Add(store, r, QStringLiteral("admin")).except, 0);
    const QList<OperatorRow> rows = store.operators();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].name, QStringLiteral("o'neil"));
    QCOMPARE(rows[1].trueName, QStringLiteral("O'Neil 李"));
    QCOMPARE(rows[1].groupName, QStringLiteral("Night desk"));
    QCOMPARE(
        TEncrypt::PasswordCipher(
            s.scalar(QStringLiteral("select pass_word from operator where name = :p0"), {r.name}).toString()),
        r.password);
    QCOMPARE(s.scalar(QStringLiteral("select passwd from operator where name = :p0"), {r.name}),
             s.scalar(QStringLiteral("select pass_word from operator where name = :p0"), {r.name}));
    QCOMPARE(s.count(QStringLiteral("log where type = 6 and remark = :p0 and operator = 'admin'"),
                     {cfg::texts().log(LogText::OperatorAdded)}),
             1);
    // Without a group chosen the first group is taken; an unknown one is refused.
    QCOMPARE(Operators::Add(store, operatorNamed(QStringLiteral("day")), QStringLiteral("admin")).except, 0);
    QCOMPARE(store.operators()[2].groupName, QStringLiteral("Administrators"));
    auto unknown = operatorNamed(QStringLiteral("eve"));
    unknown.group = 999;
    QCOMPARE(Operators::Add(store, unknown, QStringLiteral("admin")).except, int(Except::UnknownGroup));
}

void TestOperators::deleteRules_data()
{
    QTest::addColumn<int>("power");
    QTest::addColumn<bool>("ownRow");
    QTest::addColumn<bool>("deleted");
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
    s.exec(QStringLiteral("insert into operator(name,true_name,power) values('clerk','Clerk',:p0)"), {power});
    const OperatorRow clerk = store.operators()[1];
    const QString current = ownRow ? QStringLiteral("Clerk") : QStringLiteral("admin");
    const auto result = Operators::Delete(store, clerk, current);
    QCOMPARE(result.outcome,
             deleted ? Operators::DeleteOutcome::Deleted : Operators::DeleteOutcome::OwnRowRefused);
    QCOMPARE(s.count(QStringLiteral("operator where name = 'clerk'")), deleted ? 0 : 1);
    if (deleted)
        QCOMPARE(result.trueName, QStringLiteral("Clerk"));
    QCOMPARE(
        s.count(QStringLiteral("log where type = 4 and remark = :p0 and operator = :p1"), {current, current}),
        1);
}

void TestOperators::deleteLogsEvenWithoutARow()
{
    SetupDb s;
    OperatorStore store(s.connection);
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
    QTest::newRow("blank name") << "  " << QStringList{} << int(Except::GroupNameMissing);
    QTest::newRow("name taken") << "Administrators" << QStringList{} << int(Except::GroupNameTaken);
    QTest::newRow("unknown right") << "Night" << QStringList{"010101", "999999"} << int(Except::UnknownRight);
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
    QCOMPARE(s.count(QStringLiteral("operator_group")), 1);
    const int group = store.groups().front().id;
    QCOMPARE(GroupRights::RenameGroup(store, group, QStringLiteral("Administrators")), 0); // its own name
    QCOMPARE(GroupRights::AddGroup(store, QStringLiteral("Other"), {}).except, 0);
    QCOMPARE(GroupRights::RenameGroup(store, group, QStringLiteral("Other")), int(Except::GroupNameTaken));
}

void TestOperators::groupRightsReachTheNextCommand()
{
    SetupDb s;
    OperatorStore store(s.connection);
    const auto group = GroupRights::AddGroup(store, QStringLiteral("Front desk"),
                                             {QStringLiteral("010101"), QStringLiteral("010201")});
    QCOMPARE(store.groupRights(group.group.id).size(), store.catalogue().size());
    auto clerk = operatorNamed(QStringLiteral("clerk"));
    clerk.group = group.group.id;
    Operators::Add(store, clerk, QStringLiteral("admin"));
    QCOMPARE(rightOf(s, QStringLiteral("clerk"), QStringLiteral("010101")), 1);
    QCOMPARE(rightOf(s, QStringLiteral("clerk"), QStringLiteral("050101")), 0);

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
    QCOMPARE(store.groupRights(bare).size(), 0);
    GroupRights::Rebuild(store, bare);
    const QList<GroupRight> rights = store.groupRights(bare);
    QCOMPARE(rights.size(), store.catalogue().size());
    QVERIFY(std::none_of(rights.begin(), rights.end(), [](const GroupRight& r) { return r.granted; }));
    const int admins = store.groupNamed(QStringLiteral("Administrators"))->id;
    GroupRights::Rebuild(store, admins);
    QCOMPARE(rightOf(s, QStringLiteral("admin"), QStringLiteral("070101")), 0);
    QCOMPARE(store.groupRights(admins).size(), store.catalogue().size());
}

QTEST_GUILESS_MAIN(TestOperators)
#include "TestOperators.moc"
