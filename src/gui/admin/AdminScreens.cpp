/*
 * Builds the administration screens with the console as parent and registers an opener for each
 * under its command name; each opener shows its screen over the console. The operators screen and
 * the group-rights screen are wired together: one opens the other, and closing the other refreshes
 * the first.
 */
#include "gui/admin/AdminScreens.h"

#include "gui/admin/TF_del_data.h"
#include "gui/admin/TForm_Select.h"
#include "gui/admin/TForm_group_right.h"
#include "gui/admin/TForm_operator.h"
#include "gui/admin/TForm_set_room.h"
#include "gui/admin/TForm_set_system.h"
#include "gui/admin/TForm_sys_log.h"
#include "gui/admin/TForm_workarea.h"
#include "gui/admin/TfrmBak.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"

namespace {

// The lambda captures only the screen pointer; the console is passed in when the command runs.
Tform_main::ScreenOpener opener(QWidget* screen)
{
    return [screen](Tform_main& console) { ReadingScreens::showOverConsole(screen, &console); };
}

void installSetupScreens(Tform_main& main)
{
    auto* setRoom = new TForm_set_room(main); // owned by the console
    auto* workarea = new TForm_workarea(main);
    auto* setSystem = new TForm_set_system(main);
    auto* operators = new TForm_operator(main);
    auto* groupRights = new TForm_group_right(main);
    main.setScreen(QStringLiteral("M_room_setting"), opener(setRoom));
    main.setScreen(QStringLiteral("M_clear_area"), opener(workarea));
    main.setScreen(QStringLiteral("M_sys_parameter"), opener(setSystem));
    main.setScreen(QStringLiteral("M_manage_operator"), opener(operators));
    main.setScreen(QStringLiteral("N8"), opener(groupRights));
    // When opened from the operators screen, group rights show over that screen rather than over
    // the console.
    QObject::connect(operators, &TForm_operator::groupRightsRequested, groupRights,
                     [groupRights, operators] { ReadingScreens::showOverConsole(groupRights, operators); });
    // The group lists are refilled only while the operators screen is visible, so changed rights
    // show there at once.
    QObject::connect(groupRights, &TForm_group_right::closed, operators, [operators] {
        if (operators->isVisible())
            operators->fillGroups();
    });
}

void installLogAndBackupScreens(Tform_main& main)
{
    auto* sysLog = new TForm_sys_log(main); // owned by the console
    auto* cardHistory = new TForm_Select(main);
    auto* backup = new TfrmBak(main);
    auto* tidy = new TF_del_data(main);
    main.setScreen(QStringLiteral("M_sys_log"), opener(sysLog));
    main.setScreen(QStringLiteral("M_card_log"), opener(cardHistory));
    // Both commands open the same backup screen.
    main.setScreen(QStringLiteral("N12"), opener(backup));
    main.setScreen(QStringLiteral("N13"), opener(backup));
    main.setScreen(QStringLiteral("N3"), opener(tidy));
}

} // namespace

void installAdminScreens(Tform_main& main)
{
    installSetupScreens(main);
    installLogAndBackupScreens(main);
}
