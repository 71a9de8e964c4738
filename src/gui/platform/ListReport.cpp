/*
 * Lays out and draws a banded list report on A4 paper. Rows are turned into texts when the report
 * is made, so drawing never touches the data set again. rowsPerPage comes from the fixed
 * millimetre bands and the page height, and pageCount from that. paintPage places the bands in
 * millimetres scaled to the device's resolution, so the preview image, the printer and the PDF
 * split pages alike. paintAll drives one painter across the pages, with print and writePdf each
 * supplying the new-page step.
 */
#include "gui/platform/ListReport.h"

#include "datastore/DataSet.h"
#include "platform/FileSafety.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <cmath>

namespace {

constexpr char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

QString cellText(const QVariant& value)
{
    // Date-times use the report's fixed format; every other type uses QVariant's own text
    // conversion.
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().toString(QLatin1String(kTimeFormat));
    return value.toString();
}

QList<QStringList> textsOf(const ListReportDefinition& definition, const DataSet& rows)
{
    QList<QStringList> texts;
    // A closed data set yields no rows, so the report is one page without lines.
    const int count = rows.isOpen() ? rows.recordCount() : 0;
    texts.reserve(count);
    for (int row = 0; row < count; ++row) {
        QStringList line;
        for (const ListReportColumn& column : definition.columns)
            line.append(rows.hasField(column.field) ? cellText(rows.value(row, column.field)) : QString());
        texts.append(line);
    }
    return texts;
}

// Millimetres on the painter's device.
struct Geometry
{
    // Device pixels per millimetre, taken from the vertical logical DPI and used in both
    // directions.
    double perMm = 1;
    double width = 0;
    double height = 0;
    double px(double mm) const { return mm * perMm; }
};

Geometry geometryOf(const QPaintDevice& device)
{
    Geometry g;
    // At 300 dpi this gives 300 / 25.4 ≈ 11.81 pixels per millimetre.
    g.perMm = device.logicalDpiY() / 25.4;
    g.width = device.width();
    g.height = device.height();
    return g;
}

QFont fontOf(int pointSize, bool bold)
{
    // The default application font, with only its size and weight set.
    QFont font;
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

ListReport::ListReport(ListReportDefinition definition, const DataSet& rows, const QDateTime& printedAt)
    : ListReport(definition, textsOf(definition, rows), printedAt)
{}

ListReport::ListReport(ListReportDefinition definition, QList<QStringList> rows, const QDateTime& printedAt)
    : m_definition(std::move(definition)), m_rows(std::move(rows)), m_printedAt(printedAt)
{}

QPageLayout ListReport::pageLayout()
{
    // No page margins: the report draws its own, and print sets full-page mode to match.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
}

int ListReport::rowsPerPage() const
{
    const double pageMm = pageLayout().fullRect(QPageLayout::Millimeter).height();
    // A4 is 297 mm tall: 297 − 24 − 14 − 8 − 10 leaves a 241 mm body, and floor(241 / 6.5) gives
    // 37 rows per page.
    const double body = pageMm - 2 * kMarginMm - kTitleMm - kHeaderMm - kFooterMm;
    return std::max(1, static_cast<int>(std::floor(body / kLineMm)));
}

int ListReport::pageCount() const
{
    const int perPage = rowsPerPage();
    // Ceiling division with at least one page: 75 rows at 37 per page give (75 + 36) / 37 = 3
    // pages, and 0 rows still give 1.
    return std::max(1, static_cast<int>((m_rows.size() + perPage - 1) / perPage));
}

void ListReport::paintPage(QPainter& painter, int page) const
{
    const Geometry g = geometryOf(*painter.device());
    const double left = g.px(kMarginMm);
    const double right = g.width - g.px(kMarginMm);
    const double lineWidth = right - left;
    // Column widths are shares, so each cell gets lineWidth × width ÷ total; widths 1, 1 and 2
    // take a quarter, a quarter and a half.
    double total = 0;
    for (const ListReportColumn& c : m_definition.columns)
        total += c.width;
    auto cells = [&](double top, double height, const QStringList& texts) {
        double x = left;
        for (int i = 0; i < m_definition.columns.size(); ++i) {
            const double w = lineWidth * m_definition.columns[i].width / total;
            // One millimetre of padding on each side of every cell.
            const QRectF cell(x + g.px(1), top, w - g.px(2), height);
            // value(i) gives an empty text where a row is shorter than the column list.
            painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, texts.value(i));
            x += w;
        }
    };

    painter.save();
    painter.setPen(Qt::black);
    // y walks down the page band by band, starting at the top margin.
    double y = g.px(kMarginMm);
    painter.setFont(fontOf(14, true));
    painter.drawText(QRectF(left, y, lineWidth, g.px(kTitleMm)), Qt::AlignCenter, m_definition.title);
    y += g.px(kTitleMm);

    painter.setFont(fontOf(10, true));
    QStringList captions;
    for (const ListReportColumn& c : m_definition.columns)
        captions.append(c.caption);
    cells(y, g.px(kHeaderMm), captions);
    y += g.px(kHeaderMm);
    painter.drawLine(QPointF(left, y), QPointF(right, y));

    painter.setFont(fontOf(9, false));
    const int perPage = rowsPerPage();
    // Pages count from 1, so page 2 at 37 rows per page starts at row 37.
    const int first = (page - 1) * perPage;
    // On the last page, drawing stops at the final row.
    for (int row = first; row < std::min<int>(first + perPage, static_cast<int>(m_rows.size())); ++row) {
        cells(y, g.px(kLineMm), m_rows[row]);
        y += g.px(kLineMm);
    }

    // The footer is anchored to the bottom of the page, however many rows were drawn.
    const double footerTop = g.height - g.px(kMarginMm) - g.px(kFooterMm);
    painter.drawLine(QPointF(left, footerTop), QPointF(right, footerTop));
    const QRectF footer(left, footerTop, lineWidth, g.px(kFooterMm));
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter,
                     m_definition.printTimePrefix + m_printedAt.toString(QLatin1String(kTimeFormat)));
    painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
                     m_definition.pagePrefix + QString::number(page));
    painter.restore();
}

