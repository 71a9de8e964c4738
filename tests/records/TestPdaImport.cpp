// The PDA file: its line decoded, loaded into unlock_log with skips, corrections and duplicates, the
// views of the PDA screen, a fuzzed set of lines, and the screen itself.

#include "RecordsDesk.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/ListReportPreview.h"
#include "gui/records/RecordScreens.h"
#include "gui/records/TForm_print_unlock.h"
#include "platform/IniFile.h"
#include "records/PdaImport.h"

#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTest>
#include <QTimeEdit>

using namespace PdaImport;

namespace {

// A record of 22 hexadecimal characters.
QString record(const char* kind, quint32 serial, int y, int mo, int d, int h, int mi, int s)
{
    // Gives two upper-case hex digits with a leading zero, so every field keeps a fixed width.
    auto hex = [](int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); };
    // Builds the 22 characters: a 2-character kind, 8 hex digits of serial, then year, month, day,
    // hour, minute and second in two hex digits each. For example, record("10", 7, 24, 5, 6, 9, 0,
    // 0) gives "1000000007180506090000".
    return QLatin1String(kind) + QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper() +
           hex(y) + hex(mo) + hex(d) + hex(h) + hex(mi) + hex(s);
}

// The first line of data.txt: what the load does not read is filled with letters.
QString pdaLine(const char* address, const char* collected, const QStringList& records)
{
    // The header is 11 + 6 + 4 + 12 + 13 = 36 characters: the address sits at 11 and the
    // collection time at 21. Each record is followed by 23 filler characters, so record k starts
    // at 36 + 45k.
    QString line = QStringLiteral("PDAEXPORT01") + QLatin1String(address) + QStringLiteral("XXXX") +
                   QLatin1String(collected) + QStringLiteral("ZZZZZZZZZZZZZ");
    for (const QString& r : records)
        line += r + QString(23, u'-');
    return line;
}

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return RecordsDesk::at(y, mo, d, h, mi, s);
}

struct PdaDesk : RecordsDesk
{
    QString file = path(QStringLiteral("data.txt"));

    // Writes the file as Latin-1 with CRLF after the first line. By default a second line is added
    // to show that only the first one is decoded.
    void writeFile(const QString& firstLine, const QString& more = QStringLiteral("second line ignored\r\n"))
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write((firstLine + QStringLiteral("\r\n") + more).toLatin1());
    }

    struct Row
    {
        qint64 cardNo;
        QString roomNo;
        int typeId;
        QString type;
        QDateTime opened;
        QDateTime collected;
    };
    // Opens the given view of unlock_log and copies each row's columns, so that the tests compare
    // exactly what that view shows.
    QList<Row> rows(const OpeningRecordStore::UnlockLogView& view)
    {
        DataSet set;
        OpeningRecordStore::OpenView(DataM(), set, view);
        QList<Row> result;
        for (int r = 0; r < set.recordCount(); ++r)
            result.append({set.value(r, QStringLiteral("card_no")).toLongLong(),
                           set.value(r, QStringLiteral("room_no")).toString(),
                           set.value(r, QStringLiteral("card_type_id")).toInt(),
                           set.value(r, QStringLiteral("card_type")).toString(),
                           set.value(r, QStringLiteral("unlock_time")).toDateTime(),
                           set.value(r, QStringLiteral("get_time")).toDateTime()});
        return result;
    }
};

} // namespace

class TestPdaImport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodesLines_data();
    void decodesLines();
    void loadsRecordsOnce();
    void failuresKeepTheRowsBefore_data();
    void failuresKeepTheRowsBefore();
    void loadsDeleteWhatTheScreenShows();
    void fuzzedLinesNeverCrash();
    void readsCharacterPositionsWhateverTheEncoding_data();
    void readsCharacterPositionsWhateverTheEncoding();
    void screenLoadsFiltersAndPrints();
};

