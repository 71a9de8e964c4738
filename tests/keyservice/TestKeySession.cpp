// A link's session without a socket: the handshake, requests read from KR and KD, the refusals
// of records that cannot be served, and the answers.

#include "config/Settings.h"
#include "config/TextIds.h"
#include "keyservice/KeySession.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QTest>

Q_DECLARE_METATYPE(KeyAction)

namespace {

// The settings give every request the operator "pms" and password "pw", and 12:00 is the departure
// time used when a request has no DT; the requests rows check all three. requireLinkStart decides
// whether requests before LS are refused.
KeySession fresh(bool requireLinkStart = true)
{
    return KeySession({QStringLiteral("pms"), QStringLiteral("pw"), QTime(12, 0), requireLinkStart});
}

// An outcome that carries nothing but the code, as used wherever a test needs the status or text
// of a refusal.
KeyOutcome refusal(int except)
{
    KeyOutcome o;
    o.except = except;
    return o;
}

QByteArray framed(const QByteArray& body)
{
    return KeyRecord::kStx + body + KeyRecord::kEtx;
}

// A session whose link has been started.
KeySession session()
{
    KeySession s = fresh();
    s.receive(framed("LS|"));
    return s;
}

// One framer is used for all frames, so a record split across two frames is joined. Each item's
// body is dereferenced right after parse, so the frames passed in must contain only records that
// parse.
QList<KeyRecord::Record> recordsOf(const QList<QByteArray>& frames)
{
    QList<KeyRecord::Record> out;
    KeyRecord::Framer framer;
    for (const QByteArray& f : frames)
        for (const auto& item : framer.feed(f))
            out.append(*KeyRecord::parse(item.body));
    return out;
}

QByteArrayList idsOf(const QList<KeyRecord::Record>& records)
{
    QByteArrayList ids;
    for (const auto& r : records)
        ids.append(r.id);
    return ids;
}

} // namespace

class TestKeySession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void handshake();
    void linkStart_data();
    void linkStart();
    void requestThenLinkEndInOnePacket();
    void requests_data();
    void requests();
    void refusedRequests_data();
    void refusedRequests();
    void recordsThatAreNotRequests_data();
    void recordsThatAreNotRequests();
    void answerOfAWrittenCard();
    void guestNameCutIsSaid_data();
    void guestNameCutIsSaid();
    void answerStatuses_data();
    void answerStatuses();

private:
    VirtualClock m_clock{WallClock::at(QDate(2026, 12, 12), QTime(20, 30, 5))};
    // ScopedClock is declared after m_clock, so it is built after the clock it refers to and
    // destroyed before it. The virtual time is in force for every test of this object.
    ScopedClock m_use{m_clock};
};

void TestKeySession::handshake()
{
    KeySession s = fresh();
    QVERIFY(!s.started());
    // The peer sends its own DA and TI. The answer's TI equals the virtual clock's time, seconds
    // included, and not the value the peer sent.
    auto steps = s.receive(framed("LS|DA261212|TI203000|"));
    QVERIFY(s.started());
    const auto answer = recordsOf(steps.send);
    // LS is answered with LS, one LD, three LR (index 2 names KR, index 4 names KA) and LA, in
    // this order.
    QCOMPARE(idsOf(answer), (QByteArrayList{"LS", "LD", "LR", "LR", "LR", "LA"}));
    QCOMPARE(answer[0].value("DA"), "261212");
    QCOMPARE(answer[0].value("TI"), "203005");
    // Each LR names a record and the fields the interface uses in it.
    QCOMPARE(answer[2].value("RI"), "KR");
    QVERIFY(answer[2].value("FL").contains("RN"));
    QCOMPARE(answer[4].value("RI"), "KA");
    QVERIFY(answer[4].value("FL").contains("AS"));

    // The hotel system's own description is taken silently; LA is answered; LE ends the link.
    steps = s.receive(framed("LD|V#2.1|IFPMS|") + framed("LR|RIKR|FLRNGD|"));
    // LD and LR from the peer give neither an answer nor a close.
    QVERIFY(steps.send.isEmpty() && !steps.close);
    steps = s.receive(framed("LA|"));
    QCOMPARE(idsOf(recordsOf(steps.send)), QByteArrayList{"LA"});
    steps = s.receive(framed("LE|"));
    QVERIFY(steps.send.isEmpty());
    // LE is not part of send. It comes back separately as farewell, together with close, so the
    // caller can send it last.
    QCOMPARE(idsOf(recordsOf({steps.farewell})), QByteArrayList{"LE"});
    QVERIFY(steps.close);
}

