/*
 * A table model over the rows of one SQL statement, with a cursor and an edit buffer in the manner
 * of a record set. setSql and bindValue give the text and its named parameters. open runs the
 * statement and copies every row into one flat list, or, with Fetch::OnFirstUse, only prepares it
 * and fetches on the first read. execSql runs statements without rows and keeps a statement with
 * parameters prepared for reuse. Cursor moves emit afterScroll, and sets linked by setMaster
 * reopen on it. edit or append collect changes until post writes an update or insert to the table
 * named by setUpdateTable or by the statement's from clause.
 */
#include "datastore/DataSet.h"

#include "datastore/DatabaseError.h"
#include "datastore/DbConnection.h"
#include "datastore/Schema.h"
#include "datastore/SqlValue.h"
#include "platform/WallClock.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

Q_LOGGING_CATEGORY(lcDataSet, "tolvane.dataset")

namespace {

// Parameters are kept with their leading colon, so "room" and ":room" name the same one.
QString parameterName(const QString& name)
{
    return name.startsWith(u':') ? name : u':' + name;
}

// Table, key and column names are pasted into generated SQL, so only letters, digits and
// underscores pass, and not with a leading digit.
bool isIdentifier(const QString& name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(name).hasMatch();
}

// The engine's message followed by the trimmed statement in brackets, so a log shows which text
// failed.
DatabaseError statementError(const QSqlQuery& query, const QString& sql)
{
    return DatabaseError(query.lastError().text() + QStringLiteral(" [") + sql.trimmed() + u']');
}

} // namespace

DataSet::DataSet(const QString& name, QObject* parent) : QAbstractTableModel(parent), m_name(name) {}

// The close listener captures this object, so it has to be removed before the set is gone.
DataSet::~DataSet()
{
    m_prepared.reset();
    if (m_connection && m_closeListener >= 0)
        m_connection->removeCloseListener(m_closeListener);
}

// Rows and the prepared statement belong to the old connection, so they are dropped first. Setting
// the same connection again changes nothing. The listener closes the set whenever the new
// connection closes.
void DataSet::setConnection(DbConnection* connection)
{
    if (connection == m_connection)
        return;
    close();
    if (m_connection && m_closeListener >= 0)
        m_connection->removeCloseListener(m_closeListener);
    m_connection = connection;
    m_closeListener = connection ? connection->addCloseListener([this] { close(); }) : -1;
}

Engine DataSet::engine() const
{
    return m_connection ? m_connection->engine() : Engine::None;
}

// Rows are dropped with every call. The prepared statement survives only an unchanged text, so
// execSql can reuse it. Parameters are always cleared, even for the same text.
void DataSet::setSql(const QString& text)
{
    closeRows();
    if (text != m_sql)
        m_prepared.reset();
    m_sql = text;
    m_params.clear();
}

// Names compare without regard to case: binding ":Room" after ":room" replaces the value rather
// than adding a second parameter.
void DataSet::bindValue(const QString& name, const QVariant& value)
{
    const QString key = parameterName(name);
    for (auto& p : m_params) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    m_params.append({key, value});
}

// A name that was never bound gives an invalid QVariant.
QVariant DataSet::boundValue(const QString& name) const
{
    const QString key = parameterName(name);
    for (const auto& p : m_params) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return p.second;
    }
    return {};
}

void DataSet::clearParameters()
{
    m_params.clear();
}

// Uses a new query on each call. Values pass through SqlValue::toBindable for the connection's
// engine, and any failure throws with the statement's text.
QSqlQuery DataSet::run(bool forwardOnly) const
{
    if (!m_connection || !m_connection->isOpen())
        throw DatabaseError(QStringLiteral("%1: the database connection is not open").arg(m_name));
    QSqlQuery q(m_connection->database());
    q.setForwardOnly(forwardOnly);
    bool ok;
    if (m_params.isEmpty()) {
        // Without parameters the text runs as it stands, so a colon inside a quoted value is never taken
        // for a parameter.
        ok = q.exec(m_sql);
    } else {
        ok = q.prepare(m_sql);
        if (ok) {
            for (const auto& [name, value] : m_params)
                q.bindValue(name, SqlValue::toBindable(value, m_connection->engine()));
            ok = q.exec();
        }
    }
    if (!ok)
        throw statementError(q, m_sql);
    return q;
}

