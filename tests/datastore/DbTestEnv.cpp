/*
 * Sets up one database per test for whichever engine TOLVANE_TEST_ENGINE selects. SQLite, the
 * default, gets a freshly installed file. PostgreSQL gets a newly created database on the
 * configured cluster with a process-unique name, dropped again in the destructor.
 * postgresAvailable probes the cluster once per process, and postgresMissingReason explains why it
 * is missing.
 */
#include "DbTestEnv.h"

#include "datastore/ConnectionString.h"
#include "datastore/DatabaseError.h"

#include <QCoreApplication>
#include <QDir>

namespace {
// Combined with the process id, this gives each TestDatabase in a run its own PostgreSQL database
// name.
int g_databaseCounter = 0;
}

Engine TestDatabase::engineUnderTest()
{
    // Only "postgresql", in any case, selects PostgreSQL; an unset or other value means SQLite.
    return qEnvironmentVariable("TOLVANE_TEST_ENGINE")
                       .compare(QStringLiteral("postgresql"), Qt::CaseInsensitive) == 0
               ? Engine::PostgreSQL
               : Engine::SQLite;
}

namespace {
bool postgresConfigured()
{
    return !qEnvironmentVariable("TOLVANE_TEST_PG_HOST").isEmpty() &&
           !qEnvironmentVariable("TOLVANE_TEST_PG_PORT").isEmpty();
}
} // namespace

bool TestDatabase::postgresAvailable()
{
    // Runs at most once per process and caches the result, so a cluster started later in the run
    // is not seen. Connection failures come back as DatabaseError and are turned into false with a
    // warning.
    static const bool answers = [] {
        if (!postgresConfigured())
            return false;
        try {
            DbConnection probe;
            probe.openPostgres(postgresSettings(QStringLiteral("postgres")));
            return true;
        } catch (const DatabaseError& e) {
            qWarning("The PostgreSQL test cluster does not answer: %s", e.what());
            return false;
        }
    }();
    return answers;
}

bool TestDatabase::postgresRequired()
{
    // Only the exact value "1" makes PostgreSQL required.
    return qEnvironmentVariable("TOLVANE_REQUIRE_PG") == QLatin1String("1");
}

QString TestDatabase::postgresMissingReason()
{
    const QString what =
        postgresConfigured()
            ? QStringLiteral("PostgreSQL test cluster at %1 port %2 does not answer")
                  .arg(qEnvironmentVariable("TOLVANE_TEST_PG_HOST"),
                       qEnvironmentVariable("TOLVANE_TEST_PG_PORT"))
            : QStringLiteral("PostgreSQL test cluster not configured (TOLVANE_TEST_PG_HOST/PORT/USER unset)");
    if (postgresRequired())
        return what + QStringLiteral(", and TOLVANE_REQUIRE_PG=1 requires it: ./test starts it with "
                                     "scripts/pg-test-cluster.sh; see its output");
    return what + QStringLiteral(": run ./test, or scripts/pg-test-cluster.sh start and eval its env");
}

DbConnection::PgSettings TestDatabase::postgresSettings(const QString& database)
{
    DbConnection::PgSettings s;
    s.host = qEnvironmentVariable("TOLVANE_TEST_PG_HOST");
    // A port that is not a number becomes 0. The user defaults to "postgres", and no password is
    // taken from the environment.
    s.port = qEnvironmentVariable("TOLVANE_TEST_PG_PORT").toInt();
    s.user = qEnvironmentVariable("TOLVANE_TEST_PG_USER", QStringLiteral("postgres"));
    s.database = database;
    return s;
}

TestDatabase::TestDatabase(const Installer::SampleHotel* hotel) : m_engine(engineUnderTest())
{
    const Installer::Operator admin{QStringLiteral("admin"), QStringLiteral("secret")};
    if (m_engine == Engine::SQLite) {
        // The SQLite file is created inside this object's directory and reached through a
        // connection string built from its path.
        m_file = QDir(m_dir.path()).filePath(QStringLiteral("lodgex.mdb"));
        Installer::createSqliteFile(m_file, admin, hotel);
        m_connectionString = ConnectionString::buildJet(m_file);
        return;
    }
    // Pre-increment makes the first name end in 1, e.g. tolvane_test_4321_1 and then
    // tolvane_test_4321_2 in process 4321.
    m_database =
        QStringLiteral("tolvane_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++g_databaseCounter);
    const DbConnection::PgSettings s = postgresSettings(m_database);
    Installer::initialisePostgres(s, admin, hotel);
    // Host and port go into one comma-joined source such as "localhost,5432".
    m_connectionString = ConnectionString::buildSqlServer(
        s.password, s.user, s.database, s.host + u',' + QString::number(s.port), QStringLiteral("desk"));
}

TestDatabase::~TestDatabase()
{
    // Only a PostgreSQL database needs dropping here.
    if (m_engine != Engine::PostgreSQL)
        return;
    try {
        DbConnection maintenance;
        maintenance.openPostgres(postgresSettings(QStringLiteral("postgres")));
        // WITH (FORCE) ends any sessions still connected, so leftover connections cannot block the
        // drop. Errors are logged rather than thrown, since this runs in a destructor.
        maintenance.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_database));
    } catch (const DatabaseError& e) {
        qWarning("Could not drop the test database: %s", e.what());
    }
}