void TestPdaImport::decodesLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QDateTime>("collected");
    QTest::addColumn<QList<QDateTime>>("opened");
    QTest::addColumn<int>("emptySlots");
    QTest::addColumn<bool>("failed");
    const char* address = "020A07";
    // Address 020A07 gives room "21007": building 2, floor 10, then the room index as two digits.
    QTest::newRow("building 2, floor 10, index 7")
        << pdaLine(address, "240506143015", {}) << QStringLiteral("21007") << at(2024, 5, 6, 14, 30, 15)
        << QList<QDateTime>{} << 0 << false;
    QTest::newRow("building 1, floor 12, index 3")
        << pdaLine("010C03", "240506143015", {}) << QStringLiteral("11203") << at(2024, 5, 6, 14, 30, 15)
        << QList<QDateTime>{} << 0 << false;
    // Kind byte FF, month 00 and day 00 each mark a slot as empty. Empty slots are counted, not
    // turned into records.
    QTest::newRow("empty slots: FF, month 00, day 00")
        << pdaLine(address, "240506143015",
                   {record("FF", 1, 24, 5, 6, 1, 2, 3), record("00", 2, 24, 0, 6, 1, 2, 3),
                    record("00", 3, 24, 5, 0, 1, 2, 3), record("00", 4, 24, 5, 6, 1, 2, 3)})
        << QStringLiteral("21007") << at(2024, 5, 6, 14, 30, 15) << QList<QDateTime>{at(2024, 5, 6, 1, 2, 3)}
        << 3 << false;
    // Out-of-range fields are corrected rather than rejected: the expected record has month 1, day
    // 1, hour 1, minute 0 and second 0.
    QTest::newRow("corrections: day 32, hour 25, minute 61, month 13, second 61")
        << pdaLine(address, "240506143015", {record("00", 4, 24, 13, 32, 25, 61, 61)})
        << QStringLiteral("21007") << at(2024, 5, 6, 14, 30, 15) << QList<QDateTime>{at(2024, 1, 1, 1, 0, 0)}
        << 0 << false;
    // Hour 24 and, in the next row, minute 60 are errors, not corrections. The records decoded
    // before the bad one are still returned with the error.
    QTest::newRow("hour 24 fails after the record before")
        << pdaLine(address, "240506143015",
                   {record("00", 4, 24, 5, 6, 1, 2, 3), record("00", 5, 24, 5, 6, 24, 0, 0)})
        << QStringLiteral("21007") << at(2024, 5, 6, 14, 30, 15) << QList<QDateTime>{at(2024, 5, 6, 1, 2, 3)}
        << 0 << true;
    QTest::newRow("minute 60 fails") << pdaLine(address, "240506143015",
                                                {record("00", 5, 24, 5, 6, 2, 60, 0)})
                                     << QStringLiteral("21007") << at(2024, 5, 6, 14, 30, 15)
                                     << QList<QDateTime>{} << 0 << true;
    // 31 characters end before the full collection time, so no header is produced.
    QTest::newRow("line too short for the header")
        << QStringLiteral("PDAEXPORT01020A07XXXX2405061430") << QString() << QDateTime() << QList<QDateTime>{}
        << 0 << true;
    QTest::newRow("collection time not decimal") << pdaLine(address, "24050614301F", {}) << QString()
                                                 << QDateTime() << QList<QDateTime>{} << 0 << true;
    // A partial record after a valid header gives an error but keeps the header.
    QTest::newRow("record cut short")
        << pdaLine(address, "240506143015", {}) + QStringLiteral("0000000001") << QStringLiteral("21007")
        << at(2024, 5, 6, 14, 30, 15) << QList<QDateTime>{} << 0 << true;
    QTest::newRow("record not hexadecimal")
        << pdaLine(address, "240506143015", {QStringLiteral("00GG000000180506010203")})
        << QStringLiteral("21007") << at(2024, 5, 6, 14, 30, 15) << QList<QDateTime>{} << 0 << true;
    QStringList many;
    for (int i = 0; i < 500; ++i)
        many.append(record("10", quint32(i), 24, 5, 6, 1, i % 60, 0));
    QList<QDateTime> first498;
    for (int i = 0; i < 498; ++i)
        first498.append(at(2024, 5, 6, 1, i % 60, 0));
    // Of 500 records, only the first 498 are decoded, and the extra two do not cause an error.
    QTest::newRow("at most 498 records") << pdaLine(address, "240506143015", many) << QStringLiteral("21007")
                                         << at(2024, 5, 6, 14, 30, 15) << first498 << 0 << false;
}

