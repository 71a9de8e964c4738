// The records of the key-service link: parsing and formatting, and cutting a byte stream into
// records with its noise and its size limit.

#include "keyservice/KeyRecord.h"

#include <QRandomGenerator>
#include <QTest>

using KeyRecord::Framer;

namespace {

// A framer's items as text for comparison: R:body, N (noise) or O (oversize).
QStringList itemsOf(const QList<Framer::Item>& items)
{
    // Only record items keep their body, decoded as UTF-8, so the test rows can spell a record's
    // contents, while noise and oversize items compare by kind alone and their bytes are never
    // checked.
    QStringList out;
    for (const Framer::Item& i : items)
        out.append(i.kind == Framer::Kind::Record  ? QStringLiteral("R:") + QString::fromUtf8(i.body)
                   : i.kind == Framer::Kind::Noise ? QStringLiteral("N")
                                                   : QStringLiteral("O"));
    return out;
}

} // namespace

class TestKeyRecord : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsesRecords_data();
    void parsesRecords();
    void refusesBodies_data();
    void refusesBodies();
    void formatKeepsTheFramingIntact();
    void framesAStream_data();
    void framesAStream();
    void limitsTheRecordSize();
    void survivesRandomBytes();
};

// Each field is split after its first two bytes into an ID and a value, so "RN10305" becomes
// RN=10305 and a bare "GN" becomes GN with an empty value. The rows also check that the last
// separator may be missing, a record ID may stand alone, and spaces inside a value are kept as
// they are.
void TestKeyRecord::parsesRecords_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("fields"); // "ID=value"
    QTest::newRow("key request") << QByteArray("KR|RN10305|GNSmith|K#2|") << "KR"
                                 << QStringList{"RN=10305", "GN=Smith", "K#=2"};
    QTest::newRow("no trailing separator")
        << QByteArray("KR|RN10305|KTN") << "KR" << QStringList{"RN=10305", "KT=N"};
    QTest::newRow("record alone") << QByteArray("LS") << "LS" << QStringList{};
    QTest::newRow("record and separator") << QByteArray("LA|") << "LA" << QStringList{};
    QTest::newRow("empty value") << QByteArray("KR|GN|RN1|") << "KR" << QStringList{"GN=", "RN=1"};
    QTest::newRow("utf-8 name") << QByteArray("KR|GN\xE5\xBC\xA0\xE4\xB8\x89|") << "KR"
                                << QStringList{u"GN=张三"_qs};
    QTest::newRow("value with spaces")
        << QByteArray("KR|GNAnna Maria |") << "KR" << QStringList{"GN=Anna Maria "};
}

void TestKeyRecord::parsesRecords()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, id);
    QFETCH(QStringList, fields);
    QString error;
    // The result is tested for truth and then dereferenced, and on failure the error text is what
    // QVERIFY2 prints.
    const auto record = KeyRecord::parse(body, &error);
    QVERIFY2(record, qPrintable(error));
    QCOMPARE(QString::fromLatin1(record->id), id);
    QStringList got;
    for (const KeyRecord::Field& f : record->fields)
        got.append(QString::fromLatin1(f.id) + u'=' + f.value);
    QCOMPARE(got, fields);
}

// Every row must be refused: a record ID that is not exactly two capital letters, a field shorter
// than its two-byte ID, a lower-case field ID, an empty field between two separators (unlike a
// trailing separator, which is accepted), a control byte inside a value, and a value that is not
// valid UTF-8.
void TestKeyRecord::refusesBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one character ID") << QByteArray("K|RN1|");
    QTest::newRow("small letters") << QByteArray("kr|RN1|");
    QTest::newRow("field shorter than its ID") << QByteArray("KR|R|");
    QTest::newRow("field ID small letters") << QByteArray("KR|rn1|");
    QTest::newRow("empty field in the middle") << QByteArray("KR||RN1|");
    // The literal is split after \x01 because a hex escape takes every hex digit that follows it,
    // and 'b' would otherwise become part of the escape.
    QTest::newRow("control character") << QByteArray("KR|GNa\x01"
                                                     "b|");
    QTest::newRow("not utf-8") << QByteArray("KR|GN\xFF\xFE|");
}

