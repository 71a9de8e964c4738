#pragma once

#include "gui/platform/ReportPreview.h"

#include <QPointer>
#include <QWidget>

class QDateEdit;
class QPushButton;
class QTableView;
class Tform_main;

// The system log of one day: the operators' actions as the log recorded them, previewed and printed as
// the system-log report. Opens on today; the console is held still while it is open.
class TForm_sys_log : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_sys_log(Tform_main& console);

    QDateEdit* DateTimePicker1 = nullptr;
    QTableView* Grid_sys_log = nullptr;
    QPushButton* B_search = nullptr;
    QPushButton* B_preview = nullptr;
    QPushButton* B_print = nullptr;
    QPushButton* B_exit = nullptr;

    void FormShow();
    void B_searchClick();
    void B_previewClick();
    void B_printClick();
    void FormClose();

    // The preview B_preview opened, while it is open.
    ReportPreview* preview() const { return m_preview; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setCaptions();
    void runQuery();

    Tform_main& m_console;
    QPointer<ReportPreview> m_preview;
};
