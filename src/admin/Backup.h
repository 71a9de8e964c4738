#pragma once

#include "datastore/DbConnection.h"
#include "datastore/Engine.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

class TDataM;
class TextTables;

// Backup and restore of the desk's database, by day, in the backup folder; the same operations behind
// the backup dialog and `tolvane-db backup|restore`.
//
// An embedded (SQLite) database is copied through SQLite itself while the desk may be writing, checked
// (integrity check, every table of the schema) under a temporary name and only then put in place under
// the day's name. A restore checks the chosen file first, keeps the database it replaces as a dated copy
// beside it, and swaps the file in one rename while nobody else has it open; a desk's connection is
// closed for the swap and opened again after it, with the rooms recounted. A server (PostgreSQL)
// database goes through pg_dump and pg_restore in the same steps: the dump is checked before it counts,
// the database is dumped to a dated file before a restore, and the restore runs in one transaction.
// Whatever fails leaves the backups and the database as they were and says why.
namespace Backup {

enum class Outcome {
    Done,
    NoBackup,        // the chosen backup file does not exist
    FolderMissing,   // the folder does not exist and cannot be made
    NoPermission,    // writing there is not allowed
    DiskFull,        // no room left
    DatabaseMissing, // the database to back up does not exist
    NotOurDatabase,  // the chosen file is no database (or dump) of this system
    Damaged,         // a database of this system that fails its check: a truncated or broken copy
    InUse,           // another program holds the database open
    ToolMissing,     // pg_dump or pg_restore is not installed
    Failed,          // anything else; the detail says what
};

// The database a backup is taken of and a restore goes into.
struct Database
{
    Engine engine = Engine::None;
    QString file;                    // embedded
    DbConnection::PgSettings server; // server

    static Database embedded(const QString& file);
    static Database onServer(const DbConnection::PgSettings& server);
    // What an open connection works on.
    static Database of(const DbConnection& connection);
};

// The backup folder ("d:\TOLBAK\" through the Windows path rule).
QString Folder();
// Creates the folder when it is missing. Done, FolderMissing or NoPermission (with the system's text).
Outcome EnsureFolder(const QString& folder, QString* detail = nullptr);
// Backups of an embedded database end in ".mdb", dumps of a server database in ".bak".
QString Suffix(Engine engine);
// The backup of a day: the date written in the short date format of the locale, each character that a
// file name cannot hold ("/", "\", ":", ...) replaced by "-", and the engine's suffix. Always a plain
// file name, so that a day has exactly one backup.
QString FileName(const QDate& day, Engine engine, const QLocale& locale = QLocale::system());
// The backups of the engine in the folder, newest first.
QStringList List(const QString& folder, Engine engine);

struct Result
{
    Outcome outcome = Outcome::Failed;
    QString file;   // backup: the backup written; restore: where the database restored over is kept
    QString detail; // the system's, engine's or tool's own text of a failure
    bool ok() const { return outcome == Outcome::Done; }
};

// Who takes a backup or restores one without a desk (a command-line tool): the operator and the
// workstation of the system-log row that records it. Without an operator name no row is written.
struct Actor
{
    QString operatorName;
    QString workstation;
};

struct BackupRequest
{
    Database database;
    QString folder;
    QDate day;
    TDataM* desk = nullptr; // a desk working on the database: its system log records the backup
    Actor actor = {};       // without a desk: who the system log names
};
// Writes the day's backup, replacing an earlier one of the same day only once the new one is sound.
Result BackUp(const BackupRequest& request);

struct RestoreRequest
{
    Database database;
    QString backupFile;
    QString folder;         // the backup folder: a server database's dated copy is dumped there
    QDateTime now;          // names the dated copy
    bool force = false;     // a server database: restore even while other sessions are open (an embedded
                            // file is never replaced while another program has it open)
    TDataM* desk = nullptr; // a desk working on the database: closed for the swap, opened and recounted after
    Actor actor = {};       // without a desk: who the system log names
};
Result Restore(const RestoreRequest& request);

// What a restore of the backup loses, for the question asked before it: the time the backup was written
// and the card records the database has from after that time.
struct RestorePreview
{
    bool ok = false;
    QDateTime written;
    int cardsIssuedAfter = 0;
    QString error; // the engine's text when the records cannot be counted
};
RestorePreview Preview(const QString& backupFile, DbConnection& live);
// "state" 230: the question with the backup's time and the count.
QString Question(const RestorePreview& preview, const TextTables& texts);

// What the operator reads: "state" 12 or 13 on success (13 followed by the dated copy's name), else the
// reason's "state" entry and the system's own text on the next line.
QString Message(const Result& result, bool restore, const TextTables& texts);

} // namespace Backup
