/*
 * Previews a ListReport as page images in a scrollable dialog. The constructor builds the toolbar
 * and shows page 1. The arrows and the spin box all go through showPage, which clamps the page and
 * renders it at screen resolution. The static present and printDirect check a process-wide
 * presenter first; when one is set, it receives the report instead of a window or a printer.
 */
#include "gui/platform/ListReportPreview.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "gui/platform/MessageBox.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

ListReportPreview::Presenter& presenter()
{
    // A function-local static, made on first use and shared by every caller; it stays empty until
    // setPresenter is called.
    static ListReportPreview::Presenter p;
    return p;
}

// Resolution for the on-screen page images.
constexpr double kScreenDpi = 96;

} // namespace

ListReportPreview::ListReportPreview(std::unique_ptr<ListReport> report, QWidget* parent)
    : QDialog(parent), m_report(std::move(report))
{
    setObjectName(QStringLiteral("ListReportPreview"));
    setWindowTitle(m_report->definition().title);
    buildLayout();
    showPage(1);
}

ListReportPreview::~ListReportPreview() = default;

void ListReportPreview::buildLayout()
{
    // Makes named tool buttons parented to the dialog.
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        return b;
    };
    B_prior = button("B_prior", QStringLiteral("<"));
    B_next = button("B_next", QStringLiteral(">"));
    B_print = button("B_print", tr("Print"));
    B_pdf = button("B_pdf", tr("Save as PDF"));
    B_close = button("B_close", tr("Close"));
    E_page = new QSpinBox(this);
    // The spin box is bounded by the page count, which is never below 1.
    E_page->setRange(1, m_report->pageCount());
    L_pages = new QLabel(QStringLiteral("/ %1").arg(m_report->pageCount()), this);
    // No parent here; setWidget hands ownership to the scroll area.
    Page = new QLabel;
    Page->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(Page);
    // The scroll area stretches the label, and centred alignment keeps the page image in the
    // middle.
    m_scroll->setWidgetResizable(true);
    m_scroll->setAlignment(Qt::AlignCenter);

    auto* bar = new QHBoxLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{B_prior, E_page, L_pages, B_next, B_print, B_pdf, B_close})
        bar->addWidget(w);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    // The arrows may step past either end; showPage clamps the result.
    connect(B_prior, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(B_next, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(E_page, &QSpinBox::valueChanged, this, [this](int page) { showPage(page); });
    connect(B_print, &QToolButton::clicked, this, &ListReportPreview::B_printClick);
    connect(B_pdf, &QToolButton::clicked, this, &ListReportPreview::B_pdfClick);
    connect(B_close, &QToolButton::clicked, this, &QDialog::accept);
}

void ListReportPreview::showPage(int page)
{
    // With 3 pages, 0 becomes 1 and 4 becomes 3.
    m_page = std::clamp(page, 1, m_report->pageCount());
    // Signals are blocked so that setting the value does not re-enter showPage through
    // valueChanged.
    E_page->blockSignals(true);
    E_page->setValue(m_page);
    E_page->blockSignals(false);
    // Each page is rendered again on every visit; no images are kept.
    Page->setPixmap(QPixmap::fromImage(m_report->pageImage(m_page, kScreenDpi)));
}

void ListReportPreview::B_printClick()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    // A cancelled printer dialog prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_report->print(printer);
}

void ListReportPreview::B_pdfClick()
{
    const QString file = QFileDialog::getSaveFileName(
        this, tr("Save as PDF"), m_report->definition().title + ".pdf", QStringLiteral("PDF (*.pdf)"));
    QString error;
    // An empty name means the save dialog was cancelled; only a failed write shows a message, with
    // the writer's reason on a second line.
    if (!file.isEmpty() && !m_report->writePdf(file, &error))
        MessageBox::error(this, cfg::texts().state(State::PrintingFailed) + u'\n' + error);
}

void ListReportPreview::present(std::unique_ptr<ListReport> report, QWidget* parent)
{
    // With a presenter set, no dialog is shown, and the report is destroyed when present returns.
    if (presenter()) {
        presenter()(*report);
        return;
    }
    // A dialog on the stack: exec blocks until it closes, then the dialog and the report it owns
    // are destroyed.
    ListReportPreview preview(std::move(report), parent);
    preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
}

void ListReportPreview::setPresenter(Presenter p)
{
    // Setting an empty function restores the normal window and printer paths.
    presenter() = std::move(p);
}

bool ListReportPreview::printDirect(const ListReport& report, QString* error)
{
    // The presenter path always reports success.
    if (presenter()) {
        presenter()(report);
        return true;
    }
    // A default QPrinter goes to the system's default printer, with no dialog.
    QPrinter printer(QPrinter::HighResolution);
    return report.print(printer, error);
}
