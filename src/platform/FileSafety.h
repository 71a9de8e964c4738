#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

// File work that must not leave a half-written file behind and must say why it failed: copies
// and renames that reach the disk before they count, the reason of a failure as the operator
// reads it, and who else holds a file open.
namespace FileSafety {

enum class Failure { None, FolderMissing, NoPermission, DiskFull, Other };

// The kind of failure behind an errno value.
Failure failureOf(int errorNumber);

struct Outcome
{
    Failure failure = Failure::None;
    QString detail; // the system's text, with the file it concerns
    bool ok() const { return failure == Failure::None; }
};

// The whole new content of `file`, written to a hidden file beside it, synced and renamed over it: a
// failed write, flush or sync (a full disk) leaves the old file as it was and nothing beside it. The
// new file keeps the mode of the one it replaces (a new file gets `newFileMode`, less the umask).
Outcome writeWhole(const QString& file, const QByteArray& bytes, unsigned newFileMode = 0666);
// A file that could not be written, for code that reports failures by exception.
class WriteError : public std::runtime_error
{
public:
    explicit WriteError(const Outcome& outcome);
    Failure failure() const { return m_failure; }

private:
    Failure m_failure;
};
// writeWhole that throws WriteError.
void writeWholeOrThrow(const QString& file, const QByteArray& bytes, unsigned newFileMode = 0666);

// Copies the file to a new file `to` (which must not exist) and writes it to the disk; the copy gets the
// mode of `from`. On failure nothing is left at `to`.
Outcome copyNew(const QString& from, const QString& to);
// Gives `to` the permission bits of `from`.
Outcome copyMode(const QString& from, const QString& to);
// Puts `from` in the place of `to` in one step, replacing `to` (both in one file system), and
// writes the folder's entry to the disk.
Outcome replace(const QString& from, const QString& to);
// A second name for a file (a hard link), or a copy where the file system has no links.
Outcome keepCopy(const QString& file, const QString& copy);
// Writes the file's data to the disk.
Outcome sync(const QString& file);
// The folder exists and this process may create files in it.
Outcome checkWritableFolder(const QString& folder);

struct Holders
{
    int ownProcess = 0;     // descriptors of this process open on the file
    int otherProcesses = 0; // descriptors of other processes this process may look at
    QStringList others;     // the other processes, "tolvane-key (pid 1234)"
};
// Who holds the file open, by the system's process table (the same file, whatever the name it was
// opened under). Processes of other users that this one may not inspect are not counted.
Holders openHolders(const QString& file);

// The hidden name of a file in the making beside `name` in `folder`: ".NAME.WHAT-PID-N", unique in
// this process, carrying its process id so that removeLeftovers can tell whether its writer is gone.
QString workingName(const QString& folder, const QString& name, const QString& what);
// Removes the files in the making (workingName) in the folder whose process has ended, and the journal
// files SQLite left beside them. The names removed.
QStringList removeLeftovers(const QString& folder);

} // namespace FileSafety
