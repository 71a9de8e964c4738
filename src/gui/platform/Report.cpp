/*
 * Draws a ReportDefinition's bands page by page with a QPainter, for a screen image, a printer or
 * a PDF. geometry turns the fixed millimetre band heights and the columns' width shares into
 * device units for the painter's resolution. paintPage then draws the title, the header, this
 * page's rows and the footer in that order. rowsPerPage and pageCount derive the paging from the
 * page height alone, and paintLines reads only one page's rows from the RowSource, resolving field
 * names to source indexes once, on the first row drawn.
 */
#include "gui/platform/Report.h"

#include "datastore/RowSource.h"
#include "platform/FileSafety.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <cmath>

namespace {

constexpr double kPaddingMm = 1.0;
constexpr double kRuleMm = 0.2;
constexpr double kTitlePoints = 16;
constexpr double kFooterPoints = 8;

QFont fontOf(double points, bool bold)
{
    QFont font;
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QString textOf(const QVariant& value)
{
    // Null and invalid values print as empty cells; date-times get a fixed numeric format.
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return value.toString();
}

} // namespace

struct Report::Geometry
{
    double mm = 1; // device units per millimetre
    double left = 0;
    double right = 0;
    double titleTop = 0;
    double headerTop = 0;
    double linesTop = 0;
    double footerTop = 0;
    QList<QPair<double, double>> columns; // left and right edge of each column

    // Converts millimetres to device units: at 300 dpi mm is about 11.81, so at(6.5) is about 76.8
    // units.
    double at(double millimetres) const { return millimetres * mm; }
};

Report::Report(ReportDefinition definition, std::shared_ptr<RowSource> rows, const QDateTime& printedAt)
    : m_definition(std::move(definition)), m_rows(std::move(rows)), m_printedAt(printedAt)
{}

QPageLayout Report::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4), m_definition.orientation, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

int Report::rowsPerPage(const QPageLayout& layout) const
{
    // Rows fit into the page height minus both margins and the title, header and footer bands. A4
    // portrait (297 mm) leaves 241 mm, and 241 / 6.5 floors to 37 rows; landscape (210 mm) leaves
    // 154 mm, or 23 rows. At least one row per page is kept even when none fits.
    const double height = layout.fullRect(QPageLayout::Millimeter).height();
    const double room = height - 2 * kMarginMm - kTitleMm - kHeaderMm - kFooterMm;
    return std::max(1, static_cast<int>(std::floor(room / kLineMm)));
}

int Report::pageCount(const QPageLayout& layout)
{
    const int perPage = rowsPerPage(layout);
    // Rounds up, so 100 rows at 37 per page make 3 pages; no rows still make one page of bands.
    return std::max(1, (m_rows->totalRows() + perPage - 1) / perPage);
}

Report::Geometry Report::geometry(const QPainter& painter, const QPageLayout& layout) const
{
    Geometry g;
    // Device units per millimetre from the painter's horizontal resolution, so the same millimetre
    // layout lands in the same place on an image, a printer or a PDF.
    g.mm = painter.device()->logicalDpiX() / 25.4;
    const QRectF page = layout.fullRect(QPageLayout::Millimeter);
    g.left = g.at(kMarginMm);
    g.right = g.at(page.width() - kMarginMm);
    g.titleTop = g.at(kMarginMm);
    g.headerTop = g.titleTop + g.at(kTitleMm);
    g.linesTop = g.headerTop + g.at(kHeaderMm);
    g.footerTop = g.at(page.height() - kMarginMm - kFooterMm);
    // Columns split the width between the margins by their shares: shares 1, 2 and 1 on A4
    // portrait's 186 mm give 46.5, 93 and 46.5 mm. When all shares are zero, every column gets no
    // width.
    double shares = 0;
    for (const ReportColumn& c : m_definition.columns)
        shares += c.width;
    double x = g.left;
    for (const ReportColumn& c : m_definition.columns) {
        const double width = shares > 0 ? (g.right - g.left) * c.width / shares : 0;
        g.columns.append({x, x + width});
        x += width;
    }
    return g;
}

