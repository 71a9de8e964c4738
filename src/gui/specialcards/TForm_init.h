#pragma once

#include "gui/frontdesk/ScreenSupport.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class Tform_main;

// The card-initialisation screen: shows once a second what kind of card lies on the encoder,
// and turns a factory card into a blank card of this installation.
class TForm_init : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_init(Tform_main& console);

    QLineEdit* Edit1 = nullptr; // the classification
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr; // the serial number of the card just initialised
    QPushButton* Button1 = nullptr;
    QTimer Timer1;

    void FormShow();
    void Timer1Timer();
    void Button1Click();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();

    Tform_main& m_console;
    PendingClick m_pendingClick;
};
