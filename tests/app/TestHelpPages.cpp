// F1 opens the manual at the page of the window in front: each screen, opened by its command from
// the console, has its own page, and that page is in the manual of both languages.

#include "AppDesk.h"
#include "gui/app/HelpWindow.h"
#include "platform/InstallPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The object name of the window the console's command opens, closed again. A modal screen is
// looked at while it runs; another once the command has returned.
QString screenOpenedBy(AppDesk& desk, const QString& command)
{
    // The screens exist, hidden, from the start: the new one is the window that became visible.
    QWidgetList before;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            before.append(window);
    QString name;
    bool found = false;
    auto look = [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && !before.contains(window)) {
                name = window->objectName();
                found = true;
                window->close();
                return;
            }
        }
    };
    QObject whileRunning;
    QTimer::singleShot(0, &whileRunning, look);
    desk.console().RunCommand(command);
    if (!found)
        look();
    return name;
}

} // namespace

class TestHelpPages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eachScreenHasItsPage_data();
    void eachScreenHasItsPage();
};

void TestHelpPages::eachScreenHasItsPage_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("page");
    // No command: the console itself.
    QTest::newRow("console") << QString() << u"checkin.md"_s;
    QTest::newRow("issue guest card") << u"M_issue_card"_s << u"checkin.md"_s;
    QTest::newRow("read card") << u"M_read_card"_s << u"cards.md"_s;
    QTest::newRow("change check-out") << u"M_chang_checkout"_s << u"cards.md"_s;
    QTest::newRow("cancel without card") << u"M_cancel_nocard"_s << u"lost-cards.md"_s;
    QTest::newRow("issue staff cards") << u"M_issue_cards"_s << u"staff-cards.md"_s;
    QTest::newRow("read staff cards") << u"M_read_cards"_s << u"staff-cards.md"_s;
    QTest::newRow("update time card") << u"M_update_timecard"_s << u"staff-cards.md"_s;
    QTest::newRow("lock opening records") << u"N19"_s << u"collection.md"_s;
    QTest::newRow("backup") << u"N12"_s << u"backup.md"_s;
}

void TestHelpPages::eachScreenHasItsPage()
{
    QFETCH(QString, command);
    QFETCH(QString, page);
    AppDesk desk;
    QVERIFY(desk.logInAsAdmin());
    const QString window = command.isEmpty() ? desk.console().objectName() : screenOpenedBy(desk, command);
    QVERIFY2(!window.isEmpty(), qPrintable(command + u" opened no window"_s));
    QCOMPARE(HelpWindow::pageFor(window), page);
    for (const char* language : {"en", "zh"}) {
        const QString file = QDir(InstallPaths::docDir()).filePath(QLatin1String(language) + u'/' + page);
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    }
}

QTEST_MAIN(TestHelpPages)
#include "TestHelpPages.moc"
