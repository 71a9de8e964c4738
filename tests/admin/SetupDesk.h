#pragma once

#include "DbTestEnv.h"
#include "ScreenDesk.h"
#include "gui/admin/AdminScreens.h"
#include "gui/frontdesk/Tform_main.h"
#include "platform/IniFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

// The console of a new installation: a database of the engine under test with the schema, the
// rights, the group "Administrators" and the operator admin but no room, the demo installation's
// settings and pictures, the emulated encoder, and the set-up screens hooked to the console's
// commands. Message boxes answer themselves (first button) and are recorded.
struct SetupDesk
{
    TestDatabase db;
    ScreenDesk desk{QStringLiteral("en"), db.connectionString(), QStringLiteral("admin")};
    Tform_main console;

    SetupDesk()
    {
        installAdminScreens(console);
        console.resize(1000, 700);
        console.show();
        console.Timer1.stop();
        console.Timer3.stop();
    }

    template <typename Screen> Screen& screen() { return *console.findChild<Screen*>(); }

    // Runs the console command (its right checked) and makes the screen it opened the active
    // window, so that the keys typed reach it.
    template <typename Screen> Screen& open(const char* command)
    {
        console.RunCommand(QLatin1String(command));
        Screen& s = screen<Screen>();
        s.activateWindow();
        if (!QTest::qWaitForWindowActive(&s))
            qWarning("%s did not become the active window", qPrintable(s.objectName()));
        return s;
    }

    // Typed as the operator types: the field's text replaced key by key (what a keyboard has no
    // key for, Chinese text, comes as an input method commits it), then Enter.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(field, QString(c));
                continue;
            }
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(field, &commit);
        }
        QTest::keyClick(field, Qt::Key_Return);
    }
    // A button or check box pressed with the space bar.
    static void press(QAbstractButton* button) { QTest::keyClick(button, Qt::Key_Space); }

    QString setCard(const char* section, const char* key)
    {
        return IniFile(desk.path(QStringLiteral("SetCard.ini")))
            .readString(QLatin1String(section), QLatin1String(key), QStringLiteral("-"));
    }
    QString sysIni(const char* key)
    {
        return IniFile(desk.path(QStringLiteral("sys.ini")))
            .readString(QStringLiteral("sys"), QLatin1String(key), QStringLiteral("-"));
    }
    QStringList rooms()
    {
        DataSet q;
        q.setConnection(&DataM().Conn);
        q.setSql(QStringLiteral("select room_no from room order by building_id,floor,room_no_id"));
        q.open();
        QStringList out;
        for (int row = 0; row < q.recordCount(); ++row)
            out.append(q.value(row, 0).toString());
        return out;
    }
};