// With the start required, KR and KD before LS are refused with a KA whose status is NA and whose
// ER is LinkNotStarted, and they are listed once in refused; LA is still answered. Records in one
// packet are handled in order, so a KR after LS in the same packet becomes a request. Without the
// requirement, the KR is taken and nothing is sent.
void TestKeySession::linkStart_data()
{
    QTest::addColumn<bool>("required");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QByteArrayList>("answers");
    QTest::addColumn<QString>("status"); // of the first KA, if any
    const QByteArray kr = framed("KR|KTN|RN10102|GD301231|");
    QTest::newRow("KR before LS") << true << kr << 0 << QByteArrayList{"KA"} << "NA";
    QTest::newRow("KD before LS") << true << framed("KD|") << 0 << QByteArrayList{"KA"} << "NA";
    QTest::newRow("LA before LS is answered") << true << framed("LA|") << 0 << QByteArrayList{"LA"} << "";
    QTest::newRow("KR after LS in the same packet")
        << true << framed("LS|") + kr << 1 << QByteArrayList{"LS", "LD", "LR", "LR", "LR", "LA"} << "";
    QTest::newRow("KR before LS, start not required") << false << kr << 1 << QByteArrayList{} << "";
}

void TestKeySession::linkStart()
{
    QFETCH(bool, required);
    QFETCH(QByteArray, bytes);
    QFETCH(int, requests);
    QFETCH(QByteArrayList, answers);
    QFETCH(QString, status);
    KeySession s = fresh(required);
    const auto steps = s.receive(bytes);
    QCOMPARE(steps.requests.size(), requests);
    const auto sent = recordsOf(steps.send);
    QCOMPARE(idsOf(sent), answers);
    if (!status.isEmpty()) {
        QCOMPARE(sent[0].value("AS"), status);
        QCOMPARE(sent[0].value("ER"), QString::number(Except::LinkNotStarted));
        QCOMPARE(steps.refused.size(), 1);
        // bytes.mid(1, 2) is the two-byte record ID right after the STX, and the refused entry's
        // request text must begin with it.
        QVERIFY(steps.refused[0].request.startsWith(QString::fromLatin1(bytes.mid(1, 2))));
    }
}

void TestKeySession::requestThenLinkEndInOnePacket()
{
    // The request is taken and the link ends after it: LE is said last, not before the answer.
    KeySession s = session();
    // The KR after LE is not taken: there is one request, not two. Nothing is sent yet, because
    // the request is answered later, and LE waits in farewell so it goes out after that answer.
    const auto steps = s.receive(framed("KR|KTN|RN10102|GD301231|") + framed("LE|") + framed("KR|KTR|"));
    QCOMPARE(steps.requests.size(), 1);
    QCOMPARE(steps.requests[0].room, "10102");
    QVERIFY(steps.send.isEmpty());
    QVERIFY(steps.close);
    QCOMPARE(idsOf(recordsOf({steps.farewell})), QByteArrayList{"LE"});
}

// A missing KT means a new key and a missing K# means one key. GD with DT gives the checkout, and
// DT may have four or six digits, as "1100" and "110000" both give 11:00; without DT the settings'
// 12:00 is used. KD naming only a room sets withoutCard, while KD with KC does not.
void TestKeySession::requests_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<KeyAction>("action");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QDateTime>("checkout");
    QTest::addColumn<int>("keys");
    QTest::addColumn<bool>("withoutCard");
    const QDateTime dec14 = WallClock::at(QDate(2026, 12, 14), QTime(11, 0));
    const QDateTime dec14Noon = WallClock::at(QDate(2026, 12, 14), QTime(12, 0));
    QTest::newRow("new") << QByteArray(
                                "KR|K#2|KC1|KTN|RN10305|WS7|G#55|GNSmith|GA261212|GD261214|DT1100|KO13|")
                         << KeyAction::New << "10305" << dec14 << 2 << false;
    QTest::newRow("new, default type and time")
        << QByteArray("KR|RN10305|GD261214|") << KeyAction::New << "10305" << dec14Noon << 1 << false;
    QTest::newRow("duplicate") << QByteArray("KR|KTD|RN10305|") << KeyAction::Duplicate << "10305"
                               << QDateTime() << 1 << false;
    QTest::newRow("read") << QByteArray("KR|KTR|KC1|") << KeyAction::Read << "" << QDateTime() << 1 << false;
    QTest::newRow("modify stay") << QByteArray("KR|KTM|GD261214|DT110000|") << KeyAction::ModifyStay << ""
                                 << dec14 << 1 << false;
    QTest::newRow("delete without the card")
        << QByteArray("KD|RN10305|") << KeyAction::Delete << "10305" << QDateTime() << 1 << true;
    QTest::newRow("delete the card") << QByteArray("KD|KC1|") << KeyAction::Delete << "" << QDateTime() << 1
                                     << false;
}

