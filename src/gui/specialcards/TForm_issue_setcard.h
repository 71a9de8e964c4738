#pragma once

#include "specialcards/SettingCards.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QTableWidget;
class StatusPanels;
class Tform_main;

// The setting-card screen: a work-area setting card for the work area chosen on the left, a
// room setting card for the room and address chosen on the right; after each room card the
// room list moves on to the next room.
class TForm_issue_setcard : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_issue_setcard(Tform_main& console);

    QGroupBox* GroupBox1 = nullptr; // work-area setting card
    QTableWidget* DBGrid2 = nullptr;
    QCheckBox* CheckBox29 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QGroupBox* GroupBox3 = nullptr; // room setting card
    QTableWidget* DBGrid1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QCheckBox* CheckBox30 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    StatusPanels* StatusBar1 = nullptr;

    void FormShow();
    void BitBtn1Click(); // work-area setting card
    void BitBtn3Click(); // room setting card
    void FormClose();
    SettingCards::RoomRequest roomRequest() const;
    SettingCards::WorkAreaRequest workAreaRequest() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void setCaptions();
    void fillLists();
    void issue(const std::function<SettingCards::Result()>& write, bool roomCard);
    void moveToNextRoom();

    Tform_main& m_console;
};
