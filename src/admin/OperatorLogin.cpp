#include "admin/OperatorLogin.h"

#include "card/TEncrypt.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/ConnectionString.h"
#include "datastore/DataSet.h"
#include "datastore/TDataM.h"
#include "platform/WinPath.h"

#include <QDir>

namespace OperatorLogin {

QString storedPassword(const DataSet& query)
{
    return TEncrypt::PasswordCipher(query.field(QStringLiteral("pass_word")).toString());
}

void verify(DataSet& query, const QString& name, const QString& password)
{
    DataM().OpenOperator(query, name);
    if (query.isEmpty())
        throw Eic(Except::UnknownUserName);
    if (storedPassword(query) != password)
        throw Eic(Except::WrongPassword);
}

QString resolveDatabaseFile(const QString& setting)
{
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
    return databaseSetting.trimmed().compare(QLatin1String(kServerDatabase), Qt::CaseInsensitive) == 0;
}

QString configuredDatabaseFile()
{
    return resolveDatabaseFile(cfg::sys().database);
}

void openDatabase()
{
    // A desk that shares the server with other desks works on it from the start.
    if (usesServer(cfg::sys().database)) {
        DataM().OpenConnection(ConnectionString::buildSqlServer(cfg::sys()));
        return;
    }
    const QString file = configuredDatabaseFile();
    CompactAccessFile(file, QString());
    DataM().OpenConnection(jetConnectionString(file));
}

} // namespace OperatorLogin
