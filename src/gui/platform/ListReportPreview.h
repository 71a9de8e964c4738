#pragma once

#include "gui/platform/ListReport.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;

// The preview of a list report in a maximised window: a page at a time, page by page, printed
// through the printer dialog or saved as a PDF file.
class ListReportPreview : public QDialog
{
    Q_OBJECT
public:
    explicit ListReportPreview(std::unique_ptr<ListReport> report, QWidget* parent = nullptr);
    ~ListReportPreview() override;

    QToolButton* B_prior = nullptr;
    QSpinBox* E_page = nullptr;
    QLabel* L_pages = nullptr;
    QToolButton* B_next = nullptr;
    QToolButton* B_print = nullptr;
    QToolButton* B_pdf = nullptr;
    QToolButton* B_close = nullptr;
    QLabel* Page = nullptr;

    const ListReport& report() const { return *m_report; }
    void showPage(int page);
    void B_printClick();
    void B_pdfClick();

    // Shows the report maximised and waits until it is closed; with a presenter set (tests, pictures)
    // the presenter receives the report instead.
    static void present(std::unique_ptr<ListReport> report, QWidget* parent);
    using Presenter = std::function<void(const ListReport&)>;
    static void setPresenter(Presenter presenter);
    // Prints on the default printer without a dialog; with a presenter set, the presenter receives it.
    static bool printDirect(const ListReport& report, QString* error);

private:
    void buildLayout();

    std::unique_ptr<ListReport> m_report;
    QScrollArea* m_scroll = nullptr;
    int m_page = 1;
};
