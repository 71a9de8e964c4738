// tolvane-make-pictures OUTDIR [--size N] [--preview FILE.png]
// Writes the room-map pictures OUTDIR/bmp/0.bmp .. 8.bmp (N x N, the bgkd of sys.ini) and the
// icons OUTDIR/ico/0.ico .. 6.ico (32 x 32). The build runs it with the default size into
// <build>/share/tolvane/, where the demo installation takes them from; for an installation with
// another bgkd, run it with that size into the installation folder.
// tolvane-make-pictures --app-icons DIR writes the program's icon in every size of the desktop's
// icon theme instead: DIR/<size>x<size>/apps/tolvane.png.
#include "AppIcon.h"
#include "RoomPictures.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

namespace {

int fail(const QString& message)
{
    QTextStream(stderr) << "tolvane-make-pictures: " << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // It only draws into files, so it runs where there is no display too (the build runs it).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the room-map pictures and icons."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("OUTDIR"),
                                 QStringLiteral("Folder that receives bmp/ and ico/."));
    const QCommandLineOption sizeOption(
        QStringLiteral("size"), QStringLiteral("Width and height of the pictures in pixels (default 48)."),
        QStringLiteral("N"), QString::number(RoomPictures::kDefaultSize));
    const QCommandLineOption previewOption(QStringLiteral("preview"),
                                           QStringLiteral("Also render a preview sheet to this PNG file."),
                                           QStringLiteral("FILE"));
    parser.addOption(sizeOption);
    const QCommandLineOption appIconsOption(
        QStringLiteral("app-icons"),
        QStringLiteral("Write the program's icon in every size below DIR instead."), QStringLiteral("DIR"));
    parser.addOption(previewOption);
    parser.addOption(appIconsOption);
    parser.process(app);

    if (parser.isSet(appIconsOption)) {
        const QStringList failed = AppIcon::writeAll(parser.value(appIconsOption), QStringLiteral("tolvane"));
        if (!failed.isEmpty())
            return fail(QStringLiteral("cannot write %1").arg(failed.join(QStringLiteral(", "))));
        return 0;
    }

    const QStringList folders = parser.positionalArguments();
    if (folders.size() != 1)
        return fail(QStringLiteral("give exactly one output folder"));
    bool ok = false;
    const int size = parser.value(sizeOption).toInt(&ok);
    if (!ok || size < RoomPictures::kMinSize || size > RoomPictures::kMaxSize)
        return fail(QStringLiteral("--size must be a number from %1 to %2")
                        .arg(RoomPictures::kMinSize)
                        .arg(RoomPictures::kMaxSize));

    const QStringList failed = RoomPictures::writeAll(folders.front(), size);
    if (!failed.isEmpty())
        return fail(QStringLiteral("cannot write %1").arg(failed.join(QStringLiteral(", "))));
    if (parser.isSet(previewOption) && !RoomPictures::previewSheet(size).save(parser.value(previewOption)))
        return fail(QStringLiteral("cannot write %1").arg(parser.value(previewOption)));
    return 0;
}
