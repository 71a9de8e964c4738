/*
 * Produces an engine's schema script, splits scripts into single statements, and reads table
 * definitions back out of script text. create runs every statement under one WriteBatch. upgrade
 * reruns only the statements written with IF NOT EXISTS, then calls upgradeTables. tableColumns
 * also builds on splitStatements, using nameAt and elementsOf to pull table and column names out
 * of CREATE TABLE text. A fixed map from table to key column answers keyColumn and tableNames, and
 * exists asks the engine's catalog for the room table.
 */
#include "datastore/Schema.h"

#include "datastore/DatabaseError.h"
#include "datastore/DbConnection.h"
#include "datastore/SchemaText.h"
#include "datastore/SqlValue.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

namespace Schema {

QString text(Engine engine, const QString& activeCardCode)
{
    // Only for PostgreSQL is ${GC_AVAILABLE} replaced, with the code as a quoted SQL literal. The
    // SQLite text is returned unchanged and ignores activeCardCode.
    if (engine == Engine::PostgreSQL) {
        QString script = QString::fromUtf8(kSchemaPostgresql);
        script.replace(QStringLiteral("${GC_AVAILABLE}"), SqlValue::quoted(activeCardCode));
        return script;
    }
    return QString::fromUtf8(kSchemaSqlite);
}

QStringList splitStatements(const QString& script)
{
    QStringList statements;
    QString current;
    bool meaningful = false; // the statement holds more than blanks and comments
    const qsizetype n = script.size();
    qsizetype i = 0;
    // flush keeps a statement only when something other than blanks was collected, so `;;` or a
    // comment after the last semicolon adds no statement.
    auto flush = [&] {
        if (meaningful)
            statements.append(current.trimmed());
        current.clear();
        meaningful = false;
    };
    while (i < n) {
        const QChar c = script[i];
        // The scan jumps to the newline of a -- comment, not past it, so the newline still goes
        // into current and keeps the words on either side apart.
        if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            const qsizetype end = script.indexOf(u'\n', i);
            i = end < 0 ? n : end;
            continue;
        }
        if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == u';') {
            flush();
            ++i;
            continue;
        }
        // A quoted run is copied whole, so a semicolon inside a string does not end the statement.
        // An unclosed quote runs to the end of the script, because mid() clips the length.
        if (c == u'\'' || c == u'"') {
            qsizetype end = i + 1;
            while (end < n && script[end] != c)
                ++end;
            current += script.mid(i, end + 1 - i); // a doubled quote reads as two strings in a row
            meaningful = true;
            i = end + 1;
            continue;
        }
        // A $tag$ opener made only of letters and underscores, or a bare $$, copies everything up
        // to the same closing tag. For example, a function body between $body$ markers stays one
        // piece despite its semicolons. A $ that forms no such tag, as in $1, falls through as an
        // ordinary character.
        if (c == u'$') {
            const qsizetype close = script.indexOf(u'$', i + 1);
            if (close > i) {
                const QString tag = script.mid(i, close + 1 - i);
                static const QRegularExpression tagForm(QStringLiteral("^\\$[A-Za-z_]*\\$$"));
                if (tagForm.match(tag).hasMatch()) {
                    const qsizetype end = script.indexOf(tag, close + 1);
                    const qsizetype stop = end < 0 ? n : end + tag.size();
                    current += script.mid(i, stop - i);
                    meaningful = true;
                    i = stop;
                    continue;
                }
            }
        }
        current += c;
        if (!c.isSpace())
            meaningful = true;
        ++i;
    }
    // This final flush keeps a last statement that has no closing semicolon.
    flush();
    return statements;
}

void create(DbConnection& connection, const QString& activeCardCode)
{
    // The WriteBatch is held for the whole loop, so every statement of the script runs under it.
    WriteBatch batch(connection);
    for (const QString& statement : splitStatements(text(connection.engine(), activeCardCode)))
        connection.exec(statement);
}

void upgrade(DbConnection& connection)
{
    // The statements of the schema that are written to be run again (IF NOT EXISTS).
    for (const QString& statement : splitStatements(text(connection.engine(), QString()))) {
        // The phrase is matched anywhere in the statement, ignoring case. A statement without it
        // is skipped, so an existing database only gets what is missing.
        if (statement.contains(QLatin1String("IF NOT EXISTS"), Qt::CaseInsensitive))
            connection.exec(statement);
    }
    upgradeTables(connection);
}

namespace {

const QHash<QString, QString>& keyColumns()
{
    // Keys are lower-case table names, which keyColumn relies on after lowering its argument. The
    // values keep their written case; for example, operator_group maps to ID.
    static const QHash<QString, QString> keys{
        {QStringLiteral("room"), QStringLiteral("room_id")},
        {QStringLiteral("room_type"), QStringLiteral("id")},
        {QStringLiteral("workarea"), QStringLiteral("workarea_id")},
        {QStringLiteral("issue_card_log"), QStringLiteral("id")},
        {QStringLiteral("operator"), QStringLiteral("operator_id")},
        {QStringLiteral("operator_group"), QStringLiteral("ID")},
        {QStringLiteral("g_right"), QStringLiteral("ID")},
        {QStringLiteral("group_right"), QStringLiteral("ID")},
        {QStringLiteral("log"), QStringLiteral("id")},
        {QStringLiteral("unlock_log"), QStringLiteral("id")},
        {QStringLiteral("tmp_unlock_log"), QStringLiteral("id")},
        {QStringLiteral("issue_journal"), QStringLiteral("id")},
    };
    return keys;
}

} // namespace

