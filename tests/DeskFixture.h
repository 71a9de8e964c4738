#pragma once

#include "DataModuleSql.h"
#include "EmulatedStream.h"
#include "EncoderEngine.h"
#include "MifareClassic.h"
#include "app/DemoInstallation.h"
#include "card/CardKeys.h"
#include "card/CardOps.h"
#include "card/TCard.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "datastore/DataSet.h"
#include "datastore/SqlValue.h"
#include "datastore/TDataM.h"
#include "encoder/Frame.h"
#include "encoder/TForm_Com.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QDir>
#include <QTemporaryDir>

// A front desk for tests: a demo installation (settings, texts, pictures and a sample hotel of
// two buildings x 4 floors x 12 rooms, numbered BFFRR as Installer::sampleRoomNumber gives, e.g. 10105 =
// building 1, floor 1, room index 5), logged in as "admin" with every right, and the program's encoder module
// talking to the emulated encoder under virtual time. No screens: tests of screens use ScreenDesk.
struct DeskFixture
{
    static constexpr quint8 kSiteByte1 = 0x4D;

    QTemporaryDir home;
    VirtualClock clock{WallClock::at(QDate(2024, 5, 6), QTime(14, 30))};
    ScopedClock useClock{clock};
    EncoderEngine engine;
    // The card operations on the program's encoder module.
    CardOps cards{TForm_Com::instance()};
    bool portOpenFails = false;

    // The installation's texts: TOLVANE_TEST_LANGUAGE (en or zh), English by default.
    static QString testLanguage()
    {
        const QString language = qEnvironmentVariable("TOLVANE_TEST_LANGUAGE");
        return language.isEmpty() ? QStringLiteral("en") : language;
    }

    explicit DeskFixture(const QString& language = testLanguage(), bool roomStates = false)
    {
        prepareInstallation(language);
        DemoInstallation::createDatabase(path("lodgex.db"), QStringLiteral("admin"), QStringLiteral("admin"),
                                         roomStates);
        logIn(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path("lodgex.db") + u';',
              QStringLiteral("admin"));
    }

    // A desk on a database the test made (of either engine, with or without rooms), logged in as
    // the operator.
    DeskFixture(const QString& language, const QString& connectionString, const QString& operatorName)
    {
        prepareInstallation(language);
        logIn(connectionString, operatorName);
    }

    void prepareInstallation(const QString& language)
    {
        qputenv("TOLVANE_HOME", home.path().toUtf8());
        DemoInstallation::copyInstallData(home.path(), language, true);
        IniFile sys(path("sys.ini"));
        sys.writeInteger(QStringLiteral("sys"), QStringLiteral("sys_sqcode1"), kSiteByte1);
        sys.writeInteger(QStringLiteral("sys"), QStringLiteral("sys_sqcode2"), 0x71);
        sys.writeInteger(QStringLiteral("sys"), QStringLiteral("sys_sqcode3"), 0x2C);
        sys.writeInteger(QStringLiteral("sys"), QStringLiteral("xp"), 0);
    }

    void logIn(const QString& connectionString, const QString& operatorName)
    {
        TSystem::LoadSettings();
        DataM().OpenConnection(connectionString);
        DataM().CurrentOperatorName = operatorName;
        DataM().OpenOperator(DataM().Q_operator, operatorName);

        TForm_Com& com = TForm_Com::instance();
        installLine();
        com.setSiteCode(cfg::sys().siteCode());
        com.setIdentification({kSiteByte1, 0x00});
        engine.setIdentification(kSiteByte1, 0x00);
        com.open();
        cards.LoadCardKeys();
        com.close();
    }

    ~DeskFixture()
    {
        TForm_Com::instance().close();
        DataM().Conn.close();
        qunsetenv("TOLVANE_HOME");
    }

    // The program's encoder line to the emulated encoder; it cannot be opened after breakPort().
    void installLine()
    {
        TForm_Com::instance().setStreamFactory([this](int) {
            auto stream = std::make_unique<EmulatedStream>(engine);
            stream->setOpenFails(portOpenFails);
            return stream;
        });
    }
    void breakPort()
    {
        portOpenFails = true;
        installLine();
    }

    QString path(const QString& name) const { return QDir(home.path()).filePath(name); }

    // --- cards on the encoder ---
    void placeFactoryCard(quint32 uid)
    {
        engine.placeCard(MifareClassic::factory(
            MifareClassic::Kind::Classic1K,
            MifareClassic::Uid{quint8(uid >> 24), quint8(uid >> 16), quint8(uid >> 8), quint8(uid)}));
    }
    // A card initialised for this installation (signature written, blank image).
    void placeBlankCard(quint32 uid)
    {
        placeFactoryCard(uid);
        TForm_Com& com = TForm_Com::instance();
        com.open();
        cards.InitialiseCard(kSiteByte1);
        com.close();
    }
    void removeCard() { engine.removeCard(); }
    QString control(const QString& line) { return engine.control(line); }
    // The card image as stored in the card sector (blocks 1 and 2 of sector 1), upper-case hex.
    QString cardImageHex() { return imageHexOf(engine.card()); }
    // The same of the card in the field, or of the one that left it last (pulled by a fault).
    QString lastCardImageHex()
    {
        return imageHexOf(engine.card() ? engine.card() : engine.lastRemovedCard());
    }
    static QString imageHexOf(const MifareClassic* c)
    {
        if (!c)
            return {};
        const int s = cfg::sys().sector;
        return QString::fromLatin1((c->rawBlock(s * 4 + 1) + c->rawBlock(s * 4 + 2)).toHex().toUpper());
    }

    // --- database ---
    QVariant scalar(const QString& sql) { return DataModuleSql::scalar(sql); }
    void exec(const QString& sql) { DataModuleSql::exec(sql); }
    int roomCards(const QString& room)
    {
        return scalar(QStringLiteral("select card_num from room where room_no='%1'").arg(room)).toInt();
    }
    QString roomStatus(const QString& room)
    {
        return scalar(QStringLiteral("select room_status_code from room where room_no='%1'").arg(room))
            .toString();
    }
    int count(const QString& whereSql)
    {
        return scalar(QStringLiteral("select count(*) from ") + whereSql).toInt();
    }
};
