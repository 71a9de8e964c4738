/*
 * Turns the allow= text into exact addresses and prefixed networks, keeping unreadable entries
 * apart, and matches client addresses against them after turning IPv4 carried over IPv6 into plain
 * IPv4.
 */
#include "keyservice/net/AllowList.h"

#include <QRegularExpression>

QHostAddress AllowList::plain(const QHostAddress& address)
{
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ipv4) : address;
}

AllowList::AllowList(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString& entry : text.split(separators, Qt::SkipEmptyParts)) {
        if (entry.contains(u'/')) {
            const auto [address, prefix] = QHostAddress::parseSubnet(entry);
            // A slashed entry that fails to parse falls through to the invalid list instead of
            // being read as a plain address.
            if (!address.isNull() && prefix >= 0) {
                m_networks.append({address, prefix});
                continue;
            }
        } else if (const QHostAddress address(entry); !address.isNull()) {
            m_networks.append({plain(address), -1});
            continue;
        }
        m_invalid.append(entry);
    }
}

bool AllowList::allows(const QHostAddress& client) const
{
    const QHostAddress peer = plain(client);
    // With no entries only loopback passes; with invalid entries alone nothing matches, and
    // listen() refuses to start in that case.
    if (thisMachineOnly())
        return peer.isLoopback();
    for (const Network& n : m_networks)
        if (n.prefix < 0 ? peer.isEqual(n.address) : peer.isInSubnet(n.address, n.prefix))
            return true;
    return false;
}
