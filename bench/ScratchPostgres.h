#pragma once

#include "datastore/DatabaseError.h"
#include "datastore/DbConnection.h"
#include "datastore/Installer.h"

#include <QCoreApplication>
#include <cstdio>

// A database of its own on the PostgreSQL test cluster of scripts/pg-test-cluster.sh
// (TOLVANE_TEST_PG_HOST/PORT/USER) for one benchmark run: installed with the operator "bench" when
// made, dropped when it goes.
class ScratchPostgres
{
public:
    // False, with a line saying how to start the cluster, when it is not configured.
    static bool available()
    {
        if (!qEnvironmentVariable("TOLVANE_TEST_PG_HOST").isEmpty())
            return true;
        std::printf(
            "\n== PostgreSQL ==\nskipped: TOLVANE_TEST_PG_HOST/PORT/USER unset (scripts/pg-test-cluster.sh "
            "start; eval \"$(scripts/pg-test-cluster.sh env)\")\n");
        return false;
    }

    explicit ScratchPostgres(const QString& prefix)
    {
        m_settings.host = qEnvironmentVariable("TOLVANE_TEST_PG_HOST");
        m_settings.port = qEnvironmentVariable("TOLVANE_TEST_PG_PORT").toInt();
        m_settings.user = qEnvironmentVariable("TOLVANE_TEST_PG_USER", QStringLiteral("postgres"));
        m_settings.database = QStringLiteral("%1_%2").arg(prefix).arg(QCoreApplication::applicationPid());
        Installer::initialisePostgres(m_settings, {QStringLiteral("bench"), QStringLiteral("bench")},
                                      nullptr);
    }
    ~ScratchPostgres()
    {
        try {
            DbConnection admin;
            DbConnection::PgSettings maintenance = m_settings;
            maintenance.database = QStringLiteral("postgres");
            admin.openPostgres(maintenance);
            admin.exec(QStringLiteral("drop database if exists %1 with (force)").arg(m_settings.database));
        } catch (const DatabaseError& e) {
            std::fprintf(stderr, "could not drop %s: %s\n", qPrintable(m_settings.database), e.what());
        }
    }
    ScratchPostgres(const ScratchPostgres&) = delete;
    ScratchPostgres& operator=(const ScratchPostgres&) = delete;

    const DbConnection::PgSettings& settings() const { return m_settings; }

private:
    DbConnection::PgSettings m_settings;
};
