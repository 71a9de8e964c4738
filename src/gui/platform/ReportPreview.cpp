/*
 * Shows a Report one page at a time in an application-modal window that deletes itself on close.
 * The constructor builds the toolbar and page label, sets captions, takes the page count, picks a
 * zoom that fits the screen and shows page 1. Every way of moving (buttons, the page spin box,
 * Page Up/Down) goes through showPage, which clamps the number and re-renders. Printing and PDF
 * saving hand the Report to its print and writePdf and show failures in an error box; a file set
 * with setPrintToFile replaces the printer and skips the print dialog, in the preview and in
 * printDirect alike.
 */
#include "gui/platform/ReportPreview.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "gui/platform/MessageBox.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Shared by every preview and by printDirect; empty means printing goes to a real printer.
QString g_printToFile;

constexpr double kZoomStep = 1.25;
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 4.0;

QToolButton* toolButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    // SP_CustomBase marks a button with no icon, which then shows only its text.
    if (icon != QStyle::SP_CustomBase)
        b->setIcon(parent->style()->standardIcon(icon));
    b->setToolButtonStyle(icon == QStyle::SP_CustomBase ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    return b;
}

// The printer of a print: a PDF file in tests, else the system's default printer.
void prepare(QPrinter& printer, const Report& report)
{
    printer.setPageOrientation(report.definition().orientation);
    printer.setDocName(report.definition().title);
    if (!g_printToFile.isEmpty())
        printer.setOutputFileName(g_printToFile);
}

} // namespace

