/*
 * Starts the program. It answers release queries, renders screenshots when asked, makes sure an
 * installation folder exists, then hands over to the application object and its event loop.
 */
#include "app/HomeSetup.h"
#include "gui/app/Application.h"
#include "gui/app/FirstStartDialog.h"
#include "gui/app/Screenshots.h"
#include "platform/Release.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

int main(int argc, char* argv[])
{
    // Pictures of the screens need no display.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--screenshots") == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // A true answer ends the program at once, before any Qt application is created.
    if (Release::answer(arguments))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QLatin1String(Application::kTitle));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tolvane: hotel key cards, room map and lock records."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption screenshots(
        QStringLiteral("screenshots"),
        QStringLiteral("Render the main screens to PNG files in <dir> and exit."), QStringLiteral("dir"));
    parser.addOption(screenshots);
    parser.process(app);
    if (parser.isSet(screenshots))
        return Screenshots::render(parser.value(screenshots));

    // A desk without an installation starts with the questions that make one.
    QString home = HomeSetup::FindHome();
    if (home.isEmpty()) {
        const QString named = qEnvironmentVariable("TOLVANE_HOME");
        FirstStartDialog firstStart(named.isEmpty() ? HomeSetup::DefaultFolder() : named);
        // Declining the first-start dialog ends the program without making an installation.
        if (firstStart.exec() != QDialog::Accepted)
            return 0;
        home = firstStart.folder();
    }
    // The folder is exported and made the working directory, so relative paths resolve inside it.
    qputenv("TOLVANE_HOME", home.toLocal8Bit());
    QDir::setCurrent(home);

    // Closing the last window no longer ends the event loop by itself.
    app.setQuitOnLastWindowClosed(false);
    Application tolvane;
    tolvane.start();
    return QApplication::exec();
}
