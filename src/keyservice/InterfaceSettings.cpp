#include "keyservice/InterfaceSettings.h"

#include "config/Settings.h"
#include "platform/IniFile.h"

#include <QRegularExpression>

InterfaceSettings InterfaceSettings::read(const IniFile& ini)
{
    const QString section = QStringLiteral("interface");
    InterfaceSettings s;
    s.enabled = ini.readInteger(section, QStringLiteral("enabled"), 0) == 1;
    s.address = ini.readString(section, QStringLiteral("address"), s.address).trimmed();
    s.port = ini.readInteger(section, QStringLiteral("port"), s.port);
    s.recordTimeoutMs = 1000 * ini.readInteger(section, QStringLiteral("record_timeout"), 10);
    s.idleTimeoutMs = 1000 * ini.readInteger(section, QStringLiteral("idle_timeout"), 0);
    s.maxLinks = ini.readInteger(section, QStringLiteral("max_links"), s.maxLinks);
    s.session.operatorName = ini.readString(section, QStringLiteral("operator"), QString());
    s.session.password = ini.readString(section, QStringLiteral("password"), QString());
    s.session.defaultCheckoutTime = cfg::sys().checkout_time;
    s.service.nextCardWaitMs = 1000 * ini.readInteger(section, QStringLiteral("next_card_wait"), 60);
    static const QRegularExpression encoderKey(QStringLiteral("^encoder(\\d+)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    QMap<int, int> ports;
    for (const QString& key : ini.keys(section)) {
        const auto m = encoderKey.match(key);
        if (m.hasMatch())
            ports.insert(m.captured(1).toInt(), ini.readInteger(section, key, 1));
    }
    // Without a map, encoder 1 is the desk's own encoder.
    if (ports.isEmpty())
        ports.insert(1, cfg::sys().com);
    s.service.encoderPorts = ports;
    return s;
}
