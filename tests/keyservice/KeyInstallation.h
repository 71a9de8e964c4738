#pragma once

#include "DataModuleSql.h"
#include "EmulatorProcess.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "datastore/DataSet.h"
#include "datastore/DbTestEnv.h"
#include "datastore/TDataM.h"
#include "keyservice/KeyRecord.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// An installation for the key interface: settings and texts, a database of the engine under test
// (TOLVANE_TEST_ENGINE) with a hotel of one building, two floors of four rooms (10101 .. 10204)
// and operator "admin" / "secret" of a group with every right, and the encoder emulator on a
// pseudo-terminal as COM1 (identification 4D00 for site code 4D 71 2C 09). sys.ini [interface]
// names the operator. The test process has the same database open on its data module.
struct KeyInstallation
{
    QTemporaryDir home;
    std::unique_ptr<TestDatabase> db;
    EmulatorProcess emulator{{QStringLiteral("--ident"), QStringLiteral("4D00")}};
    bool server = TestDatabase::engineUnderTest() == Engine::PostgreSQL;

    explicit KeyInstallation(const QList<std::pair<QString, QString>>& interfaceSettings = {})
    {
        const QString source = qEnvironmentVariable("TOLVANE_SOURCE_DIR") + QStringLiteral("/install/");
        QFile::copy(source + QStringLiteral("sys.ini"), path(QStringLiteral("sys.ini")));
        QFile::copy(source + QStringLiteral("SetCard.ini"), path(QStringLiteral("SetCard.ini")));
        QFile::copy(source + QStringLiteral("ic.ini.") + language(), path(QStringLiteral("ic.ini")));
        for (const QString& f :
             {QStringLiteral("sys.ini"), QStringLiteral("SetCard.ini"), QStringLiteral("ic.ini")})
            QFile(path(f)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const Installer::SampleHotel hotel{1, 2, 4};
        db = std::make_unique<TestDatabase>(&hotel);
        IniFile sys(path(QStringLiteral("sys.ini")));
        const QString s = QStringLiteral("sys");
        sys.writeIntegers(s, {{QStringLiteral("sys_sqcode1"), 0x4D},
                              {QStringLiteral("sys_sqcode2"), 0x71},
                              {QStringLiteral("sys_sqcode3"), 0x2C},
                              {QStringLiteral("sys_sqcode4"), 0x09},
                              {QStringLiteral("max_card"), 3},
                              {QStringLiteral("xp"), 0}});
        if (server) {
            const DbConnection::PgSettings pg = TestDatabase::postgresSettings(db->databaseName());
            sys.writeString(s, QStringLiteral("database"), QStringLiteral("SERVER"));
            sys.writeString(s, QStringLiteral("Data Source"), pg.host + u',' + QString::number(pg.port));
            sys.writeString(s, QStringLiteral("Initial Catalog"), pg.database);
            sys.writeString(s, QStringLiteral("User ID"), pg.user);
            sys.writeString(s, QStringLiteral("password"), QString());
        } else {
            sys.writeString(s, QStringLiteral("database"), db->file());
        }
        const QString i = QStringLiteral("interface");
        sys.writeString(i, QStringLiteral("operator"), QStringLiteral("admin"));
        sys.writeString(i, QStringLiteral("password"), QStringLiteral("secret"));
        sys.writeString(i, QStringLiteral("record_timeout"), QStringLiteral("1"));
        sys.writeString(i, QStringLiteral("next_card_wait"), QStringLiteral("20"));
        for (const auto& [key, value] : interfaceSettings)
            sys.writeString(i, key, value);
        qputenv("TOLVANE_HOME", home.path().toUtf8());
        TSystem::LoadSettings();
        DataM().OpenConnection(db->connectionString());
    }
    ~KeyInstallation()
    {
        DataM().Conn.close();
        qunsetenv("TOLVANE_HOME");
    }

    static QString language()
    {
        const QString l = qEnvironmentVariable("TOLVANE_TEST_LANGUAGE");
        return l.isEmpty() ? QStringLiteral("en") : l;
    }
    QString path(const QString& name) const { return QDir(home.path()).filePath(name); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOLVANE_HOME"), home.path());
        env.insert(QStringLiteral("TOLVANE_COM1"), emulator.link());
        return env;
    }
    static QString keyTool()
    {
        return qEnvironmentVariable("TOLVANE_BUILD_DIR") + "/tools/tolvane-key/tolvane-key";
    }

    // --- the encoder ---
    QString control(const QString& line) { return emulator.control(line); }
    void placeBlank(quint32 uid)
    {
        QCOMPARE(control(QStringLiteral("place blank uid=%1").arg(uid, 8, 16, QLatin1Char('0'))).left(2),
                 "ok");
    }
    QString dump() { return control(QStringLiteral("dump")).mid(3); }

    // --- the database ---
    QVariant scalar(const QString& sql) { return DataModuleSql::scalar(sql); }
    void exec(const QString& sql) { DataModuleSql::exec(sql); }
    int count(const QString& fromWhere)
    {
        return scalar(QStringLiteral("select count(*) from ") + fromWhere).toInt();
    }
    int activeGuestCards(const QString& room)
    {
        return count(
            QStringLiteral("issue_card_log where room_no='%1' and card_type=0 and card_status_code='%2'")
                .arg(room, cfg::codes().GC_AVAILABLE));
    }
    int roomCount(const QString& room)
    {
        return scalar(QStringLiteral("select card_num from room where room_no='%1'").arg(room)).toInt();
    }
    int records() { return count(QStringLiteral("issue_card_log")); }
    // Switches a right off for the operator's group.
    void switchRightOff(const char* code)
    {
        DataSet q;
        q.setConnection(&DataM().Conn);
        q.setSql(QStringLiteral("update group_right set the_right = :off where code = :code"));
        q.bindValue(QStringLiteral("off"), false);
        q.bindValue(QStringLiteral("code"), QLatin1String(code));
        q.execSql();
    }
};

// tolvane-key run to its end.
struct KeyRun
{
    int exitCode = -1;
    QStringList out;
    QString err;
    QString value(const QString& name) const
    {
        for (const QString& line : out)
            if (line.startsWith(name + u' '))
                return line.mid(name.size() + 1);
        return {};
    }
};

inline KeyRun runKeyTool(const KeyInstallation& at, const QStringList& args)
{
    QProcess tool;
    tool.setProcessEnvironment(at.environment());
    tool.start(KeyInstallation::keyTool(), args);
    KeyRun run;
    if (!tool.waitForFinished(60000))
        return run;
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.out = QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

inline KeyRecord::Record record(const char* id, const QList<std::pair<const char*, QString>>& fields);

// A hotel system on the link: sends records and reads what comes back, waiting only as long as
// it takes the answer to arrive.
class PmsClient
{
public:
    // Connects (from the address `from` when given) and starts the link with LS, unless told not to.
    bool connectTo(quint16 port, bool start = true, const QString& from = {})
    {
        if (!from.isEmpty() && !m_socket.bind(QHostAddress(from)))
            return false;
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!m_socket.waitForConnected(5000))
            return false;
        if (!start)
            return true;
        sendRaw(KeyRecord::format(record("LS", {})));
        return nextOf("LA", 10000).has_value();
    }
    // Connects over TLS with the client certificate and key (none: without), trusting the CA's
    // certificate for the server, and starts the link; false when the server closes the link.
    bool connectTls(quint16 port, const QString& ca, const QString& certificate = {}, const QString& key = {})
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(QSslCertificate::fromPath(ca));
        if (!certificate.isEmpty()) {
            config.setLocalCertificateChain(QSslCertificate::fromPath(certificate));
            QFile keyFile(key);
            if (!keyFile.open(QIODevice::ReadOnly))
                return false;
            config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        }
        m_socket.setSslConfiguration(config);
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        if (!m_socket.waitForEncrypted(10000))
            return false;
        sendRaw(KeyRecord::format(record("LS", {})));
        return nextOf("LA", 10000).has_value();
    }
    void sendRaw(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    void send(const KeyRecord::Record& record) { sendRaw(KeyRecord::format(record)); }
    // The next record from the interface; nothing when the link closed or none came in time.
    std::optional<KeyRecord::Record> next(int timeoutMs = 30000)
    {
        while (m_pending.isEmpty()) {
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(timeoutMs))
                return std::nullopt;
            for (const auto& item : m_framer.feed(m_socket.readAll()))
                if (item.kind == KeyRecord::Framer::Kind::Record)
                    if (auto r = KeyRecord::parse(item.body))
                        m_pending.append(*r);
        }
        return m_pending.takeFirst();
    }
    // The next record of that ID, skipping others (LA between answers).
    std::optional<KeyRecord::Record> nextOf(const QByteArray& id, int timeoutMs = 30000)
    {
        for (;;) {
            auto r = next(timeoutMs);
            if (!r || r->id == id)
                return r;
        }
    }
    // True once the interface has closed the link.
    bool waitClosed(int timeoutMs = 10000)
    {
        if (m_socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        while (m_socket.waitForReadyRead(timeoutMs))
            m_socket.readAll();
        return m_socket.state() == QAbstractSocket::UnconnectedState ||
               m_socket.waitForDisconnected(timeoutMs);
    }
    QSslSocket& socket() { return m_socket; }

private:
    QSslSocket m_socket;
    KeyRecord::Framer m_framer{1 << 20};
    QList<KeyRecord::Record> m_pending;
};

inline KeyRecord::Record record(const char* id, const QList<std::pair<const char*, QString>>& fields)
{
    KeyRecord::Record r;
    r.id = id;
    for (const auto& [f, v] : fields)
        r.add(f, v);
    return r;
}
