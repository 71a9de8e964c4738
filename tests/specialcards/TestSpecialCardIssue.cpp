// The special-card issue operations without a screen, as a command-line or network caller uses
// them: their rules, refusals and failures against the emulated encoder.

#include "SpecialDesk.h"
#include "card/SiteCode.h"
#include "config/TextIds.h"
#include "frontdesk/Checkin.h"
#include "specialcards/GuideCard.h"
#include "specialcards/PowerCards.h"
#include "specialcards/SettingCards.h"
#include "specialcards/StaffCards.h"

#include <QFile>
#include <functional>

namespace {

const TextTables& T()
{
    return cfg::texts();
}

StaffCards::Request staffRequest(int kind, const QDateTime& now)
{
    StaffCards::Request r;
    r.kind = kind;
    r.holderName = QStringLiteral("Ann Lee");
    r.holderId = QStringLiteral("P-77");
    r.remark = QStringLiteral("night");
    r.checkin = now;
    r.checkout = now.addDays(30);
    r.timeToSet = now;
    return r;
}

QString refusalText(const SpecialIssue::Result& result)
{
    return result.message.isEmpty() ? T().except(result.except) : result.message;
}

QString minutes(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Ways a staff or function card is refused before it is written.
enum class StaffRefusal {
    NoKind,
    CardHoldsData,
    NoCard,
    FactoryCard,
    CardOfAnotherSystem,
    BuildingMissing,
    BuildingInLetters,
    BuildingWithoutRooms,
    FloorWithoutRooms,
    GateLastFloorMissing,
    NoWorkArea,
    AuthorizeWithoutItsRight,
    KindRightRefused,
    PortGone,
    CheckoutBeforeStart,
    BuildingAboveAByte,
};

// One issue of each family, for the card-pulled walk.
struct IssueKind
{
    const char* name;
    std::function<SpecialIssue::Result(SpecialDesk&)> issue;
    // The failures a card pulled at some frame may show.
    QList<int> failures;
};

const QList<int> kVerifiedWriteFailures{Except::NoCard, Except::ReadBackDiffers, Except::EncoderNotAnswering,
                                        Except::CardWriteFailed, Except::KeyRefused};

const IssueKind kIssueKinds[] = {
    {"stop card",
     [](SpecialDesk& d) { return StaffCards::Issue(d.cards, DataM(), staffRequest(1, d.clock.now())); },
     kVerifiedWriteFailures},
    {"time card",
     [](SpecialDesk& d) { return StaffCards::Issue(d.cards, DataM(), staffRequest(10, d.clock.now())); },
     kVerifiedWriteFailures},
    {"gate card",
     [](SpecialDesk& d) {
         StaffCards::Request r = staffRequest(14, d.clock.now());
         r.building = QStringLiteral("1");
         r.floor = QStringLiteral("2");
         r.lastFloor = QStringLiteral("3");
         return StaffCards::Issue(d.cards, DataM(), r);
     },
     kVerifiedWriteFailures},
    {"authorization card",
     [](SpecialDesk& d) { return StaffCards::Issue(d.cards, DataM(), staffRequest(12, d.clock.now())); },
     kVerifiedWriteFailures},
    {"room setting card",
     [](SpecialDesk& d) {
         Q_UNUSED(d);
         return SettingCards::IssueRoomCard(d.cards, DataM(), {QStringLiteral("10105"), 4, false});
     },
     kVerifiedWriteFailures},
    {"work-area setting card",
     [](SpecialDesk& d) { return SettingCards::IssueWorkAreaCard(d.cards, DataM(), {1}); },
     kVerifiedWriteFailures},
    {"room power card",
     [](SpecialDesk& d) {
         PowerCards::Request r;
         r.page = PowerCards::Page::Room;
         r.roomNo = QStringLiteral("10105");
         return PowerCards::Issue(d.cards, DataM(), r);
     },
     kVerifiedWriteFailures},
    {"guide card",
     [](SpecialDesk& d) {
         GuideCard::Request r;
         r.checkout = d.clock.now().addDays(30);
         return GuideCard::Issue(d.cards, DataM(), r);
     },
     {Except::NoCard, Except::EncoderNotAnswering, Except::GuideCardWriteFailed, Except::KeyRefused}},
};

} // namespace

Q_DECLARE_METATYPE(StaffRefusal)

class TestSpecialCardIssue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checkinRuleOfAKind();
    void timeCardCheckoutByWeekday_data();
    void timeCardCheckoutByWeekday();
    void staffRefusals_data();
    void staffRefusals();
    void everyKindHasItsRight();
    void clearAuthorization();
    void updateAuthorization();
    void updateAuthorizationWhenSysIniCannotBeWritten();
    void siteCodeRules();
    void settingCardAddresses_data();
    void settingCardAddresses();
    void settingCardLossMarkAndValidity();
    void settingCardRefusals_data();
    void settingCardRefusals();
    void workAreaSettingCard();
    void powerCards_data();
    void powerCards();
    void powerCardRefusals_data();
    void powerCardRefusals();
    void guideCard();
    void guideCardRefusals_data();
    void guideCardRefusals();
    void cardPulledDuringTheWrite_data();
    void cardPulledDuringTheWrite();
};

