#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// "Put the card on the encoder" while the check-in panel writes one card. While it is shown the
// console stands still (whoever shows it holds the console on opened and lets go on
// closedByOperator).
class TForm_isslock : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_isslock(QWidget* console);

    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;

Q_SIGNALS:
    void opened();
    void closedByOperator();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
