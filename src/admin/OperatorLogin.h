#pragma once

#include <QString>

class DataSet;

class DatabaseError;
class TextTables;

namespace OperatorLogin {

// Opens the operator row of the name on the data set and checks the password against its stored
// hash (or, for an entry still in the old reversible form, the value deciphered and compared
// exactly). An entry in the old form that matches is rewritten as a hash at once and the row
// read again; when that write fails the login still succeeds (the next one tries again). Throws
// Eic 70 when nobody has the name, Eic 71 when the password differs; DatabaseError when the
// database fails.
void verify(DataSet& query, const QString& name, const QString& password);

// The last name and password that `verify` accepted, with the entry they matched. A service that
// checks every request (the key link) keeps one: the same name and password against the same stored
// entry need not pay for the slow hash again, while a changed password or entry is checked anew.
struct Accepted
{
    QString name;
    QString password;
    QString stored;
};
void verify(DataSet& query, const QString& name, const QString& password, Accepted& last);

// Whether the typed password is the one stored in the current operator row of the data set.
bool passwordMatches(const DataSet& query, const QString& typed);

// The database file the login opens: sys.ini `database`, with the installation folder put in
// front when it is exactly "LODGEX.MDB".
QString resolveDatabaseFile(const QString& setting);
// The installation's embedded database: the file of sys.ini `database`, resolved as above. Every
// place that works on "the program folder's database file" (compaction, backup, restore) means
// this one, whatever name it has.
QString configuredDatabaseFile();
// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=FILE;"
QString jetConnectionString(const QString& file);
// sys.ini `database` naming the server instead of a file: the desk shares the server database of
// the SQL Server settings (Data Source, Initial Catalog, User ID, password) with other desks.
inline constexpr const char* kServerDatabase = "SERVER";
bool usesServer(const QString& databaseSetting);
// The login's start: compacts the configured database file (result ignored; a missing file or
// one in use is left alone), then opens it on the data module; with `database` = SERVER the
// server database instead, without compaction. Throws DatabaseError.
void openDatabase();
// What the operator reads when the database cannot be opened: a file, folder or disk that may not be
// written, or a lock, by its own text first, then the engine's.
QString openFailureText(const DatabaseError& error, const TextTables& texts);

} // namespace OperatorLogin