void TestSpecialCardIssue::checkinRuleOfAKind()
{
    SpecialDesk desk;
    const QDateTime typed = desk.clock.now().addDays(-3);
    StaffCards::Request r = staffRequest(6, typed);
    // The very first card of a kind starts at the typed check-in, as the card holds it (minutes).
    desk.placeBlankCard(0x01000001);
    const StaffCards::Result first = StaffCards::Issue(desk.cards, DataM(), r);
    QVERIFY(first.written);
    QCOMPARE(desk.issueRow(first.card.serial).checkin, TCard::asHeld(typed));
    // The next takes that check-in, whatever the fields say.
    desk.clock.advance(3600 * 1000);
    r.checkin = desk.clock.now();
    desk.placeBlankCard(0x01000002);
    const StaffCards::Result second = StaffCards::Issue(desk.cards, DataM(), r);
    QCOMPARE(desk.issueRow(second.card.serial).checkin, TCard::asHeld(typed));
    QCOMPARE(minutes(desk.cardOnEncoder().start), minutes(typed));
    QCOMPARE(desk.issueRow(second.card.serial).lostCard, 0);
    // A replacement for a lost card starts now, is marked lost and moves the kind's check-in on.
    r.lostCard = true;
    desk.placeBlankCard(0x01000003);
    const StaffCards::Result replacement = StaffCards::Issue(desk.cards, DataM(), r);
    const IssueRow row = desk.issueRow(replacement.card.serial);
    QCOMPARE(minutes(row.checkin), minutes(desk.clock.now()));
    QCOMPARE(row.lostCard, 1);
    QCOMPARE(int(desk.cardOnEncoder().image[1]), 0x80); // loss mark over card_status 0
    r.lostCard = false;
    desk.placeBlankCard(0x01000004);
    const StaffCards::Result after = StaffCards::Issue(desk.cards, DataM(), r);
    QCOMPARE(desk.issueRow(after.card.serial).checkin, row.checkin);
    // Another kind keeps its own rule.
    desk.placeBlankCard(0x01000005);
    const StaffCards::Result other =
        StaffCards::Issue(desk.cards, DataM(), staffRequest(7, typed.addDays(1)));
    QCOMPARE(desk.issueRow(other.card.serial).checkin, TCard::asHeld(typed.addDays(1)));
}

void TestSpecialCardIssue::timeCardCheckoutByWeekday_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("year");
    QTest::newRow("Monday") << QDate(2024, 5, 6) << 2001;
    QTest::newRow("Wednesday") << QDate(2024, 5, 8) << 2003;
    QTest::newRow("Sunday") << QDate(2024, 5, 12) << 2007;
}

void TestSpecialCardIssue::timeCardCheckoutByWeekday()
{
    QFETCH(QDate, day);
    QFETCH(int, year);
    SpecialDesk desk;
    desk.placeBlankCard(0x02000001);
    StaffCards::Request r = staffRequest(10, desk.clock.now());
    r.timeToSet = WallClock::at(day, QTime(9, 41));
    const StaffCards::Result result = StaffCards::Issue(desk.cards, DataM(), r);
    QVERIFY(result.written);
    const TCard card = desk.cardOnEncoder();
    QCOMPARE(card.kind, 10);
    QCOMPARE(card.start, r.timeToSet);
    QCOMPARE(card.end, WallClock::at(QDate(year, 1, 1), QTime(0, 0)));
    QCOMPARE(int(card.image[27]), 1); // byte 28
    // The record shows the time set, in and out.
    const IssueRow row = desk.issueRow(result.card.serial);
    QCOMPARE(row.checkin, r.timeToSet);
    QCOMPARE(row.checkout, r.timeToSet);
}

