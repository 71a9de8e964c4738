#pragma once

#include "datastore/Engine.h"

#include <QMap>
#include <QString>
#include <QStringList>

class DbConnection;

// The installation schema (install/db/schema-*.sql, built into the program) and what the program knows
// about its tables.
namespace Schema {

// The schema text of an engine, with the configured active-card code put into the PostgreSQL procedure.
QString text(Engine engine, const QString& activeCardCode);
// Statements of a script: split at semicolons outside quotes, dollar quotes and comments.
QStringList splitStatements(const QString& script);
// Creates every table, index (and on PostgreSQL the procedure Auto_count_cardnum). Throws DatabaseError.
void create(DbConnection& connection, const QString& activeCardCode);
// The key column of a table of the schema ("room" → "room_id"); empty for an unknown table.
QString keyColumn(const QString& table);
// Adds to a database made before they existed the tables a newer program needs (the issue journal),
// then upgradeTables; a database that has them is left as it is. Throws DatabaseError.
void upgrade(DbConnection& connection);
// The columns added since (the system log's workstation, room, guest and chain hashes) and the
// operator password columns widened to hold hashes (SchemaUpgrade.cpp). Throws DatabaseError.
void upgradeTables(DbConnection& connection);
// Whether the column is one that a database made by an earlier program lacks and gets when it is
// opened (so a backup of such a database is still one of ours).
bool addedLater(const QString& table, const QString& column);

// The columns of every table that the CREATE TABLE statements of a script define (PostgreSQL's
// syntax, as pg_restore prints a dump's definitions), by table; names in lower case, a table's
// without its schema ("public.room" is "room"). Table constraints are no columns.
QMap<QString, QStringList> tableColumns(const QString& script);

// The tables of the schema, in lower case.
QStringList tableNames();
// True when the connection holds the table "room" of this schema.
bool exists(DbConnection& connection);

} // namespace Schema
