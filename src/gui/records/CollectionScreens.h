#pragma once

#include "records/DataCardCollection.h"

#include <QWidget>
#include <memory>

class DataSet;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimeEdit;
class StatusPanels;
class Tform_main;

// A screen that collects the opening records of one lock from its data cards: the lock-opening,
// access-control and patrol screens differ only in their variant (texts, series, what is kept).
// While it is open the console stands still and takes no input.
class DataCardScreen : public QWidget
{
    Q_OBJECT
public:
    DataCardScreen(Tform_main& console, DataCards::Screen variant, const char* objectName);
    ~DataCardScreen() override;

    DataCards::Screen variant() const { return m_variant; }

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;           // room number of the lock
    QDateEdit* DateTimePicker1 = nullptr; // lock time: date
    QTimeEdit* DateTimePicker2 = nullptr; // lock time: time
    QTabWidget* PageControl1 = nullptr;
    QTableView* DBGrid1 = nullptr;
    QPushButton* Button1 = nullptr; // Get Data
    QPushButton* Button2 = nullptr; // the save button, never shown
    QPushButton* Button3 = nullptr; // Print
    QPushButton* Button4 = nullptr; // Close
    QPushButton* Button5 = nullptr; // Quit From Card Reading
    QPushButton* Button6 = nullptr; // Clear Card
    StatusPanels* StatusBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    // 1 = go on, 2 = the operator asked to stop waiting for a card (until the screen opens again).
    int quitFlag() const { return m_quitFlag; }
    bool collecting() const { return m_collecting; }
    // The last collection's outcome.
    const DataCards::Result& lastResult() const { return m_lastResult; }
    DataSet& records() const;

    void FormShow();
    void Button1Click();
    void Button3Click();
    void Button5Click();
    void Button6Click();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Desk;

    void buildLayout();
    void setCaptions();
    void setIdleButtons(bool idle);
    void showEnding(const DataCards::Result& result);
    void runClearCard();
    void print();

    Tform_main& m_console;
    DataCards::Screen m_variant;
    std::unique_ptr<Desk> m_desk;
    int m_quitFlag = 1;
    bool m_collecting = false;
    bool m_waitingForCard = false;
    bool m_clearRequested = false;
    bool m_printRequested = false;
    bool m_roomsListed = false;
    DataCards::Result m_lastResult;
};

// The lock-opening records (console commands GetData1 and N19).
class TForm_getdata : public DataCardScreen
{
    Q_OBJECT
public:
    explicit TForm_getdata(Tform_main& console);
};

// The access-control records (N17, N20).
class TForm_getmj : public DataCardScreen
{
    Q_OBJECT
public:
    explicit TForm_getmj(Tform_main& console);
};

// The patrol records (N18); they accumulate over the collections until the screen closes.
class TForm_getxgk : public DataCardScreen
{
    Q_OBJECT
public:
    explicit TForm_getxgk(Tform_main& console);
};
