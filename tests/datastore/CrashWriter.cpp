// Records guest cards into a database (a file, or a connection string) as fast as it can and prints each
// card's serial once InsertIssueLog has returned (its record committed). The power-loss test kills it
// mid-way; the backup tests copy the database while it writes.
#include "config/TSystem.h"
#include "datastore/ConnectionString.h"
#include "datastore/TDataM.h"
#include "platform/WallClock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    TSystem::LoadSettings();
    TDataM dm;
    const QString target = QString::fromLocal8Bit(argv[1]);
    dm.OpenConnection(target.startsWith(QLatin1String("Provider=")) ? target
                                                                    : ConnectionString::buildJet(target));
    const QDateTime in = WallClock::fromSystem();
    for (int serial = 1; serial < 1000000; ++serial) {
        IssueRecord record;
        record.serial = serial;
        record.publishOperator = QStringLiteral("writer");
        record.imageHex = QStringLiteral("%1").arg(serial, 64, 10, QLatin1Char('0'));
        record.roomNo = QStringLiteral("10101");
        record.cardTypeName = QStringLiteral("GuestCard");
        record.holderName = QStringLiteral("guest");
        record.checkin = in;
        record.checkout = in.addDays(1);
        if (!dm.InsertIssueLog(record))
            return 1;
        std::printf("%d\n", serial);
        std::fflush(stdout);
    }
    return 0;
}
