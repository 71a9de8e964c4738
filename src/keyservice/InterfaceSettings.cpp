/*
 * Builds the interface settings from the [interface] section of an ini file, starting from the
 * struct's defaults. Seconds are turned into milliseconds, the link limits are clamped to at least
 * 1, and the encoderN keys are collected into an encoder-to-port map.
 */
#include "keyservice/InterfaceSettings.h"

#include "config/Settings.h"
#include "platform/IniFile.h"

#include <QRegularExpression>

InterfaceSettings InterfaceSettings::read(const IniFile& ini)
{
    const QString section = QStringLiteral("interface");
    auto text = [&](const char* key) {
        return ini.readString(section, QLatin1String(key), QString()).trimmed();
    };
    auto number = [&](const char* key, int fallback) {
        return ini.readInteger(section, QLatin1String(key), fallback);
    };
    InterfaceSettings s;
    // Only the value 1 enables the interface and any other number leaves it off, while
    // require_link_start is on for any nonzero value.
    s.enabled = number("enabled", 0) == 1;
    s.address = ini.readString(section, QStringLiteral("address"), s.address).trimmed();
    s.port = number("port", s.port);
    s.allow = text("allow");
    s.requireLinkStart = number("require_link_start", 1) != 0;
    s.recordTimeoutMs = 1000 * number("record_timeout", 10);
    // The fallback is the default in seconds, so an unset key gives 300 * 1000 = 300000 ms again.
    s.idleTimeoutMs = 1000 * number("idle_timeout", s.idleTimeoutMs / 1000);
    // A value of 0 or a negative count becomes 1; the same holds for link_queue.
    s.maxLinks = std::max(1, number("max_links", s.maxLinks));
    s.linkQueue = std::max(1, number("link_queue", s.linkQueue));
    s.tlsCertificate = text("tls_certificate");
    s.tlsKey = text("tls_key");
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // Commas and whitespace both separate, and empty pieces are dropped: "aa:bb, cc  dd" gives
    // three fingerprints.
    s.tlsClientFingerprints = text("tls_client_fingerprints").split(separators, Qt::SkipEmptyParts);
    s.session.operatorName = ini.readString(section, QStringLiteral("operator"), QString());
    s.session.password = ini.readString(section, QStringLiteral("password"), QString());
    s.session.defaultCheckoutTime = cfg::sys().checkout_time;
    s.session.requireLinkStart = s.requireLinkStart;
    s.service.nextCardWaitMs = 1000 * number("next_card_wait", 60);
    static const QRegularExpression encoderKey(QStringLiteral("^encoder(\\d+)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    QMap<int, int> ports;
    // Keys match case-insensitively: Encoder12=3 maps encoder 12 to port 3, while "encoder" alone
    // or "encoder1a" is ignored.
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