QImage ListReport::pageImage(int page, double dotsPerInch) const
{
    const QSizeF mm = pageLayout().fullRect(QPageLayout::Millimeter).size();
    // The image is sized from A4 millimetres: at 96 dpi, 210 × 297 mm becomes 794 × 1123 pixels.
    QImage image(qRound(mm.width() / 25.4 * dotsPerInch), qRound(mm.height() / 25.4 * dotsPerInch),
                 QImage::Format_RGB32);
    // The resolution is recorded in dots per metre, 3780 for 96 dpi, so that paintPage scales its
    // millimetres to this image.
    const int perMetre = qRound(dotsPerInch / 0.0254);
    image.setDotsPerMeterX(perMetre);
    image.setDotsPerMeterY(perMetre);
    // A white background under the bands, since a new RGB32 image is not initialised.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintPage(painter, page);
    return image;
}

bool ListReport::paintAll(QPaintDevice& device, QString* error, const std::function<bool()>& newPage) const
{
    QPainter painter;
    // The reason goes to error only when the caller gave somewhere to put it.
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("the report cannot be drawn on this device");
        return false;
    }
    for (int page = 1; page <= pageCount(); ++page) {
        // The painter starts on page one; each later page needs the device's new page first, and a
        // refusal aborts with the page number.
        if (page > 1 && !newPage()) {
            if (error)
                *error = QStringLiteral("page %1 cannot be started").arg(page);
            return false;
        }
        paintPage(painter, page);
    }
    // The result of ending the painter is the result of the whole run.
    return painter.end();
}

bool ListReport::print(QPrinter& printer, QString* error) const
{
    // Full-page mode with no margins puts the device origin at the paper's corner, matching
    // paintPage's own margins.
    printer.setPageLayout(pageLayout());
    printer.setFullPage(true);
    return paintAll(printer, error, [&printer] { return printer.newPage(); });
}

bool ListReport::writePdf(const QString& file, QString* error) const
{
    // Drawn in memory and written whole: a full disk leaves no half document and is reported.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setPageLayout(pageLayout());
        // At 300 dpi, paintPage's millimetres are scaled through the writer's resolution.
        writer.setResolution(300);
        writer.setTitle(m_definition.title);
        writer.setCreator(QStringLiteral("Tolvane"));
        // A failed paint returns before anything reaches the file.
        if (!paintAll(writer, error, [&writer] { return writer.newPage(); }))
            return false;
    }
    // The finished buffer is handed over in one call, and the failure detail becomes the reported
    // error.
    if (const FileSafety::Outcome written = FileSafety::writeWhole(file, pdf.data()); !written.ok()) {
        if (error)
            *error = written.detail;
        return false;
    }
    return true;
}
