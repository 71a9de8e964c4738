#pragma once

#include "SmallDisk.h"
#include "config/TextIds.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>

// A sound database file that the program may not write, for the tests of what it says then: the file
// read-only, its folder read-only, its disk full, or another program holding it locked. The suite runs
// as root, which file modes do not stop: the file and folder are made read-only by read-only bind
// mounts on a small tmpfs of the test's own (root and mount rights; usable() says whether it worked,
// the test skips otherwise). The lock is another program holding the file in an exclusive transaction.
class UnwritableDatabase
{
public:
    enum class Kind { FileReadOnly, FolderReadOnly, DiskFull, Locked };

    // `create` makes the database at the file it is given; `lockingProgram` is the test helper that
    // holds a lock ("datastore_database_user lock FILE").
    UnwritableDatabase(const QString& folder, Kind kind, const std::function<void(const QString&)>& create,
                       const QString& lockingProgram = QString())
        : m_disk(folder, 4096)
    {
        if (!m_disk.usable())
            return;
        const QDir disk(folder);
        disk.mkpath(QStringLiteral("rw"));
        const QString made = disk.filePath(QStringLiteral("rw/lodgex.db"));
        create(made);
        m_file = made;
        switch (kind) {
        case Kind::FileReadOnly:
            m_usable = readOnlyBind(made, made);
            break;
        case Kind::FolderReadOnly: {
            // The folder seen read-only at "ro", the file in it writable through a bind of its own.
            disk.mkpath(QStringLiteral("ro"));
            m_file = disk.filePath(QStringLiteral("ro/lodgex.db"));
            m_usable =
                readOnlyBind(disk.filePath(QStringLiteral("rw")), disk.filePath(QStringLiteral("ro"))) &&
                bind(made, m_file);
            break;
        }
        case Kind::DiskFull:
            m_disk.fill();
            m_usable = true;
            break;
        case Kind::Locked:
            m_holder = std::make_unique<QProcess>();
            m_holder->start(lockingProgram, {QStringLiteral("lock"), made});
            m_usable = m_holder->waitForReadyRead(30000) && m_holder->readLine().trimmed() == "ready";
            break;
        }
    }
    ~UnwritableDatabase()
    {
        if (m_holder) {
            m_holder->closeWriteChannel();
            m_holder->waitForFinished(30000);
        }
        for (auto mount = m_mounts.rbegin(); mount != m_mounts.rend(); ++mount)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), *mount});
    }
    UnwritableDatabase(const UnwritableDatabase&) = delete;
    UnwritableDatabase& operator=(const UnwritableDatabase&) = delete;

    // The cases as rows of a data-driven test: "kind" (Kind) and "state", the text the operator reads.
    static void addRows()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("state");
        QTest::newRow("read-only file") << int(Kind::FileReadOnly) << int(State::DatabaseFileReadOnly);
        QTest::newRow("read-only folder") << int(Kind::FolderReadOnly) << int(State::DatabaseFolderReadOnly);
        QTest::newRow("full disk") << int(Kind::DiskFull) << int(State::DatabaseDiskFull);
        QTest::newRow("locked by another program") << int(Kind::Locked) << int(State::DatabaseLocked);
    }

    bool usable() const { return m_usable; }
    // The database file to open.
    const QString& file() const { return m_file; }

private:
    bool bind(const QString& from, const QString& to)
    {
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), from, to}) != 0)
            return false;
        m_mounts.append(to);
        return true;
    }
    bool readOnlyBind(const QString& from, const QString& to)
    {
        return bind(from, to) &&
               QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), to}) == 0;
    }

    SmallDisk m_disk;
    QString m_file;
    QStringList m_mounts;
    std::unique_ptr<QProcess> m_holder;
    bool m_usable = false;
};