void TestKeyRecord::refusesBodies()
{
    QFETCH(QByteArray, body);
    QString error;
    // A refusal must give both an empty result and a non-empty reason, so a silent failure also
    // fails the test.
    QVERIFY(!KeyRecord::parse(body, &error));
    QVERIFY(!error.isEmpty());
}

// The value of CT holds a separator, STX, ETX and a newline. After the round trip it reads "abcd",
// so format leaves these characters out of values rather than escaping them. That is why exactly
// one STX and one ETX are found, at the two ends.
void TestKeyRecord::formatKeepsTheFramingIntact()
{
    KeyRecord::Record r;
    r.id = "KA";
    // add returns the record itself, which lets the three fields be chained. The literal is split
    // after \x02 because 'c' is a hex digit and would otherwise be read as part of the escape.
    r.add("AS", "OK")
        .add("CT", QStringLiteral("a|b\x02"
                                  "c\x03\nd"))
        .add("GN", u"王五"_qs);
    const QByteArray framed = KeyRecord::format(r);
    QCOMPARE(framed.front(), KeyRecord::kStx);
    QCOMPARE(framed.back(), KeyRecord::kEtx);
    QCOMPARE(framed.count(KeyRecord::kStx), 1);
    QCOMPARE(framed.count(KeyRecord::kEtx), 1);
    // parse takes a bare body, so the STX and ETX that format adds are cut off first with mid(1,
    // size - 2).
    const auto back = KeyRecord::parse(framed.mid(1, framed.size() - 2));
    QVERIFY(back);
    QCOMPARE(back->value("AS"), "OK");
    QCOMPARE(back->value("CT"), "abcd");
    QCOMPARE(back->value("GN"), u"王五"_qs);
}

// Bytes outside STX...ETX come out as noise items, except CR and LF between records, which vanish
// without an item. A second STX before an ETX turns the unfinished record into one noise item and
// starts over. A lone ETX is noise. A record still waiting for its ETX yields nothing yet.
void TestKeyRecord::framesAStream_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("one record") << QByteArray("\x02KR|RN1|\x03") << QStringList{"R:KR|RN1|"};
    QTest::newRow("line ends between")
        << QByteArray("\r\n\x02LA|\x03\r\n\x02LE|\x03") << QStringList{"R:LA|", "R:LE|"};
    QTest::newRow("text without framing") << QByteArray("KR|RN1|\n") << QStringList{"N"};
    QTest::newRow("noise then a record") << QByteArray("abc\x02LA|\x03") << QStringList{"N", "R:LA|"};
    QTest::newRow("record cut by the next")
        << QByteArray("\x02KR|RN1\x02LA|\x03") << QStringList{"N", "R:LA|"};
    QTest::newRow("ETX alone") << QByteArray("\x03") << QStringList{"N"};
    QTest::newRow("unfinished record") << QByteArray("\x02KR|RN1") << QStringList{};
}

void TestKeyRecord::framesAStream()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, items);
    Framer whole;
    QCOMPARE(itemsOf(whole.feed(bytes)), items);
    // The same bytes one at a time: framing never depends on how the bytes arrive.
    Framer pieces;
    QList<Framer::Item> got;
    for (char c : bytes)
        got += pieces.feed(QByteArray(1, c));
    QCOMPARE(itemsOf(got), items);
    // lastIndexOf gives -1 when the byte is absent. So in the "unfinished record" row STX is at 0
    // and ETX at -1, which means the framer must still be inside a record. With no STX at all, -1
    // is never greater, which means it must be outside.
    QCOMPARE(whole.insideRecord(), bytes.lastIndexOf('\x02') > bytes.lastIndexOf('\x03'));
}

