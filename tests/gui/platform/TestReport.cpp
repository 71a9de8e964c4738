// The banded report: what a PDF of it says, page by page, read back with pdftotext; pages that read
// only their own rows; the same page breaks on screen, on a printer and in a PDF file.
#include "datastore/RowSource.h"
#include "gui/platform/Report.h"
#include "gui/platform/ReportPreview.h"

#include <QApplication>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

const QDateTime kPrinted(QDate(2024, 5, 6), QTime(14, 30, 5), Qt::UTC);

// Rows made up on the spot, noting every read.
class MadeUpRows : public RowSource
{
public:
    // Holds no data: each value is computed from its field name and row number, so a test can
    // rebuild any expected cell through textOf without keeping the rows.
    MadeUpRows(QStringList fields, int rows) : m_fields(std::move(fields)), m_rows(rows) {}
    int totalRows() override { return m_rows; }
    QStringList fieldNames() override { return m_fields; }
    // Each call is logged with the count asked for, even when rows past m_rows are cut off. So a
    // request at the end of the data still logs the full count but returns fewer rows.
    QList<QVariantList> readRows(int first, int count) override
    {
        reads.append({first, count});
        QList<QVariantList> rows;
        for (int row = first; row < std::min(first + count, m_rows); ++row) {
            QVariantList values;
            for (const QString& field : m_fields)
                values.append(valueOf(field, row));
            rows.append(values);
        }
        return rows;
    }
    // Fields ending in "time" give a date-time that grows by 61 seconds per row, plus an hour when
    // the field starts with 'o'. Other fields give their first three letters, a dash and the row
    // padded to three digits, e.g. "operator", row 7 gives "ope-007".
    static QVariant valueOf(const QString& field, int row)
    {
        if (field.endsWith(QStringLiteral("time")))
            return QDateTime(QDate(2024, 5, 6), QTime(0, 0), Qt::UTC)
                .addSecs(row * 61 + (field.startsWith('o') ? 3600 : 0));
        return QStringLiteral("%1-%2").arg(field.left(3)).arg(row, 3, 10, QLatin1Char('0'));
    }
    // The cell as the test expects to find it in the PDF: date-times in a yyyy-MM-dd HH:mm:ss
    // form, anything else as its plain string.
    static QString textOf(const QString& field, int row)
    {
        const QVariant v = valueOf(field, row);
        return v.typeId() == QMetaType::QDateTime
                   ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                   : v.toString();
    }

    // Public so tests can clear it and compare it. It holds one (first, count) pair per readRows
    // call, in call order.
    QList<QPair<int, int>> reads;

private:
    QStringList m_fields;
    int m_rows;
};

ReportDefinition ruledList()
{
    ReportDefinition d;
    d.title = QStringLiteral("System Log");
    d.columns = {{QStringLiteral("Event"), {QStringLiteral("remark")}, 3, Qt::AlignLeft},
                 {QStringLiteral("Time"), {QStringLiteral("the_time")}, 1.5, Qt::AlignLeft},
                 {QStringLiteral("Operator"), {QStringLiteral("operator")}, 1.2, Qt::AlignLeft}};
    d.ruled = true;
    return d;
}

// "Valid period" binds two fields under one caption, so fieldsOf gives five fields for four
// columns. Each row's in_time and out_time are expected one after the other.
ReportDefinition centredWithAPairedColumn()
{
    ReportDefinition d;
    d.title = QStringLiteral("Card Issue History");
    d.columns = {{QStringLiteral("Card No."), {QStringLiteral("card")}, 1, Qt::AlignHCenter},
                 {QStringLiteral("Room No."), {QStringLiteral("room")}, 1, Qt::AlignHCenter},
                 {QStringLiteral("Valid period"),
                  {QStringLiteral("in_time"), QStringLiteral("out_time")},
                  3,
                  Qt::AlignHCenter},
                 {QStringLiteral("Status"), {QStringLiteral("status")}, 1, Qt::AlignHCenter}};
    d.printTimePrefix = QStringLiteral("打印时间： ");
    d.pagePrefix = QStringLiteral("页数 ：");
    d.orientation = QPageLayout::Landscape;
    return d;
}

// Flattens column fields in column order. That order feeds MadeUpRows and is also the order the
// tests expect cells to appear within a row of the PDF.
QStringList fieldsOf(const ReportDefinition& d)
{
    QStringList fields;
    for (const ReportColumn& c : d.columns)
        fields += c.fields;
    return fields;
}

