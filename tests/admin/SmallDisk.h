#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <unistd.h>

// A small file system of its own for the tests of a full disk or a folder nobody may write to: a tmpfs
// mounted over a test folder. Mounting needs root (and a system that allows it); usable() says whether
// it worked, and the test skips otherwise.
class SmallDisk
{
public:
    SmallDisk(const QString& folder, int kilobytes, bool readOnly = false) : m_folder(folder)
    {
        QDir().mkpath(folder);
        if (::geteuid() != 0)
            return;
        QString options = QStringLiteral("size=%1k,mode=0777").arg(kilobytes);
        if (readOnly)
            options += QStringLiteral(",ro");
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                       options, QStringLiteral("tmpfs"), folder}) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool usable() const { return m_mounted; }
    static const char* whyNot()
    {
        return "a small tmpfs cannot be mounted here (needs root and mount rights)";
    }

private:
    QString m_folder;
    bool m_mounted = false;
};
