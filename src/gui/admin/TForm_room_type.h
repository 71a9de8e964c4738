#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TForm_set_room;

// The room types, opened from room setup and docked at its right: a new type gets the next
// four-digit code; a type that rooms still use cannot be deleted.
class TForm_room_type : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_room_type(TForm_set_room& roomSetup);

    QLabel* L_room_type = nullptr;
    QLineEdit* T_room_type = nullptr;
    QPushButton* B_add = nullptr;
    QPushButton* B_del = nullptr;
    QTableView* DBGrid1 = nullptr;

    void FormShow();
    void B_addClick();
    void B_delClick();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setCaptions();
    void reopenTypes();

    TForm_set_room& m_roomSetup;
};