void TestPdaImport::decodesLines()
{
    QFETCH(QString, line);
    QFETCH(QString, room);
    QFETCH(QDateTime, collected);
    QFETCH(QList<QDateTime>, opened);
    QFETCH(int, emptySlots);
    QFETCH(bool, failed);
    const DecodedLine d = decodeLine(line);
    // Failure is signalled only by a non-empty error text. A header is expected exactly when the
    // row names a room, so a header and an error can both be present.
    QCOMPARE(!d.error.isEmpty(), failed);
    QCOMPARE(d.header.has_value(), !room.isEmpty());
    if (d.header) {
        QCOMPARE(d.header->roomNo, room);
        QCOMPARE(d.header->collected, collected);
    }
    QList<QDateTime> times;
    for (const Record& r : d.records)
        times.append(r.opened);
    QCOMPARE(times, opened);
    QCOMPARE(d.emptySlots, emptySlots);
}

void TestPdaImport::loadsRecordsOnce()
{
    PdaDesk desk;
    // The kinds' names: kind 1 (kind bytes 10-1F) and kind 3 (30-3F).
    const QString kind1 = cfg::cardTypes()[1].card_name;
    const QString kind3 = cfg::cardTypes()[3].card_name;
    QVERIFY(!kind1.isEmpty());
    // Six slots: two identical kind-10 records for serial 7 at 09:00 (one duplicate), one at
    // 07:00, kind 35, kind F2, and a month-00 slot that is empty. That leaves 4 rows to insert.
    desk.writeFile(pdaLine("020A07", "240506143015",
                           {record("35", 9, 24, 5, 6, 8, 0, 0), record("10", 7, 24, 5, 6, 9, 0, 0),
                            record("10", 7, 24, 5, 6, 7, 0, 0), record("F2", 1, 24, 5, 6, 6, 0, 0),
                            record("10", 7, 24, 5, 6, 9, 0, 0), record("00", 8, 24, 0, 6, 9, 0, 0)}));
    ViewState state;
    const LoadResult load = Load(DataM(), desk.file, state);

    QVERIFY2(load.ok, qPrintable(load.detail));
    QCOMPARE(load.inserted, 4);
    QCOMPARE(load.duplicates, 1);
    QCOMPARE(load.emptySlots, 1);
    // After a good load the view switches to the file's room.
    QCOMPARE(state.view.kind, OpeningRecordStore::UnlockLogView::Kind::Room);
    QCOMPARE(state.view.roomNo, QStringLiteral("21007"));
    const auto rows = desk.rows(state.view);
    // By kind byte, then opening time.
    const QList<int> kinds{0x10, 0x10, 0x35, 0xF2};
    const QList<QDateTime> times{at(2024, 5, 6, 7, 0), at(2024, 5, 6, 9, 0), at(2024, 5, 6, 8, 0),
                                 at(2024, 5, 6, 6, 0)};
    const QStringList names{kind1, kind1, kind3, QStringLiteral("PDA")};
    QCOMPARE(rows.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(rows[i].typeId, kinds[i]);
        QCOMPARE(rows[i].opened, times[i]);
        QCOMPARE(rows[i].type, names[i]);
        QCOMPARE(rows[i].roomNo, QStringLiteral("21007"));
        QCOMPARE(rows[i].collected, at(2024, 5, 6, 14, 30, 15));
    }
    // Loaded rows carry no issue row, so issue_log_id stays 0 on all of them.
    QCOMPARE(desk.scalar(QStringLiteral("select max(issue_log_id) from unlock_log")).toInt(), 0);
    // The same file again: the room's rows are replaced by the same rows.
    const LoadResult again = Load(DataM(), desk.file, state);
    // The second load first deletes the 4 rows the room view shows, then inserts the same 4, so
    // the table still holds 4.
    QCOMPARE(again.deleted, 4);
    QCOMPARE(again.inserted, 4);
    QCOMPARE(desk.count(QStringLiteral("unlock_log")), 4);
}

