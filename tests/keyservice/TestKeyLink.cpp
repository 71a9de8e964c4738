// The key interface over TCP: `tolvane-key serve` with a hotel system played by the test, against
// the encoder emulator on a pseudo-terminal, on the engine of TOLVANE_TEST_ENGINE.

#include "KeyServe.h"
#include "config/TextIds.h"

namespace {

QString departure(int days = 2)
{
    return QDate::currentDate().addDays(days).toString(QStringLiteral("yyMMdd"));
}

KeyRecord::Record newKey(const QString& room, int keys = 1)
{
    return record("KR", {{"KT", "N"},
                         {"RN", room},
                         {"GD", departure()},
                         {"DT", "1200"},
                         {"GN", "Smith"},
                         {"K#", QString::number(keys)},
                         {"KC", "1"},
                         {"WS", "FD1"},
                         {"G#", "77"}});
}

QString describe(const std::optional<KeyRecord::Record>& r)
{
    if (!r)
        return QStringLiteral("no record");
    QString text = QString::fromLatin1(r->id);
    for (const auto& f : r->fields)
        text += u'|' + QString::fromLatin1(f.id) + f.value;
    return text;
}

} // namespace

class TestKeyLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sessionOfAHotelSystem();
    void pulledCardOnEveryFrame();
    void badInput_data();
    void badInput();
    void linkGoneMidRequest();
    void idleLinkIsClosed();
    void hundredLinks();
    void cleanupTestCase()
    {
        m_serve.reset();
        m_desk.reset();
    }

private:
    // The bad-input rows share one server, which must go on serving after each.
    std::unique_ptr<KeyInstallation> m_desk;
    std::unique_ptr<KeyServe> m_serve;
};

void TestKeyLink::initTestCase()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL && !TestDatabase::postgresAvailable())
        QSKIP(qPrintable(TestDatabase::postgresMissingReason()));
}

void TestKeyLink::sessionOfAHotelSystem()
{
    KeyInstallation desk;
    KeyServe serve(desk);
    QVERIFY(serve.port() != 0);
    PmsClient pms;
    QVERIFY(pms.connectTo(serve.port()));

    // handshake
    pms.send(record("LS", {{"DA", "261212"}, {"TI", "120000"}}));
    QByteArrayList ids;
    for (int i = 0; i < 6; ++i)
        ids.append(pms.next()->id);
    QCOMPARE(ids, (QByteArrayList{"LS", "LD", "LR", "LR", "LR", "LA"}));

    // KR new: the card, its record and the room's count as the console's check-in makes them
    desk.placeBlank(0x0A0B0C0D);
    pms.send(newKey("10103"));
    auto ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(ka->value("T2"), QString::number(0x0A0B0C0D));
    QCOMPARE(ka->value("RN"), "10103");
    QCOMPARE(ka->value("WS"), "FD1");
    QCOMPARE(ka->value("G#"), "77");
    QCOMPARE(ka->value("GD"), departure());
    QCOMPARE(ka->value("CT"), cfg::texts().state(State::GuestCardIssued));
    QCOMPARE(desk.activeGuestCards("10103"), 1);
    QCOMPARE(desk.roomCount("10103"), 1);
    QCOMPARE(desk.scalar("select card_date_hex from issue_card_log where room_no='10103'").toString(),
             desk.dump().mid(5 * 32, 64).toUpper());

    // K#2: the second card is written once the hotel lays it on the encoder
    desk.placeBlank(0x21);
    pms.send(newKey("10104", 2));
    ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK" && ka->value("K#") == "1", qPrintable(describe(ka)));
    desk.placeBlank(0x22);
    ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK" && ka->value("K#") == "2", qPrintable(describe(ka)));
    QCOMPARE(ka->value("T2"), QString::number(0x22));
    QCOMPARE(desk.activeGuestCards("10104"), 2);

    // duplicate, read, modify the stay, delete with the card and without
    desk.placeBlank(0x23);
    pms.send(record("KR", {{"KT", "D"}, {"RN", "10104"}}));
    ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(desk.activeGuestCards("10104"), 3);

    pms.send(record("KR", {{"KT", "R"}}));
    ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(ka->value("RN"), "10104");
    QCOMPARE(ka->value("T2"), QString::number(0x23));
    QCOMPARE(ka->value("GD"), departure());

    pms.send(record("KR", {{"KT", "M"}, {"GD", departure(3)}, {"DT", "1000"}}));
    ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(ka->value("GD"), departure(3));
    QCOMPARE(ka->value("DT"), "100000");

    pms.send(record("KD", {{"KC", "1"}}));
    ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(desk.activeGuestCards("10104"), 2);

    pms.send(record("KD", {{"RN", "10104"}}));
    ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(desk.activeGuestCards("10104"), 0);
    QCOMPARE(desk.roomCount("10104"), 0);

    // a refusal of the desk's rules, then the link ends
    pms.send(record("KR", {{"KT", "D"}, {"RN", "10104"}}));
    ka = pms.nextOf("KA");
    QCOMPARE(ka->value("AS"), "NF");
    QCOMPARE(ka->value("ER"), QString::number(Except::NoStayToDuplicate));
    pms.send(record("LE", {}));
    QCOMPARE(pms.nextOf("LE")->id, "LE");
    QVERIFY(pms.waitClosed());
}

