#include "admin/OperatorLogin.h"

#include "card/TEncrypt.h"
#include "config/Eic.h"
#include "config/Settings.h"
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
        throw Eic(70);
    if (storedPassword(query) != password)
        throw Eic(71);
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

QString configuredDatabaseFile()
{
    return resolveDatabaseFile(cfg::sys().database);
}

void openDatabase()
{
    const QString file = configuredDatabaseFile();
    CompactAccessFile(file, QString());
    DataM().OpenConnection(jetConnectionString(file));
}

} // namespace OperatorLogin
