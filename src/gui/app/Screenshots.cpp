#include "gui/app/Screenshots.h"

#include "admin/OperatorLogin.h"
#include "app/DemoInstallation.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/LogStore.h"
#include "datastore/PagedQuery.h"
#include "datastore/RowSource.h"
#include "datastore/TDataM.h"
#include "gui/admin/LogReports.h"
#include "gui/admin/TF_del_data.h"
#include "gui/admin/TForm_Select.h"
#include "gui/admin/TForm_sys_log.h"
#include "gui/admin/Tform_login.h"
#include "gui/admin/TfrmBak.h"
#include "gui/app/Application.h"
#include "gui/app/TForm_wellcome.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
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

bool saveImage(const QImage& image, const QString& file)
{
    const bool ok = image.save(file);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

// A morning at the desk in the system log.
void addSampleLog(const QString& operatorName)
{
    const TextTables& t = cfg::texts();
    const QDateTime day = QDateTime(Clock::instance().now().date(), QTime(7, 58), Qt::UTC);
    const struct
    {
        int minutes;
        QString remark;
        int type;
    } entries[] = {
        {0, t.log(LogText::OperatorLoggedIn), LogType::OperatorEvent},
        {14, t.log(LogText::GuestCardIssued) + QStringLiteral(" 10102"), LogType::GuestIssue},
        {37, t.log(LogText::GuestCardIssued) + QStringLiteral(" 10105"), LogType::GuestIssue},
        {52, t.log(LogText::GuestCardChanged) + QStringLiteral(" 10201"), LogType::GuestChange},
        {95, t.log(LogText::SpecialCardIssued) + cfg::cardTypes()[6].card_name, LogType::SpecialCardIssue},
        {131, t.log(LogText::GuestCardCancelled) + QStringLiteral(" 10303"), LogType::GuestCancel},
        {186, t.log(LogText::SettingsSaved), LogType::SettingsSaved},
        {242, t.log(LogText::ShiftChange), LogType::OperatorEvent}};
    for (const auto& e : entries)
        LogStore::InsertLogEntry(DataM().Conn, e.remark, operatorName, day.addSecs(60LL * e.minutes), e.type);
}

template <typename Screen> Screen* openScreen(Tform_main& main, const char* command, const char* name)
{
    main.RunCommand(QLatin1String(command));
    settle();
    return main.findChild<Screen*>(QLatin1String(name));
}

// The screens of looking back and keeping the data, and the first page of their reports.
bool renderAdminScreens(Tform_main& main, const std::function<QString(const char*)>& file)
{
    bool ok = true;
    addSampleLog(DataM().currentOperatorTrueName());
    auto* sysLog = openScreen<TForm_sys_log>(main, "M_sys_log", "Form_sys_log");
    ok &= sysLog && save(sysLog, file("sys-log"));
    if (sysLog) {
        Report report(LogReports::SystemLog(), std::make_shared<DataSetRows>(DataM().Q_log),
                      Clock::instance().now());
        ok &= saveImage(report.pageImage(1, 110), file("report-sys-log"));
        sysLog->close();
    }

    auto* history = openScreen<TForm_Select>(main, "M_card_log", "Form_Select");
    if (history) {
        history->ComboBox1->setCurrentIndex(0);
        history->ComboBox2->setCurrentIndex(history->ComboBox2->count() - 1);
        history->ComboBox4->setCurrentIndex(history->ComboBox4->count() - 1);
        history->Button1->click();
        ok &= save(history, file("card-history"));
        if (history->results()) {
            Report report(LogReports::CardHistory(),
                          std::shared_ptr<RowSource>(history->results(), [](RowSource*) {}),
                          Clock::instance().now());
            ok &= saveImage(report.pageImage(1, 110), file("report-card-history"));
        }
        history->close();
    }
    ok &= history != nullptr;

    auto* backup = openScreen<TfrmBak>(main, "N12", "frmBak");
    if (backup) {
        backup->BitBtn2->click();
        ok &= save(backup, file("backup"));
        backup->close();
    }
    ok &= backup != nullptr;

    auto* tidy = openScreen<TF_del_data>(main, "N3", "F_del_data");
    if (tidy) {
        tidy->DateTimePicker1->setDate(Clock::instance().now().date().addMonths(-3));
        ok &= save(tidy, file("data-tidy"));
        tidy->close();
    }
    return ok && tidy != nullptr;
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
    ok &= renderAdminScreens(main, file);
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
