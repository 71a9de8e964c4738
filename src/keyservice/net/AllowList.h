#pragma once

#include <QHostAddress>
#include <QList>
#include <QStringList>

// The clients that may connect to the key interface: addresses and networks as sys.ini
// [interface] allow= lists them ("192.168.1.20, 192.168.1.0/24 fd00::/8", commas or spaces).
// An empty list means this machine only (127.0.0.0/8 and ::1). A client on an IPv6 socket that
// came over IPv4 (::ffff:a.b.c.d) is taken as its IPv4 address.
class AllowList
{
public:
    explicit AllowList(const QString& text);

    bool allows(const QHostAddress& client) const;
    // Entries that are neither an address nor a network.
    const QStringList& invalid() const { return m_invalid; }
    bool thisMachineOnly() const { return m_networks.isEmpty() && m_invalid.isEmpty(); }

    // The address as IPv4 when it is an IPv4 address carried over IPv6.
    static QHostAddress plain(const QHostAddress& address);

private:
    struct Network
    {
        QHostAddress address;
        int prefix = -1; // -1: this address alone
    };
    QList<Network> m_networks;
    QStringList m_invalid;
};
