/*
 * Creates the four card-reading screens once, as children of the console, and registers one
 * handler per console command. The handlers only set a caption where one is needed and then show
 * the screen over the console.
 */
#include "gui/frontdesk/CardReadingScreens.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/TForm_nocard_cancel.h"
#include "gui/frontdesk/TForm_readcard.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/frontdesk/Tform_read_allcard.h"
#include "gui/frontdesk/Tform_update_timecard.h"

namespace {

void show(QWidget* screen)
{
    // Each screen was created with the console as its parent, so the parent passed here is the
    // console.
    ReadingScreens::showOverConsole(screen, screen->parentWidget());
}

} // namespace

void installCardReadingScreens(Tform_main& main)
{
    auto* readcard = new TForm_readcard(main); // owned by the console
    auto* nocard = new TForm_nocard_cancel(main);
    auto* allcard = new Tform_read_allcard(main);
    auto* timecard = new Tform_update_timecard(main);

    // The reading screen takes its mode from the caption it is shown with (looked up at each
    // opening: system setup reloads the texts).
    auto readingScreen = [readcard](TextTables::Table table, int entry) {
        return [readcard, table, entry](Tform_main&) {
            readcard->setWindowTitle(cfg::texts().get(table, entry));
            show(readcard);
        };
    };
    main.setScreen(QStringLiteral("M_read_card"), readingScreen(TextTables::Form, Form::ReadGuestCard));
    main.setScreen(QStringLiteral("M_chang_room"), readingScreen(TextTables::Label, Label::ChangeRoom));
    main.setScreen(QStringLiteral("M_chang_checkout"),
                   readingScreen(TextTables::Label, Label::ChangeCheckout));
    main.setScreen(QStringLiteral("M_cancel_card"), readingScreen(TextTables::Form, Form::CancelGuestCard));
    main.setScreen(QStringLiteral("M_cancel_nocard"), [nocard](Tform_main&) { show(nocard); });
    // Reading and cancelling staff cards share one screen, told apart only by the caption set
    // before it is shown.
    main.setScreen(QStringLiteral("M_read_cards"), [allcard](Tform_main&) {
        allcard->setWindowTitle(cfg::texts().form(Form::ReadStaffAndFunctionCards));
        show(allcard);
    });
    main.setScreen(QStringLiteral("M_cancel_cards"), [allcard](Tform_main&) {
        allcard->setWindowTitle(cfg::texts().form(Form::CancelStaffAndFunctionCards));
        show(allcard);
    });
    main.setScreen(QStringLiteral("M_update_timecard"), [timecard](Tform_main&) { show(timecard); });
}
