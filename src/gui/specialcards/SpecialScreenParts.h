#pragma once

#include "specialcards/SpecialIssue.h"

#include <QString>
#include <QWidget>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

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

} // namespace SpecialScreens
