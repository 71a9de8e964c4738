#pragma once

class QLineEdit;
class QTableView;
class QWidget;
class Tform_main;

// Pieces the set-up screens share.

// The field takes the digits 0-9 only, at most maxDigits of them; anything else typed or pasted
// is dropped.
void setDigitsOnly(QLineEdit* field, int maxDigits);

// A read-only list of whole rows, one selected at a time.
void setRowList(QTableView* grid);

// A set-up screen holds the console still while it is open (no refresh, no input). A screen
// opened from another set-up screen finds the console held already: it takes input itself and
// leaves the hold to the screen that took it. Release only undoes a hold that was taken.
class ConsoleHold
{
public:
    explicit ConsoleHold(Tform_main& console) : m_console(console) {}
    void take(QWidget* screen);
    void release();
    bool held() const { return m_held; }

private:
    Tform_main& m_console;
    bool m_held = false;
};
