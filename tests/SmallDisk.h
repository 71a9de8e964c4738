#pragma once

#include <QDir>
#include <QFile>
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
    // Nobody may write to the disk any more (its files stay readable).
    bool makeReadOnly() const
    {
        return m_mounted &&
               QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_folder}) == 0;
    }
    // Takes every free byte with a file of its own, so that the next write to the disk fails.
    void fill() const
    {
        QFile filler(QDir(m_folder).filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        // The last partial block, byte by byte.
        while (filler.write("x", 1) == 1) {
        }
    }
    static const char* whyNot()
    {
        return "a small tmpfs cannot be mounted here (needs root and mount rights)";
    }

private:
    QString m_folder;
    bool m_mounted = false;
};