QStringList Report::cellTexts(const QVariantList& row)
{
    // Field names are looked up only once; the indexes are reused for every later row of every
    // page.
    if (!m_resolved) {
        m_fieldIndexes.clear();
        for (const ReportColumn& c : m_definition.columns) {
            QList<int> indexes;
            for (const QString& field : c.fields)
                indexes.append(m_rows->fieldIndex(field));
            m_fieldIndexes.append(indexes);
        }
        m_resolved = true;
    }
    QStringList texts;
    // Texts come column by column and field by field, the order in which paintCells consumes them.
    for (qsizetype c = 0; c < m_fieldIndexes.size(); ++c) {
        const ReportColumn& column = m_definition.columns[c];
        const auto& fieldText = m_definition.fieldText;
        for (qsizetype f = 0; f < m_fieldIndexes[c].size(); ++f) {
            const int index = m_fieldIndexes[c][f];
            // A field the source lacks draws as an empty cell, keeping later texts aligned with
            // their columns.
            if (index < 0) {
                texts.append(QString());
                continue;
            }
            const QVariant value = row.value(index);
            const QString shown = fieldText ? fieldText(column.fields[f], value) : QString();
            // An empty fieldText answer, or no fieldText at all, falls back to textOf's rendering
            // of the value.
            texts.append(shown.isEmpty() ? textOf(value) : shown);
        }
    }
    return texts;
}

void Report::paintTitle(QPainter& painter, const Geometry& g)
{
    painter.setFont(fontOf(kTitlePoints, true));
    painter.drawText(QRectF(g.left, g.titleTop, g.right - g.left, g.headerTop - g.titleTop),
                     Qt::AlignHCenter | Qt::AlignVCenter, m_definition.title);
}

void Report::paintCells(QPainter& painter, const Geometry& g, double top, const QStringList& texts,
                        bool header)
{
    const double height = g.at(header ? kHeaderMm : kLineMm);
    const double padding = g.at(kPaddingMm);
    const QFontMetricsF metrics(painter.font(), painter.device());
    int text = 0;
    for (int c = 0; c < m_definition.columns.size(); ++c) {
        const ReportColumn& column = m_definition.columns[c];
        // A detail line splits a column evenly between its fields (at least one part); the header
        // always uses one part per column, for its caption.
        const int parts = header ? 1 : std::max<int>(1, static_cast<int>(column.fields.size()));
        const double width = (g.columns[c].second - g.columns[c].first) / parts;
        for (int p = 0; p < parts; ++p) {
            const QRectF cell(g.columns[c].first + p * width + padding, top, width - 2 * padding, height);
            // Each part is inset by the padding on both sides, and its text is cut with an
            // ellipsis to fit that width.
            const QString elided = metrics.elidedText(texts.value(text++), Qt::ElideRight, cell.width());
            painter.drawText(cell, static_cast<int>(column.alignment | Qt::AlignVCenter), elided);
        }
    }
    if (!m_definition.ruled)
        return;
    // Rules stand at the left edge of each column but the first; the outer edges come from
    // paintLines or the header box.
    for (int c = 1; c < g.columns.size(); ++c)
        painter.drawLine(QPointF(g.columns[c].first, top), QPointF(g.columns[c].first, top + height));
    painter.drawLine(QPointF(g.left, top + height), QPointF(g.right, top + height));
}

void Report::paintHeader(QPainter& painter, const Geometry& g)
{
    painter.setFont(fontOf(m_definition.textPoints, true));
    QStringList captions;
    for (const ReportColumn& c : m_definition.columns)
        captions.append(c.caption);
    paintCells(painter, g, g.headerTop, captions, true);
    // Ruled reports box the header; otherwise a single line under it separates it from the detail
    // lines.
    if (m_definition.ruled)
        painter.drawRect(QRectF(g.left, g.headerTop, g.right - g.left, g.at(kHeaderMm)));
    else
        painter.drawLine(QPointF(g.left, g.linesTop), QPointF(g.right, g.linesTop));
}