void TestKeySession::requests()
{
    QFETCH(QByteArray, body);
    QFETCH(KeyAction, action);
    QFETCH(QString, room);
    QFETCH(QDateTime, checkout);
    QFETCH(int, keys);
    QFETCH(bool, withoutCard);
    KeySession s = session();
    const auto steps = s.receive(framed(body));
    QVERIFY(steps.send.isEmpty());
    QCOMPARE(steps.requests.size(), 1);
    const KeyRequest& r = steps.requests.first();
    QCOMPARE(r.action, action);
    QCOMPARE(r.room, room);
    QCOMPARE(r.checkout, checkout);
    QCOMPARE(r.keys, keys);
    QCOMPARE(r.withoutCard, withoutCard);
    QCOMPARE(r.operatorName, "pms");
    QCOMPARE(r.password, "pw");
    // Only the "new" row carries the guest, workstation, reservation and door fields, so they are
    // checked for that row alone.
    if (QByteArray(QTest::currentDataTag()) == "new") {
        QCOMPARE(r.guestName, "Smith");
        QCOMPARE(r.workstation, "7");
        QCOMPARE(r.reservation, "55");
        QCOMPARE(r.doorByte, quint8(0x0A));
        QVERIFY(!r.checkin); // arriving today: starts now
    }
}

// Each row must yield one KA with the status that answerStatus gives for the code, ER set to the
// code, and CT ending with the field ID at fault, or for an unknown key type with the value sent.
// Dates must be real calendar days, DT must be a valid time, K# must be a number of at least 1, KC
// a number, and KO must stay within its range.
void TestKeySession::refusedRequests_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("except");
    QTest::addColumn<QString>("detail");
    QTest::newRow("no room") << QByteArray("KR|GD261214|") << int(Except::FieldMissing) << "RN";
    QTest::newRow("no departure") << QByteArray("KR|RN10305|") << int(Except::FieldMissing) << "GD";
    QTest::newRow("month 13") << QByteArray("KR|RN10305|GD261314|") << int(Except::FieldUnreadable) << "GD";
    QTest::newRow("30 February") << QByteArray("KR|RN10305|GD270230|") << int(Except::FieldUnreadable)
                                 << "GD";
    QTest::newRow("date with letters")
        << QByteArray("KR|RN10305|GD26121A|") << int(Except::FieldUnreadable) << "GD";
    QTest::newRow("arrival unreadable")
        << QByteArray("KR|RN10305|GA12|GD261214|") << int(Except::FieldUnreadable) << "GA";
    QTest::newRow("hour 25") << QByteArray("KR|RN10305|GD261214|DT2500|") << int(Except::FieldUnreadable)
                             << "DT";
    QTest::newRow("no keys") << QByteArray("KR|RN10305|GD261214|K#0|") << int(Except::FieldUnreadable)
                             << "K#";
    QTest::newRow("keys not a number")
        << QByteArray("KR|RN10305|GD261214|K#two|") << int(Except::FieldUnreadable) << "K#";
    QTest::newRow("encoder not a number")
        << QByteArray("KR|RN10305|GD261214|KCA|") << int(Except::FieldUnreadable) << "KC";
    QTest::newRow("door option 8") << QByteArray("KR|RN10305|GD261214|KO8|") << int(Except::FieldUnreadable)
                                   << "KO";
    QTest::newRow("key type X") << QByteArray("KR|KTX|RN10305|GD261214|") << int(Except::UnknownKeyType)
                                << "X";
    // An RN with an empty value counts as missing, not as an empty room number.
    QTest::newRow("delete with an empty room") << QByteArray("KD|RN|") << int(Except::FieldMissing) << "RN";
}

