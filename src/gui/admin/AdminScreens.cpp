#include "gui/admin/AdminScreens.h"

#include "gui/admin/TF_del_data.h"
#include "gui/admin/TForm_Select.h"
#include "gui/admin/TForm_sys_log.h"
#include "gui/admin/TfrmBak.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"

void installAdminScreens(Tform_main& main)
{
    auto* sysLog = new TForm_sys_log(main); // owned by the console
    auto* cardHistory = new TForm_Select(main);
    auto* backup = new TfrmBak(main);
    auto* tidy = new TF_del_data(main);
    auto show = [](QWidget* screen) {
        return [screen](Tform_main& console) { ReadingScreens::showOverConsole(screen, &console); };
    };
    main.setScreen(QStringLiteral("M_sys_log"), show(sysLog));
    main.setScreen(QStringLiteral("M_card_log"), show(cardHistory));
    main.setScreen(QStringLiteral("N12"), show(backup));
    main.setScreen(QStringLiteral("N13"), show(backup));
    main.setScreen(QStringLiteral("N3"), show(tidy));
}
