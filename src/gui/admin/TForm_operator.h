#pragma once

#include "datastore/OperatorStore.h"
#include "gui/admin/AdminScreenSupport.h"

#include <QWidget>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class StatusPanels;
class Tform_main;

// The operators: listed with their groups, added (with a group to join) and deleted without a
// question. Double-clicking the group's label opens the group rights.
class TForm_operator : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_operator(Tform_main& console);

    QGroupBox* G_operator_list = nullptr;
    QGroupBox* G_operator_info = nullptr;
    QTableView* DBGrid1 = nullptr;
    QLabel* L_username = nullptr;
    QLabel* L_truename = nullptr;
    QLabel* L_password = nullptr;
    QLabel* L_passwd = nullptr;
    QLabel* L_power = nullptr;
    QLabel* L_remark = nullptr;
    QLineEdit* T_username = nullptr;
    QLineEdit* T_truename = nullptr;
    QLineEdit* T_password = nullptr;
    QLineEdit* T_passwd = nullptr; // hidden, not used
    QComboBox* DBLookupComboBox1 = nullptr;
    QLineEdit* T_remark = nullptr;
    QPushButton* B_add = nullptr;
    QPushButton* B_del = nullptr;
    QPushButton* B_exit = nullptr;
    StatusPanels* StatusBar1 = nullptr;

    void FormShow();
    void B_addClick();
    void B_delClick();
    void L_powerDblClick();
    void FormClose();
    // The groups into the lookup list again, the first one chosen.
    void fillGroups();

Q_SIGNALS:
    void groupRightsRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void setCaptions();
    void reopenList();
    std::optional<OperatorRow> selectedOperator() const;

    Tform_main& m_console;
    ConsoleHold m_hold{m_console};
};