void TestPdaImport::failuresKeepTheRowsBefore_data()
{
    // A null string means no file is written; an empty-but-present file is written as the
    // CRLF-only content.
    QTest::addColumn<QString>("content"); // empty: no file at all
    QTest::addColumn<int>("rowsKept");
    QTest::newRow("missing file") << QString() << 0;
    QTest::newRow("empty file") << QStringLiteral("\r\n") << 0;
    QTest::newRow("line too short") << QStringLiteral("PDAEXPORT01020A07") << 0;
    // Records 1 and 2 are inserted, record 3 fails on hour 24, and record 4 is never reached. The
    // 2 rows written before the failure are kept.
    QTest::newRow("hour 24") << pdaLine(
                                    "020A07", "240506143015",
                                    {record("10", 1, 24, 5, 6, 1, 0, 0), record("10", 2, 24, 5, 6, 2, 0, 0),
                                     record("10", 3, 24, 5, 6, 24, 0, 0), record("10", 4, 24, 5, 6, 3, 0, 0)})
                             << 2;
}

void TestPdaImport::failuresKeepTheRowsBefore()
{
    QFETCH(QString, content);
    QFETCH(int, rowsKept);
    PdaDesk desk;
    // Passing an empty second part writes the content alone, with no second line.
    if (!content.isNull())
        desk.writeFile(content, QString());
    ViewState state;
    const LoadResult load = Load(DataM(), desk.file, state);
    QVERIFY(!load.ok);
    QVERIFY(!load.detail.isEmpty());
    QCOMPARE(load.inserted, rowsKept);
    QCOMPARE(desk.count(QStringLiteral("unlock_log")), rowsKept);
    // A failed load leaves the view where it was, here the starting All view.
    QCOMPARE(state.view.kind, OpeningRecordStore::UnlockLogView::Kind::All); // the view stays
}

void TestPdaImport::loadsDeleteWhatTheScreenShows()
{
    PdaDesk desk;
    // Rows from before this run (a patrol collection, another room) go at the first load.
    desk.exec(QStringLiteral("insert into unlock_log(card_no,room_no,card_type_id,card_type,unlock_time) "
                             "values(1,'99999',18,'x','2024-05-01T10:00:00.000')"));
    ViewState state;
    desk.writeFile(pdaLine("010105", "240506143015", {record("10", 1, 24, 5, 6, 1, 0, 0)}));
    QVERIFY(Load(DataM(), desk.file, state).ok);
    // The first load, with the All view, deletes that earlier row as well, leaving only the new
    // one.
    QCOMPARE(desk.count(QStringLiteral("unlock_log")), 1);
    // A second room: only the rows now shown (room 1105's) are deleted first.
    desk.writeFile(pdaLine("010106", "240506143015", {record("10", 2, 24, 5, 6, 2, 0, 0)}));
    QVERIFY(Load(DataM(), desk.file, state).ok);
    // The view is now room 1105, so only its row is deleted before room 1106's row goes in.
    QCOMPARE(desk.count(QStringLiteral("unlock_log")), 1);
    QCOMPARE(desk.scalar(QStringLiteral("select room_no from unlock_log")).toString(),
             QStringLiteral("1106")); // building 1, floor 1, index 06
    // With the opening-time filter shown, the next load deletes the rows of that period, of any room.
    state.view = {OpeningRecordStore::UnlockLogView::Kind::Period, QString(), at(2024, 5, 6, 0, 0),
                  at(2024, 5, 6, 23, 59, 59)};
    QCOMPARE(desk.rows(state.view).size(), 1);
    desk.writeFile(pdaLine("010107", "240506143015", {record("10", 3, 24, 5, 7, 2, 0, 0)}));
    // With the period view, the row of room 1106 dated 6 May is deleted. The new record dated 7
    // May for room 1107 is then inserted.
    const LoadResult load = Load(DataM(), desk.file, state);
    QCOMPARE(load.deleted, 1);
    QCOMPARE(desk.count(QStringLiteral("unlock_log")), 1);
    QCOMPARE(desk.scalar(QStringLiteral("select room_no from unlock_log")).toString(),
             QStringLiteral("1107"));
}