// A column counts as date-time when the driver reports QDateTime or when
// SqlValue::isDateTimeColumn accepts its name. The index is keyed by the lower-case name, so
// lookups ignore case.
void DataSet::readColumns(const QSqlQuery& query)
{
    const QSqlRecord record = query.record();
    m_columns.clear();
    m_columnIndex.clear();
    for (int i = 0; i < record.count(); ++i) {
        Column c;
        c.name = record.fieldName(i);
        const int type = record.field(i).metaType().id();
        c.dateTime = type == QMetaType::QDateTime || SqlValue::isDateTimeColumn(c.name);
        c.boolean = type == QMetaType::Bool;
        // A name that comes twice (the "id" of both sides of a join) reads the first.
        if (!m_columnIndex.contains(c.name.toLower()))
            m_columnIndex.insert(c.name.toLower(), i);
        m_columns.append(c);
    }
}

// Copies all rows into m_values, so cell (r, c) sits at r * columns + c; with 4 columns, row 2
// column 1 is at 9. NULL cells are stored as invalid QVariants. Afterwards the cursor is on row 0
// with bof set, or at -1 with bof and eof both set for an empty result.
void DataSet::fetch()
{
    QSqlQuery q = run(true);
    readColumns(q);
    const int columns = static_cast<int>(m_columns.size());
    m_values.clear();
    m_rowCount = 0;
    // Date-time cells stay as the engine gave them and are converted when read (value()): turning every
    // cell of a large list into a QDateTime would cost more than reading the list.
    while (q.next()) {
        for (int c = 0; c < columns; ++c) {
            if (q.isNull(c))
                m_values.append(QVariant());
            else if (m_columns[c].dateTime)
                m_values.append(q.value(c));
            else
                m_values.append(SqlValue::fromResult(q.value(c), false, false));
        }
        ++m_rowCount;
    }
    m_pendingFetch = false;
    m_row = m_rowCount > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_rowCount == 0;
}

// Runs a deferred fetch from the const readers. A failure is logged and leaves an open set with no
// rows rather than throwing, so counts and reads then see nothing.
void DataSet::ensureFetched() const
{
    if (!m_pendingFetch)
        return;
    auto* self = const_cast<DataSet*>(this);
    try {
        self->fetch();
    } catch (const DatabaseError& e) {
        qCWarning(lcDataSet) << m_name << "could not read its rows:" << e.message();
        self->m_pendingFetch = false;
        self->m_rowCount = 0;
        self->m_row = -1;
        self->m_eof = self->m_bof = true;
    }
}

// Closes first and refreshes the master's key parameter, if there is a master. It then either
// fetches now or, for Fetch::OnFirstUse, only prepares the text so a bad statement is reported at
// once. On failure, columns and rows are cleared and the model reset begun here is ended before
// rethrowing, so views never stay inside a reset.
void DataSet::open()
{
    close();
    if (m_master)
        followMaster();
    beginResetModel();
    try {
        if (m_fetch == Fetch::OnFirstUse) {
            if (!m_connection || !m_connection->isOpen())
                throw DatabaseError(QStringLiteral("%1: the database connection is not open").arg(m_name));
            QSqlQuery check(m_connection->database());
            // Prepared only, never run: the rows are read later by ensureFetched.
            if (!check.prepare(m_sql))
                throw statementError(check, m_sql);
            m_pendingFetch = true;
        } else {
            fetch();
        }
    } catch (...) {
        m_columns.clear();
        m_columnIndex.clear();
        m_values.clear();
        m_rowCount = 0;
        endResetModel();
        throw;
    }
    m_open = true;
    m_state = State::Browse;
    // A detail follows its master's scrolling only after it has been opened; close clears the
    // flag.
    m_followingMaster = m_master != nullptr;
    endResetModel();
    // afterScroll after afterOpen lets this set's own details follow the new current row.
    Q_EMIT afterOpen();
    Q_EMIT afterScroll();
}

