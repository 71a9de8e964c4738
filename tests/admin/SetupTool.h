#pragma once

#include "DbTestEnv.h"
#include "app/DemoInstallation.h"
#include "datastore/ConnectionString.h"
#include "datastore/DataSet.h"
#include "datastore/DatabaseError.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

// What tolvane-db did: its exit status and what it printed.
struct ToolRun
{
    int status = -1;
    QString out;
    QString err;
    QStringList lines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
};

// An installation folder for tolvane-db (the demo installation's settings and texts) and the
// database of the engine under test that its commands name: an SQLite FILE in the folder, or
// --server with sys.ini pointing at a database of its own on the test cluster (dropped at the
// end). The database is made by the tool's own create command.
class ToolInstallation
{
public:
    ToolInstallation()
    {
        DemoInstallation::copyInstallData(m_home.path(), QStringLiteral("en"), true);
        if (TestDatabase::engineUnderTest() != Engine::PostgreSQL)
            return;
        static int counter = 0;
        m_catalog =
            QStringLiteral("tolvane_tool_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        const DbConnection::PgSettings s = TestDatabase::postgresSettings(m_catalog);
        IniFile sys(path(QStringLiteral("sys.ini")));
        sys.setString(QStringLiteral("sys"), QStringLiteral("Data Source"),
                      s.host + u',' + QString::number(s.port));
        sys.setString(QStringLiteral("sys"), QStringLiteral("User ID"), s.user);
        sys.setString(QStringLiteral("sys"), QStringLiteral("Initial Catalog"), m_catalog);
        sys.setString(QStringLiteral("sys"), QStringLiteral("password"), QString());
        sys.commit();
    }
    ~ToolInstallation()
    {
        if (m_catalog.isEmpty())
            return;
        try {
            DbConnection maintenance;
            maintenance.openPostgres(TestDatabase::postgresSettings(QStringLiteral("postgres")));
            maintenance.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_catalog));
        } catch (const DatabaseError& e) {
            qWarning("Could not drop the test database: %s", e.what());
        }
    }
    ToolInstallation(const ToolInstallation&) = delete;
    ToolInstallation& operator=(const ToolInstallation&) = delete;

    QString path(const QString& name) const { return QDir(m_home.path()).filePath(name); }
    QString home() const { return m_home.path(); }

    // The FILE argument, or --server.
    QString target() const
    {
        return m_catalog.isEmpty() ? path(QStringLiteral("lodgex.db")) : QStringLiteral("--server");
    }
    QString connectionString() const
    {
        if (m_catalog.isEmpty())
            return ConnectionString::buildJet(path(QStringLiteral("lodgex.db")));
        const DbConnection::PgSettings s = TestDatabase::postgresSettings(m_catalog);
        return ConnectionString::buildSqlServer(
            s.password, s.user, s.database, s.host + u',' + QString::number(s.port), QStringLiteral("desk"));
    }

    // tolvane-db WORDS TARGET ARGS, in this installation folder.
    ToolRun run(const QStringList& words, const QStringList& args = {}) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOLVANE_HOME"), home());
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(TOLVANE_DB_TOOL), words + QStringList{target()} + args);
        ToolRun r;
        if (!tool.waitForFinished(120000))
            return r;
        r.status = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
        r.out = QString::fromUtf8(tool.readAllStandardOutput());
        r.err = QString::fromUtf8(tool.readAllStandardError());
        return r;
    }
    ToolRun create() const
    {
        return run({QStringLiteral("create")}, {QStringLiteral("--operator"), QStringLiteral("admin"),
                                                QStringLiteral("--password"), QStringLiteral("admin")});
    }

private:
    QTemporaryDir m_home;
    QString m_catalog;
};