void TestSpecialCardIssue::staffRefusals_data()
{
    QTest::addColumn<StaffRefusal>("refusal");
    QTest::addColumn<int>("except");
    QTest::newRow("no kind chosen") << StaffRefusal::NoKind << int(Except::NoCardTypeChosen);
    QTest::newRow("a card of this system") << StaffRefusal::CardHoldsData << int(Except::CardHoldsValidData);
    QTest::newRow("no card") << StaffRefusal::NoCard << int(Except::NoCard);
    QTest::newRow("a factory card") << StaffRefusal::FactoryCard << int(Except::KeyRefused);
    QTest::newRow("another system's card")
        << StaffRefusal::CardOfAnotherSystem << int(Except::CardOfAnotherSystem);
    QTest::newRow("no building") << StaffRefusal::BuildingMissing << int(Except::BuildingWithoutRooms);
    QTest::newRow("building in letters")
        << StaffRefusal::BuildingInLetters << int(Except::BuildingWithoutRooms);
    QTest::newRow("building without rooms")
        << StaffRefusal::BuildingWithoutRooms << int(Except::BuildingWithoutRooms);
    QTest::newRow("floor without rooms") << StaffRefusal::FloorWithoutRooms << int(Except::FloorWithoutRooms);
    QTest::newRow("gate without last floor")
        << StaffRefusal::GateLastFloorMissing << int(Except::FloorWithoutRooms);
    QTest::newRow("no work area") << StaffRefusal::NoWorkArea << int(Except::NoWorkArea);
    QTest::newRow("authorize without 060301")
        << StaffRefusal::AuthorizeWithoutItsRight << int(Except::RightRefused);
    QTest::newRow("the kind's right refused") << StaffRefusal::KindRightRefused << int(Except::RightRefused);
    QTest::newRow("encoder port gone") << StaffRefusal::PortGone << int(Except::EncoderNotAnswering);
    QTest::newRow("check-out before the start")
        << StaffRefusal::CheckoutBeforeStart << int(Except::CheckoutBeforeStart);
    QTest::newRow("building 256") << StaffRefusal::BuildingAboveAByte
                                  << int(SpecialExcept::NumberTooLargeForCard);
}

void TestSpecialCardIssue::staffRefusals()
{
    QFETCH(StaffRefusal, refusal);
    QFETCH(int, except);
    SpecialDesk desk;
    const QDateTime now = desk.clock.now();
    StaffCards::Request r = staffRequest(5, now);
    r.building = QStringLiteral("1");
    desk.placeBlankCard(0x03000001);
    switch (refusal) {
    case StaffRefusal::NoKind:
        r.kind = 0;
        break;
    case StaffRefusal::CardHoldsData:
        QVERIFY(StaffCards::Issue(desk.cards, DataM(), r).written);
        break;
    case StaffRefusal::NoCard:
        desk.removeCard();
        break;
    case StaffRefusal::FactoryCard:
        desk.placeFactoryCard(0x03000001);
        break;
    case StaffRefusal::CardOfAnotherSystem:
        desk.engine.card()->setRawBlock(4, QByteArray(16, char(0x33)));
        break;
    case StaffRefusal::BuildingMissing:
        r.building.clear();
        break;
    case StaffRefusal::BuildingInLetters:
        r.building = QStringLiteral("1a");
        break;
    case StaffRefusal::BuildingWithoutRooms:
        r.building = QStringLiteral("9");
        break;
    case StaffRefusal::FloorWithoutRooms:
        r.kind = 3;
        r.floor = QStringLiteral("9"); // building 1 has rooms, floor 9 has none anywhere
        break;
    case StaffRefusal::GateLastFloorMissing:
        r.kind = 14;
        r.floor = QStringLiteral("1");
        break;
    case StaffRefusal::NoWorkArea:
        desk.exec(QStringLiteral("delete from workarea"));
        r.kind = 4;
        r.workArea = 1;
        break;
    case StaffRefusal::AuthorizeWithoutItsRight:
        desk.refuseRight(SpecialRight::AuthorizeOption);
        r.kind = 12;
        break;
    case StaffRefusal::KindRightRefused:
        desk.refuseRight(SpecialRight::BuildingCard);
        break;
    case StaffRefusal::PortGone:
        desk.breakPort();
        break;
    case StaffRefusal::CheckoutBeforeStart:
        r.checkout = now.addDays(-1);
        break;
    case StaffRefusal::BuildingAboveAByte:
        desk.exec(QStringLiteral("insert into room(building_id,floor,room_no_id,room_no,card_num,"
                                 "room_status_code) values(256,1,1,'2560101',0,'room_empty')"));
        r.building = QStringLiteral("256");
        break;
    }
    const QString before = desk.cardImageHex();
    const int rowsBefore = desk.issueRows();
    desk.engine.resetFrameLog();
    const StaffCards::Result result = StaffCards::Issue(desk.cards, DataM(), r);
    QCOMPARE(result.except, except);
    QVERIFY(!result.written);
    QVERIFY(!result.siteCodeChanged);
    QCOMPARE(desk.cardImageHex(), before);
    QCOMPARE(desk.issueRows(), rowsBefore);
    QCOMPARE(desk.specialLogRows(), rowsBefore);
    if (refusal == StaffRefusal::NoKind || refusal == StaffRefusal::BuildingWithoutRooms)
        QCOMPARE(desk.engine.frameCount(), 0); // refused before the card is looked at
    QVERIFY(!TForm_Com::instance().isOpen());
}

