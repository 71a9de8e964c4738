#pragma once

#include <QString>
#include <functional>

class QWidget;
class Tform_main;

// Creates the special-card screens as children of the console and hooks them to its commands:
// M_issue_cards (staff and function cards, which hands over to the setting cards), N10
// (power-switch cards), N5 (guide card) and N4 (card initialisation). endProgram ends the
// program after an "Update Authorization" card. The screens are found by their object names:
// Form_issue_allcard, Form_issue_setcard, Form_issue_qudian, form_lead, Form_init.
void installSpecialCardScreens(Tform_main& main, std::function<void()> endProgram);

// Pictures of the special-card screens with sample input over the console: issue-allcard-N
// for every page but the setting-card page, issue-setcard, issue-qudian, lead, init-card.
// file names a picture; save takes it. False when a screen could not be shot.
bool renderSpecialCardScreens(Tform_main& main, const std::function<QString(const char*)>& file,
                              const std::function<bool(QWidget*, const QString&)>& save);