// The PDF's text, page by page, with pdftotext keeping each line of a page on one line.
QStringList pdfPages(const QString& pdf)
{
    // Output goes to stdout ("-"); -layout keeps each printed line on one text line, so the cells
    // of a row stay in reading order.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    // A timeout or failure yields no pages, so callers fail on the page count instead of hanging.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, which leaves a blank piece after the last page;
    // that piece is dropped next.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Each text found after the one before it; the first one missing, or an empty string.
QString firstMissingInOrder(const QString& text, const QStringList& expected)
{
    // Each search starts just past the previous match, so pieces must appear in order without
    // overlapping. E.g. text "a b a" with {"b", "a"}: "b" is found at 2, then "a" is searched from
    // 3 and found at 4, giving an empty result.
    qsizetype at = 0;
    for (const QString& piece : expected) {
        const qsizetype found = text.indexOf(piece, at);
        if (found < 0)
            return piece;
        at = found + piece.size();
    }
    return {};
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void pdfHoldsTitleHeadersRowsAndPageNumbersInOrder_data();
    void pdfHoldsTitleHeadersRowsAndPageNumbersInOrder();
    void reportOfNoRowsIsOnePageOfBands();
    void aPageReadsOnlyItsOwnRows();
    void printerAndPdfBreakPagesAlike();
    void previewShowsOnePageAtATime();
};

void TestReport::initTestCase()
{
    // Skipping in initTestCase skips every test function, including aPageReadsOnlyItsOwnRows,
    // which reads no PDF.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
}

void TestReport::pdfHoldsTitleHeadersRowsAndPageNumbersInOrder_data()
{
    QTest::addColumn<ReportDefinition>("definition");
    QTest::addColumn<int>("rows");
    QTest::newRow("ruled, portrait, 300 rows") << ruledList() << 300;
    QTest::newRow("centred, landscape, a pair under one caption, 200 rows")
        << centredWithAPairedColumn() << 200;
}

void TestReport::pdfHoldsTitleHeadersRowsAndPageNumbersInOrder()
{
    QFETCH(ReportDefinition, definition);
    QFETCH(int, rows);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    auto source = std::make_shared<MadeUpRows>(fieldsOf(definition), rows);
    Report report(definition, source, kPrinted);
    QString error;
    QVERIFY2(report.writePdf(pdf, &error), qPrintable(error));

    const QStringList pages = pdfPages(pdf);
    // Rows per page comes from the report itself, so the test holds no page geometry of its own.
    const int perPage = report.rowsPerPage(report.pageLayout());
    // Ceiling division, e.g. 300 rows at 40 per page gives 8 pages.
    QCOMPARE(pages.size(), (rows + perPage - 1) / perPage);
    QCOMPARE(report.pageCount(), pages.size());
    for (int page = 0; page < pages.size(); ++page) {
        // Per page, the expected order is: title, every caption, that page's cells row by row,
        // then the print-time prefix, print time, page prefix and page number.
        QStringList expected{definition.title};
        for (const ReportColumn& c : definition.columns)
            expected.append(c.caption);
        for (int row = page * perPage; row < std::min(rows, (page + 1) * perPage); ++row)
            for (const QString& field : fieldsOf(definition))
                expected.append(MadeUpRows::textOf(field, row));
        // Prefixes are trimmed because their surrounding spaces need not survive pdftotext's
        // layout.
        expected.append(definition.printTimePrefix.trimmed());
        expected.append(QStringLiteral("2024-05-06 14:30:05"));
        expected.append(definition.pagePrefix.trimmed());
        // The bare number is only searched after the page prefix, so a digit inside a cell earlier
        // on the page cannot satisfy it.
        expected.append(QString::number(page + 1));
        const QString missing = firstMissingInOrder(pages[page], expected);
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("page %1: \"%2\" missing or out of order in:\n%3")
                                .arg(page + 1)
                                .arg(missing, pages[page])));
    }
}

void TestReport::reportOfNoRowsIsOnePageOfBands()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("empty.pdf"));
    // With no rows the report still counts one page, holding only the title, header and footer
    // bands.
    Report report(ruledList(), std::make_shared<MadeUpRows>(fieldsOf(ruledList()), 0), kPrinted);
    QCOMPARE(report.pageCount(), 1);
    QVERIFY(report.writePdf(pdf));
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(firstMissingInOrder(pages[0],
                                 {"System Log", "Event", "Time", "Operator", "2024-05-06 14:30:05", "1"}),
             QString());
}