void TestSpecialCardIssue::everyKindHasItsRight()
{
    const QList<QPair<int, const char*>> rights{{6, "030102"},  {2, "030103"}, {7, "030104"},  {1, "030105"},
                                                {11, "030106"}, {9, "030107"}, {10, "030108"}, {5, "030109"},
                                                {3, "030110"},  {4, "030111"}, {14, "030112"}, {13, "030113"},
                                                {12, "030117"}};
    for (const auto& [kind, code] : rights)
        QCOMPARE(QLatin1String(StaffCards::RightOf(kind)), QLatin1String(code));
    for (int kind : {0, 8, 15, 16, 242})
        QVERIFY(!StaffCards::RightOf(kind));
}

void TestSpecialCardIssue::clearAuthorization()
{
    SpecialDesk desk;
    desk.placeBlankCard(0x04000001);
    StaffCards::Request r = staffRequest(12, desk.clock.now());
    r.authorization = StaffCards::Authorization::Clear;
    const StaffCards::Result result = StaffCards::Issue(desk.cards, DataM(), r);
    QVERIFY(result.written);
    const TCard card = desk.cardOnEncoder();
    for (int i = 18; i <= 23; ++i)
        QCOMPARE(int(card.D(i)), 0xFF);
    // Written in trailer mode 2, which the authorization kind turns into the site Key A.
    QCOMPARE(desk.trailer().left(6), QByteArray::fromHex("4D712C4D712C"));
    QVERIFY(!result.siteCodeChanged);
    QCOMPARE(desk.programEnded, 0);
}

void TestSpecialCardIssue::updateAuthorization()
{
    SpecialDesk desk;
    const SiteCode::Code old = cfg::sys().siteCode();
    desk.placeBlankCard(0x05000001);
    StaffCards::Request r = staffRequest(12, desk.clock.now());
    r.authorization = StaffCards::Authorization::Update;
    quint8 next = 0x10;
    r.randomByte = [&next] { return next++; };
    const StaffCards::Result result = StaffCards::Issue(desk.cards, DataM(), r);
    QVERIFY(result.written);
    QVERIFY(result.siteCodeChanged);
    const SiteCode::Code code = result.newSiteCode;
    QCOMPARE(code, (SiteCode::Code{0x10, 0x11, 0x12, 0x13}));
    // Recorded in sys.ini, the rest of the file kept.
    const IniFile sysIni(desk.path(QStringLiteral("sys.ini")));
    QCOMPARE(SiteCode::read(sysIni), code);
    QCOMPARE(sysIni.readInteger(QStringLiteral("sys"), QStringLiteral("xp"), -1), 0);
    // The card carries the new site key and check bytes, and is logged.
    const TCard card = desk.cardOnEncoder();
    const quint8 key[] = {0x10, 0x11, 0x12, 0x10, 0x11, 0x12};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(card.D(18 + i), key[i]);
    QCOMPARE(int(card.D(30)), 0x11);
    QCOMPARE(int(card.D(31)), 0x12);
    QCOMPARE(desk.issueRow(result.card.serial).cardType, 12);
    QCOMPARE(desk.specialLogRows(), 1);

    // The next start reads the new code: a guest card issued then carries the new sector key.
    TSystem::LoadSettings();
    TForm_Com::instance().setSiteCode(cfg::sys().siteCode());
    QCOMPARE(cfg::sys().siteCode(), code);
    desk.placeBlankCard(0x05000002);
    Checkin::Request guest;
    guest.room = QStringLiteral("10105");
    guest.checkin = desk.clock.now();
    guest.checkout = desk.clock.now().addDays(1);
    QVERIFY(Checkin::CheckIn(desk.cards, DataM(), guest).written);
    QCOMPARE(desk.trailer().left(6), QByteArray::fromHex("101112101112"));
    QVERIFY(desk.trailer().left(6) != CardOps::siteKeyA(old));
    QCOMPARE(desk.cardOnEncoder().D(30), quint8(0x11));
}

void TestSpecialCardIssue::updateAuthorizationWhenSysIniCannotBeWritten()
{
    SpecialDesk desk;
    const SiteCode::Code old = cfg::sys().siteCode();
    cfg::replaceSysIni(std::make_unique<IniFile>(desk.path(QStringLiteral("no-such-folder/sys.ini"))));
    desk.placeBlankCard(0x06000001);
    const QString before = desk.cardImageHex();
    StaffCards::Request r = staffRequest(12, desk.clock.now());
    r.authorization = StaffCards::Authorization::Update;
    const StaffCards::Result result = StaffCards::Issue(desk.cards, DataM(), r);
    QCOMPARE(result.except, int(SpecialExcept::SiteCodeNotRecorded));
    QVERIFY(!result.siteCodeChanged);
    QCOMPARE(cfg::sys().siteCode(), old);
    QCOMPARE(TForm_Com::instance().siteCode(), old);
    QCOMPARE(desk.cardImageHex(), before);
    QCOMPARE(desk.issueRows(), 0);
}

