#pragma once

#include "datastore/DbConnection.h"

#include <QString>
#include <QStringList>
#include <memory>

// The databases behind backup, restore and compaction. Embedded files: consistent copies of a file in
// use, the check that a file is a sound database of this system, sole use of a file. A server
// database: PostgreSQL's own tools write and restore its dumps (pg_dump's custom format).
namespace BackupStore {

// Why a statement, a file or a tool failed, as far as the operator needs to know.
enum class Failure { None, DiskFull, CannotOpen, InUse, NotADatabase, Damaged, ToolMissing, Other };

struct Outcome
{
    Failure failure = Failure::None;
    QString detail; // the engine's text
    bool ok() const { return failure == Failure::None; }
};

// A consistent copy of the database at `source` written to the new file `target` and synced to the
// disk. SQLite's online backup copies every page on a connection of its own inside one read
// transaction, so writers of other connections and processes go on meanwhile and the copy holds every
// transaction committed before it began and none after. The copy is in rollback-journal mode: one file
// is the whole database.
Outcome snapshot(const QString& source, const QString& target);

// Whether the file is a sound database of this system: it opens read-only, passes SQLite's integrity
// check and holds every table of the schema. Failure::NotADatabase covers files that are no database
// at all and databases of something else; Failure::Damaged a database that fails its check (a
// truncated copy). Read-only, nothing is written to the file or beside it; a file of the program's own
// (a copy in the making) may be opened for writing, which a file in write-ahead-log mode needs.
enum class Access { ReadOnly, MayWrite };
Outcome check(const QString& file, Access access = Access::ReadOnly);

class FileConnection;

// Sole use of a database file while the object lives: no other connection holds the file open, in
// this process or any other (an idle connection in rollback-journal mode holds no lock, so the
// system's table of open files is asked as well), and an exclusive lock keeps newcomers waiting.
// The write-ahead log is moved into the file and the file left in rollback-journal mode, so that the
// file alone is the whole database.
class SoleUse
{
public:
    explicit SoleUse(const QString& file);
    ~SoleUse();
    SoleUse(const SoleUse&) = delete;
    SoleUse& operator=(const SoleUse&) = delete;

    bool held() const { return m_outcome.ok(); }
    const Outcome& outcome() const { return m_outcome; }
    // Compacts the file in place (SQLite's VACUUM, journalled, so a crash leaves the old file).
    Outcome vacuum();

private:
    std::unique_ptr<FileConnection> m_connection;
    Outcome m_outcome;
};

// Removes the write-ahead log and its shared-memory file beside a database file that was replaced: they
// belong to the file that was there before.
void removeJournalFiles(const QString& file);

// --- server databases ------------------------------------------------------------------------------

// The tool of the installed PostgreSQL client ("pg_dump", "pg_restore"): in the folder named by
// $TOLVANE_PG_BIN, on the PATH, or in the newest /usr/lib/postgresql/*/bin; empty when there is none.
QString serverTool(const QString& name);

// pg_dump of the database in its custom format into the new file `target`, synced to the disk; nothing
// is left at `target` when it fails.
Outcome dumpServer(const DbConnection::PgSettings& server, const QString& target);
// Whether the file is a dump in pg_dump's custom format that holds every table of the schema with its
// columns (those added by later versions may be missing: the dump is then of an older database). A dump
// cut short may still list its tables: restoreServer finds that out, and changes nothing then.
Outcome checkDump(const QString& file);
// Restores the dump into the database in one transaction: the tables of the dump are dropped and
// created again with the dump's rows, or, when anything fails, the database stays as it was.
Outcome restoreServer(const DbConnection::PgSettings& server, const QString& file);
// Sessions on the database other than the one that asks. Throws DatabaseError.
int otherSessions(const DbConnection::PgSettings& server);

} // namespace BackupStore
