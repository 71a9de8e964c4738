#pragma once

#include <QString>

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

// Copies the file to a new file `to` (which must not exist) and writes it to the disk. On failure
// nothing is left at `to`.
Outcome copyNew(const QString& from, const QString& to);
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
};
// Who holds the file open, by the system's process table (the same file, whatever the name it was
// opened under). Processes of other users that this one may not inspect are not counted.
Holders openHolders(const QString& file);

} // namespace FileSafety