void TestPdaImport::fuzzedLinesNeverCrash()
{
    const QString valid = pdaLine("020A07", "240506143015",
                                  {record("10", 1, 24, 5, 6, 1, 0, 0), record("F2", 2, 24, 2, 29, 23, 59, 59),
                                   record("00", 3, 24, 5, 0, 1, 0, 0)});
    // The alphabet mixes hex digits, letters that are not hex, separators, a control character, a
    // CJK character and NUL.
    const QString alphabet = QStringLiteral("0123456789ABCDEFabcdefFG -:\t\x7f") + QChar(0x4E2D) + QChar(0);
    // A fixed seed makes every run try the same 20000 mutated lines.
    QRandomGenerator random(20240506);
    int decoded = 0;
    for (int i = 0; i < 20000; ++i) {
        QString line = valid;
        // Each line gets 1 to 11 random edits: replace a character, cut the line at a position, or
        // insert a character.
        const int edits = random.bounded(1, 12);
        for (int e = 0; e < edits; ++e) {
            const int where = random.bounded(int(line.size()) + 1);
            switch (random.bounded(3)) {
            case 0:
                if (where < line.size())
                    line[where] = alphabet[random.bounded(int(alphabet.size()))];
                break;
            case 1:
                line.truncate(where);
                break;
            default:
                line.insert(where, alphabet[random.bounded(int(alphabet.size()))]);
                break;
            }
        }
        // Whatever the line, decoding must return only valid opening times and never more than
        // kMaxRecords records. At least one mutated line must still decode without error.
        const DecodedLine d = decodeLine(line);
        for (const Record& r : d.records)
            QVERIFY(r.opened.isValid());
        QVERIFY(d.records.size() <= kMaxRecords);
        if (d.error.isEmpty())
            ++decoded;
    }
    QVERIFY(decoded > 0);
    // Lines of nothing but noise, of any length.
    for (int i = 0; i < 2000; ++i) {
        QString noise;
        const int length = random.bounded(0, 300);
        for (int c = 0; c < length; ++c)
            noise.append(QChar(char16_t(random.bounded(1, 0xFFFF))));
        const DecodedLine d = decodeLine(noise);
        // Noise must always end in an error or a header, never in neither.
        QVERIFY(!d.error.isEmpty() || d.header);
    }
}

// Positions count characters: a handheld's Chinese filler (GB18030/GBK, two bytes a character, or
// UTF-8, three) in the parts the load does not read shifts no field.
void TestPdaImport::readsCharacterPositionsWhateverTheEncoding_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::newRow("latin letters") << QString();
    QTest::newRow("GBK filler") << QStringLiteral("GB18030");
    QTest::newRow("UTF-8 filler") << QStringLiteral("UTF-8");
}