ReportPreview::ReportPreview(std::unique_ptr<Report> report, QWidget* parent)
    : QDialog(parent, Qt::Window), m_report(std::move(report))
{
    setObjectName(QStringLiteral("ReportPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    buildLayout();
    setCaptions();
    m_pages = m_report->pageCount();
    E_page->setRange(1, m_pages);
    L_pages->setText(QStringLiteral("/ %1").arg(m_pages));
    // A4 at the screen's resolution, as wide as the window leaves room for.
    const QScreen* where = screen();
    // Without a screen, a width of 1280 pixels is assumed.
    const double width = where ? where->availableGeometry().width() : 1280;
    const double pageWidth = m_report->pageLayout().fullRect(QPageLayout::Inch).width() * logicalDpiX();
    // Fits the page to the screen width less 80 pixels, rounded down to a quarter and kept between
    // 0.5 and 1.5. A 1024-pixel screen with an A4 page 794 pixels wide gives 944 / 794 = 1.19,
    // floored to 1.0; a 1920-pixel screen gives 2.25, capped at 1.5.
    m_zoom = std::clamp(std::floor((width - 80) / pageWidth * 4) / 4, 0.5, 1.5);
    showPage(1);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::buildLayout()
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    B_first = toolButton(this, "B_first", QStyle::SP_MediaSkipBackward);
    B_prior = toolButton(this, "B_prior", QStyle::SP_MediaSeekBackward);
    E_page = new QSpinBox(this);
    E_page->setObjectName(QStringLiteral("E_page"));
    E_page->setMinimumWidth(70);
    L_pages = new QLabel(this);
    L_pages->setObjectName(QStringLiteral("L_pages"));
    B_next = toolButton(this, "B_next", QStyle::SP_MediaSeekForward);
    B_last = toolButton(this, "B_last", QStyle::SP_MediaSkipForward);
    B_zoom_out = toolButton(this, "B_zoom_out", QStyle::SP_CustomBase);
    B_zoom_in = toolButton(this, "B_zoom_in", QStyle::SP_CustomBase);
    B_print = toolButton(this, "B_print", QStyle::SP_CustomBase);
    B_pdf = toolButton(this, "B_pdf", QStyle::SP_CustomBase);
    B_close = toolButton(this, "B_close", QStyle::SP_CustomBase);
    for (QWidget* w : std::initializer_list<QWidget*>{B_first, B_prior, E_page, L_pages, B_next, B_last})
        bar->addWidget(w);
    bar->addSpacing(24);
    bar->addWidget(B_zoom_out);
    bar->addWidget(B_zoom_in);
    bar->addSpacing(24);
    bar->addWidget(B_print);
    bar->addWidget(B_pdf);
    bar->addStretch();
    bar->addWidget(B_close);

    // The label has no parent here; the scroll area takes it over in setWidget.
    Page = new QLabel;
    Page->setObjectName(QStringLiteral("Page"));
    Page->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(Page);
    // Resizable so the label fills the view and centres a page smaller than it.
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    connect(B_first, &QToolButton::clicked, this, [this] { showPage(1); });
    connect(B_prior, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(B_next, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(B_last, &QToolButton::clicked, this, [this] { showPage(m_pages); });
    connect(E_page, &QSpinBox::valueChanged, this, [this](int page) { showPage(page); });
    connect(B_zoom_in, &QToolButton::clicked, this, [this] { zoom(kZoomStep); });
    connect(B_zoom_out, &QToolButton::clicked, this, [this] { zoom(1 / kZoomStep); });
    connect(B_print, &QToolButton::clicked, this, &ReportPreview::B_printClick);
    connect(B_pdf, &QToolButton::clicked, this, &ReportPreview::B_pdfClick);
    connect(B_close, &QToolButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    for (auto [key, step] :
         {std::pair{QKeySequence::MoveToNextPage, 1}, {QKeySequence::MoveToPreviousPage, -1}}) {
        auto* shortcut = new QShortcut(key, this);
        // step is copied into the lambda; the page keys move one page, and showPage keeps the
        // result in range.
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { showPage(m_page + step); });
    }
}

void ReportPreview::setCaptions()
{
    const TextTables& t = cfg::texts();
    setWindowTitle(m_report->definition().title);
    B_first->setToolTip(t.button(Button::FirstPage));
    B_prior->setToolTip(t.button(Button::PreviousPage));
    B_next->setToolTip(t.button(Button::NextPage));
    B_last->setToolTip(t.button(Button::LastPage));
    B_zoom_out->setText(t.button(Button::ZoomOut));
    B_zoom_in->setText(t.button(Button::ZoomIn));
    B_print->setText(t.button(Button::Print));
    B_pdf->setText(t.button(Button::SaveAsPdf));
    B_close->setText(t.button(Button::Close));
}

void ReportPreview::showPage(int page)
{
    // Any page number is clamped, so the prior, next and page-key steps stop at the first and last
    // page.
    m_page = std::clamp(page, 1, m_pages);
    {
        // Blocking the signal keeps setValue from calling showPage again and rendering the page
        // twice.
        const QSignalBlocker block(E_page);
        E_page->setValue(m_page);
    }
    B_first->setEnabled(m_page > 1);
    B_prior->setEnabled(m_page > 1);
    B_next->setEnabled(m_page < m_pages);
    B_last->setEnabled(m_page < m_pages);
    render();
}

void ReportPreview::render()
{
    // Renders at the screen's DPI times the zoom and the device pixel ratio, then marks the pixmap
    // with that ratio. The page then shows at its zoomed logical size and stays sharp on
    // high-density screens.
    const double dpi = logicalDpiX() * m_zoom * devicePixelRatioF();
    QImage image;
    try {
        image = m_report->pageImage(m_page, dpi);
    } catch (const std::exception& e) {
        MessageBox::error(this,
                          cfg::texts().state(State::PrintingFailed) + u'\n' + QString::fromUtf8(e.what()));
        return;
    }
    QPixmap picture = QPixmap::fromImage(image);
    picture.setDevicePixelRatio(devicePixelRatioF());
    Page->setPixmap(picture);
}

void ReportPreview::zoom(double factor)
{
    // Each step multiplies or divides by 1.25, kept between 0.25 and 4.
    m_zoom = std::clamp(m_zoom * factor, kMinZoom, kMaxZoom);
    render();
}

void ReportPreview::B_printClick()
{
    QPrinter printer(QPrinter::HighResolution);
    prepare(printer, *m_report);
    // With a print file set there is no dialog and no range on the printer, so every page prints.
    if (g_printToFile.isEmpty()) {
        // The dialog opens on the whole report and offers only pages that exist.
        printer.setFromTo(1, m_pages);
        QPrintDialog dialog(&printer, this);
        dialog.setMinMax(1, m_pages);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    QString error;
    bool printed = false;
    try {
        printed = m_report->print(printer, &error);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!printed)
        MessageBox::error(this, cfg::texts().state(State::PrintingFailed) + u'\n' + error);
}

void ReportPreview::B_pdfClick()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString name = m_report->definition().title;
    // Characters other than letters, digits, spaces and hyphens become underscores, so a title
    // "A/B list" suggests "A_B list.pdf" in the documents folder.
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != u' ' && c != u'-')
            c = u'_';
    const QString file = QFileDialog::getSaveFileName(
        this, B_pdf->text(), QDir(folder).filePath(name + ".pdf"), QStringLiteral("PDF (*.pdf)"));
    // An empty name means the chooser was cancelled.
    if (!file.isEmpty())
        savePdf(file);
}

bool ReportPreview::savePdf(const QString& file)
{
    QString error;
    bool written = false;
    try {
        written = m_report->writePdf(file, &error);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!written)
        MessageBox::error(this, cfg::texts().state(State::PrintingFailed) + u'\n' + error);
    return written;
}

bool ReportPreview::printDirect(Report& report, QString* error)
{
    QPrinter printer(QPrinter::HighResolution);
    prepare(printer, report);
    // Only a real printer is checked; a print file needs no installed printer.
    if (g_printToFile.isEmpty() && !printer.isValid()) {
        if (error)
            *error = QStringLiteral("No printer is installed.");
        return false;
    }
    // Exceptions from reading rows become the reason instead of reaching the caller.
    try {
        return report.print(printer, error);
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

void ReportPreview::setPrintToFile(const QString& file)
{
    g_printToFile = file;
}
