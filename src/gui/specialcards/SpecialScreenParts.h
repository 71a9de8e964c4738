#pragma once

#include "frontdesk/CardWork.h"
#include "specialcards/SpecialIssue.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class TDataM;

// Pieces the special-card screens share.
namespace SpecialScreens {

// The holder of a card: name, identity number and remark, in the group G_holder_info.
struct HolderFields
{
    QGroupBox* G_holder_info = nullptr;
    QLabel* L_name = nullptr;
    QLabel* L_id = nullptr;
    QLabel* L_remark = nullptr;
    QLineEdit* T_name = nullptr;
    QLineEdit* T_id = nullptr;
    QLineEdit* T_remark = nullptr;

    explicit HolderFields(QWidget* parent);
    void setCaptions();
    void clear();
};

// A building, floor or room number edit: digits only, at most maxLength of them.
QLineEdit* numberEdit(QWidget* parent, const char* name, int maxLength);
// A read-only field that shows the serial number of the card just written.
QLineEdit* cardNumberField(QWidget* parent);

// The row below a card screen's fields: the serial number of the card just written, then the
// issue and exit buttons.
QHBoxLayout* issueRow(QWidget* parent, QLabel*& L_card_no, QLineEdit*& T_card_no, QPushButton*& B_issue,
                      QPushButton*& B_exit);

// Enables the button again when the scope ends, whatever happened in it.
class ButtonBack
{
public:
    explicit ButtonBack(QPushButton* button);
    ~ButtonBack();
    ButtonBack(const ButtonBack&) = delete;
    ButtonBack& operator=(const ButtonBack&) = delete;

private:
    QPushButton* m_button;
};

// The text of a refusal: its "except" entry, or its fixed text.
QString refusalText(const SpecialIssue::Result& result);
// After a written card: tells the operator when its record or its system-log line could not
// be stored (a card written without its record is never silent).
void reportRecordProblems(QWidget* parent, const SpecialIssue::Result& result);

// Runs a screen's action; an exception that is not a refusal (the database, the encoder gone)
// is shown in a message box and the encoder port closed.
void guarded(QWidget* parent, const std::function<void()>& action);

// The check of an address edit on leaving it: when `refusal` gives a reason for the typed text,
// the reason shows beside the edit (no message box: the keys typed next go on to the next field)
// and the text stays for the operator to correct; the issue itself refuses it again. `checking`
// keeps a check from starting inside another. True when the text can be issued.
bool checkOnLeaving(QWidget* screen, QLineEdit* edit, bool& checking,
                    const std::function<QString(const QString&)>& refusal);
// The label beside an address edit that says what is wrong with it (hidden while nothing is).
QLabel* problemBeside(QLineEdit* edit);
// Why a typed building or floor number cannot be issued: noRooms when no room has it (or it is no
// number), "except" 190 when a card cannot carry it; empty when it can be.
QString numberRefusal(const QString& typed, bool (*hasRooms)(TDataM&, int), const QString& noRooms);

// Shows a refusal in a message box (the encoder port closed first).
void showRefusal(QWidget* parent, const SpecialIssue::Result& result);

// One press of an issue button. No second card operation starts meanwhile, and the buttons
// are disabled until it ends, however it ends. A refusal is shown; a written card is put on
// the screen by `shown`, then a record that could not be stored is reported; `after` runs in
// either case.
template <typename Result>
void pressIssue(CardOps& cards, QWidget* screen, std::initializer_list<QPushButton*> buttons,
                const std::function<Result()>& issue, const std::function<void(const Result&)>& shown,
                const std::function<void(const Result&)>& after = {})
{
    const CardWork work(cards);
    if (!work.acquired())
        return;
    std::vector<std::unique_ptr<ButtonBack>> enabledAgain;
    for (QPushButton* button : buttons)
        enabledAgain.push_back(std::make_unique<ButtonBack>(button));
    guarded(screen, [&] {
        const Result result = issue();
        if (result.refused()) {
            showRefusal(screen, result);
        } else {
            shown(result);
            reportRecordProblems(screen, result);
        }
        if (after)
            after(result);
    });
}

} // namespace SpecialScreens