void TestKeyLink::pulledCardOnEveryFrame()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL)
        QSKIP("the encoder's faults do not depend on the engine");
    KeyInstallation desk;
    KeyServe serve(desk);
    PmsClient pms;
    QVERIFY(pms.connectTo(serve.port()));

    // The frames of one KR new, counted without a fault (after a first request, which also
    // loads the card keys into the encoder).
    desk.placeBlank(0x0FF);
    pms.send(newKey("10101"));
    QCOMPARE(pms.nextOf("KA")->value("AS"), "OK");
    desk.placeBlank(0x100);
    desk.control("frames reset");
    pms.send(newKey("10101"));
    QCOMPARE(pms.nextOf("KA")->value("AS"), "OK");
    const QString counted = desk.control("frames");
    const int frames = counted.section(u'=', 1, 1).section(u' ', 0, 0).toInt();
    QVERIFY2(frames > 5, qPrintable(counted));

    int refused = 0;
    QStringList written;
    for (int k = 1; k <= frames; ++k) {
        desk.placeBlank(0x200 + quint32(k));
        const int records = desk.records();
        QVERIFY(
            desk.control(QStringLiteral("fault pull-after at %1").arg(k)).startsWith(QLatin1String("ok")));
        pms.send(newKey("10102"));
        const auto ka = pms.nextOf("KA");
        QVERIFY2(ka, qPrintable(QStringLiteral("no answer when the card left after frame %1").arg(k)));
        if (ka->value("AS") == "OK") {
            // The card left after the last frame that mattered: it is written and recorded.
            QCOMPARE(desk.records(), records + 1);
            written.append(QString::number(k));
            continue;
        }
        ++refused;
        QVERIFY2(!ka->value("ER").isEmpty() && !ka->value("CT").isEmpty(), qPrintable(describe(ka)));
        QCOMPARE(desk.records(), records);
        desk.control("fault none");
    }
    QVERIFY2(refused >= frames - 2, qPrintable(QStringLiteral("%1 of %2 refused; written after frames %3")
                                                   .arg(refused)
                                                   .arg(frames)
                                                   .arg(written.join(u' '))));
    // The encoder is free for the next request.
    desk.placeBlank(0x300);
    pms.send(newKey("10102"));
    QCOMPARE(pms.nextOf("KA")->value("AS"), "OK");
}

void TestKeyLink::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("status"); // of the answer; empty: the link is closed without one
    QTest::addColumn<int>("except");
    QTest::addColumn<bool>("closes");
    auto framed = [](const QByteArray& body) { return KeyRecord::kStx + body + KeyRecord::kEtx; };
    const QByteArray gd = departure().toLatin1();
    QTest::newRow("no STX/ETX") << QByteArray("KR|RN10103|GD" + gd + "|\r\n") << "UR"
                                << int(Except::RecordBroken) << false;
    QTest::newRow("unknown record") << framed("ZZ|RN10103|") << "UR" << int(Except::UnknownRecord) << false;
    QTest::newRow("missing room") << framed("KR|GD" + gd + "|") << "UR" << int(Except::FieldMissing) << false;
    QTest::newRow("missing departure") << framed("KR|RN10103|") << "UR" << int(Except::FieldMissing) << false;
    QTest::newRow("room that does not exist")
        << framed("KR|RN99999|GD" + gd + "|") << "NF" << int(Except::RoomNotFound) << false;
    QTest::newRow("date that does not parse")
        << framed("KR|RN10103|GD261341|") << "UR" << int(Except::FieldUnreadable) << false;
    QTest::newRow("1 MB without ETX") << QByteArray(1, KeyRecord::kStx) + QByteArray(1 << 20, 'A') << "UR"
                                      << int(Except::RecordBroken) << true;
    QTest::newRow("half a record, then nothing") << QByteArray("\x02KR|RN101") << "" << 0 << true;
}

