// tolvane-lock-datacard: writes the data cards a lock would write, as 4K card dumps for the
// encoder emulator ("place FILE"), for tests, demonstrations and training.

#include "DataCardWriter.h"
#include "platform/FileSafety.h"
#include "platform/Release.h"
#include "platform/WallClock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

namespace {

enum ExitStatus { Success = 0, Failure = 1, Usage = 2 };

const char* const kDescription = R"(Writes the set of data cards a lock writes for its opening records.

The cards are Mifare Classic 4K dumps (4096 bytes, factory keys) named PREFIX-1.bin,
PREFIX-2.bin, ...; the encoder emulator takes each with "place FILE". Standard output lists
where every record went: card,block,kind,card_no,time (the kind byte in hexadecimal).

Records come from a CSV file (--records) or are made up from a seed (--random N --seed S).
CSV lines: KIND,CARD_NO,yyyy-MM-dd HH:mm:ss, or KIND,CARD_NO,YEAR,MONTH,DAY,HOUR,MINUTE,SECOND
with raw numbers (year - 2000), KIND being the card-kind byte as two hexadecimal digits.)";

int fail(const QString& message, int status = Failure)
{
    std::fputs(("tolvane-lock-datacard: " + message.toUtf8() + '\n').constData(), stderr);
    return status;
}

std::optional<DataCards::LockAddress> parseAddress(const QString& text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 3)
        return std::nullopt;
    DataCards::LockAddress a;
    quint8* fields[] = {&a.building, &a.floor, &a.roomIndex};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const uint v = parts[i].trimmed().toUInt(&ok);
        if (!ok || v > 255)
            return std::nullopt;
        *fields[i] = static_cast<quint8>(v);
    }
    return a;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvane-lock-datacard"));
    if (Release::answer(QCoreApplication::arguments()))
        return 0;
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption series(QStringLiteral("series"), QStringLiteral("0, 3 or 6 (default 0)."),
                                    QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("The lock's building,floor,room-index (default 1,1,1)."),
                                     QStringLiteral("B,F,R"), QStringLiteral("1,1,1"));
    const QCommandLineOption clock(QStringLiteral("clock"),
                                   QStringLiteral("The lock's clock, yyyy-MM-dd HH:mm (default now)."),
                                   QStringLiteral("TIME"));
    const QCommandLineOption records(QStringLiteral("records"), QStringLiteral("Records from a CSV file."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption random(QStringLiteral("random"), QStringLiteral("N records made up."),
                                    QStringLiteral("N"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of --random (default 1)."),
                                  QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption uid(QStringLiteral("uid"),
                                 QStringLiteral("Serial of the first card, 8 hexadecimal digits."),
                                 QStringLiteral("HEX8"), QStringLiteral("DA7A0001"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Prefix of the dump files."),
                                 QStringLiteral("PREFIX"), QStringLiteral("datacard"));
    parser.addOptions({series, address, clock, records, random, seed, uid, out});
    parser.process(app);

    LockDataCard::SetContents contents;
    bool ok = false;
    contents.series = parser.value(series).toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("--series takes 0, 3 or 6"), Usage);
    const auto lockAddress = parseAddress(parser.value(address));
    if (!lockAddress)
        return fail(QStringLiteral("--address takes building,floor,room-index, each 0-255"), Usage);
    contents.address = *lockAddress;
    contents.clock = parser.isSet(clock)
                         ? WallClock::parse(parser.value(clock), {QStringLiteral("yyyy-MM-dd")},
                                            {QStringLiteral("HH:mm:ss"), QStringLiteral("HH:mm")})
                         : WallClock::fromSystem();
    if (!contents.clock.isValid())
        return fail(QStringLiteral("--clock takes yyyy-MM-dd HH:mm"), Usage);
    contents.firstUid = parser.value(uid).toUInt(&ok, 16);
    if (!ok || parser.value(uid).size() != 8)
        return fail(QStringLiteral("--uid takes 8 hexadecimal digits"), Usage);

    if (parser.isSet(records) == parser.isSet(random))
        return fail(QStringLiteral("give either --records FILE or --random N"), Usage);
    if (parser.isSet(records)) {
        QFile file(parser.value(records));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        QString error;
        const auto parsed = LockDataCard::parseCsv(QString::fromUtf8(file.readAll()), &error);
        if (!parsed)
            return fail(QStringLiteral("%1: %2").arg(file.fileName(), error));
        contents.records = *parsed;
    } else {
        const int count = parser.value(random).toInt(&ok);
        if (!ok || count < 0)
            return fail(QStringLiteral("--random takes a number of records"), Usage);
        contents.records =
            LockDataCard::randomRecords(count, parser.value(seed).toUInt(), contents.clock.addDays(-7));
    }

    QString error;
    const auto set = LockDataCard::writeSet(contents, &error);
    if (!set)
        return fail(error);
    for (size_t k = 0; k < set->cards.size(); ++k) {
        const QString dump = QStringLiteral("%1-%2.bin").arg(parser.value(out)).arg(k + 1);
        if (const FileSafety::Outcome written = FileSafety::writeWhole(dump, set->cards[k].dump());
            !written.ok())
            return fail(QStringLiteral("cannot write %1").arg(written.detail));
    }
    for (int i = 0; i < set->placements.size(); ++i)
        std::fputs((LockDataCard::placementLine(set->placements[i], contents.records[i]) + u'\n')
                       .toUtf8()
                       .constData(),
                   stdout);
    return Success;
}