void TestSpecialCardIssue::siteCodeRules()
{
    // A replacement never keeps the old key bytes (1 to 3).
    const QList<quint8> bytes{0x4D, 0x71, 0x2C, 0x09, 0x4D, 0x71, 0x2C, 0x01, 0x22, 0x33, 0x44, 0x55};
    int at = 0;
    const SiteCode::Code replaced =
        SiteCode::chooseReplacing({0x4D, 0x71, 0x2C, 0x00}, [&] { return bytes[at++ % bytes.size()]; });
    QCOMPARE(replaced, (SiteCode::Code{0x22, 0x33, 0x44, 0x55}));
    // The four values land together, the rest of the file kept.
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("sys.ini")));
    ini.writeString(QStringLiteral("sys"), QStringLiteral("com"), QStringLiteral("3"));
    SiteCode::write(ini, {1, 2, 3, 4});
    const IniFile reread(ini.path());
    QCOMPARE(SiteCode::read(reread), (SiteCode::Code{1, 2, 3, 4}));
    QCOMPARE(reread.readString(QStringLiteral("sys"), QStringLiteral("com"), QString()), QStringLiteral("3"));
}

void TestSpecialCardIssue::settingCardAddresses_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("floor");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("door");
    QTest::addColumn<QString>("room");
    // Room 10305: building 1, floor 3, index 5.
    QTest::newRow("the room") << 0 << 3 << 5 << 0 << QStringLiteral("10305");
    QTest::newRow("its floor") << 1 << 3 << 0 << 0 << QString();
    QTest::newRow("its building") << 2 << 0 << 0 << 0 << QString();
    QTest::newRow("extra door 1") << 3 << 3 << 5 << 1 << QStringLiteral("10305");
    QTest::newRow("extra door 4") << 6 << 3 << 5 << 8 << QStringLiteral("10305");
    QTest::newRow("extra door 8") << 10 << 3 << 5 << 128 << QStringLiteral("10305");
}

void TestSpecialCardIssue::settingCardAddresses()
{
    QFETCH(int, item);
    QFETCH(int, floor);
    QFETCH(int, index);
    QFETCH(int, door);
    QFETCH(QString, room);
    SpecialDesk desk;
    desk.placeBlankCard(0x07000001);
    const SettingCards::Result result =
        SettingCards::IssueRoomCard(desk.cards, DataM(), {QStringLiteral("10305"), item, false});
    QVERIFY(result.written);
    const TCard card = desk.cardOnEncoder();
    QCOMPARE(int(card.D(1)), 0x80);
    QCOMPARE(int(card.D(2)), 0x08);
    QCOMPARE(int(card.D(13)), 1);
    QCOMPARE(int(card.D(14)), floor);
    QCOMPARE(int(card.D(15)), index);
    QCOMPARE(int(card.D(16)), door);
    for (int i = 17; i <= 29; ++i)
        QCOMPARE(int(card.D(i)), 0);
    const IssueRow row = desk.issueRow(result.card.serial);
    QCOMPARE(row.cardType, 8);
    QCOMPARE(row.cardTypeName, T().label(SpecialLabel::RoomSettingCard));
    QCOMPARE(row.roomNo, room);
    QCOMPARE(row.imageHex, desk.cardImageHex());
    QVERIFY(row.holderName.isEmpty() && row.holderId.isEmpty() && row.remark.isEmpty());
    QCOMPARE(desk.lastLogRemark(), T().log(19) + T().label(SpecialLabel::RoomSettingCard));
    QCOMPARE(desk.roomCards(QStringLiteral("10305")), 0); // a setting card is no guest card
}

void TestSpecialCardIssue::settingCardLossMarkAndValidity()
{
    SpecialDesk desk;
    desk.clock.setNow(WallClock::at(QDate(2024, 3, 1), QTime(1, 30)));
    desk.placeBlankCard(0x07000002);
    const SettingCards::Result result =
        SettingCards::IssueRoomCard(desk.cards, DataM(), {QStringLiteral("10101"), 0, true});
    QVERIFY(result.written);
    const TCard card = desk.cardOnEncoder();
    QCOMPARE(int(card.D(2)), 0x88);
    QCOMPARE(card.start, WallClock::at(QDate(2024, 2, 29), QTime(23, 30)));
    QCOMPARE(card.end, WallClock::at(QDate(2024, 3, 1), QTime(1, 30)));
    QCOMPARE(desk.issueRow(result.card.serial).lostCard, 0);
}