void TestKeySession::refusedRequests()
{
    QFETCH(QByteArray, body);
    QFETCH(int, except);
    QFETCH(QString, detail);
    KeySession s = session();
    const auto steps = s.receive(framed(body));
    QVERIFY(steps.requests.isEmpty());
    QVERIFY(!steps.close);
    const auto answer = recordsOf(steps.send);
    QCOMPARE(idsOf(answer), QByteArrayList{"KA"});
    QCOMPARE(answer[0].value("AS"), KeySession::answerStatus(refusal(except)));
    QCOMPARE(answer[0].value("ER"), QString::number(except));
    QVERIFY(answer[0].value("CT").endsWith(detail));
}

// Unknown record IDs, including a KA sent to the session, give UnknownRecord. Text without framing
// and a lower-case ID give RecordBroken. Every row is answered with status UR.
void TestKeySession::recordsThatAreNotRequests_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("except");
    QTest::addColumn<bool>("closes");
    QTest::newRow("unknown record") << framed("XY|RN1|") << int(Except::UnknownRecord) << false;
    QTest::newRow("an answer sent to us") << framed("KA|ASOK|") << int(Except::UnknownRecord) << false;
    QTest::newRow("no framing") << QByteArray("KR|RN10305|GD261214|\r\n") << int(Except::RecordBroken)
                                << false;
    QTest::newRow("bad record ID") << framed("k1|RN1|") << int(Except::RecordBroken) << false;
    // One byte over the limit after an STX. Only this row closes the link, and its KA then travels
    // in farewell, which is why send and farewell are joined below.
    QTest::newRow("too long") << QByteArray(1, KeyRecord::kStx) +
                                     QByteArray(KeyRecord::kMaxRecordBytes + 1, 'A')
                              << int(Except::RecordBroken) << true;
}

void TestKeySession::recordsThatAreNotRequests()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, except);
    QFETCH(bool, closes);
    KeySession s = session();
    const auto steps = s.receive(bytes);
    QVERIFY(steps.requests.isEmpty());
    QCOMPARE(steps.close, closes);
    const auto answer = recordsOf(steps.send + QList<QByteArray>{steps.farewell});
    QCOMPARE(idsOf(answer), QByteArrayList{"KA"});
    QCOMPARE(answer[0].value("AS"), "UR");
    QCOMPARE(answer[0].value("ER"), QString::number(except));
}

// The KA echoes the request's encoder, workstation, reservation, room and key count. T2 carries
// the card serial in decimal, GN the holder, GA and GD the record's check-in and check-out dates
// in the six-digit form the requests use, DT the check-out time with seconds, and DA the virtual
// clock's date. A written card has no ER but does have a CT.
void TestKeySession::answerOfAWrittenCard()
{
    KeyRequest request;
    request.room = "10305";
    request.keys = 2;
    request.encoder = 3;
    request.workstation = "FD1";
    request.reservation = "R-77";
    KeyOutcome outcome;
    outcome.card = 2;
    outcome.written = true;
    outcome.doneText = State::GuestCardIssued;
    outcome.onCard.serial = 168496141;
    IssueRecord record;
    record.roomNo = "10305";
    record.holderName = "Smith";
    record.checkin = WallClock::at(QDate(2026, 12, 12), QTime(18, 30));
    record.checkout = WallClock::at(QDate(2026, 12, 14), QTime(11, 0));
    outcome.record = record;
    const KeyRecord::Record ka = KeySession::answer(request, outcome);
    QCOMPARE(ka.id, "KA");
    const QList<std::pair<const char*, QString>> expected{
        {"AS", "OK"},     {"KC", "3"},      {"WS", "FD1"},       {"G#", "R-77"},
        {"RN", "10305"},  {"K#", "2"},      {"T2", "168496141"}, {"GN", "Smith"},
        {"GA", "261212"}, {"GD", "261214"}, {"DT", "110000"},    {"DA", "261212"}};
    for (const auto& [field, value] : expected)
        QCOMPARE(ka.value(field), value);
    QVERIFY(!ka.has("ER"));
    QVERIFY(!ka.value("CT").isEmpty());
}

