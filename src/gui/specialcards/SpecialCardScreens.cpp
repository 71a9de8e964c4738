/*
 * Creates the special-card screens once, parents them to the console and maps console commands to
 * showing them. Separately, it drives those same screens through the console's commands to take
 * pictures of them filled with sample input. The staff and function card screen receives a
 * callback that shows the setting-card screen, and that is how the picture code reaches it.
 * Pictures are taken in a fixed order, with each screen looked up by object name after its command
 * runs. A missing screen or a failed save only clears the result flag, so the remaining screens
 * are still shot.
 */
#include "gui/specialcards/SpecialCardScreens.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/specialcards/TForm_init.h"
#include "gui/specialcards/TForm_issue_allcard.h"
#include "gui/specialcards/TForm_issue_qudian.h"
#include "gui/specialcards/TForm_issue_setcard.h"
#include "gui/specialcards/Tform_lead.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// For every screen created here, the parent is the console, so each one opens over it.
void show(QWidget* screen)
{
    ReadingScreens::showOverConsole(screen, screen->parentWidget());
}

} // namespace

void installSpecialCardScreens(Tform_main& main, std::function<void()> endProgram)
{
    // It is created first because the staff and function card screen's callback captures this
    // pointer.
    auto* setcard = new TForm_issue_setcard(main); // owned by the console
    auto* allcard = new TForm_issue_allcard(
        main, [setcard] { show(setcard); }, std::move(endProgram));
    auto* qudian = new TForm_issue_qudian(main);
    auto* lead = new Tform_lead(main);
    auto* init = new TForm_init(main);
    // Each command shows the same instance created above rather than building a new screen.
    main.setScreen(QStringLiteral("M_issue_cards"), [allcard](Tform_main&) { show(allcard); });
    main.setScreen(QStringLiteral("N10"), [qudian](Tform_main&) { show(qudian); });
    main.setScreen(QStringLiteral("N5"), [lead](Tform_main&) { show(lead); });
    main.setScreen(QStringLiteral("N4"), [init](Tform_main&) { show(init); });
}

namespace {

// Runs the command as the console's menu would, then finds the screen by object name; the result
// is null when no child has that name.
template <typename Screen> Screen* openScreen(Tform_main& main, const char* command, const char* name)
{
    main.RunCommand(QLatin1String(command));
    return main.findChild<Screen*>(QLatin1String(name));
}

void fillHolder(SpecialScreens::HolderFields& holder)
{
    holder.T_name->setText(QStringLiteral("Li Wei"));
    holder.T_id->setText(QStringLiteral("E12345678"));
    holder.T_remark->setText(QStringLiteral("Night shift"));
}

// Sample input on each page of the staff and function card screen.
void fillAllcardPage(TForm_issue_allcard& screen, int page)
{
    switch (page) {
    case TForm_issue_allcard::OtherCards:
        screen.R_control->setChecked(true);
        break;
    case TForm_issue_allcard::BuildingCard:
        screen.T_building_building->setText(QStringLiteral("1"));
        break;
    case TForm_issue_allcard::FloorCard:
        screen.T_floor_building->setText(QStringLiteral("1"));
        screen.T_floor_floor->setText(QStringLiteral("3"));
        break;
    case TForm_issue_allcard::GateCard:
        screen.T_gate_building->setText(QStringLiteral("2"));
        screen.T_gate_floor1->setText(QStringLiteral("1"));
        screen.T_gate_floor2->setText(QStringLiteral("4"));
        break;
    default:
        break;
    }
}

} // namespace

bool renderSpecialCardScreens(Tform_main& main, const std::function<QString(const char*)>& file,
                              const std::function<bool(QWidget*, const QString&)>& save)
{
    bool ok = true;
    // A null screen counts as a failure. The screen is closed only when asked, so the staff and
    // function card screen stays open across its pages.
    auto shoot = [&](QWidget* screen, const QString& picture, bool close) {
        if (!screen) {
            ok = false;
            return;
        }
        ok &= save(screen, picture);
        if (close)
            screen->close();
    };

    auto* allcard = openScreen<TForm_issue_allcard>(main, "M_issue_cards", "Form_issue_allcard");
    // The loop does not run at all when the screen was not found. The setting-card page is skipped
    // here because it hands over to another screen.
    for (int page = 0; allcard && page < TForm_issue_allcard::PageCount; ++page) {
        if (page == TForm_issue_allcard::SettingCard)
            continue;
        allcard->setPage(page);
        fillHolder(allcard->Holder);
        fillAllcardPage(*allcard, page);
        // The page index goes into the picture name; for example, page 2 gives issue-allcard-2.
        shoot(allcard, file(QStringLiteral("issue-allcard-%1").arg(page).toUtf8().constData()), false);
    }
    if (allcard)
        allcard->close();
    else
        ok = false;

    // The setting cards are reached through their page of the staff and function card screen.
    if (auto* handingOver = openScreen<TForm_issue_allcard>(main, "M_issue_cards", "Form_issue_allcard"))
        handingOver->setPage(TForm_issue_allcard::SettingCard);
    // It has no command of its own, so it is found directly among the console's children.
    auto* setcard = main.findChild<TForm_issue_setcard*>(QStringLiteral("Form_issue_setcard"));
    shoot(setcard, file("issue-setcard"), true);

    auto* qudian = openScreen<TForm_issue_qudian>(main, "N10", "Form_issue_qudian");
    if (qudian) {
        // The second tab is selected before the floor address is filled in.
        qudian->Tab_issue_card->setCurrentIndex(1);
        qudian->T_floor_building->setText(QStringLiteral("1"));
        qudian->T_floor_floor->setText(QStringLiteral("2"));
        fillHolder(qudian->Holder);
    }
    shoot(qudian, file("issue-qudian"), true);

    auto* lead = openScreen<Tform_lead>(main, "N5", "form_lead");
    if (lead)
        fillHolder(lead->Holder);
    shoot(lead, file("lead"), true);

    auto* init = openScreen<TForm_init>(main, "N4", "Form_init");
    if (init) {
        init->Timer1.stop(); // no encoder is asked while a picture is taken
        // The status edit and the serial label get fixed sample values in place of what an encoder
        // would report.
        init->Edit1->setText(cfg::texts().state(State::NewCard));
        init->Label1->setText(QStringLiteral("168496141"));
    }
    shoot(init, file("init-card"), true);
    // This is false when any screen was missing or any save failed; every screen is still
    // attempted.
    return ok;
}