void TestSpecialCardIssue::settingCardRefusals_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("except");
    QTest::newRow("empty room list") << "no room" << int(Except::ListEmpty);
    QTest::newRow("empty work-area list") << "no work area" << int(Except::ListEmpty);
    QTest::newRow("room setting right") << "room right" << int(Except::RightRefused);
    QTest::newRow("work-area setting right") << "area right" << int(Except::RightRefused);
    QTest::newRow("a card of this system") << "issued card" << int(Except::CardHoldsValidData);
    QTest::newRow("no card") << "no card" << int(Except::NoCard);
}

void TestSpecialCardIssue::settingCardRefusals()
{
    QFETCH(QString, what);
    QFETCH(int, except);
    SpecialDesk desk;
    desk.placeBlankCard(0x07000003);
    SettingCards::RoomRequest room{QStringLiteral("10101"), 0, false};
    SettingCards::WorkAreaRequest area{1};
    const bool workArea = what == QLatin1String("no work area") || what == QLatin1String("area right");
    if (what == QLatin1String("no room"))
        room.roomNo.clear();
    if (what == QLatin1String("no work area"))
        area.workArea.reset();
    if (what == QLatin1String("room right"))
        desk.refuseRight(SpecialRight::RoomSettingCard);
    if (what == QLatin1String("area right"))
        desk.refuseRight(SpecialRight::WorkAreaSettingCard);
    if (what == QLatin1String("issued card"))
        QVERIFY(SettingCards::IssueRoomCard(desk.cards, DataM(), room).written);
    if (what == QLatin1String("no card"))
        desk.removeCard();
    const QString before = desk.cardImageHex();
    const int rows = desk.issueRows();
    desk.engine.resetFrameLog();
    const SettingCards::Result result = workArea ? SettingCards::IssueWorkAreaCard(desk.cards, DataM(), area)
                                                 : SettingCards::IssueRoomCard(desk.cards, DataM(), room);
    QCOMPARE(result.except, except);
    QVERIFY(!result.writeAttempted);
    QCOMPARE(desk.cardImageHex(), before);
    QCOMPARE(desk.issueRows(), rows);
    if (except == Except::ListEmpty || except == Except::RightRefused)
        QCOMPARE(desk.engine.frameCount(), 0); // the card is not touched
}

void TestSpecialCardIssue::workAreaSettingCard()
{
    SpecialDesk desk;
    desk.placeBlankCard(0x07000004);
    const QDateTime issued = desk.clock.now();
    const SettingCards::Result result = SettingCards::IssueWorkAreaCard(desk.cards, DataM(), {2});
    QVERIFY(result.written);
    const TCard card = desk.cardOnEncoder();
    QCOMPARE(int(card.D(1)), 0x80);
    QCOMPARE(int(card.D(2)), 0);
    for (int i = 13; i <= 16; ++i)
        QCOMPARE(int(card.D(i)), 0);
    QCOMPARE(int(card.D(17)), 2);
    QCOMPARE(minutes(card.end), minutes(issued));
    QCOMPARE(minutes(card.start), minutes(issued.addSecs(-7200)));
    const IssueRow row = desk.issueRow(result.card.serial);
    QCOMPARE(row.cardTypeName, T().label(SpecialLabel::WorkAreaSettingCard));
    QVERIFY(row.roomNo.isEmpty());
}

void TestSpecialCardIssue::powerCards_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("building");
    QTest::addColumn<QString>("floor");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QList<int>>("address"); // D[1], D[13..16]
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("readName");
    QTest::addColumn<QString>("loggedRoom");
    QTest::newRow("building") << 0 << "2" << QString() << QString() << QList<int>{0x50, 2, 0, 0, 0} << 115
                              << T().label(Label::BuildingPowerCard) << "2";
    QTest::newRow("floor") << 1 << "1"
                           << "3" << QString() << QList<int>{0x30, 1, 3, 0, 0} << 114
                           << T().label(Label::FloorPowerCard) << "1-3";
    QTest::newRow("room") << 2 << QString() << QString() << "10105" << QList<int>{0x00, 1, 1, 5, 0} << 113
                          << T().label(Label::RoomPowerCard) << "10105";
}

