#pragma once

#include "gui/specialcards/SpecialScreenParts.h"
#include "specialcards/PowerCards.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class StatusPanels;
class Tform_main;

// The power-switch card screen: building, floor and room power cards.
class TForm_issue_qudian : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_issue_qudian(Tform_main& console);

    QTabWidget* Tab_issue_card = nullptr;
    QLabel* L_building_building = nullptr;
    QLineEdit* T_building_building = nullptr;
    QLabel* L_floor_building = nullptr;
    QLabel* L_floor_floor = nullptr;
    QLineEdit* T_floor_building = nullptr;
    QLineEdit* T_floor_floor = nullptr;
    QLabel* L_gate_building = nullptr;
    QLineEdit* T_gate_building = nullptr; // the room number
    SpecialScreens::HolderFields Holder;
    QLabel* L_card_no = nullptr;
    QLineEdit* T_card_no = nullptr;
    QPushButton* B_issue = nullptr;
    QPushButton* B_exit = nullptr;
    StatusPanels* StatusBar1 = nullptr;

    void FormShow();
    void Tab_issue_cardChange();
    void B_issueClick();
    void FormClose();
    // The exit checks of the address edits: a building, floor or room no room table row has is
    // emptied after its message. True when the edit keeps its text.
    bool checkAddressEdit(QLineEdit* edit);
    PowerCards::Request request() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    QWidget* addressPage(const char* name, const std::initializer_list<std::pair<QLabel*, QLineEdit*>>& rows);
    void setCaptions();

    Tform_main& m_console;
    bool m_checkingEdit = false;
};
