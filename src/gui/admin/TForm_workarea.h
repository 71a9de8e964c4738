#pragma once

#include "gui/admin/AdminScreenSupport.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class Tform_main;

// The work areas (the zones of cleaning cards and work-area setting cards): added with a code
// and a description, deleted without a question.
class TForm_workarea : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_workarea(Tform_main& console);

    QGroupBox* G_area_list = nullptr;
    QGroupBox* G_info = nullptr;
    QTableView* DBGrid1 = nullptr;
    QLabel* L_id = nullptr;
    QLabel* L_descript = nullptr;
    QLineEdit* T_code = nullptr;
    QLineEdit* T_descript = nullptr;
    QPushButton* B_add = nullptr;
    QPushButton* B_del = nullptr;

    void FormShow();
    void B_addClick();
    void B_delClick();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setCaptions();
    void reopenAreas();

    Tform_main& m_console;
    ConsoleHold m_hold{m_console};
};
