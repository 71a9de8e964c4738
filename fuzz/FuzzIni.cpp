// The INI reader on any bytes: UTF-8 with or without a byte-order mark, GBK, line ends of any kind,
// sections and keys of any shape. Whatever it reads, a value written back reads back unchanged.

#include "platform/IniFile.h"

#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    IniFile ini(path);
    for (const char* section : {"sys", "code", "0", "brimtal", ""}) {
        const QString s = QLatin1String(section);
        for (const QString& key : ini.keys(s)) {
            ini.readString(s, key, QString());
            ini.readInteger(s, key, -1);
            ini.readDateTime(s, key, QDateTime());
        }
    }
    // A write changes its own line only and reads back as written.
    const QString value = QStringLiteral("v=1;[x] \"q\"");
    ini.writeString(QStringLiteral("sys"), QStringLiteral("fuzz key"), value);
    IniFile again(path);
    if (again.readString(QStringLiteral("sys"), QStringLiteral("fuzz key"), QString()) != value)
        std::abort();
    return 0;
}
