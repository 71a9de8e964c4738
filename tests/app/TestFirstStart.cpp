#include "app/HomeSetup.h"
#include "gui/app/FirstStartDialog.h"
#include "platform/IniFile.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace Qt::StringLiterals;

// The first start of a desk without an installation: the dialog makes the home, or says why not.
class TestFirstStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void createsTheHomeAndRemembersIt();
    void differingPasswordsWriteNothing();
    void encoderPortIsTheOneChosen_data();
    void encoderPortIsTheOneChosen();
    void f1OpensTheFirstStartPageOverTheWaitingDialog();
};

void TestFirstStart::createsTheHomeAndRemembersIt()
{
    QTemporaryDir root;
    qputenv("XDG_CONFIG_HOME", root.filePath(u"config"_s).toUtf8());
    qunsetenv("TOLVANE_HOME");
    const QString home = root.filePath(u"tolvane"_s);
    FirstStartDialog dialog(home);
    QCOMPARE(QDir::fromNativeSeparators(dialog.folderEdit()->text()), home);
    dialog.operatorEdit()->setText(u"admin"_s);
    dialog.passwordEdit()->setText(u"secret1"_s);
    dialog.repeatEdit()->setText(u"secret1"_s);
    if (const QString shot = qEnvironmentVariable("TOLVANE_FIRST_START_SHOT"); !shot.isEmpty())
        dialog.grab().save(shot);
    dialog.create();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY2(dialog.errorLabel()->isHidden(), qPrintable(dialog.errorLabel()->text()));
    QCOMPARE(dialog.folder(), home);
    QVERIFY(QFile::exists(home + u"/lodgex.db"_s));
    // The next start finds it without asking, from any working directory.
    QVERIFY(QDir::setCurrent(root.path()));
    QCOMPARE(HomeSetup::FindHome(), home);
}

void TestFirstStart::differingPasswordsWriteNothing()
{
    QTemporaryDir root;
    const QString home = root.filePath(u"tolvane"_s);
    FirstStartDialog dialog(home);
    dialog.operatorEdit()->setText(u"admin"_s);
    dialog.passwordEdit()->setText(u"secret1"_s);
    dialog.repeatEdit()->setText(u"secret2"_s);
    dialog.create();
    QVERIFY(dialog.result() != QDialog::Accepted);
    QVERIFY(!dialog.errorLabel()->isHidden());
    QVERIFY(!dialog.errorLabel()->text().isEmpty());
    QVERIFY(!QFileInfo::exists(home));
}

void TestFirstStart::encoderPortIsTheOneChosen_data()
{
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("device");
    // The list shows a port with its description; the device alone goes into the settings.
    QTest::newRow("picked from the list") << u"/dev/ttyS7  (Test port)"_s << u"/dev/ttyS7"_s;
    // Typed over a list that has a port: the typed one, not the list's first entry.
    QTest::newRow("typed") << u"/dev/ttyUSB3"_s << u"/dev/ttyUSB3"_s;
}

void TestFirstStart::encoderPortIsTheOneChosen()
{
    QFETCH(QString, entered);
    QFETCH(QString, device);
    QTemporaryDir root;
    qputenv("XDG_CONFIG_HOME", root.filePath(u"config"_s).toUtf8());
    const QString home = root.filePath(u"tolvane"_s);
    FirstStartDialog dialog(home);
    QComboBox* ports = dialog.portBox();
    ports->insertItem(0, u"/dev/ttyS7  (Test port)"_s, u"/dev/ttyS7"_s);
    ports->setCurrentIndex(0);
    ports->setEditText(entered);
    dialog.operatorEdit()->setText(u"admin"_s);
    dialog.passwordEdit()->setText(u"secret1"_s);
    dialog.repeatEdit()->setText(u"secret1"_s);
    dialog.create();
    QVERIFY2(dialog.errorLabel()->isHidden(), qPrintable(dialog.errorLabel()->text()));
    const IniFile sys(home + u"/sys.ini"_s);
    QCOMPARE(sys.readString(u"ports"_s, u"COM1"_s, QString()), device);
    QCOMPARE(sys.readInteger(u"sys"_s, u"com"_s, 0), 1);
}

void TestFirstStart::f1OpensTheFirstStartPageOverTheWaitingDialog()
{
    QTemporaryDir root;
    FirstStartDialog dialog(root.filePath(u"tolvane"_s));
    // As main() runs it: modal, before the program has an installation or its texts.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_F1);
    // The help window is the dialog's own, so the modal dialog does not block it.
    auto* help = dialog.findChild<QTextBrowser*>(u"form_help"_s);
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->source().fileName(), u"first-start.md"_s);
    QVERIFY2(QFileInfo(help->source().toLocalFile()).isFile(), qPrintable(help->source().toString()));
    QVERIFY(!help->toPlainText().isEmpty());
}

QTEST_MAIN(TestFirstStart)
#include "TestFirstStart.moc"