// Runs a statement without rows. With parameters, the query stays prepared while the text is
// unchanged, so repeating the statement with new values prepares it only once. Without parameters
// the text runs directly and the query is dropped, and 0 is returned. On failure the query is
// dropped and an error is thrown.
int DataSet::execSql()
{
    closeRows();
    if (!m_connection || !m_connection->isOpen())
        throw DatabaseError(QStringLiteral("%1: the database connection is not open").arg(m_name));
    if (!m_prepared || m_preparedSql != m_sql) {
        m_prepared = std::make_unique<QSqlQuery>(m_connection->database());
        m_preparedSql = m_sql;
        if (!m_params.isEmpty() && !m_prepared->prepare(m_sql)) {
            const DatabaseError error = statementError(*m_prepared, m_sql);
            m_prepared.reset();
            throw error;
        }
    }
    bool ok;
    if (m_params.isEmpty()) {
        ok = m_prepared->exec(m_sql);
        if (ok)
            m_prepared.reset(); // a text without parameters is not kept prepared
    } else {
        for (const auto& [name, value] : m_params)
            m_prepared->bindValue(name, SqlValue::toBindable(value, m_connection->engine()));
        ok = m_prepared->exec();
    }
    if (!ok) {
        const DatabaseError error = statementError(*m_prepared, m_sql);
        m_prepared.reset();
        throw error;
    }
    // finish releases the result while the query stays prepared for the next call.
    const int affected = m_prepared ? m_prepared->numRowsAffected() : 0;
    if (m_prepared)
        m_prepared->finish();
    return affected;
}

// Unlike closeRows, which setSql and execSql use, close also drops the prepared statement and
// stops the following of a master.
void DataSet::close()
{
    m_followingMaster = false;
    m_prepared.reset();
    closeRows();
}

void DataSet::closeRows()
{
    // A set that is already closed and inactive gets no model reset and no second afterClose.
    if (!m_open && m_state == State::Inactive)
        return;
    beginResetModel();
    m_open = false;
    m_pendingFetch = false;
    m_state = State::Inactive;
    m_changes.clear();
    m_values.clear();
    m_rowCount = 0;
    m_row = -1;
    m_eof = m_bof = true;
    endResetModel();
    Q_EMIT afterClose();
}

void DataSet::requery()
{
    open();
}

// The count is known only after a fetch, so a deferred fetch runs here. A closed set reports 0.
int DataSet::recordCount() const
{
    ensureFetched();
    return m_open ? m_rowCount : 0;
}

int DataSet::recNo() const
{
    ensureFetched();
    return m_open ? m_row : -1;
}

bool DataSet::eof() const
{
    ensureFetched();
    return !m_open || m_eof;
}

bool DataSet::bof() const
{
    ensureFetched();
    return !m_open || m_bof;
}

// Every cursor move passes through here, so afterScroll fires for each move, including a move to
// -1.
void DataSet::setCurrent(int row)
{
    m_row = row;
    Q_EMIT afterScroll();
}

// On an empty set the cursor goes to -1 with bof and eof both set.
void DataSet::first()
{
    ensureFetched();
    if (!m_open)
        return;
    m_bof = true;
    m_eof = m_rowCount == 0;
    setCurrent(m_rowCount > 0 ? 0 : -1);
}

// On an empty set this moves to -1 and leaves bof and eof both true.
void DataSet::last()
{
    ensureFetched();
    if (!m_open)
        return;
    m_eof = true;
    m_bof = m_rowCount == 0;
    setCurrent(m_rowCount - 1);
}

// At the last row the cursor stays and only eof is set, so "while (!eof()) { ...; next(); }"
// visits each row once. No afterScroll fires then.
void DataSet::next()
{
    ensureFetched();
    if (!m_open)
        return;
    if (m_row + 1 < m_rowCount) {
        m_bof = false;
        setCurrent(m_row + 1);
    } else {
        m_eof = true;
    }
}

