// bench-login: an operator's login against the stored password hash, on a SQLite installation.
//
//   login     OperatorLogin::verify: the operator's row read and the typed password checked
//             against its Argon2id hash (libsodium's interactive limits: 2 passes, 64 MiB)
//   upgrade   the first login of an operator whose password is still in the old reversible
//             form: checked the old way, then hashed and written back
// Target: a login <= 0.5 s (mean and 95th percentile), the upgrade too.
//
//   bench-login [--runs N] [--check]
// --check makes the exit status 1 when a target is missed.
#include "Measure.h"
#include "admin/OperatorLogin.h"
#include "card/TEncrypt.h"
#include "config/TSystem.h"
#include "datastore/ConnectionString.h"
#include "datastore/DbConnection.h"
#include "datastore/Installer.h"
#include "datastore/TDataM.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace {

constexpr double kTargetMs = 500;

bool report(const char* what, const Figure& f)
{
    const bool met = f.mean <= kTargetMs && f.p95 <= kTargetMs;
    std::printf("%-8s mean %7.1f ms  p95 %7.1f ms  max %7.1f ms   target <= %.0f ms  %s\n", what, f.mean,
                f.p95, f.max, kTargetMs, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Timed logins."),
                                        QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption checkOption(QStringLiteral("check"),
                                         QStringLiteral("Exit 1 when a target is missed."));
    parser.addOptions({runsOption, checkOption});
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());

    QTemporaryDir home;
    qputenv("TOLVANE_HOME", home.path().toLocal8Bit());
    TSystem::LoadSettings();
    const QString file = QDir(home.path()).filePath(QStringLiteral("lodgex.db"));
    Installer::createSqliteFile(file, {QStringLiteral("admin"), QStringLiteral("secret")}, nullptr);

    TDataM& dm = DataM();
    dm.OpenConnection(ConnectionString::buildJet(file));
    // The processor time of the logins, beside their wall time: on a machine busy with other work
    // the wall time grows with the load, the processor time does not.
    const std::clock_t cpuStart = std::clock();
    const Figure login = measure(runs, [&](int) {
        OperatorLogin::verify(dm.Q_select, QStringLiteral("admin"), QStringLiteral("secret"));
    });

    const double cpuPerLogin =
        1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC / (runs + 1);

    // Each run finds the old form again: the password is put back before it, untimed.
    DbConnection side;
    side.openSqlite(file);
    const QString old = TEncrypt::PasswordCipher(QStringLiteral("night1"));
    side.exec(QStringLiteral("insert into operator(name,true_name,pass_word,passwd,power) "
                             "values('night','Night','%1','%1',1)")
                  .arg(old));
    std::vector<double> upgrades;
    for (int i = -1; i < runs; ++i) {
        side.exec(QStringLiteral("update operator set pass_word = '%1', passwd = '%1' where name = 'night'")
                      .arg(old));
        QElapsedTimer t;
        t.start();
        OperatorLogin::verify(dm.Q_select, QStringLiteral("night"), QStringLiteral("night1"));
        if (i >= 0)
            upgrades.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    dm.Conn.close();

    const bool met = report("login", login) & report("upgrade", figure(std::move(upgrades)));
    std::printf("login    processor time %.1f ms a login\n", cpuPerLogin);
    return parser.isSet(checkOption) && !met ? 1 : 0;
}
