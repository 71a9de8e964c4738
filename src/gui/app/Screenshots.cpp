#include "gui/app/Screenshots.h"

#include "admin/OperatorLogin.h"
#include "app/DemoInstallation.h"
#include "config/Settings.h"
#include "datastore/TDataM.h"
#include "gui/admin/TForm_group_right.h"
#include "gui/admin/TForm_operator.h"
#include "gui/admin/TForm_room_type.h"
#include "gui/admin/TForm_set_room.h"
#include "gui/admin/TForm_set_system.h"
#include "gui/admin/TForm_workarea.h"
#include "gui/admin/Tform_login.h"
#include "gui/app/Application.h"
#include "gui/app/TForm_wellcome.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace Screenshots {
namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

bool save(QWidget* widget, const QString& file)
{
    settle();
    const bool ok = widget->grab().save(file);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

using FileName = std::function<QString(const char*)>;

// The set-up screens over the console, each with a row chosen and sample input typed.
bool renderSetupScreens(Tform_main& main, const FileName& file)
{
    bool ok = true;
    auto* setRoom = main.findChild<TForm_set_room*>();
    setRoom->show();
    setRoom->DBGrid_room->selectRow(14);
    setRoom->DBGrid_roomCellClick();
    ok &= save(setRoom, file("set-room"));
    setRoom->BitBtn1Click();
    setRoom->roomTypes()->T_room_type->setText(QStringLiteral("Family room"));
    ok &= save(setRoom->roomTypes(), file("room-type"));
    setRoom->roomTypes()->close();
    setRoom->close();

    auto* workarea = main.findChild<TForm_workarea*>();
    workarea->show();
    workarea->T_code->setText(QStringLiteral("04"));
    workarea->T_descript->setText(QStringLiteral("Conference wing"));
    ok &= save(workarea, file("workarea"));
    workarea->close();

    auto* setSystem = main.findChild<TForm_set_system*>();
    setSystem->show();
    ok &= save(setSystem, file("set-system"));
    setSystem->CheckBox5->setChecked(true);
    ok &= save(setSystem, file("set-system-link"));
    setSystem->CheckBox5->setChecked(false);
    setSystem->close();

    auto* operators = main.findChild<TForm_operator*>();
    operators->show();
    operators->T_username->setText(QStringLiteral("night"));
    operators->T_truename->setText(QStringLiteral("Night Porter"));
    operators->T_password->setText(QStringLiteral("secret"));
    ok &= save(operators, file("operator"));
    operators->close();

    auto* groupRights = main.findChild<TForm_group_right*>();
    groupRights->show();
    ok &= save(groupRights, file("group-right"));
    groupRights->close();
    return ok;
}

bool renderLanguage(const QString& directory, const QString& language)
{
    QTemporaryDir home;
    DemoInstallation::copyInstallData(home.path(), language, true);
    DemoInstallation::createDatabase(QDir(home.path()).filePath(QStringLiteral("lodgex.db")),
                                     QStringLiteral("admin"), QStringLiteral("admin"), true);
    qputenv("TOLVANE_HOME", home.path().toUtf8());
    // No serial port of this machine is touched while the screens are rendered.
    for (int n = 1; n <= 8; ++n)
        qputenv(QStringLiteral("TOLVANE_COM%1").arg(n).toLatin1(),
                home.filePath(QStringLiteral("no-port")).toUtf8());
    const QString suffix = language == QLatin1String("en") ? QString() : QStringLiteral("-") + language;
    auto file = [&](const char* name) {
        return QDir(directory).filePath(QLatin1String(name) + suffix + ".png");
    };

    bool ok = true;
    Application app;
    Tform_login& login = *app.form_login;
    login.show();
    login.T_name->setText(QStringLiteral("admin"));
    login.T_pwd->setText(QStringLiteral("admin"));
    login.adjustSize();
    ok &= save(&login, file("login"));

    TDataM& dm = DataM();
    dm.CurrentOperatorName = QStringLiteral("admin");
    OperatorLogin::verify(dm.Q_operator, QStringLiteral("admin"), QStringLiteral("admin"));
    login.hide();

    TForm_wellcome& welcome = *app.Form_wellcome;
    welcome.show();
    welcome.Timer1.stop(); // the encoder search does not run for a picture
    welcome.Panel1->setText(cfg::texts().state(27));
    ok &= save(&welcome, file("welcome"));
    welcome.hide();

    Tform_main& main = *app.form_main;
    main.StatusBar1->setPanelText(3, cfg::texts().state(2) + dm.currentOperatorTrueName());
    main.resize(1366, 768);
    main.show();
    main.SetBottomPaneOpen(true);
    main.T_room_no->setText(QStringLiteral("10105"));
    main.DrawGrid1->selectRoom(QStringLiteral("10105"));
    main.RefreshConsole();
    main.StatusBar1->setPanelText(4, cfg::texts().state(3));
    ok &= save(&main, file("console"));
    ok &= renderSetupScreens(main, file);
    main.Timer1.stop();
    main.Timer3.stop();
    main.hide();
    dm.Conn.close();
    return ok;
}

} // namespace

int render(const QString& directory)
{
    if (!QDir().mkpath(directory)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(directory));
        return 1;
    }
    MessageBox::setAutoAnswer(true);
    bool ok = true;
    try {
        for (const char* language : {"en", "zh"})
            ok &= renderLanguage(directory, QLatin1String(language));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "screenshots failed: %s\n", e.what());
        return 1;
    }
    return ok ? 0 : 1;
}

} // namespace Screenshots