void TestReport::aPageReadsOnlyItsOwnRows()
{
    auto source = std::make_shared<MadeUpRows>(fieldsOf(ruledList()), 1000);
    Report report(ruledList(), source, kPrinted);
    const int perPage = report.rowsPerPage(report.pageLayout());
    // Clearing drops reads made during construction or rowsPerPage, so only pageImage's reads are
    // counted.
    source->reads.clear();
    report.pageImage(3, 96);
    // Page 3 reads from row 2 * perPage, so pageImage takes pages numbered from 1. It makes a
    // single read of exactly one page of rows.
    QCOMPARE(source->reads, (QList<QPair<int, int>>{{2 * perPage, perPage}}));

    QTemporaryDir dir;
    source->reads.clear();
    QVERIFY(report.writePdf(dir.filePath(QStringLiteral("all.pdf"))));
    // writePdf reads one block per page, in page order, each asking perPage rows; the last page's
    // request is not shortened.
    QCOMPARE(source->reads.size(), report.pageCount());
    for (int page = 0; page < source->reads.size(); ++page)
        QCOMPARE(source->reads[page], qMakePair(page * perPage, perPage));
}

void TestReport::printerAndPdfBreakPagesAlike()
{
    QTemporaryDir dir;
    auto source = std::make_shared<MadeUpRows>(fieldsOf(centredWithAPairedColumn()), 120);
    Report report(centredWithAPairedColumn(), source, kPrinted);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
    QVERIFY(report.print(printer));
    QVERIFY(report.writePdf(dir.filePath(QStringLiteral("written.pdf"))));
    const QStringList printed = pdfPages(dir.filePath(QStringLiteral("printed.pdf")));
    const QStringList written = pdfPages(dir.filePath(QStringLiteral("written.pdf")));
    // Both outputs must match pageCount, so the high-resolution printer breaks pages where
    // writePdf does.
    QCOMPARE(printed.size(), report.pageCount());
    QCOMPARE(written.size(), report.pageCount());
    // The last row of each page is the same on paper and in the file.
    const int perPage = report.rowsPerPage(report.pageLayout());
    for (int page = 0; page < printed.size(); ++page) {
        // Index of the last row on the page, e.g. with 25 per page, page 4 gives min(120, 125) - 1
        // = 119.
        const QString last =
            MadeUpRows::textOf(QStringLiteral("card"), std::min(120, (page + 1) * perPage) - 1);
        QVERIFY2(printed[page].contains(last) && written[page].contains(last), qPrintable(last));
    }
}

void TestReport::previewShowsOnePageAtATime()
{
    auto source = std::make_shared<MadeUpRows>(fieldsOf(ruledList()), 100);
    auto report = std::make_unique<Report>(ruledList(), source, kPrinted);
    const int pages = report->pageCount();
    // At least three pages, so the first, last and a middle page are all distinct.
    QVERIFY(pages > 2);
    ReportPreview preview(std::move(report));
    // The preview lives on the stack, so it must not delete itself when closed.
    preview.setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(preview.pageCount(), pages);
    QCOMPARE(preview.currentPage(), 1);
    QVERIFY(!preview.B_prior->isEnabled());
    source->reads.clear();
    preview.B_last->click();
    QCOMPARE(preview.currentPage(), pages);
    QVERIFY(!preview.B_next->isEnabled());
    // Jumping to the last page renders only that page, costing one read.
    QCOMPARE(source->reads.size(), 1); // the last page only
    // A page beyond the end is clamped to the last page.
    preview.showPage(pages + 5);
    QCOMPARE(preview.currentPage(), pages);
    // Setting the spin box alone moves the preview to that page.
    preview.E_page->setValue(2);
    QCOMPARE(preview.currentPage(), 2);
    QVERIFY(!preview.Page->pixmap().isNull());

    QTemporaryDir dir;
    // The preview saves every page, not only the one it shows.
    QVERIFY(preview.savePdf(dir.filePath(QStringLiteral("saved.pdf"))));
    QCOMPARE(pdfPages(dir.filePath(QStringLiteral("saved.pdf"))).size(), pages);
}

QTEST_MAIN(TestReport)
#include "TestReport.moc"
