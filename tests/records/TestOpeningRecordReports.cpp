// The opening-record reports written to PDF and read back with pdftotext: bands, captions and every
// record of a collection in the report's order.

#include "RecordsDesk.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/OpeningRecordStore.h"
#include "gui/records/OpeningRecordReports.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace DataCards;
using Kind = OpeningRecordReports::Kind;

// Lets the report kind be a column of the data-driven test.
Q_DECLARE_METATYPE(OpeningRecordReports::Kind)

namespace {

// The text of a PDF, page by page, as pdftotext lays it out.
QStringList pdfPages(const QString& file)
{
    // Runs pdftotext with layout kept, UTF-8 output and "-" so the text comes on standard output.
    // A timeout of 30 s, or a non-zero exit, returns no pages, which then fails the page-count
    // comparison.
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                             QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, so splitting leaves an empty piece after the last
    // page, which is dropped.
    QStringList pages = QString::fromUtf8(tool.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Card number and opening time of every detail line, in the order printed.
QList<std::pair<qint64, QString>> detailLines(const QStringList& pages)
{
    // Matches a detail line by its tail: a card number, an optional run of room digits, the
    // opening time, then a second timestamp ending the line. Captions and band text have no such
    // pair of times, so they never match. Group 1 is the card number and group 3 the opening time.
    static const QRegularExpression line(QStringLiteral(
        "(\\d+)\\s+(\\d*)\\s+(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\\s+\\d{4}-\\d\\d-\\d\\d "
        "\\d\\d:\\d\\d:\\d\\d\\s*$"));
    QList<std::pair<qint64, QString>> found;
    for (const QString& page : pages)
        for (const QString& text : page.split(u'\n'))
            if (const auto m = line.match(text); m.hasMatch())
                found.append({m.captured(1).toLongLong(), m.captured(3)});
    return found;
}

} // namespace

class TestOpeningRecordReports : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void collectedRecordsInReportOrder_data();
    void collectedRecordsInReportOrder();
    void emptyReportHasItsBands();

private:
    // Created once per test object; each test writes its PDF into it under a fixed name,
    // overwriting the previous one.
    QTemporaryDir m_dir;
};

void TestOpeningRecordReports::initTestCase()
{
    // Skipping in initTestCase skips every test of this class, since each one reads its PDF back
    // through pdftotext.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils, scripts/deps.sh) is not installed");
}

void TestOpeningRecordReports::collectedRecordsInReportOrder_data()
{
    QTest::addColumn<Screen>("screen");
    QTest::addColumn<Kind>("kind");
    // Entries are stored as numbers and turned into text in the test, after RecordsDesk has loaded
    // the texts.
    QTest::addColumn<int>("titleEntry"); // "label" entries, read once the desk's texts are loaded
    QTest::addColumn<int>("openedEntry");
    QTest::newRow("opening records") << Screen::LockOpening << Kind::Collected
                                     << int(Label::OpeningRecordsTitle) << int(RecordText::ColumnOpened);
    QTest::newRow("patrol records") << Screen::Patrol << Kind::Patrol << int(Label::PatrolRecordsTitle)
                                    << int(Label::PatrolTime);
}

void TestOpeningRecordReports::collectedRecordsInReportOrder()
{
    QFETCH(Screen, screen);
    QFETCH(Kind, kind);
    QFETCH(int, titleEntry);
    QFETCH(int, openedEntry);
    // The desk is constructed before cfg::texts() is read on the next line.
    RecordsDesk desk;
    const QString title = cfg::texts().label(titleEntry);
    const QString openedCaption = cfg::texts().label(openedEntry);
    // 380 records are enough to fill several pages, as checked further down.
    QList<Opening> written = LockDataCard::randomRecords(380, 5, RecordsDesk::at(2024, 4, 1, 0, 0));
    if (screen == Screen::Patrol) // a patrol run of a few hundred patrol records
        for (Opening& r : written)
            r.kindByte = kPatrolKindByte;
    const auto set = desk.write(RecordsDesk::lockContents(0, written));
    ScriptedDesk operatorSide(desk.engine);
    desk.layOut(set, operatorSide);
    // Every written record must be counted by the collection before any report is made.
    QCOMPARE(desk.collect(screen, operatorSide).counted, 380);

    // Patrol records are printed from Q_xgk, the others from Q_tmp_log. The matching Open…ForPrint
    // call fills that data set before the report reads it.
    DataSet& rows = screen == Screen::Patrol ? DataM().Q_xgk : DataM().Q_tmp_log;
    if (screen == Screen::Patrol)
        OpeningRecordStore::OpenPatrolLogForPrint(DataM());
    else
        OpeningRecordStore::OpenTmpLogForPrint(DataM());
    // The report's print time is fixed so that the footer text can be matched exactly on each
    // page.
    const auto report = OpeningRecordReports::make(kind, rows, RecordsDesk::at(2024, 5, 6, 15, 0, 7));
    const QString file = m_dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    QVERIFY2(report->writePdf(file, &error), qPrintable(error));

    const QStringList pages = pdfPages(file);
    // The page count the report computes must match the pages pdftotext finds. More than five
    // pages makes the test cover captions repeated on later pages.
    QCOMPARE(pages.size(), report->pageCount());
    QVERIFY(pages.size() > 5);
    for (int p = 0; p < pages.size(); ++p) {
        const QString& page = pages[p];
        QVERIFY(page.contains(title));
        const TextTables& t = cfg::texts();
        for (const QString& caption :
             {t.label(RecordText::ColumnCardType), t.label(RecordText::ColumnCardNo),
              t.label(RecordText::ColumnRoomNo), openedCaption, t.label(Label::CollectedAt)})
            QVERIFY2(page.contains(caption), qPrintable(caption));
        QVERIFY(page.contains(t.label(Label::PrintedAtPrefix) + QStringLiteral("2024-05-06 15:00:07")));
        QVERIFY(page.contains(t.label(Label::PagePrefix) + QString::number(p + 1)));
    }

    // Every record once, in the report's order: by kind, then time (patrol: by time).
    QList<std::tuple<int, QString, qint64>> expected;
    // Reads the stored rows back from the database table the collection wrote: unlock_log for
    // patrol, tmp_unlock_log otherwise.
    for (const StoredRow& r : desk.rows(screen == Screen::Patrol ? QStringLiteral("unlock_log")
                                                                 : QStringLiteral("tmp_unlock_log")))
        expected.append({screen == Screen::Patrol ? 0 : r.cardTypeId,
                         r.unlockTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), r.cardNo});
    // Patrol rows all get kind 0, so they sort by time alone. Times are formatted as yyyy-MM-dd
    // HH:mm:ss, which sorts as text in time order. The stable sort keeps stored order for equal
    // keys, and the card-number check below relies on that order.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    const auto printed = detailLines(pages);
    // The same count as stored rows shows that no record is lost or printed twice across page
    // breaks.
    QCOMPARE(printed.size(), expected.size());
    for (int i = 0; i < printed.size(); ++i) {
        QCOMPARE(printed[i].second, std::get<1>(expected[i]));
        QCOMPARE(printed[i].first, std::get<2>(expected[i]));
    }
}

void TestOpeningRecordReports::emptyReportHasItsBands()
{
    RecordsDesk desk;
    OpeningRecordStore::OpenTmpLogForPrint(DataM());
    // A report over an empty log must still print one page with its title, column captions and
    // page number, but no detail line.
    const auto report =
        OpeningRecordReports::make(Kind::Pda, DataM().Q_tmp_log, RecordsDesk::at(2024, 5, 6, 15, 0, 7));
    const QString file = m_dir.filePath(QStringLiteral("empty.pdf"));
    QVERIFY(report->writePdf(file));
    const QStringList pages = pdfPages(file);
    QCOMPARE(pages.size(), 1);
    const TextTables& t = cfg::texts();
    QVERIFY(pages[0].contains(t.label(Label::OpeningRecordsTitle)));
    QVERIFY(pages[0].contains(t.label(RecordText::ColumnOpened)));
    QVERIFY(pages[0].contains(t.label(Label::PagePrefix) + u'1'));
    QVERIFY(detailLines(pages).isEmpty());
}

QTEST_MAIN(TestOpeningRecordReports)
#include "TestOpeningRecordReports.moc"