void TestKeyLink::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, status);
    QFETCH(int, except);
    QFETCH(bool, closes);
    if (!m_desk) {
        m_desk = std::make_unique<KeyInstallation>();
        m_serve = std::make_unique<KeyServe>(*m_desk);
        m_desk->placeBlank(0x400);
    }
    KeyInstallation* desk = m_desk.get();
    KeyServe* serve = m_serve.get();
    const int records = desk->records();
    const QString card = desk->dump();

    PmsClient bad;
    QVERIFY(bad.connectTo(serve->port()));
    bad.sendRaw(bytes);
    // A link that is closed may lose its last answer on the way (the reset of a socket closed
    // with bytes still coming in); one that stays open always gets it.
    const auto ka = bad.nextOf("KA", closes ? 5000 : 30000);
    if (ka || !closes) {
        QVERIFY(ka);
        QCOMPARE(ka->value("AS"), status);
        QCOMPARE(ka->value("ER"), QString::number(except));
    }
    if (closes)
        QVERIFY(bad.waitClosed());
    else
        QCOMPARE(bad.socket().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(desk->records(), records);
    QCOMPARE(desk->dump(), card);

    // The server goes on serving.
    PmsClient good;
    QVERIFY(good.connectTo(serve->port()));
    good.send(record("LA", {}));
    QCOMPARE(good.nextOf("LA")->id, "LA");
}

void TestKeyLink::linkGoneMidRequest()
{
    KeyInstallation desk;
    KeyServe serve(desk);
    PmsClient next;
    QVERIFY(next.connectTo(serve.port()));
    // A link asks for two keys and goes away after the first; another link's read waits behind
    // it and is answered once nothing is waited for any more: the first card is still there.
    {
        PmsClient leaving;
        QVERIFY(leaving.connectTo(serve.port()));
        desk.placeBlank(0x501);
        leaving.send(newKey("10201", 2));
        QCOMPARE(leaving.nextOf("KA")->value("AS"), "OK");
        leaving.socket().abort();
    }
    next.send(record("KR", {{"KT", "R"}}));
    auto ka = next.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(ka->value("T2"), QString::number(0x501));
    QCOMPARE(desk.activeGuestCards("10201"), 1);

    // A link that sends a request and goes at once: the encoder is free after its request.
    {
        PmsClient leaving;
        QVERIFY(leaving.connectTo(serve.port()));
        leaving.send(record("KR", {{"KT", "R"}}));
        leaving.socket().abort();
    }
    desk.placeBlank(0x502);
    next.send(newKey("10202"));
    ka = next.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
}

void TestKeyLink::idleLinkIsClosed()
{
    KeyInstallation desk({{QStringLiteral("idle_timeout"), QStringLiteral("1")}});
    KeyServe serve(desk);
    PmsClient quiet;
    QVERIFY(quiet.connectTo(serve.port()));
    quiet.send(record("LA", {}));
    QCOMPARE(quiet.nextOf("LA")->id, "LA");
    // After a second without a byte the interface closes the link; a new one is served.
    QVERIFY(quiet.waitClosed());
    PmsClient next;
    QVERIFY(next.connectTo(serve.port()));
    next.send(record("LA", {}));
    QCOMPARE(next.nextOf("LA")->id, "LA");
}

void TestKeyLink::hundredLinks()
{
    KeyInstallation desk;
    KeyServe serve(desk);
    std::vector<std::unique_ptr<PmsClient>> links;
    for (int i = 0; i < 100; ++i) {
        links.push_back(std::make_unique<PmsClient>());
        QVERIFY(links.back()->connectTo(serve.port()));
    }
    for (auto& link : links)
        link->send(record("LA", {}));
    for (auto& link : links)
        QCOMPARE(link->nextOf("LA")->id, "LA");
    // With a hundred links open, a request is served as ever.
    desk.placeBlank(0x600);
    links[57]->send(newKey("10203"));
    const auto ka = links[57]->nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
}

QTEST_GUILESS_MAIN(TestKeyLink)
#include "TestKeyLink.moc"
