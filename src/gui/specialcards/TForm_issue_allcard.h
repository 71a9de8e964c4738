#pragma once

#include "gui/specialcards/SpecialScreenParts.h"
#include "specialcards/StaffCards.h"

#include <QWidget>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimeEdit;
class StatusPanels;
class TDataM;
class Tform_main;

// The staff and function card screen: one page per kind or group of kinds, the validity, the
// holder and the loss box below them. Its setting-card page hands over to the setting-card
// screen.
class TForm_issue_allcard : public QWidget
{
    Q_OBJECT
public:
    enum Page {
        OtherCards = 0,
        TimeCard = 1,
        BuildingCard = 2,
        FloorCard = 3,
        SettingCard = 4,
        CleaningCard = 5,
        GateCard = 6,
        AuthorizationCard = 7,
        AlarmCard = 8,
        PageCount = 9
    };

    // openSettingCards shows the setting-card screen; endProgram ends the program (after an
    // "Update Authorization").
    TForm_issue_allcard(Tform_main& console, std::function<void()> openSettingCards,
                        std::function<void()> endProgram);

    // The pages: a list of their captions beside the page itself.
    QListWidget* Tab_issue_card = nullptr;
    QStackedWidget* Pages = nullptr;
    // Page 0
    QRadioButton* R_control = nullptr;
    QRadioButton* R_emergency = nullptr;
    QRadioButton* R_long_opening = nullptr;
    QRadioButton* R_stop = nullptr;
    QRadioButton* R_checkout = nullptr;
    QRadioButton* R_closed = nullptr;
    // Time card
    QLabel* L_time_now = nullptr;
    QLabel* L_time_set = nullptr;
    QDateEdit* T_time_now_date = nullptr;
    QTimeEdit* T_time_now_time = nullptr;
    QDateEdit* T_time_set_date = nullptr;
    QTimeEdit* T_time_set_time = nullptr;
    // Building, floor, gate cards
    QLabel* L_building_building = nullptr;
    QLineEdit* T_building_building = nullptr;
    QLabel* L_floor_building = nullptr;
    QLabel* L_floor_floor = nullptr;
    QLineEdit* T_floor_building = nullptr;
    QLineEdit* T_floor_floor = nullptr;
    QLabel* L_gate_building = nullptr;
    QLabel* L_gate_floors = nullptr;
    QLineEdit* T_gate_building = nullptr;
    QLineEdit* T_gate_floor1 = nullptr;
    QLineEdit* T_gate_floor2 = nullptr;
    // Cleaning card: the work areas by code
    QLabel* L_workarea = nullptr;
    QListWidget* DBLookupListBox1 = nullptr;
    // Authorization card
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    // Alarm card
    QRadioButton* R_alarm = nullptr;
    QRadioButton* R_notdist = nullptr;
    // Below the pages
    QWidget* TimeFields = nullptr;
    QLabel* L_indate = nullptr;
    QLabel* L_outdate = nullptr;
    QDateEdit* T_indate = nullptr;
    QTimeEdit* T_intime = nullptr;
    QDateEdit* T_outdate = nullptr;
    QTimeEdit* T_outtime = nullptr;
    QCheckBox* C_loss = nullptr;
    SpecialScreens::HolderFields Holder;
    QLabel* L_card_no = nullptr;
    QLineEdit* T_card_no = nullptr;
    QPushButton* B_issue = nullptr;
    QPushButton* B_exit = nullptr;
    StatusPanels* StatusBar1 = nullptr;

    int currentPage() const;
    void setPage(int page);
    void FormShow();
    void Tab_issue_cardChange();
    void B_issueClick();
    void FormClose();
    // The exit checks of a building or floor edit: a number no room has is emptied (with
    // "label" entry 176 or 177), one a card cannot carry too. True when the edit keeps its text.
    bool checkBuildingEdit(QLineEdit* edit);
    bool checkFloorEdit(QLineEdit* edit);
    // The request of the page as it stands (what B_issue sends).
    StaffCards::Request request() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    QWidget* buildOtherCardsPage();
    QWidget* buildTimeCardPage();
    QWidget* buildBuildingPage();
    QWidget* buildFloorPage();
    QWidget* buildCleaningPage();
    QWidget* buildGatePage();
    QWidget* buildAuthorizationPage();
    QWidget* buildAlarmPage();
    QWidget* buildBottom();
    void connectExitChecks();
    void setCaptions();
    QString pageCaption(int page) const;
    void showKindCaption(const QString& name);
    void resetDates();
    void clearInputs();
    void uncheckOtherCards();
    void fillWorkAreas();
    int chosenKind() const;
    bool checkNumberEdit(QLineEdit* edit, bool (*hasRooms)(TDataM&, int), int noRoomsLabel);
    void showIssued(const StaffCards::Result& result);
    void afterSiteCodeChange(const StaffCards::Result& result);

    Tform_main& m_console;
    std::function<void()> m_openSettingCards;
    std::function<void()> m_endProgram;
    QButtonGroup* m_otherCards = nullptr;
    bool m_checkingEdit = false;
    bool m_changingPage = false;
};