void TestKeyRecord::limitsTheRecordSize()
{
    // A megabyte after STX without ETX: one oversize report, then the framer finds its feet at
    // the next ETX.
    Framer framer;
    // 1 << 20 is 1,048,576 bytes, far beyond the limit. The framer reports a single O for the
    // whole run, not one per chunk, and leaves the record.
    QList<Framer::Item> items = framer.feed(QByteArray(1, KeyRecord::kStx) + QByteArray(1 << 20, 'A'));
    QCOMPARE(itemsOf(items), QStringList{"O"});
    QVERIFY(!framer.insideRecord());
    // The remaining "AAAA" up to the first ETX is dropped without another item, and the record
    // after it frames normally.
    QCOMPARE(itemsOf(framer.feed("AAAA\x03\x02LA|\x03")), QStringList{"R:LA|"});
    // The same without any STX.
    Framer noise;
    // Noise is bounded too: an overlong run without framing becomes O, not N.
    QCOMPARE(itemsOf(noise.feed(QByteArray(1 << 20, 'B'))), QStringList{"O"});
    // A record exactly at the limit passes.
    Framer limit;
    // "KR|GN" is 5 bytes, so the body is exactly kMaxRecordBytes long. value(0) gives an empty
    // string if no item came out, so the comparison fails instead of indexing out of range.
    const QByteArray body = "KR|GN" + QByteArray(KeyRecord::kMaxRecordBytes - 5, 'x');
    QCOMPARE(itemsOf(limit.feed("\x02" + body + "\x03")).value(0).left(2), "R:");
}

void TestKeyRecord::survivesRandomBytes()
{
    // Random bytes with STX and ETX sprinkled in, fed in random pieces: every record that comes
    // out is within the limit, and whatever parses formats back to the same record.
    QRandomGenerator random(20261212);
    // The seed is fixed, so a failing round can be reproduced byte for byte.
    for (int round = 0; round < 200; ++round) {
        // The constructor argument sets the limit to 256, and the check below relies on it: no
        // item body, of any kind, may be longer.
        Framer framer(256);
        QByteArray bytes(int(random.bounded(2000)), Qt::Uninitialized);
        for (char& c : bytes) {
            // About 5 in 100 bytes become STX, 5 become ETX and 10 a separator. The rest are
            // random bytes, which can themselves be STX or ETX.
            const quint32 roll = random.bounded(100u);
            c = roll < 5    ? KeyRecord::kStx
                : roll < 10 ? KeyRecord::kEtx
                : roll < 20 ? '|'
                            : char(random.bounded(256u));
        }
        for (qsizetype at = 0; at < bytes.size();) {
            // Pieces are 1 to 64 bytes long. std::min keeps the last slice inside the buffer, and
            // at may step past the end, which ends the loop.
            const qsizetype n = 1 + random.bounded(64);
            for (const Framer::Item& item :
                 framer.feed(QByteArrayView(bytes).sliced(at, std::min(n, bytes.size() - at)))) {
                QVERIFY(item.body.size() <= 256);
                if (item.kind != Framer::Kind::Record)
                    continue;
                QVERIFY(!item.body.contains(KeyRecord::kStx) && !item.body.contains(KeyRecord::kEtx));
                // Only bodies that parse are round-tripped. Only the ID and the number of fields
                // are compared, since format may leave characters out of values.
                if (const auto r = KeyRecord::parse(item.body)) {
                    const QByteArray again = KeyRecord::format(*r);
                    const auto back = KeyRecord::parse(again.mid(1, again.size() - 2));
                    QVERIFY(back);
                    QCOMPARE(back->id, r->id);
                    QCOMPARE(back->fields.size(), r->fields.size());
                }
            }
            at += n;
        }
    }
}

QTEST_GUILESS_MAIN(TestKeyRecord)
#include "TestKeyRecord.moc"
