#pragma once

#include "gui/platform/ReportPreview.h"

#include <QDate>
#include <QPointer>
#include <QTime>
#include <QWidget>
#include <memory>

class PagedQuery;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class Tform_main;

// The card history: issued cards by issue period, card kind, room and status, listed as they are read
// and printed as the card-history report. The room list shows only while the guest card is the chosen
// kind; the period runs from the first day's 00:00:01 to the last day at the time the screen was shown.
// The first day stays as the operator left it between openings.
class TForm_Select : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_Select(Tform_main& console);
    ~TForm_Select() override;

    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr; // card kind
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox2 = nullptr; // room
    QLabel* Label4 = nullptr;
    QDateEdit* T_begin_date = nullptr;
    QDateEdit* T_end_date = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* ComboBox4 = nullptr; // status
    QTableView* DBGrid1 = nullptr;
    QPushButton* Button1 = nullptr; // search
    QPushButton* Button2 = nullptr; // print
    QPushButton* Button3 = nullptr; // close

    void FormShow();
    void ComboBox1Change();
    void Button1Click();
    void Button2Click();
    void FormClose();

    // The rows of the last search (none before one), and the preview while it is open.
    PagedQuery* results() const { return m_results.get(); }
    ReportPreview* preview() const { return m_preview; }
    QTime shownAt() const { return m_shownAt; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void setCaptions();
    void fillLists();

    Tform_main& m_console;
    std::shared_ptr<PagedQuery> m_results;
    QPointer<ReportPreview> m_preview;
    QTime m_shownAt;
};