// At the first row the cursor stays and only bof is set.
void DataSet::prior()
{
    ensureFetched();
    if (!m_open)
        return;
    if (m_row > 0) {
        m_eof = false;
        setCurrent(m_row - 1);
    } else {
        m_bof = true;
    }
}

// Out-of-range rows are refused without moving. A move clears both bof and eof, even at the first
// or last row.
bool DataSet::moveTo(int row)
{
    ensureFetched();
    if (!m_open || row < 0 || row >= m_rowCount)
        return false;
    m_bof = m_eof = false;
    setCurrent(row);
    return true;
}

int DataSet::fieldCount() const
{
    ensureFetched();
    return static_cast<int>(m_columns.size());
}

QStringList DataSet::fieldNames() const
{
    ensureFetched();
    QStringList names;
    for (const Column& c : m_columns)
        names.append(c.name);
    return names;
}

// "Room_No" and "room_no" find the same column; an unknown name gives -1.
int DataSet::fieldIndex(const QString& name) const
{
    ensureFetched();
    return m_columnIndex.value(name.toLower(), -1);
}

void DataSet::requireOpen(const char* what) const
{
    if (!m_open)
        throw DatabaseError(QStringLiteral("%1: %2 on a closed data set").arg(m_name, QLatin1String(what)));
}

// While the cursor row is being edited or inserted, a pending change wins. During an insert the
// unchanged cells of that row read invalid, because the stored row under the cursor is not the new
// one. Date-time cells are converted only here, from the form the engine gave. Out-of-range cells
// and a closed set give an invalid value.
QVariant DataSet::value(int row, int column) const
{
    ensureFetched();
    if (!m_open || row < 0 || row >= m_rowCount || column < 0 || column >= m_columns.size())
        return {};
    if (row == m_row && m_state != State::Browse && m_changes.contains(column))
        return m_changes.value(column);
    if (m_state == State::Insert && row == m_row)
        return {};
    const QVariant& stored = m_values.at(row * m_columns.size() + column);
    if (m_columns[column].dateTime && stored.isValid())
        return SqlValue::fromResult(stored, false, true);
    return stored;
}

// Unlike value(row, column), an unknown name throws while the set is open.
QVariant DataSet::value(int row, const QString& name) const
{
    const int column = fieldIndex(name);
    if (column < 0 && m_open)
        throw DatabaseError(QStringLiteral("%1: field '%2' not found").arg(m_name, name));
    return value(row, column);
}

// Reads the cursor row by name. During an insert only the pending changes are read, so fields not
// set yet read invalid. A closed set gives an invalid value for any name instead of throwing.
QVariant DataSet::field(const QString& name) const
{
    const int column = fieldIndex(name);
    if (column < 0) {
        if (!m_open)
            return {};
        throw DatabaseError(QStringLiteral("%1: field '%2' not found").arg(m_name, name));
    }
    if (m_state == State::Insert)
        return m_changes.value(column);
    return value(m_row, column);
}

// Scans from the first row and moves to the first match. partialKey compares text prefixes, so
// "10" finds "101". Text on either side compares as text; other values compare as QVariants.
// Non-date-time cells are read from the stored rows, without pending changes.
bool DataSet::locate(const QString& fieldName, const QVariant& wanted, LocateOptions options)
{
    const int column = fieldIndex(fieldName);
    if (!m_open || column < 0)
        return false;
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString wantedText = wanted.toString();
    for (int row = 0; row < m_rowCount; ++row) {
        const QVariant v =
            m_columns[column].dateTime ? value(row, column) : m_values.at(row * m_columns.size() + column);
        bool match;
        if (options.partialKey)
            match = v.isValid() && v.toString().startsWith(wantedText, cs);
        else if (v.typeId() == QMetaType::QString || wanted.typeId() == QMetaType::QString)
            match = v.isValid() && v.toString().compare(wantedText, cs) == 0;
        else
            match = v == wanted;
        if (match) {
            moveTo(row);
            return true;
        }
    }
    return false;
}

void DataSet::setUpdateTable(const QString& table, const QString& keyField)
{
    m_updateTable = table;
    m_updateKey = keyField;
}