void TestSpecialCardIssue::powerCards()
{
    QFETCH(int, page);
    QFETCH(QString, building);
    QFETCH(QString, floor);
    QFETCH(QString, room);
    QFETCH(QList<int>, address);
    QFETCH(int, kind);
    QFETCH(QString, readName);
    QFETCH(QString, loggedRoom);
    SpecialDesk desk;
    desk.placeBlankCard(0x08000001);
    PowerCards::Request r;
    r.page = static_cast<PowerCards::Page>(page);
    r.building = building;
    r.floor = floor;
    r.roomNo = room;
    r.holderName = QStringLiteral("Ann Lee");
    const PowerCards::Result result = PowerCards::Issue(desk.cards, DataM(), r);
    QVERIFY(result.written);
    // A card read back is reported by its power kind with its single name.
    const TCard card = desk.cardOnEncoder();
    QCOMPARE(card.kind, kind);
    QCOMPARE(card.kindName, readName);
    QCOMPARE(card.start, PowerCards::Mark());
    QCOMPARE(card.end, PowerCards::Mark());
    const QList<int> bytes{card.D(1), card.D(13), card.D(14), card.D(15), card.D(16)};
    QCOMPARE(bytes, address);
    const int cardKind = PowerCards::CardKindOf(r.page);
    QCOMPARE(int(card.D(2)), cfg::cardTypes()[static_cast<size_t>(cardKind)].card_status & 0xFF);
    const IssueRow row = desk.issueRow(result.card.serial);
    QCOMPARE(row.cardType, kind);
    QCOMPARE(row.cardTypeName, readName); // the history and the system log name it as it reads back
    QCOMPARE(row.roomNo, loggedRoom);
    QCOMPARE(row.lostCard, 0);
    QCOMPARE(row.checkin, PowerCards::Mark());
    QCOMPARE(row.checkout, PowerCards::Mark());
    QCOMPARE(desk.lastLogRemark(), T().log(19) + readName);
    // A room power card is no guest card of its room.
    QCOMPARE(desk.roomCards(QStringLiteral("10105")), 0);
    QCOMPARE(Checkin::ActiveGuestCards(DataM(), QStringLiteral("10105")), 0);
}

void TestSpecialCardIssue::powerCardRefusals_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");
    const QString missingBuilding = T().except(Except::EnterBuildingNumber);
    QTest::newRow("building page, no building") << 0 << QString() << missingBuilding;
    QTest::newRow("floor page, no floor") << 1 << QString() << T().except(Except::EnterFloorNumber);
    QTest::newRow("room page, no room") << 2 << QString() << T().except(Except::EnterRoomNumber);
    QTest::newRow("room with a leading zero") << 2 << "010105" << T().except(Except::RoomNumberMissing);
    QTest::newRow("building without rooms") << 0 << "7" << T().except(Except::BuildingWithoutRooms);
    QTest::newRow("floor without rooms") << 1 << "9" << T().except(Except::FloorWithoutRooms);
    QTest::newRow("no card") << 2 << "nocard" << T().except(Except::NoCard);
}

void TestSpecialCardIssue::powerCardRefusals()
{
    QFETCH(int, page);
    QFETCH(QString, input);
    QFETCH(QString, text);
    SpecialDesk desk;
    desk.placeBlankCard(0x08000002);
    PowerCards::Request r;
    r.page = static_cast<PowerCards::Page>(page);
    r.building = page == 1 ? QStringLiteral("1") : input;
    r.floor = input;
    r.roomNo = input;
    if (input == QLatin1String("nocard")) {
        r.roomNo = QStringLiteral("10105");
        desk.removeCard();
    }
    const QString before = desk.cardImageHex();
    const PowerCards::Result result = PowerCards::Issue(desk.cards, DataM(), r);
    QVERIFY(!result.written);
    QCOMPARE(refusalText(result), text);
    QCOMPARE(desk.cardImageHex(), before);
    QCOMPARE(desk.issueRows(), 0);
    QCOMPARE(desk.specialLogRows(), 0);
}

void TestSpecialCardIssue::guideCard()
{
    SpecialDesk desk;
    desk.clock.setNow(WallClock::at(QDate(2024, 5, 7), QTime(0, 30)));
    desk.placeBlankCard(0x0A0B0C5A);
    GuideCard::Request r;
    r.holderName = QStringLiteral("Tour 12");
    r.holderId = QStringLiteral("G-1");
    r.remark = QStringLiteral("bus 3");
    r.checkout = desk.clock.now().addDays(30);
    const GuideCard::Result result = GuideCard::Issue(desk.cards, DataM(), r);
    QVERIFY(result.written);
    QVERIFY(!TForm_Com::instance().isOpen());
    TCard card;
    QVERIFY(TCard::imageFromHex(desk.cardImageHex(), card.image));
    QCOMPARE(int(card.D(1)), 0xF2);
    QCOMPARE(int(card.D(2)), 0x5A);
    // From 22:30 the day before until the check-out, minute by minute.
    const QList<int> times{card.D(3), card.D(4), card.D(5),  card.D(6),  card.D(7),
                           card.D(8), card.D(9), card.D(10), card.D(11), card.D(12)};
    QCOMPARE(times, (QList<int>{24, 5, 6, 22, 30, 24, 6, 6, 0, 30}));
    for (int i = 13; i <= 29; ++i)
        QCOMPARE(int(card.D(i)), 0);
    QCOMPARE(int(card.D(30)), 0x71);
    QCOMPARE(int(card.D(31)), 0x2C);
    const IssueRow row = desk.issueRow(0x0A0B0C5A);
    QCOMPARE(row.cardType, GuideCard::kKind);
    QCOMPARE(row.cardTypeName, cfg::cardTypes()[16].card_name);
    QCOMPARE(desk.cardOnEncoder().kindName, row.cardTypeName); // read back by the same name
    QCOMPARE(minutes(row.checkin), QStringLiteral("2024-05-06 22:30"));
    QCOMPARE(row.checkout, r.checkout);
    QCOMPARE(row.holderName, r.holderName);
    QCOMPARE(row.holderId, r.holderId);
    QCOMPARE(row.remark, r.remark);
    QVERIFY(row.roomNo.isEmpty());
    QCOMPARE(row.lostCard, 0);
    QCOMPARE(row.imageHex, desk.cardImageHex());
    QCOMPARE(desk.lastLogRemark(), T().log(19) + cfg::cardTypes()[16].card_name);
}