void TestPdaImport::readsCharacterPositionsWhateverTheEncoding()
{
    QFETCH(QString, encoding);
    PdaDesk desk;
    const QStringList records{record("00", 0x0A0B0C0D, 24, 5, 6, 9, 12, 0),
                              record("F5", 0x01020304, 24, 5, 6, 22, 0, 30)};
    QString line;
    if (encoding.isEmpty()) {
        line = pdaLine("010105", "240506143000", records);
    } else {
        // The Chinese filler has the same character counts as the Latin parts it replaces (11, 4,
        // 13 and 23), so every field starts at the same character position even though its byte
        // position shifts.
        line = QStringLiteral("掌上机导出开锁记录数据") + QStringLiteral("010105") +
               QStringLiteral("记录时间") + QStringLiteral("240506143000") + QString(13, QChar(0x7A7A));
        for (const QString& r : records)
            line += r + QString(23, QChar(0x9501));
    }
    QByteArray bytes;
    if (encoding.isEmpty()) {
        bytes = line.toLatin1();
    } else {
        QStringEncoder encoder(encoding.toLatin1().constData());
        QVERIFY(encoder.isValid());
        bytes = encoder.encode(line);
        // Checks that the encoding really used several bytes for the filler; otherwise the test
        // would not shift any byte positions.
        QVERIFY(bytes.size() > line.size() + 40);
    }
    QFile f(desk.file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A second line of 200 '#' characters follows; only the first line is decoded.
    f.write(bytes + "\r\n" + QByteArray(200, '#') + "\r\n");
    f.close();

    ViewState state;
    const LoadResult result = Load(DataM(), desk.file, state);
    QVERIFY2(result.ok, qPrintable(result.detail));
    // Address 010105 gives room "1105".
    QCOMPARE(result.header->roomNo, QStringLiteral("1105")); // building 1, floor 1, room index 05
    QCOMPARE(result.header->collected, at(2024, 5, 6, 14, 30));
    QCOMPARE(result.inserted, 2);
    QCOMPARE(result.insertedRows.value(0).cardNo, qint64(0x0A0B0C0D));
    QCOMPARE(result.insertedRows.value(1).unlockTime, at(2024, 5, 6, 22, 0, 30));
}

void TestPdaImport::screenLoadsFiltersAndPrints()
{
    PdaDesk desk;
    Tform_main console;
    installRecordScreens(console);
    // installRecordScreens creates the screen as a child of the console, found here by its object
    // name.
    auto* screen = console.findChild<TForm_print_unlock*>(QStringLiteral("Form_print_unlock"));
    QVERIFY(screen);
    // The file path is given before the command opens the screen; the file itself is written just
    // after.
    screen->setFile(desk.file);
    desk.writeFile(pdaLine("020A07", "240506143015",
                           {record("10", 7, 24, 5, 6, 9, 0, 0), record("10", 8, 24, 5, 5, 9, 0, 0),
                            record("F2", 1, 24, 5, 6, 6, 0, 0)}));
    // The PDA3 command shows the screen with its title text and sets the first date picker to
    // today's date on the desk's clock.
    console.RunCommand(QStringLiteral("PDA3"));
    QVERIFY(screen->isVisible());
    QCOMPARE(screen->windowTitle(), cfg::texts().form(57));
    QCOMPARE(screen->DateTimePicker3->date(), desk.clock.now().date());

    // Button1 loads the file: the room goes into Edit1 and the collection time into
    // DateTimePicker2. All three records are shown, since the day-5 record is still in the room
    // view.
    screen->Button1Click();
    QVERIFY(screen->lastLoad().ok);
    QCOMPARE(screen->Edit1->text(), QStringLiteral("21007"));
    QCOMPARE(screen->DateTimePicker2->time(), QTime(14, 30, 15));
    QCOMPARE(screen->table().recordCount(), 3);

    // The opening-time filter: 6 May only.
    screen->DateTimePicker3->setDate(QDate(2024, 5, 6));
    screen->DateTimePicker4->setTime(QTime(0, 0));
    screen->DateTimePicker5->setDate(QDate(2024, 5, 6));
    screen->DateTimePicker6->setTime(QTime(23, 59, 59));
    // Button6 applies the 6 May filter, which drops the record dated 5 May.
    screen->Button6Click();
    QCOMPARE(screen->table().recordCount(), 2);

    QList<QStringList> shown;
    // The presenter captures the report rows instead of showing a preview. Both Button3 and
    // Button4 must print the 2 filtered rows, first the card type name, then "PDA".
    ListReportPreview::setPresenter([&](const ListReport& report) { shown = report.rows(); });
    screen->Button3Click();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].value(0), cfg::cardTypes()[1].card_name);
    QCOMPARE(shown[1].value(0), QStringLiteral("PDA"));
    shown.clear();
    screen->Button4Click();
    QCOMPARE(shown.size(), 2);
    // An empty presenter is set afterwards, so the capture does not outlive this test.
    ListReportPreview::setPresenter({});

    // A broken file: the message, and the rows written before stay.
    desk.writeFile(QStringLiteral("short"));
    MessageBox::resetRecord();
    screen->Button1Click();
    // A broken file shows the PDA import error text. Closing the screen must leave the console
    // enabled.
    QCOMPARE(MessageBox::lastText(), PdaImport::errorText());
    screen->close();
    QVERIFY(console.isEnabled());
}

QTEST_MAIN(TestPdaImport)
#include "TestPdaImport.moc"
