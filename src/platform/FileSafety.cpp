/*
 * Writes and copies files so that a crash or a full disk cannot leave a half-written target. New
 * content goes to a hidden working file named by workingName, which is synced and closed, then
 * renamed over the target. The folder is then synced so the rename itself reaches the disk. Each
 * step returns an Outcome: failureOf sorts errno into a failure kind, and the detail joins the
 * path with the system's error text. On failure the file this code created is unlinked. Other
 * helpers find processes holding a file by matching device and inode under /proc, and remove
 * working files whose writer process has ended.
 */
#include "platform/FileSafety.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileSafety {
namespace {

// A file descriptor closed when it goes out of scope.
class Descriptor
{
public:
    // Takes ownership of the number. A negative value, as a failed open returns, means there is
    // nothing to close.
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports the error a delayed write may only show here.
    int close()
    {
        const int result = ::close(m_fd);
        // With -1 the destructor does not close the number again, which by then could belong to
        // another file.
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

QByteArray native(const QString& path)
{
    // POSIX calls take the name in the local 8-bit file name encoding.
    return QFile::encodeName(path);
}

Outcome failed(int errorNumber, const QString& what)
{
    // Callers pass errno straight from the failed call, before anything else can change it. For
    // example, ENOSPC gives DiskFull and a detail of the path, a colon and the system's message.
    return {failureOf(errorNumber),
            what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errorNumber))};
}

Outcome syncFolderOf(const QString& file)
{
    const QString folder = QFileInfo(file).absolutePath();
    // O_DIRECTORY makes the open fail with ENOTDIR when the path is not a folder.
    Descriptor dir(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return failed(errno, folder);
    // Some file systems cannot sync a folder; the rename has happened all the same.
    if (::fsync(dir.get()) != 0 && errno != EINVAL && errno != EROFS)
        return failed(errno, folder);
    return {};
}

bool writeAll(int fd, const char* data, ssize_t size)
{
    // write may accept fewer bytes than asked, so it repeats from where it stopped. EINTR retries,
    // and any other error leaves errno for the caller.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

Outcome copyData(int in, int out, const QString& to)
{
    // A buffer of 1 MiB.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed(errno, to);
        // A read of 0 bytes is the end of the file.
        if (got == 0)
            return {};
        if (!writeAll(out, buffer.data(), got))
            return failed(errno, to);
    }
}

// The permission bits of an existing file; `fallback` when there is none.
mode_t modeOf(const QString& file, mode_t fallback)
{
    struct stat st;
    if (::stat(native(file).constData(), &st) != 0)
        return fallback;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
    return st.st_mode & 07777;
}

bool sameFile(const QString& link, dev_t device, ino_t inode)
{
    struct stat st;
    // stat follows the /proc fd link to the open file itself, so a match by device and inode holds
    // whatever name the file was opened under.
    return ::stat(native(link).constData(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// The program a process runs, as the system names it ("tolvane-key").
QString processName(const QString& pid)
{
    QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
    // "?" when comm cannot be read, for example because the process has already ended.
    if (!comm.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

int descriptorsOn(const QString& fdFolder, dev_t device, ino_t inode)
{
    int n = 0;
    // An fd folder that may not be read, such as another user's, lists nothing and counts 0.
    const QStringList fds = QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : fds)
        if (sameFile(fdFolder + u'/' + fd, device, inode))
            ++n;
    return n;
}

} // namespace

Failure failureOf(int errorNumber)
{
    switch (errorNumber) {
    // Errno 0 gives None, so an Outcome built from it reports ok().
    case 0:
        return Failure::None;
    case ENOENT:
    case ENOTDIR:
        return Failure::FolderMissing;
    case EACCES:
    case EPERM:
    // A read-only file system is reported as a permission problem, since the operator cannot write
    // there either way.
    case EROFS:
        return Failure::NoPermission;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Failure::DiskFull;
    default:
        return Failure::Other;
    }
}

WriteError::WriteError(const Outcome& outcome)
    : std::runtime_error(outcome.detail.toStdString()), m_failure(outcome.failure)
{}

Outcome writeWhole(const QString& file, const QByteArray& bytes, unsigned newFileMode)
{
    const QFileInfo info(file);
    // The working file sits in the target's own folder, so the final rename never crosses file
    // systems.
    const QString working = workingName(info.absolutePath(), info.fileName(), QStringLiteral("writing"));
    const bool replacing = info.exists();
    // O_EXCL refuses an existing working file instead of writing into it. A new file gets
    // newFileMode less the umask.
    Descriptor out(::open(native(working).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          static_cast<mode_t>(newFileMode)));
    if (!out.valid())
        return failed(errno, file);
    Outcome result;
    // The mode of the file replaced, whatever the umask says.
    if (replacing && ::fchmod(out.get(), modeOf(file, 0644)) != 0)
        result = failed(errno, file);
    if (result.ok() && !writeAll(out.get(), bytes.constData(), bytes.size()))
        result = failed(errno, file);
    if (result.ok() && ::fsync(out.get()) != 0)
        result = failed(errno, file);
    // The close is attempted even after an earlier failure; its error is recorded only when
    // nothing failed before.
    if (out.close() != 0 && result.ok())
        result = failed(errno, file);
    if (result.ok())
        result = replace(working, file);
    // After a successful rename the working name no longer exists, so this unlink affects only a
    // file that was not renamed.
    if (!result.ok())
        ::unlink(native(working).constData());
    return result;
}

void writeWholeOrThrow(const QString& file, const QByteArray& bytes, unsigned newFileMode)
{
    if (const Outcome written = writeWhole(file, bytes, newFileMode); !written.ok())
        throw WriteError(written);
}

Outcome copyMode(const QString& from, const QString& to)
{
    struct stat st;
    if (::stat(native(from).constData(), &st) != 0)
        return failed(errno, from);
    // The mask drops the file type bits from st_mode.
    if (::chmod(native(to).constData(), st.st_mode & 07777) != 0)
        return failed(errno, to);
    return {};
}

Outcome copyNew(const QString& from, const QString& to)
{
    Descriptor in(::open(native(from).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return failed(errno, from);
    // Created as 0600 so the copy stays private until fchmod gives it the source's bits. If `to`
    // exists, this returns before anything is created or removed.
    Descriptor out(::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid())
        return failed(errno, to);
    struct stat st;
    Outcome result;
    if (::fstat(in.get(), &st) != 0 || ::fchmod(out.get(), st.st_mode & 07777) != 0)
        result = failed(errno, to);
    if (result.ok())
        result = copyData(in.get(), out.get(), to);
    if (result.ok() && ::fsync(out.get()) != 0)
        result = failed(errno, to);
    if (out.close() != 0 && result.ok())
        result = failed(errno, to);
    // Reached only after this call created `to`, so the unlink removes only its own partial copy.
    if (!result.ok())
        ::unlink(native(to).constData());
    return result;
}

Outcome replace(const QString& from, const QString& to)
{
    // Within one file system, rename swaps the name in one step; across file systems it fails with
    // EXDEV.
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return failed(errno, to);
    return syncFolderOf(to);
}

Outcome keepCopy(const QString& file, const QString& copy)
{
    // The link shares the inode. A later writeWhole puts a new inode under the original name, so
    // the copy keeps the old content, while edits made in place would show through both names.
    if (::link(native(file).constData(), native(copy).constData()) == 0)
        return syncFolderOf(copy);
    // These errors mean links are not possible here, so the bytes are copied instead; any other
    // error is returned.
    if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP)
        return failed(errno, copy);
    return copyNew(file, copy);
}

Outcome sync(const QString& file)
{
    Descriptor fd(::open(native(file).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return failed(errno, file);
    if (::fsync(fd.get()) != 0)
        return failed(errno, file);
    return {};
}

Outcome checkWritableFolder(const QString& folder)
{
    struct stat st;
    if (::stat(native(folder).constData(), &st) != 0)
        return failed(errno, folder);
    if (!S_ISDIR(st.st_mode))
        return failed(ENOTDIR, folder);
    // W_OK and X_OK together are what creating an entry in a folder needs.
    if (::access(native(folder).constData(), W_OK | X_OK) != 0)
        return failed(errno, folder);
    return {};
}

Holders openHolders(const QString& file)
{
    Holders holders;
    struct stat st;
    // A file that cannot be stat-ed has no holders.
    if (::stat(native(file).constData(), &st) != 0)
        return holders;
    const QString self = QString::number(::getpid());
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        bool number = false;
        pid.toInt(&number);
        // Entries of /proc whose names are not numbers are not processes.
        if (!number)
            continue;
        const int n =
            descriptorsOn(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"), st.st_dev, st.st_ino);
        // Descriptors of this process are counted without listing it. Another process is listed
        // only when it holds at least one descriptor, for example "guests (pid 812)".
        if (pid == self) {
            holders.ownProcess += n;
        } else if (n > 0) {
            holders.otherProcesses += n;
            holders.others.append(QStringLiteral("%1 (pid %2)").arg(processName(pid), pid));
        }
    }
    return holders;
}

QString workingName(const QString& folder, const QString& name, const QString& what)
{
    // The atomic counter keeps names unique across threads of this process. For example, folder
    // /data, name guests.db, what writing, pid 4321 and count 7 give
    // /data/.guests.db.writing-4321-7.
    static QAtomicInt counter;
    return QDir(folder).filePath(QStringLiteral(".%1.%2-%3-%4")
                                     .arg(name, what)
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(counter.fetchAndAddRelaxed(1)));
}

QStringList removeLeftovers(const QString& folder)
{
    // Group 1 captures the writer's process id. The optional suffix matches the journal,
    // write-ahead log and shared memory files SQLite puts beside a database.
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+\\.(?:partial|restoring|writing)-(\\d+)-\\d+(?:-journal|-wal|-shm)?$"));
    QStringList removed;
    // Hidden is needed for names starting with a dot. Files limits the list to files, so folders
    // are never removed.
    const QStringList hidden = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : hidden) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        bool number = false;
        const qint64 pid = match.captured(1).toLongLong(&number);
        // Only a file whose writer has ended: a backup or restore running now keeps its file.
        if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max() ||
            !(::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            continue;
        // A file that cannot be removed is skipped and left out of the result.
        if (QFile::remove(QDir(folder).filePath(name)))
            removed.append(name);
    }
    return removed;
}

} // namespace FileSafety
