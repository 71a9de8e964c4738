#pragma once

#include <QWidget>

class Tform_main;

// Creates the desk's card-reading screens as children of the console (so they live as long as
// it) and hooks them to its commands: M_read_card, M_chang_room, M_chang_checkout,
// M_cancel_card (the guest-card reading screen in its four modes), M_cancel_nocard,
// M_read_cards, M_cancel_cards (the staff-card screen, reading or cancelling) and
// M_update_timecard. The screens are found by their object names: Form_readcard,
// Form_nocard_cancel, form_read_allcard, form_update_timecard.
void installCardReadingScreens(Tform_main& main);
