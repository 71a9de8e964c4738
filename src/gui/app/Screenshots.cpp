/*
 * Renders the screens of a freshly built demo installation to PNG files, once per language, and
 * records the texts each picture shows. render calls renderLanguage for en and then zh. Each run
 * copies install data into a temporary home, points the program there through environment
 * variables and builds the Application. It then walks the login, welcome and console screens
 * before the desk, special-card, set-up, record and admin screens. Every widget picture goes
 * through save, which first appends the screen's texts to the shared shownTexts list. That list is
 * cleared at the start of each language and written out as texts.txt or texts-zh.txt at its end.
 */
#include "gui/app/Screenshots.h"

#include "admin/Backup.h"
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
#include "gui/admin/TForm_group_right.h"
#include "gui/admin/TForm_operator.h"
#include "gui/admin/TForm_room_type.h"
#include "gui/admin/TForm_set_room.h"
#include "gui/admin/TForm_set_system.h"
#include "gui/admin/TForm_sys_log.h"
#include "gui/admin/TForm_workarea.h"
#include "gui/admin/Tform_login.h"
#include "gui/admin/TfrmBak.h"
#include "gui/app/Application.h"
#include "gui/app/ScreenTexts.h"
#include "gui/app/TForm_wellcome.h"
#include "gui/frontdesk/TForm_issue_card.h"
#include "gui/frontdesk/TForm_readcard.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/frontdesk/Tform_read_allcard.h"
#include "gui/keyservice/KeyLinkField.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "gui/records/RecordScreenshots.h"
#include "gui/specialcards/SpecialCardScreens.h"
#include "platform/Clock.h"
#include "platform/FileSafety.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace Screenshots {
namespace {

// Five rounds of event processing let layouts, repaints and posted events settle before a grab. A
// round may post work of its own for the next round.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The picture as PNG, written whole (a full disk is a failure, not a short file).
bool writePng(const QImage& image, const QString& file)
{
    // Encoded to memory first, so the file is written in one call. A failure to encode writes no
    // file at all, because the && stops before the write.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    return image.save(&png, "PNG") && FileSafety::writeWhole(file, png.data()).ok();
}

// What each picture shows as text, "picture<TAB>text" a line: written beside the pictures as
// texts.txt (texts-zh.txt), to be read or searched without looking at every picture.
QStringList& shownTexts()
{
    // A function-local static shared by all save calls in both languages. renderLanguage clears it
    // before each run.
    static QStringList lines;
    return lines;
}

bool save(QWidget* widget, const QString& file)
{
    settle();
    // completeBaseName drops only the last suffix, so ".../console-zh.png" is listed as
    // "console-zh".
    const QString picture = QFileInfo(file).completeBaseName();
    // The texts are collected before the grab, so a screen whose picture fails to write still has
    // its lines in the list.
    for (const QString& text : ScreenTexts::of(widget))
        shownTexts().append(picture + u'\t' + text);
    const bool ok = writePng(widget->grab().toImage(), file);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

// Guest cards of last month, cancelled at check-out: what a data tidy of the last months deletes.
void addSampleCancelledCards(TDataM& data)
{
    // A record takes its time from the clock.
    VirtualClock lastMonth(Clock::instance().now().addMonths(-1));
    // The virtual clock stands in for Clock only while atThatTime is alive, which is the span of
    // this function.
    const ScopedClock atThatTime(lastMonth);
    const QString rooms[] = {QStringLiteral("10102"), QStringLiteral("10203"), QStringLiteral("10301")};
    for (int n = 0; n < 3; ++n) {
        // Each card moves the virtual clock on by one day (24 * 3600 * 1000 ms), so the three
        // cards fall on three days of last month.
        lastMonth.advance(24 * 3600 * 1000);
        IssueRecord card;
        // Each of the three cards gets its own serial and image.
        card.serial = 0x5A3C1000 + n;
        // The image is n written as 64 decimal digits padded with zeros: card 2 gets sixty-three
        // zeros followed by "2".
        card.imageHex = QStringLiteral("%1").arg(n, 64, 10, QLatin1Char('0'));
        card.publishTime = lastMonth.now();
        card.publishOperator = data.currentOperatorTrueName();
        card.checkin = card.publishTime;
        card.checkout = card.publishTime.addDays(2);
        card.roomNo = rooms[n];
        QString error;
        // A card that could not be recorded is reported and is not cancelled; the loop goes on
        // with the next card.
        if (!data.InsertIssueLog(card, &error))
            std::fprintf(stderr, "sample card not recorded: %s\n", qPrintable(error));
        else
            data.CancelCardRecord(card.imageHex, card.serial);
    }
}

// The desk's card screens over the console, with a sample card shown as a poll would show it.
template <typename FileName> bool renderDeskScreens(Tform_main& main, const FileName& file)
{
    // ok collects each failure without stopping, so one missing screen still lets the rest be
    // shot.
    bool ok = true;
    const QDateTime now = Clock::instance().now();
    auto open = [&](const char* command, const char* name) -> QWidget* {
        // A screen is opened through the console's menu command and then found by object name. A
        // command that makes no such child yields null.
        main.RunCommand(QLatin1String(command));
        QWidget* screen = main.findChild<QWidget*>(QLatin1String(name));
        if (screen) {
            if (auto* timer = screen->findChild<QTimer*>(QStringLiteral("Timer1")))
                timer->stop(); // no encoder is asked while a picture is taken
        }
        return screen;
    };
    // A missing screen counts as a failure and is reported by its picture name.
    auto shoot = [&](QWidget* screen, const char* picture) {
        if (!screen) {
            std::fprintf(stderr, "no screen for %s\n", picture);
            ok = false;
            return;
        }
        ok &= save(screen, file(picture));
        // Each screen is closed after its picture, before the next command opens another.
        screen->close();
    };

    // qobject_cast passes null through, so a missing screen reaches shoot as null and is reported
    // there.
    auto* issue = qobject_cast<TForm_issue_card*>(open("M_issue_card", "Form_issue_card"));
    if (issue) {
        issue->T_name->setText(QStringLiteral("Li Wei"));
        issue->T_id->setText(QStringLiteral("E12345678"));
        issue->T_memo->setText(QStringLiteral("VIP"));
    }
    shoot(issue, "issue-card");

    auto* read = qobject_cast<TForm_readcard*>(open("M_chang_room", "Form_readcard"));
    if (read) {
        read->T_room_no->setText(QStringLiteral("10105"));
        read->T_name->setText(QStringLiteral("Li Wei"));
        read->T_day_num->setText(QStringLiteral("2"));
        read->T_out_date->setDate(now.date().addDays(2));
        read->T_operator_name->setText(QStringLiteral("Administrator"));
        read->T_pub_time->setText(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // cfg::cardTypes() is indexed without a check here and below (index 4), so the configured
        // list must be at least that long.
        read->StatusBar1->setPanelText(0, cfg::cardTypes()[0].card_name);
        read->StatusBar1->setPanelText(2, cfg::texts().label(Label::CardNumber) +
                                              QStringLiteral(" : 168496141"));
        // Enabled by hand, as reading a card would enable them, so the picture shows a room change
        // as possible.
        read->B_chang_room->setEnabled(true);
        read->T_room_no->setEnabled(true);
    }
    shoot(read, "read-card");

    auto* nocard = open("M_cancel_nocard", "Form_nocard_cancel");
    shoot(nocard, "cancel-nocard");

    auto* allcard = qobject_cast<Tform_read_allcard*>(open("M_read_cards", "form_read_allcard"));
    if (allcard) {
        allcard->T_card_type->setText(cfg::cardTypes()[4].card_name);
        allcard->T_card_no->setText(QStringLiteral("168496141"));
        allcard->T_building->setText(QStringLiteral("1"));
        allcard->T_area->setText(QStringLiteral("2"));
        allcard->T_intime->setText(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        allcard->T_outtime->setText(now.addDays(30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    shoot(allcard, "read-cards");

    auto* timecard = open("M_update_timecard", "form_update_timecard");
    shoot(timecard, "update-timecard");
    return ok;
}

using FileName = std::function<QString(const char*)>;

// The set-up screens over the console, each with a row chosen and sample input typed.
bool renderSetupScreens(Tform_main& main, const FileName& file)
{
    // These screens are found among main's children by type, not opened by command. Each result is
    // used without a check, so every findChild here must succeed.
    bool ok = true;
    auto* setRoom = main.findChild<TForm_set_room*>();
    setRoom->show();
    // A row is selected and the cell-click handler is called directly, so the edit fields show
    // that row as they would after a real click.
    setRoom->DBGrid_room->selectRow(14);
    setRoom->DBGrid_roomCellClick();
    ok &= save(setRoom, file("set-room"));
    // The room-type picture is taken of roomTypes() after BitBtn1Click, with a sample type name
    // typed in.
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
    // The same screen is shot with CheckBox5 off and on, and then the box is reset so later use
    // sees it unchecked.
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

// The console's field for the hotel system's link, as it shows while a hotel system works.
bool saveKeyLinkField(Tform_main& main, const std::function<QString(const char*)>& file)
{
    // The field stays owned by the unique_ptr. removeWidget only takes it off the status bar, and
    // the field is deleted when the function returns.
    auto field = std::make_unique<KeyLinkField>();
    main.StatusBar1->addPermanentWidget(field.get());
    field->showListening(QStringLiteral("192.168.1.5:5010"));
    field->showLinks(2);
    // The answer's time stamp comes from the wall clock here, not from Clock.
    const QDateTime now = QDateTime::currentDateTime();
    field->showAnswer({now, QStringLiteral("192.168.1.20"), QStringLiteral("KR KTN RN10105"),
                       QStringLiteral("OK"), cfg::texts().state(State::GuestCardIssued)});
    settle();
    // Only the status bar is grabbed, not the whole console.
    const bool ok = save(main.StatusBar1, file("console-key-link"));
    main.StatusBar1->removeWidget(field.get());
    return ok;
}

// Like save but without reading texts: a rendered page image has no widgets to read.
bool saveImage(const QImage& image, const QString& file)
{
    const bool ok = writePng(image, file);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

// The whole report as PDF beside its first page's picture (the same name, ".pdf").
bool savePdf(Report& report, const QString& picture)
{
    // The last four characters, ".png", are replaced, so report-sys-log.png gives
    // report-sys-log.pdf.
    const QString file = picture.left(picture.size() - 4) + QStringLiteral(".pdf");
    QString error;
    const bool ok = report.writePdf(file, &error);
    if (ok)
        std::printf("wrote %s\n", qPrintable(file));
    else
        std::fprintf(stderr, "could not write %s: %s\n", qPrintable(file), qPrintable(error));
    return ok;
}

// A morning at the desk in the system log.
void addSampleLog(const QString& operatorName)
{
    const TextTables& t = cfg::texts();
    // The morning starts at 07:58 UTC on Clock's current date. Each entry is placed its minutes
    // after that, so 95 gives 09:33.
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
    // Entries are written straight into the log through the data module's connection, not through
    // any screen. 60LL keeps the second count in long long.
    for (const auto& e : entries)
        LogStore::InsertLogEntry(DataM().Conn, e.remark, operatorName, day.addSecs(60LL * e.minutes), e.type);
}

template <typename Screen> Screen* openScreen(Tform_main& main, const char* command, const char* name)
{
    // The command opens the screen, settle lets it appear, and it is then found by type and object
    // name; the result is null when the command opened none.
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
    // The && keeps save from running on a null screen. Either way, a missing screen makes ok
    // false.
    ok &= sysLog && save(sysLog, file("sys-log"));
    if (sysLog) {
        // The report reads the rows behind the log screen's query and is dated now. Its first page
        // is saved as a picture and the whole report as a PDF beside it.
        Report report(LogReports::SystemLog(), std::make_shared<DataSetRows>(DataM().Q_log),
                      Clock::instance().now());
        ok &= saveImage(report.pageImage(1, 110), file("report-sys-log"));
        ok &= savePdf(report, file("report-sys-log"));
        sysLog->close();
    }

    auto* history = openScreen<TForm_Select>(main, "M_card_log", "Form_Select");
    if (history) {
        // These choices are made before Button1 runs the search, so the grid and the report hold
        // results.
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
            ok &= savePdf(report, file("report-card-history"));
        }
        history->close();
    }
    // A missing history screen fails the run even though nothing was shot.
    ok &= history != nullptr;

    // The question a button asks, as the operator sees it; declined, so nothing is restored or deleted.
    auto question = [&](QAbstractButton* button, const char* picture) {
        bool asked = false;
        // The hook shows, grabs and hides the question box when the button raises it. It is
        // cleared right after the click, so later boxes are left alone.
        MessageBox::setLook([&](QMessageBox& box) {
            box.show();
            ok &= save(&box, file(picture));
            box.hide();
            asked = true;
        });
        button->click();
        MessageBox::setLook({});
        // A button that asked nothing leaves asked false, and the run fails.
        if (!asked)
            std::fprintf(stderr, "no question for %s\n", picture);
        ok &= asked;
    };

    auto* backup = openScreen<TfrmBak>(main, "N12", "frmBak");
    if (backup) {
        // BitBtn2 runs first so that flbFile lists a backup file. item(0) is read without a check,
        // so that click must have produced one.
        backup->BitBtn2->click();
        ok &= save(backup, file("backup"));
        // As if written yesterday, so that the question counts the cards issued since.
        if (QFile written(QDir(Backup::Folder()).filePath(backup->flbFile->item(0)->text()));
            written.open(QIODevice::ReadWrite))
            written.setFileTime(written.fileTime(QFileDevice::FileModificationTime).addDays(-1),
                                QFileDevice::FileModificationTime);
        // Selecting the first backup before BitBtn1 gives the restore question a file to ask
        // about.
        backup->flbFile->setCurrentRow(0);
        question(backup->BitBtn1, "restore-question");
        backup->close();
    }
    ok &= backup != nullptr;

    auto* tidy = openScreen<TF_del_data>(main, "N3", "F_del_data");
    if (tidy) {
        // The tidy range runs from three months ago to today, which takes in the cards that
        // addSampleCancelledCards placed last month.
        tidy->DateTimePicker1->setDate(Clock::instance().now().date().addMonths(-3));
        tidy->DateTimePicker2->setDate(Clock::instance().now().date());
        ok &= save(tidy, file("data-tidy"));
        question(tidy->Button2, "data-tidy-question");
        tidy->close();
    }
    // A missing tidy screen also fails the run.
    return ok && tidy != nullptr;
}

bool renderLanguage(const QString& directory, const QString& language)
{
    // The temporary home is removed when the function returns, after the connection is closed at
    // its end.
    QTemporaryDir home;
    DemoInstallation::copyInstallData(home.path(), language, true);
    DemoInstallation::createDatabase(QDir(home.path()).filePath(QStringLiteral("lodgex.db")),
                                     QStringLiteral("admin"), QStringLiteral("admin"), true);
    // The home and port variables are set before the Application below is built, so it starts with
    // them in place. Ports COM1 to COM8 all point at the same file, no-port.
    qputenv("TOLVANE_HOME", home.path().toUtf8());
    // No serial port of this machine is touched while the screens are rendered.
    for (int n = 1; n <= 8; ++n)
        qputenv(QStringLiteral("TOLVANE_COM%1").arg(n).toLatin1(),
                home.filePath(QStringLiteral("no-port")).toUtf8());
    // English pictures keep the plain names; other languages add a suffix, so "zh" gives
    // console-zh.png and texts-zh.txt.
    const QString suffix = language == QLatin1String("en") ? QString() : QStringLiteral("-") + language;
    auto file = [&](const char* name) {
        return QDir(directory).filePath(QLatin1String(name) + suffix + ".png");
    };

    bool ok = true;
    // Cleared per language, so texts-zh.txt lists only the lines of the Chinese run.
    shownTexts().clear();
    // Application is local to this call, so each language gets a new one and it is destroyed on
    // return.
    Application app;
    Tform_login& login = *app.form_login;
    login.show();
    login.T_name->setText(QStringLiteral("admin"));
    login.T_pwd->setText(QStringLiteral("admin"));
    login.adjustSize();
    ok &= save(&login, file("login"));

    TDataM& dm = DataM();
    dm.CurrentOperatorName = QStringLiteral("admin");
    // The login screen is only pictured. The operator is set and verified directly instead of
    // through its button.
    OperatorLogin::verify(dm.Q_operator, QStringLiteral("admin"), QStringLiteral("admin"));
    login.hide();

    TForm_wellcome& welcome = *app.Form_wellcome;
    welcome.show();
    welcome.Timer1.stop(); // the encoder search does not run for a picture
    welcome.Panel1->setText(cfg::texts().state(State::CountingRoomCards));
    ok &= save(&welcome, file("welcome"));
    welcome.hide();

    Tform_main& main = *app.form_main;
    main.StatusBar1->setPanelText(3, cfg::texts().state(State::OperatorNamePrefix) +
                                         dm.currentOperatorTrueName());
    // A fixed size makes the console picture the same size on every machine.
    main.resize(1366, 768);
    main.show();
    main.SetBottomPaneOpen(true);
    main.T_room_no->setText(QStringLiteral("10105"));
    main.DrawGrid1->selectRoom(QStringLiteral("10105"));
    main.RefreshConsole();
    main.StatusBar1->setPanelText(4, cfg::texts().state(State::GuestCardIssued));
    ok &= save(&main, file("console"));
    ok &= saveKeyLinkField(main, file);
    // The sample cancelled cards are added after the console picture and before the screens that
    // look back on or delete data.
    addSampleCancelledCards(dm);
    ok &= renderDeskScreens(main, file);
    ok &= renderSpecialCardScreens(
        main, file, [](QWidget* screen, const QString& picture) { return save(screen, picture); });
    ok &= renderSetupScreens(main, file);
    ok &= renderRecordScreens(
        main, {[&](QWidget* screen, const char* name) { return save(screen, file(name)); },
               [&](const QImage& image, const char* name) { return saveImage(image, file(name)); }});
    ok &= renderAdminScreens(main, file);
    const QString texts = QDir(directory).filePath(QStringLiteral("texts") + suffix + QStringLiteral(".txt"));
    // One "picture<TAB>text" line per entry, a final newline, encoded as UTF-8.
    const bool textsWritten = FileSafety::writeWhole(texts, (shownTexts().join(u'\n') + u'\n').toUtf8()).ok();
    std::fprintf(textsWritten ? stdout : stderr, "%s %s\n", textsWritten ? "wrote" : "could not write",
                 qPrintable(texts));
    ok &= textsWritten;
    // Timers are stopped and the connection closed before app and the temporary home go out of
    // scope.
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
    // Message boxes are set to answer on their own before either language starts.
    MessageBox::setAutoAnswer(true);
    bool ok = true;
    try {
        // English runs first, then Chinese. A failing language still lets the next one run, but an
        // exception stops both and returns 1.
        for (const char* language : {"en", "zh"})
            ok &= renderLanguage(directory, QLatin1String(language));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "screenshots failed: %s\n", e.what());
        return 1;
    }
    // The exit code is 0 only when every step of both languages reported success.
    return ok ? 0 : 1;
}

} // namespace Screenshots
