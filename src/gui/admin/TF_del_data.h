#pragma once

#include <QWidget>

class QDateEdit;
class QLabel;
class QPushButton;
class Tform_main;

// Data tidy: deletes the records of cards no longer valid that were issued in a period of days, at
// once and without a question; the first day counts from 00:00:02, the last up to 23:59:05. The
// console takes no input while it is open.
class TF_del_data : public QWidget
{
    Q_OBJECT
public:
    explicit TF_del_data(Tform_main& console);

    QLabel* Label1 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr; // first day
    QDateEdit* DateTimePicker2 = nullptr; // last day
    QPushButton* Button1 = nullptr;       // hidden
    QPushButton* Button2 = nullptr;       // delete
    QPushButton* Button3 = nullptr;       // close

    void FormShow();
    void Button2Click();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setCaptions();

    Tform_main& m_console;
};
