#pragma once

#include "gui/platform/Report.h"

#include <QDialog>
#include <memory>

class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;

// The preview of a report in a maximised window: one page at a time (drawn when it is shown, from its
// own rows), page by page or to a page number, larger and smaller, printed through the system's printer
// dialog, or saved as a PDF file.
class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    ReportPreview(std::unique_ptr<Report> report, QWidget* parent = nullptr);
    ~ReportPreview() override;

    QToolButton* B_first = nullptr;
    QToolButton* B_prior = nullptr;
    QSpinBox* E_page = nullptr;
    QLabel* L_pages = nullptr;
    QToolButton* B_next = nullptr;
    QToolButton* B_last = nullptr;
    QToolButton* B_zoom_out = nullptr;
    QToolButton* B_zoom_in = nullptr;
    QToolButton* B_print = nullptr;
    QToolButton* B_pdf = nullptr;
    QToolButton* B_close = nullptr;
    QLabel* Page = nullptr;

    Report& report() { return *m_report; }
    int pageCount() const { return m_pages; }
    int currentPage() const { return m_page; }
    void showPage(int page);
    // Print through the printer dialog; the PDF file through a file chooser.
    void B_printClick();
    void B_pdfClick();
    // Writes the PDF file; shows "state" 50 with the reason when it cannot.
    bool savePdf(const QString& file);

    // Prints the report on the default printer without a dialog. False with the reason otherwise.
    static bool printDirect(Report& report, QString* error);
    // Tests: printing goes into this PDF file instead of a printer, without any dialog (empty: off).
    static void setPrintToFile(const QString& file);

private:
    void buildLayout();
    void setCaptions();
    void render();
    void zoom(double factor);

    std::unique_ptr<Report> m_report;
    QScrollArea* m_scroll = nullptr;
    int m_pages = 1;
    int m_page = 1;
    double m_zoom = 1.0;
};
