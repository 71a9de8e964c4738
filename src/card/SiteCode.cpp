/*
 * Chooses, stores and formats the installation's four-byte site code. Choosing works by rejection:
 * random bytes are drawn again until the rules hold. The code lives in sys.ini as four integers.
 * establishNew writes them first and only then copies the code into the settings and the encoder,
 * so a failed save leaves the program's code unchanged.
 */
#include "card/SiteCode.h"

#include "card/CardKeys.h"
#include "config/Settings.h"
#include "encoder/TForm_Com.h"
#include "platform/IniFile.h"

#include <QRandomGenerator>
#include <exception>

namespace SiteCode {
namespace {

constexpr int kBytes = 4;

QString section()
{
    return QStringLiteral("sys");
}

QString key(int index)
{
    return QStringLiteral("sys_sqcode%1").arg(index + 1);
}

QString hexByte(quint8 byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

// Only indices 0 to 2 take part; the fourth byte is not compared.
bool sameKey(const Code& a, const Code& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

} // namespace

Code choose(const RandomByte& randomByte)
{
    Code code{};
    do {
        code[0] = randomByte();
    } while (code[0] == 0x00 || code[0] == 0xFF);
    // Bytes 2 and 3 are the image's check bytes; the service marker there would make this
    // site's cards look like service cards.
    do {
        // Indices 1 to 3 are redrawn together whenever indices 1 and 2 repeat the marker, so index
        // 3 is also fresh after a rejection.
        for (size_t i = 1; i < code.size(); ++i)
            code[i] = randomByte();
    } while (code[1] == CardKeys::kServiceMarker[0] && code[2] == CardKeys::kServiceMarker[1]);
    return code;
}

Code chooseReplacing(const Code& old, const RandomByte& randomByte)
{
    Code code = choose(randomByte);
    while (sameKey(code, old))
        code = choose(randomByte);
    return code;
}

RandomByte systemRandom()
{
    return [] { return static_cast<quint8>(QRandomGenerator::system()->bounded(256)); };
}

Code read(const IniFile& sysIni)
{
    Code code{};
    for (int i = 0; i < kBytes; ++i)
        code[static_cast<size_t>(i)] = static_cast<quint8>(sysIni.readInteger(section(), key(i), 0) & 0xFF);
    return code;
}

bool isSet(const IniFile& sysIni)
{
    for (int i = 0; i < kBytes; ++i) {
        // Tests the stored value before the 8-bit mask that read applies, so a value such as 256
        // counts as set though read yields 0 for it.
        if (sysIni.readInteger(section(), key(i), 0) != 0)
            return true;
    }
    return false;
}

void write(IniFile& sysIni, const Code& code)
{
    QList<QPair<QString, int>> values;
    for (int i = 0; i < kBytes; ++i)
        values.append({key(i), code[static_cast<size_t>(i)]});
    sysIni.writeIntegers(section(), values);
}

Code establishNew(IniFile& sysIni, TForm_Com& com, const RandomByte& randomByte)
{
    const Code code = chooseReplacing(cfg::sys().siteCode(), randomByte);
    try {
        write(sysIni, code);
    } catch (const std::exception&) {
        sysIni.reload(); // the file on disk is unchanged: so is what the program reads of it
        throw;
    }
    // Reached only after the file save succeeded: the settings copy first, then the encoder.
    for (size_t i = 0; i < code.size(); ++i)
        cfg::sys().sys_sqcode[i] = code[i];
    com.setSiteCode(code);
    return code;
}

QString text(const Code& code)
{
    QStringList bytes;
    for (quint8 b : code)
        bytes.append(hexByte(b));
    return bytes.join(u' ');
}

QString encoderIdentification(const Code& code)
{
    // Uses index 0: a code starting 4D gives "4D00".
    return hexByte(code[0]) + QStringLiteral("00");
}

} // namespace SiteCode
