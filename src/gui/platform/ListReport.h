#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class DataSet;
class QPainter;
class QPrinter;

// One column of a list report: its caption and the field it shows.
struct ListReportColumn
{
    QString caption;
    QString field;
    double width = 1; // share of the line's width
};

// A banded list report: on every page the title band (the title centred), the column-header
// band, one detail line per row, and the page footer (the print time after its prefix at the
// left, the page number after its prefix at the right). A report of no rows is one page of bands
// without lines.
struct ListReportDefinition
{
    QString title;
    QList<ListReportColumn> columns;
    QString printTimePrefix;
    QString pagePrefix;
};

// A definition bound to the rows of a data set, taken as texts when the report is made (date-times
// as yyyy-MM-dd HH:mm:ss). The bands have fixed heights in millimetres on an A4 page, so a page
// holds the same rows on screen, on paper and in a PDF.
class ListReport
{
public:
    static constexpr double kMarginMm = 12;
    static constexpr double kTitleMm = 14;
    static constexpr double kHeaderMm = 8;
    static constexpr double kLineMm = 6.5;
    static constexpr double kFooterMm = 10;

    ListReport(ListReportDefinition definition, const DataSet& rows, const QDateTime& printedAt);
    ListReport(ListReportDefinition definition, QList<QStringList> rows, const QDateTime& printedAt);

    const ListReportDefinition& definition() const { return m_definition; }
    const QList<QStringList>& rows() const { return m_rows; }
    static QPageLayout pageLayout();
    int rowsPerPage() const;
    int pageCount() const;

    // Draws page `page` (from 1) over the whole page of the painter's device.
    void paintPage(QPainter& painter, int page) const;
    QImage pageImage(int page, double dotsPerInch) const;
    // Every page on the printer; false with the reason otherwise.
    bool print(QPrinter& printer, QString* error = nullptr) const;
    bool writePdf(const QString& file, QString* error = nullptr) const;

private:
    bool paintAll(QPaintDevice& device, QString* error, const std::function<bool()>& newPage) const;

    ListReportDefinition m_definition;
    QList<QStringList> m_rows;
    QDateTime m_printedAt;
};