QString keyColumn(const QString& table)
{
    // An unknown table gives an empty QString; "ROOM" finds room_id.
    return keyColumns().value(table.toLower());
}

QStringList tableNames()
{
    // Hash keys come in no fixed order, so the list is sorted before it is returned.
    QStringList names = keyColumns().keys();
    names.sort();
    return names;
}

namespace {

// A name as written: "Name" in double quotes, else up to the first blank, parenthesis or dot.
QString nameAt(const QString& text, qsizetype* end = nullptr)
{
    QString name;
    qsizetype i = 0;
    // Inside double quotes, a doubled quote stands for one quote character, so "a""b" gives a"b.
    // end then points just past the closing quote.
    if (text.startsWith(u'"')) {
        for (i = 1; i < text.size(); ++i) {
            if (text[i] == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                name += u'"';
                ++i;
            } else if (text[i] == u'"') {
                ++i;
                break;
            } else {
                name += text[i];
            }
        }
    } else {
        while (i < text.size() && !text[i].isSpace() && text[i] != u'(' && text[i] != u'.')
            name += text[i++];
    }
    if (end)
        *end = i;
    return name;
}

// The parts of a column list between its parentheses, split at the commas outside nested
// parentheses and quotes.
QStringList elementsOf(const QString& list)
{
    QStringList elements;
    QString current;
    int depth = 0;
    QChar quote;
    // The text starts just after the opening parenthesis. depth counts nested parentheses, and a )
    // at depth 0 closes the list and stops the scan. For example, `id int, price numeric(10,2),
    // primary key(id)) x` gives three elements and ignores x.
    for (const QChar c : list) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (depth == 0)
                break;
            --depth;
        } else if (c == u',' && depth == 0) {
            elements.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    // The last element has no comma after it, so it is appended here.
    elements.append(current.trimmed());
    return elements;
}

} // namespace

QMap<QString, QStringList> tableColumns(const QString& script)
{
    // The pattern takes PostgreSQL's optional UNLOGGED and IF NOT EXISTS words in any case.
    // Anchoring at the start works because splitStatements has already trimmed the statement and
    // dropped its comments.
    static const QRegularExpression head(
        QStringLiteral("^CREATE\\s+(?:UNLOGGED\\s+)?TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?"),
        QRegularExpression::CaseInsensitiveOption);
    static const QStringList constraints{QStringLiteral("constraint"), QStringLiteral("primary"),
                                         QStringLiteral("unique"),     QStringLiteral("check"),
                                         QStringLiteral("foreign"),    QStringLiteral("exclude"),
                                         QStringLiteral("like")};
    QMap<QString, QStringList> tables;
    for (const QString& statement : splitStatements(script)) {
        const QRegularExpressionMatch create = head.match(statement);
        if (!create.hasMatch())
            continue;
        qsizetype nameEnd = 0;
        const QString rest = statement.mid(create.capturedEnd());
        QString table;
        // schema.table, either part quoted or not
        qsizetype at = 0;
        // Each pass reads one name part, and a dot after it means another part follows. The last
        // part read is the table, so public.room gives room.
        for (;;) {
            table = nameAt(rest.mid(at), &nameEnd);
            at += nameEnd;
            if (at < rest.size() && rest[at] == u'.')
                ++at;
            else
                break;
        }
        const qsizetype open = rest.indexOf(u'(', at);
        // A name that is not followed directly by ( has no column list, as with CREATE TABLE x AS
        // SELECT, and the statement is skipped.
        if (open < 0 || !rest.mid(at, open - at).trimmed().isEmpty())
            continue;
        QStringList columns;
        for (const QString& element : elementsOf(rest.mid(open + 1))) {
            const QString column = nameAt(element);
            // An element's first word is its column, unless that word opens a table constraint
            // such as PRIMARY KEY or CONSTRAINT. Quoted names are lowered as well.
            if (!column.isEmpty() && !constraints.contains(column.toLower()))
                columns.append(column.toLower());
        }
        // A later definition of the same table replaces an earlier one.
        tables.insert(table.toLower(), columns);
    }
    return tables;
}

bool exists(DbConnection& connection)
{
    QSqlQuery q(connection.database());
    const QString sql =
        connection.engine() == Engine::PostgreSQL
            ? QStringLiteral("select count(*) from information_schema.tables where "
                             "table_schema = current_schema() and table_name = 'room'")
            : QStringLiteral("select count(*) from sqlite_master where type='table' and name='room'");
    // A failed query, or a query that returns no row, reads as false. On PostgreSQL only the
    // current schema is searched.
    return q.exec(sql) && q.next() && q.value(0).toInt() > 0;
}

} // namespace Schema
