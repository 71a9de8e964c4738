/*
 * Logs operators in and opens the desk's database. The password checks open the operator row by
 * name through the shared DataM() module and compare the stored entry through PasswordHash,
 * upgrading an entry that needs it to a fresh hash. The caching variant skips the slow check while
 * name, password and stored entry are all unchanged. openDatabase chooses the server or the
 * configured file from sys.ini and clears leftover files before connecting. openFailureText turns
 * an open failure into the operator's text.
 */
#include "admin/OperatorLogin.h"

#include "admin/Backup.h"
#include "card/PasswordHash.h"
#include "card/TEncrypt.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/ConnectionString.h"
#include "datastore/DataSet.h"
#include "datastore/DatabaseError.h"
#include "datastore/OperatorStore.h"
#include "datastore/TDataM.h"
#include "platform/FileSafety.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLogin, "tolvane.login", QtInfoMsg)
#include <QFileInfo>
#include <utility>

namespace OperatorLogin {

namespace {

QString storedPassword(const DataSet& query)
{
    return query.field(QStringLiteral("pass_word")).toString();
}

} // namespace

bool passwordMatches(const DataSet& query, const QString& typed)
{
    // A closed query, or one with no row for the name, counts as no match without calling the
    // hash.
    if (!query.isOpen() || query.isEmpty())
        return false;
    return PasswordHash::matches(storedPassword(query), typed);
}

void verify(DataSet& query, const QString& name, const QString& password)
{
    DataM().OpenOperator(query, name);
    if (query.isEmpty())
        throw Eic(Except::UnknownUserName);
    if (!passwordMatches(query, password))
        throw Eic(Except::WrongPassword);
    // An entry already in the current form needs no rewrite, and the login ends here.
    if (!PasswordHash::needsRehash(storedPassword(query)))
        return;
    try {
        OperatorStore store(*query.connection());
        // The new hash is made from the password just typed and matched.
        store.setPassword(query.field(QStringLiteral("operator_id")).toInt(), PasswordHash::make(password));
    } catch (const std::exception& e) {
        qCWarning(lcLogin) << "The password of" << name << "stays in its old form:" << e.what();
        // The row stays as read; the next login tries the rewrite again.
        return;
    }
    // Read again so the query, and any Accepted entry stored after it, holds the rewritten hash.
    DataM().OpenOperator(query, name);
}

void verify(DataSet& query, const QString& name, const QString& password, Accepted& last)
{
    // Even on a cache hit the row is read again, so an entry changed elsewhere forces the full
    // check.
    if (!last.stored.isEmpty() && last.name == name && last.password == password) {
        DataM().OpenOperator(query, name);
        if (!query.isEmpty() && storedPassword(query) == last.stored)
            return;
    }
    // Cleared first so that a verify that throws leaves nothing accepted.
    last = {};
    verify(query, name, password);
    // Taken after verify, so after a rewrite it is the new hash.
    last = {name, password, storedPassword(query)};
}

QString resolveDatabaseFile(const QString& setting)
{
    // Only the exact, case-sensitive name gets the installation folder; "lodgex.mdb" is used as
    // given.
    if (setting == QLatin1String("LODGEX.MDB"))
        return WinPath::toLocal(QDir(WinPath::installationFolder()).filePath(setting));
    return WinPath::toLocal(setting);
}

QString jetConnectionString(const QString& file)
{
    return ConnectionString::buildJet(file);
}

bool usesServer(const QString& databaseSetting)
{
    // Blanks around the setting and case are ignored, so " server" selects the server.
    return databaseSetting.trimmed().compare(QLatin1String(kServerDatabase), Qt::CaseInsensitive) == 0;
}

QString configuredDatabaseFile()
{
    return resolveDatabaseFile(cfg::sys().database);
}

void openDatabase()
{
    DataM().Conn.setWorkstation(cfg::sys().workstationId);
    // Files in the making of a backup or restore whose program was killed are of no use to anybody.
    FileSafety::removeLeftovers(Backup::Folder());
    // A desk that shares the server with other desks works on it from the start.
    if (usesServer(cfg::sys().database)) {
        // Returns before the file steps: no leftovers are cleared in a file's folder and nothing
        // is compacted.
        DataM().OpenConnection(ConnectionString::buildSqlServer(cfg::sys()));
        return;
    }
    const QString file = configuredDatabaseFile();
    FileSafety::removeLeftovers(QFileInfo(file).absolutePath());
    // The compaction's result is not checked; the connection opens whatever file is there
    // afterwards.
    CompactAccessFile(file, QString());
    DataM().OpenConnection(jetConnectionString(file));
}

QString openFailureText(const DatabaseError& error, const TextTables& texts)
{
    // Only these four reasons get a state text; any other failure shows the engine's text alone.
    static const std::pair<DatabaseError::Reason, int> kReasons[] = {
        {DatabaseError::Reason::FileReadOnly, State::DatabaseFileReadOnly},
        {DatabaseError::Reason::FolderReadOnly, State::DatabaseFolderReadOnly},
        {DatabaseError::Reason::DiskFull, State::DatabaseDiskFull},
        {DatabaseError::Reason::Locked, State::DatabaseLocked},
    };
    for (const auto& [reason, state] : kReasons) {
        if (error.reason() == reason)
            return texts.state(state) + u'\n' + error.message();
    }
    return error.message();
}

} // namespace OperatorLogin
