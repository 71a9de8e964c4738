#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class RowSource;

// One column of a banded report: a caption over one field, or over several fields drawn side by side
// (a start and an end under one caption).
struct ReportColumn
{
    QString caption;
    QStringList fields;
    double width = 1; // share of the line's width
    Qt::Alignment alignment = Qt::AlignLeft;
};

// A banded report as the desk prints its lists: on every page the title band, the column-header band,
// one detail line per row of the data, and the page footer (the print time at the left, the page
// number at the right, each after its prefix). Ruled: the header is boxed, rules stand between the
// columns and under each line. A report of no rows is one page of bands without lines.
struct ReportDefinition
{
    QString title;
    QList<ReportColumn> columns;
    bool ruled = false;
    QString printTimePrefix;
    QString pagePrefix;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double textPoints = 9; // captions and lines
    // The text of a field's value where it is not the value itself (a code's name); empty, or an
    // empty answer, leaves the value as it is.
    std::function<QString(const QString& field, const QVariant& value)> fieldText;
};

// A report definition bound to its rows (kept alive as long as the report). The bands have fixed heights in
// millimetres, so a page holds the same rows on screen, on paper and in a PDF; a page reads only its own rows
// from the source when it is drawn. Reading the rows may throw DatabaseError.
class Report
{
public:
    static constexpr double kMarginMm = 12;
    static constexpr double kTitleMm = 14;
    static constexpr double kHeaderMm = 8;
    static constexpr double kLineMm = 6.5;
    static constexpr double kFooterMm = 10;

    Report(ReportDefinition definition, std::shared_ptr<RowSource> rows, const QDateTime& printedAt);

    const ReportDefinition& definition() const { return m_definition; }
    // A4 in the definition's orientation, without printer margins (the report keeps its own).
    QPageLayout pageLayout() const;
    int rowsPerPage(const QPageLayout& layout) const;
    int pageCount(const QPageLayout& layout);
    int pageCount() { return pageCount(pageLayout()); }

    // Draws page `page` (from 1) over the whole page of the painter's device.
    void paintPage(QPainter& painter, const QPageLayout& layout, int page);
    // Page `page` as a picture at the resolution.
    QImage pageImage(int page, double dotsPerInch);
    // Every page (or the range the printer was given) on the printer. False with the reason otherwise.
    bool print(QPrinter& printer, QString* error = nullptr);
    // The whole report as a PDF file. False with the reason otherwise.
    bool writePdf(const QString& file, QString* error = nullptr);

private:
    struct Geometry;
    Geometry geometry(const QPainter& painter, const QPageLayout& layout) const;
    void paintTitle(QPainter& painter, const Geometry& g);
    void paintHeader(QPainter& painter, const Geometry& g);
    void paintLines(QPainter& painter, const Geometry& g, int page, int rowsPerPage);
    void paintFooter(QPainter& painter, const Geometry& g, int page);
    void paintCells(QPainter& painter, const Geometry& g, double top, const QStringList& texts, bool header);
    QStringList cellTexts(const QVariantList& row);

    ReportDefinition m_definition;
    std::shared_ptr<RowSource> m_rows;
    QDateTime m_printedAt;
    QList<QList<int>> m_fieldIndexes; // per column, per field: the source's index (-1 when absent)
    bool m_resolved = false;
};