// Names are trimmed and then cut to 20 characters, counted as characters and not UTF-8 bytes. A
// 21-character name loses its last character, and 25 Chinese characters keep 20. Spaces around a
// name are removed without counting as a cut, unlike the raw parse, which keeps them.
void TestKeySession::guestNameCutIsSaid_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("cut");
    QTest::newRow("short") << u"Anna Berg"_qs << u"Anna Berg"_qs << false;
    QTest::newRow("exactly the width") << QString(20, u'x') << QString(20, u'x') << false;
    QTest::newRow("spaces around are not the name") << u"  Anna Berg  "_qs << u"Anna Berg"_qs << false;
    QTest::newRow("one too many") << u"Anna Maria Berg-Lindq"_qs << u"Anna Maria Berg-Lind"_qs << true;
    QTest::newRow("chinese") << QString(25, u'李') << QString(20, u'李') << true;
}

void TestKeySession::guestNameCutIsSaid()
{
    // These texts are set so the expected CT can be built: %1 becomes 20 and %2 the name that was
    // kept.
    cfg::texts().set(TextTables::State, State::NameCut, u"The name was cut to %1 characters: %2"_qs);
    cfg::texts().set(TextTables::State, State::GuestCardIssued, u"Guest card issued."_qs);
    QFETCH(QString, sent);
    QFETCH(QString, kept);
    QFETCH(bool, cut);
    KeySession s = session();
    const auto steps = s.receive(framed("KR|RN10305|GD261214|GN" + sent.toUtf8() + '|'));
    QCOMPARE(steps.requests.size(), 1);
    const KeyRequest& request = steps.requests.first();
    QCOMPARE(request.guestName, kept);
    QCOMPARE(request.nameCut, cut);

    KeyOutcome written;
    written.written = true;
    written.doneText = State::GuestCardIssued;
    IssueRecord record;
    record.roomNo = "10305";
    record.holderName = kept;
    written.record = record;
    const QString said = u"The name was cut to 20 characters: "_qs + kept;
    const QString text = KeySession::answer(request, written).value("CT");
    QVERIFY(text.startsWith(cfg::texts().state(State::GuestCardIssued)));
    // The cut notice follows the done text only when the name was actually cut.
    QCOMPARE(text.contains(said), cut);
    // A refusal is about something else: its text stays as it is.
    QCOMPARE(KeySession::answer(request, refusal(Except::RoomFull)).value("CT"),
             cfg::texts().except(Except::RoomFull));
}

// Several codes share a status; for example, RoomFull, ReservationOverlaps and DateCardCannotHold
// all give RF, and code 0 gives OK.
void TestKeySession::answerStatuses_data()
{
    QTest::addColumn<int>("except");
    QTest::addColumn<QString>("status");
    QTest::newRow("done") << 0 << "OK";
    QTest::newRow("missing field") << int(Except::FieldMissing) << "UR";
    QTest::newRow("unknown room") << int(Except::RoomNotFound) << "NF";
    QTest::newRow("no stay") << int(Except::NoStayToDuplicate) << "NF";
    QTest::newRow("wrong password") << int(Except::WrongPassword) << "NA";
    QTest::newRow("right refused") << int(Except::RightRefused) << "NA";
    QTest::newRow("room full") << int(Except::RoomFull) << "RF";
    QTest::newRow("overlap") << int(Except::ReservationOverlaps) << "RF";
    QTest::newRow("no card") << int(Except::NoCard) << "CE";
    QTest::newRow("write failed") << int(Except::CardWriteFailed) << "CE";
    QTest::newRow("link not started") << int(Except::LinkNotStarted) << "NA";
    QTest::newRow("link busy") << int(Except::LinkBusy) << "BY";
    // A card that works must not invite a retry.
    QTest::newRow("written, record pending") << int(Except::CardWithoutRecord) << "WP";
    QTest::newRow("card no record knows") << int(Except::CardWithoutRecordOfOurs) << "UC";
    QTest::newRow("date a card cannot hold") << int(Except::DateCardCannotHold) << "RF";
}

void TestKeySession::answerStatuses()
{
    QFETCH(int, except);
    QFETCH(QString, status);
    // refusal sets nothing but the code, so the status here depends on the code alone.
    QCOMPARE(KeySession::answerStatus(refusal(except)), status);
}

QTEST_GUILESS_MAIN(TestKeySession)
#include "TestKeySession.moc"
