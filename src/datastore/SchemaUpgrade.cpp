// Changes of the schema that a database made by an earlier program gets in place when it is
// opened: columns added, and the operator password columns widened for hashes.
#include "datastore/DatabaseError.h"
#include "datastore/DbConnection.h"
#include "datastore/Schema.h"

#include <QSqlQuery>
#include <QVariant>

namespace Schema {
namespace {

// One column that the upgrade adds when it is missing. width sets the varchar size and, on SQLite,
// a CHECK on length. When filled is set, the column becomes NOT NULL with that text as its
// default, so existing rows receive it; when it is null, existing rows get NULL.
struct AddedColumn
{
    const char* table;
    const char* column;
    int width;                    // varchar width
    const char* filled = nullptr; // the value of existing rows (NOT NULL DEFAULT); none: NULL
};

// Columns that later versions added to existing tables.
constexpr AddedColumn kAddedColumns[] = {
    {"log", "workstation", 50},
    {"log", "room_no", 50},
    {"log", "guest_name", 20},
    {"log", "prev_hash", 64},
    {"log", "row_hash", 64},
    {"issue_journal", "operation", 10, "issue"},
    {"issue_journal", "image_before", 64},
};

// Prepares the statement and binds the values by position, in order. A failed exec throws
// DatabaseError carrying the statement and the driver's message. The result is the first column of
// the first row, or an invalid QVariant when no row comes back, which callers test with isValid.
QVariant scalar(DbConnection& connection, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(connection.database());
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw DatabaseError(sql + QStringLiteral(": ") + q.lastError().text());
    return q.next() ? q.value(0) : QVariant();
}

bool hasColumn(DbConnection& connection, const QString& table, const QString& column)
{
    if (connection.engine() == Engine::PostgreSQL)
        return scalar(connection,
                      QStringLiteral("select count(*) from information_schema.columns where table_schema = "
                                     "current_schema() and table_name = ? and column_name = ?"),
                      {table, column})
                   .toInt() > 0;
    return scalar(connection, QStringLiteral("select count(*) from pragma_table_info(?) where name = ?"),
                  {table, column})
               .toInt() > 0;
}

void addColumns(DbConnection& connection)
{
    // Each column is checked before it is altered, so reopening an already upgraded database
    // changes nothing.
    for (const AddedColumn& c : kAddedColumns) {
        const QString table = QLatin1String(c.table);
        const QString column = QLatin1String(c.column);
        if (hasColumn(connection, table, column))
            continue;
        // For {"log", "room_no", 50} this gives "varchar(50)" on PostgreSQL and "VARCHAR(50) CHECK
        // (length(room_no) <= 50)" on SQLite. The first arg fills both %1 and the second fills %2.
        QString type = connection.engine() == Engine::PostgreSQL
                           ? QStringLiteral("varchar(%1)").arg(c.width)
                           : QStringLiteral("VARCHAR(%1) CHECK (length(%2) <= %1)").arg(c.width).arg(column);
        // issue_journal.operation gets " NOT NULL DEFAULT 'issue'". The text is inserted as it
        // stands, so only the constants of the table reach it.
        if (c.filled)
            type += QStringLiteral(" NOT NULL DEFAULT '%1'").arg(QLatin1String(c.filled));
        // Another desk opening the server database at the same moment may have added it already.
        const QString ifMissing =
            connection.engine() == Engine::PostgreSQL ? QStringLiteral("IF NOT EXISTS ") : QString();
        // On PostgreSQL this gives "ALTER TABLE log ADD COLUMN IF NOT EXISTS workstation
        // varchar(50)". SQLite gets no IF NOT EXISTS clause, so there hasColumn alone keeps the
        // column from being added twice.
        connection.exec(
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2%3 %4").arg(table, ifMissing, column, type));
    }
}

// The CREATE TABLE statement of a table in the schema of the engine.
QString createStatement(Engine engine, const QString& table)
{
    const QString head = QStringLiteral("CREATE TABLE %1 (").arg(table);
    // The match needs the exact head "CREATE TABLE name (" with that one space, compared without
    // regard to case. Throws when no statement matches.
    for (const QString& statement : splitStatements(text(engine, QString())))
        if (statement.startsWith(head, Qt::CaseInsensitive))
            return statement;
    throw DatabaseError(QStringLiteral("The schema has no table ") + table);
}

// SQLite keeps the width in a CHECK, which cannot be altered: the table is made again with the
// schema's definition, its rows and its key sequence kept.
void widenSqlitePasswords(DbConnection& connection)
{
    const QString definition =
        scalar(connection,
               QStringLiteral("select sql from sqlite_master where type = 'table' and name = 'operator'"))
            .toString();
    // Only a stored definition holding this exact text is rebuilt. Any other definition, including
    // the same check written with different spacing, is left as it is.
    if (!definition.contains(QLatin1String("length(pass_word) <= 20")))
        return;
    // The copy, drop, rename, index and sequence steps all run inside one transaction, committed
    // only after the last of them.
    Transaction transaction(connection);
    // The AUTOINCREMENT counter is read before the rebuild so it can be restored afterwards. It is
    // invalid when sqlite_sequence holds no row for operator.
    const QVariant sequence =
        scalar(connection, QStringLiteral("select seq from sqlite_sequence where name = 'operator'"));
    QString create = createStatement(Engine::SQLite, QStringLiteral("operator"));
    // createStatement guarantees the text begins with "CREATE TABLE operator (" in some case.
    // Replacing exactly that many characters therefore renames the new table to operator_widened.
    create.replace(0, QStringLiteral("CREATE TABLE operator").size(),
                   QStringLiteral("CREATE TABLE operator_widened"));
    connection.exec(create);
    const QString columns = QStringLiteral("operator_id,name,true_name,pass_word,passwd,descript,power");
    // Rows are copied by these seven named columns, so both the old table and the schema's new one
    // must have each of them.
    connection.exec(QStringLiteral("INSERT INTO operator_widened(%1) SELECT %1 FROM operator").arg(columns));
    connection.exec(QStringLiteral("DROP TABLE operator"));
    connection.exec(QStringLiteral("ALTER TABLE operator_widened RENAME TO operator"));
    // The index is made again after the old table was dropped and the new one renamed.
    connection.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_operator_name ON operator (name)"));
    // max(seq, old) keeps any higher value the copied rows produced, so new ids never fall below
    // the old counter. The UPDATE changes only a row that already exists.
    if (sequence.isValid())
        connection.exec(
            QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, %1) WHERE name = 'operator'")
                .arg(sequence.toLongLong()));
    transaction.commit();
}

void widenPostgresPasswords(DbConnection& connection)
{
    // A null or missing width reads as 0 and so leads to the widening. A width of 20 becomes 128;
    // a width of 128 or more returns early.
    const int width = scalar(connection, QStringLiteral("select character_maximum_length from "
                                                        "information_schema.columns where table_schema = "
                                                        "current_schema() and table_name = 'operator' and "
                                                        "column_name = 'pass_word'"))
                          .toInt();
    if (width >= 128)
        return;
    connection.exec(QStringLiteral("ALTER TABLE operator ALTER COLUMN pass_word TYPE varchar(128), "
                                   "ALTER COLUMN passwd TYPE varchar(128)"));
}

} // namespace

bool addedLater(const QString& table, const QString& column)
{
    // Table and column are compared without regard to case, so ("LOG", "Row_Hash") is true.
    for (const AddedColumn& c : kAddedColumns)
        if (table.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0 &&
            column.compare(QLatin1String(c.column), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void upgradeTables(DbConnection& connection)
{
    // Missing columns are added first, then the passwords are widened. Any engine other than
    // PostgreSQL takes the SQLite path.
    addColumns(connection);
    if (connection.engine() == Engine::PostgreSQL)
        widenPostgresPasswords(connection);
    else
        widenSqlitePasswords(connection);
}

} // namespace Schema