// Without a table set by setUpdateTable, the first name after "from" is taken in lower case, with
// its key from Schema::keyColumn; "select * from Room where ..." gives "room". Both names must be
// plain identifiers or the call throws.
void DataSet::resolveUpdateTable(QString* table, QString* key) const
{
    *table = m_updateTable;
    *key = m_updateKey;
    if (table->isEmpty()) {
        static const QRegularExpression from(QStringLiteral("\\bfrom\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                             QRegularExpression::CaseInsensitiveOption);
        *table = from.match(m_sql).captured(1).toLower();
        *key = Schema::keyColumn(*table);
    }
    if (!isIdentifier(*table) || !isIdentifier(*key))
        throw DatabaseError(QStringLiteral("%1: no table to write the row to").arg(m_name));
}

// Calling edit while already editing or inserting keeps the pending changes. An empty set throws.
void DataSet::edit()
{
    requireOpen("edit");
    ensureFetched();
    if (m_state != State::Browse)
        return;
    if (m_row < 0)
        throw DatabaseError(QStringLiteral("%1: no row to edit").arg(m_name));
    m_changes.clear();
    m_state = State::Edit;
}

// Starts an insert from any state and drops pending edits; the cursor does not move.
void DataSet::append()
{
    requireOpen("append");
    ensureFetched();
    m_changes.clear();
    m_state = State::Insert;
}

// Values are normalised on entry, so the buffer holds what value() will read back.
void DataSet::setField(const QString& name, const QVariant& value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw DatabaseError(QStringLiteral("%1: not in edit mode").arg(m_name));
    const int column = fieldIndex(name);
    if (column < 0)
        throw DatabaseError(QStringLiteral("%1: field '%2' not found").arg(m_name, name));
    m_changes.insert(column, normalised(column, value));
}

// Text that SqlValue::parse reads becomes a QDateTime, and other text stays as text. QDateTime and
// QDate become wall-clock values through WallClock. A bool, or any value in a boolean column,
// becomes 1 or 0. An invalid value stays invalid.
QVariant DataSet::normalised(int column, const QVariant& value) const
{
    if (!value.isValid())
        return {};
    if (m_columns[column].dateTime) {
        if (value.typeId() == QMetaType::QString) {
            const QDateTime dt = SqlValue::parse(value.toString());
            return dt.isValid() ? QVariant(dt) : value;
        }
        if (value.typeId() == QMetaType::QDateTime)
            return QVariant(WallClock::of(value.toDateTime()));
        if (value.typeId() == QMetaType::QDate)
            return QVariant(WallClock::at(value.toDate()));
    }
    if (m_columns[column].boolean || value.typeId() == QMetaType::Bool)
        return QVariant(value.toBool() ? 1 : 0);
    return value;
}

// Boolean columns hold 1 or 0 after normalised(); for PostgreSQL they are bound as bool again.
QVariant DataSet::bindableFor(int column, const QVariant& value) const
{
    if (m_columns[column].boolean && engine() == Engine::PostgreSQL && value.isValid())
        return QVariant(value.toBool());
    return SqlValue::toBindable(value, engine());
}

// Outside edit or insert, post does nothing.
void DataSet::post()
{
    if (m_state == State::Edit)
        postEdit();
    else if (m_state == State::Insert)
        postInsert();
}

// Writes only the changed columns, in column order, with parameters named by column number.
// Changing columns 5 and 2 gives "update t set a = :v2,b = :v5 where k = :key_value". The changes
// are then copied into the cached row, so the set matches the database without re-reading it.
void DataSet::postEdit()
{
    // Nothing changed: the set leaves edit mode without a statement.
    if (m_changes.isEmpty()) {
        m_state = State::Browse;
        return;
    }
    QString table, key;
    resolveUpdateTable(&table, &key);
    const int keyColumn = fieldIndex(key);
    if (keyColumn < 0)
        throw DatabaseError(QStringLiteral("%1: the result has no key column %2").arg(m_name, key));
    QStringList assignments;
    QList<int> columns = m_changes.keys();
    std::sort(columns.begin(), columns.end());
    for (int c : columns) {
        if (!isIdentifier(m_columns[c].name))
            throw DatabaseError(QStringLiteral("%1: cannot write field %2").arg(m_name, m_columns[c].name));
        assignments.append(m_columns[c].name + QStringLiteral(" = :v") + QString::number(c));
    }
    const QString sql = QStringLiteral("update ") + table + QStringLiteral(" set ") + assignments.join(u',') +
                        QStringLiteral(" where ") + key + QStringLiteral(" = :key_value");
    QSqlQuery q(m_connection->database());
    if (!q.prepare(sql))
        throw statementError(q, sql);
    for (int c : columns)
        q.bindValue(QStringLiteral(":v") + QString::number(c), bindableFor(c, m_changes.value(c)));
    // The key comes from the stored row, not from the buffer, so a changed key still finds the
    // original row.
    q.bindValue(QStringLiteral(":key_value"), m_values.at(m_row * m_columns.size() + keyColumn));
    if (!q.exec())
        throw statementError(q, sql);
    for (int c : columns)
        m_values[m_row * m_columns.size() + c] = m_changes.value(c);
    m_changes.clear();
    m_state = State::Browse;
    Q_EMIT dataChanged(index(m_row, 0), index(m_row, static_cast<int>(m_columns.size()) - 1));
    Q_EMIT afterPost();
}

// Inserts the set columns, or default values when none were set. PostgreSQL returns the new key
// through "returning"; other engines give it through lastInsertId. The whole set is reopened and
// the cursor moved to the new key; with no key it stays where open leaves it.
void DataSet::postInsert()
{
    QString table, key;
    resolveUpdateTable(&table, &key);
    QStringList names, values;
    QList<int> columns = m_changes.keys();
    std::sort(columns.begin(), columns.end());
    for (int c : columns) {
        if (!isIdentifier(m_columns[c].name))
            throw DatabaseError(QStringLiteral("%1: cannot write field %2").arg(m_name, m_columns[c].name));
        names.append(m_columns[c].name);
        values.append(QStringLiteral(":v") + QString::number(c));
    }
    QString sql = QStringLiteral("insert into ") + table;
    sql += names.isEmpty() ? QStringLiteral(" default values")
                           : u'(' + names.join(u',') + QStringLiteral(") values(") + values.join(u',') + u')';
    const bool returning = engine() == Engine::PostgreSQL;
    if (returning)
        sql += QStringLiteral(" returning ") + key;
    QSqlQuery q(m_connection->database());
    if (!q.prepare(sql))
        throw statementError(q, sql);
    for (int c : columns)
        q.bindValue(QStringLiteral(":v") + QString::number(c), bindableFor(c, m_changes.value(c)));
    if (!q.exec())
        throw statementError(q, sql);
    const QVariant newKey = returning ? (q.next() ? q.value(0) : QVariant()) : q.lastInsertId();
    q.finish();
    m_changes.clear();
    m_state = State::Browse;
    // Running the statement again shows the new row with the values the database filled in, at its
    // place in the result's order.
    open();
    if (newKey.isValid())
        locate(key, newKey);
    Q_EMIT afterPost();
}

// The row is repainted because value() showed the pending changes while they lasted.
void DataSet::cancel()
{
    if (m_state == State::Edit || m_state == State::Insert) {
        m_changes.clear();
        m_state = State::Browse;
        if (m_row >= 0)
            Q_EMIT dataChanged(index(m_row, 0), index(m_row, static_cast<int>(m_columns.size()) - 1));
    }
}

// Deletes the cursor row in the database by its stored key, then removes it from the cache without
// re-reading. Deleting the last row moves the cursor to the new last row and sets eof; a set that
// held one row ends at -1.
void DataSet::deleteCurrent()
{
    requireOpen("delete");
    if (m_row < 0)
        return;
    QString table, key;
    resolveUpdateTable(&table, &key);
    const int keyColumn = fieldIndex(key);
    if (keyColumn < 0)
        throw DatabaseError(QStringLiteral("%1: the result has no key column %2").arg(m_name, key));
    const QString sql = QStringLiteral("delete from ") + table + QStringLiteral(" where ") + key +
                        QStringLiteral(" = :key_value");
    QSqlQuery q(m_connection->database());
    if (!q.prepare(sql))
        throw statementError(q, sql);
    const qsizetype width = m_columns.size();
    q.bindValue(QStringLiteral(":key_value"), m_values.at(m_row * width + keyColumn));
    if (!q.exec())
        throw statementError(q, sql);
    beginRemoveRows(QModelIndex(), m_row, m_row);
    m_values.remove(m_row * width, width);
    --m_rowCount;
    endRemoveRows();
    if (m_row >= m_rowCount) {
        m_row = m_rowCount - 1;
        m_eof = true;
    }
    m_state = State::Browse;
    Q_EMIT afterScroll();
}

// Labels are keyed by the lower-case name, so they can be set before open. Headers refresh only
// when the column exists now.
void DataSet::setDisplayLabel(const QString& fieldName, const QString& label)
{
    m_labels.insert(fieldName.toLower(), label);
    const int column = fieldIndex(fieldName);
    if (column >= 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

QString DataSet::displayLabel(const QString& fieldName) const
{
    return m_labels.value(fieldName.toLower(), fieldName);
}

// On each master scroll, this set reopens with the master's masterField bound to parameter, and a
// master close empties it. A new master replaces the old one's connections; a null master only
// detaches.
void DataSet::setMaster(DataSet* master, const QString& masterField, const QString& parameter)
{
    if (m_master)
        disconnect(m_master, nullptr, this, nullptr);
    m_master = master;
    m_masterField = masterField;
    m_masterParameter = parameter;
    if (!master)
        return;
    auto follow = [this] {
        // Only a detail that has been opened follows; close stops it until the next open.
        if (!m_followingMaster)
            return;
        try {
            open();
        } catch (const DatabaseError& e) {
            qCWarning(lcDataSet) << m_name << "could not follow its master:" << e.message();
        }
    };
    connect(master, &DataSet::afterScroll, this, follow);
    // A closed master leaves the detail empty; it fills again when the master reopens.
    connect(master, &DataSet::afterClose, this, [this] { closeRows(); });
}

// Binds -1 when the master is closed, has no current row, or gives a NULL key, so the parameter
// always has a value.
void DataSet::followMaster()
{
    QVariant v;
    if (m_master->isOpen() && m_master->recNo() >= 0)
        v = m_master->field(m_masterField);
    bindValue(m_masterParameter, v.isValid() ? v : QVariant(-1));
}

// A flat table: any valid parent has no rows.
int DataSet::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : recordCount();
}

int DataSet::columnCount(const QModelIndex& parent) const
{
    // A closed set shows no columns, although it keeps the column list it read.
    return parent.isValid() || !m_open ? 0 : fieldCount();
}

// Date-times are shown as "yyyy-MM-dd HH:mm:ss"; the edit role gives the QDateTime itself.
QVariant DataSet::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariant v = value(index.row(), index.column());
    if (role == Qt::DisplayRole && v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v;
}

QVariant DataSet::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= m_columns.size())
        return {};
    return displayLabel(m_columns[section].name);
}

// Only columns named in m_editableFields, matched without regard to case, are editable in views.
Qt::ItemFlags DataSet::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() < m_columns.size() &&
        m_editableFields.contains(m_columns[index.column()].name, Qt::CaseInsensitive))
        f |= Qt::ItemIsEditable;
    return f;
}

// A view edit is a full moveTo, edit, setField, post cycle, so each cell goes to the database at
// once, and moveTo also makes details follow. A failure is logged, the edit cancelled and false
// returned.
bool DataSet::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    try {
        moveTo(index.row());
        edit();
        setField(m_columns[index.column()].name, value);
        post();
        return true;
    } catch (const DatabaseError& e) {
        qCWarning(lcDataSet) << m_name << "could not write the cell:" << e.message();
        cancel();
        return false;
    }
}
