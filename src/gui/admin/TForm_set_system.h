#pragma once

#include "admin/SystemSetup.h"
#include "gui/admin/AdminScreenSupport.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class StatusPanels;
class Tform_main;

// System setup: the desk's working parameters (check-out and day boundary, cards per room, the
// room map, guest card options, the guest-list link) and the guest card's deadbolt option. OK
// checks everything, saves, loads the configuration again and refreshes the console at once.
class TForm_set_system : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_set_system(Tform_main& console);

    QGroupBox* GroupBox1 = nullptr;
    QLabel* L_time = nullptr;
    QTimeEdit* T_time = nullptr;
    QLabel* Label4 = nullptr;
    QTimeEdit* DateTimePicker1 = nullptr;
    QLabel* L_max_card = nullptr;
    QLineEdit* T_max_card = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* L_cols = nullptr;
    QLineEdit* T_cols = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* L_skin = nullptr;
    QCheckBox* C_skin = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLabel* Label8 = nullptr;
    // Hidden: the auxiliary image, its sector, the guest-list link.
    QCheckBox* CheckBox4 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    // The guest-list link: folder, file, the five column names and their captions.
    QWidget* GuestListPanel = nullptr;
    QLabel* Label25 = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLineEdit* Edit6 = nullptr;
    std::array<QLineEdit*, 5> ColumnFields{};  // Edit7, Edit8, Edit9, Edit12, Edit15
    std::array<QLineEdit*, 5> CaptionFields{}; // Edit14, Edit10, Edit11, Edit13, Edit16
    QLabel* L_columns = nullptr;
    QLabel* L_captions = nullptr;
    QPushButton* B_ok = nullptr;
    StatusPanels* StatusBar1 = nullptr;

    void FormShow();
    void B_okClick();
    // The layout for the guest-list link: enlarged with the link's fields, or compact.
    void CheckBox5Click();
    void FormClose();

    bool enlarged() const { return m_enlarged; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    QWidget* buildGuestListPanel();
    void setCaptions();
    void showValues(const SystemSetup::Values& values);
    SystemSetup::Values values() const;
    QString caption(SystemSetup::NumberField field) const;
    void refreshConsole();

    Tform_main& m_console;
    ConsoleHold m_hold{m_console};
    bool m_enlarged = false;
};