void TestSpecialCardIssue::guideCardRefusals_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("except");
    QTest::newRow("a card of this system") << "issued" << int(Except::CardHoldsValidData);
    QTest::newRow("no card") << "none" << int(Except::NoCard);
    QTest::newRow("a factory card") << "factory" << int(Except::KeyRefused);
    QTest::newRow("encoder port gone") << "port" << int(Except::EncoderNotAnswering);
}

void TestSpecialCardIssue::guideCardRefusals()
{
    QFETCH(QString, what);
    QFETCH(int, except);
    SpecialDesk desk;
    desk.placeBlankCard(0x09000001);
    GuideCard::Request r;
    r.checkout = desk.clock.now().addDays(30);
    if (what == QLatin1String("issued"))
        QVERIFY(GuideCard::Issue(desk.cards, DataM(), r).written);
    if (what == QLatin1String("none"))
        desk.removeCard();
    if (what == QLatin1String("factory"))
        desk.placeFactoryCard(0x09000001);
    if (what == QLatin1String("port"))
        desk.breakPort();
    const QString before = desk.cardImageHex();
    const int rows = desk.issueRows();
    const GuideCard::Result result = GuideCard::Issue(desk.cards, DataM(), r);
    QCOMPARE(result.except, except);
    QCOMPARE(desk.cardImageHex(), before);
    QCOMPARE(desk.issueRows(), rows);
    QCOMPARE(desk.specialLogRows(), rows);
    QVERIFY(!TForm_Com::instance().isOpen());
}

void TestSpecialCardIssue::cardPulledDuringTheWrite_data()
{
    QTest::addColumn<int>("kind");
    for (size_t i = 0; i < std::size(kIssueKinds); ++i)
        QTest::newRow(kIssueKinds[i].name) << static_cast<int>(i);
}

void TestSpecialCardIssue::cardPulledDuringTheWrite()
{
    QFETCH(int, kind);
    const IssueKind& issue = kIssueKinds[kind];
    SpecialDesk desk;
    const int probe = desk.probeFrames();
    // The frames of the whole issue, counted on a card that stays.
    desk.placeBlankCard(0x0B000000);
    desk.engine.resetFrameLog();
    QVERIFY(issue.issue(desk).written);
    const int frames = desk.engine.frameCount();
    QVERIFY(frames > probe + 4);
    // The card leaves after frame k of the write: either it holds what its record says, or the
    // failure is reported and nothing is recorded.
    for (int k = probe + 1; k < frames; ++k) {
        const QString at =
            QStringLiteral("%1, frame %2 of %3").arg(QLatin1String(issue.name)).arg(k).arg(frames);
        desk.placeBlankCard(0x0B000000 + static_cast<quint32>(k));
        const int rows = desk.issueRows();
        const int logRows = desk.specialLogRows();
        desk.control(QStringLiteral("fault pull-after %1").arg(k));
        const SpecialIssue::Result result = issue.issue(desk);
        QVERIFY2(!TForm_Com::instance().isOpen(), qPrintable(at));
        if (result.written) {
            QVERIFY2(result.recordStored, qPrintable(at));
            QCOMPARE(desk.issueRow(result.card.serial).imageHex, desk.lastCardImageHex());
            continue;
        }
        QVERIFY2(issue.failures.contains(result.except),
                 qPrintable(at + QStringLiteral(": except %1").arg(result.except)));
        QVERIFY2(!refusalText(result).isEmpty(), qPrintable(at));
        QCOMPARE(desk.issueRows(), rows);
        QCOMPARE(desk.specialLogRows(), logRows);
    }
}

QTEST_MAIN(TestSpecialCardIssue)
#include "TestSpecialCardIssue.moc"