void Report::paintLines(QPainter& painter, const Geometry& g, int page, int rowsPerPage)
{
    painter.setFont(fontOf(m_definition.textPoints, false));
    // Only this page's rows are read: page 2 at 37 rows per page asks for 37 rows starting at row
    // 37. The last page may return fewer, leaving the rest of the band empty.
    const QList<QVariantList> rows = m_rows->readRows((page - 1) * rowsPerPage, rowsPerPage);
    double top = g.linesTop;
    for (const QVariantList& row : rows) {
        paintCells(painter, g, top, cellTexts(row), false);
        if (m_definition.ruled) {
            painter.drawLine(QPointF(g.left, top), QPointF(g.left, top + g.at(kLineMm)));
            painter.drawLine(QPointF(g.right, top), QPointF(g.right, top + g.at(kLineMm)));
        }
        top += g.at(kLineMm);
    }
}

void Report::paintFooter(QPainter& painter, const Geometry& g, int page)
{
    painter.setFont(fontOf(kFooterPoints, false));
    const QRectF band(g.left, g.footerTop, g.right - g.left, g.at(kFooterMm));
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter,
                     m_definition.printTimePrefix +
                         m_printedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter,
                     m_definition.pagePrefix + QString::number(page));
}

void Report::paintPage(QPainter& painter, const QPageLayout& layout, int page)
{
    const Geometry g = geometry(painter, layout);
    // save and restore give the caller back its painter state; the pen width is the rule width in
    // device units.
    painter.save();
    QPen pen(Qt::black);
    pen.setWidthF(g.at(kRuleMm));
    painter.setPen(pen);
    paintTitle(painter, g);
    paintHeader(painter, g);
    paintLines(painter, g, page, rowsPerPage(layout));
    paintFooter(painter, g, page);
    painter.restore();
}

QImage Report::pageImage(int page, double dotsPerInch)
{
    const QPageLayout layout = pageLayout();
    const QSizeF size = layout.fullRect(QPageLayout::Inch).size() * dotsPerInch;
    QImage image(size.toSize(), QImage::Format_RGB32);
    // The image's resolution matches the drawing: geometry reads the device's logical DPI, which
    // QImage derives from dots per metre. So 96 dpi becomes 3780, and a millimetre is about 3.78
    // pixels. A4 portrait at 96 dpi is about 794 by 1123 pixels.
    const int dotsPerMeter = static_cast<int>(std::lround(dotsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintPage(painter, layout, page);
    return image;
}

bool Report::print(QPrinter& printer, QString* error)
{
    // Full page so the printer's margins do not shift the layout; the layout is then read back
    // from the printer, whose paper decides the paging.
    printer.setFullPage(true);
    printer.setPageOrientation(m_definition.orientation);
    const QPageLayout layout = printer.pageLayout();
    const int pages = pageCount(layout);
    // A range of 0 means none was chosen; a chosen range is capped at the page count, so pages 5
    // to 9 of a 3-page report print only page 3.
    const int first = printer.fromPage() > 0 ? std::min(printer.fromPage(), pages) : 1;
    const int last = printer.toPage() > 0 ? std::min(printer.toPage(), pages) : pages;
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("The printer cannot be opened.");
        return false;
    }
    for (int page = first; page <= last; ++page) {
        // newPage comes before every page but the first.
        if (page > first && !printer.newPage()) {
            if (error)
                *error = QStringLiteral("The printer refused page %1.").arg(page);
            return false;
        }
        paintPage(painter, layout, page);
    }
    return painter.end();
}

bool Report::writePdf(const QString& file, QString* error)
{
    // Drawn in memory and written whole: a full disk leaves no half document and is reported.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setPageLayout(pageLayout());
    writer.setTitle(m_definition.title);
    writer.setCreator(QStringLiteral("Tolvane"));
    // The writer and the paging use the same A4 layout, so the PDF's pages match the preview's.
    const QPageLayout layout = pageLayout();
    const int pages = pageCount(layout);
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("%1 cannot be written.").arg(file);
        return false;
    }
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        paintPage(painter, layout, page);
    }
    // A painter that cannot finish, or an empty buffer, counts as failure before anything reaches
    // the file.
    if (!painter.end() || pdf.data().isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 could not be written completely.").arg(file);
        return false;
    }
    // The file is written only from the complete buffer; on failure the reason comes from
    // FileSafety.
    if (const FileSafety::Outcome written = FileSafety::writeWhole(file, pdf.data()); !written.ok()) {
        if (error)
            *error = written.detail;
        return false;
    }
    return true;
}
