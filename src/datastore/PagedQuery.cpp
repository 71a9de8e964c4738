/*
 * Pages through a select as a Qt table model and as a RowSource. open resets the model and reads
 * the first page with limit and offset, learning the field names, which fields hold date-times and
 * where each key column sits. A later read that starts exactly where the previous one ended uses a
 * keyset condition built from the last row's key values; any other start falls back to offset.
 * m_loaded holds what the grid has read so far. m_complete and m_total record when the end was
 * seen, and totalRows runs a count only when it was not.
 */
#include "datastore/PagedQuery.h"

#include "datastore/DatabaseError.h"
#include "datastore/DbConnection.h"
#include "datastore/SqlValue.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

Q_LOGGING_CATEGORY(lcPaged, "tolvane.pagedquery")

PagedQuery::PagedQuery(DbConnection& connection, const QString& select, const Parameters& parameters,
                       const QStringList& keys, int pageSize, QObject* parent)
    : QAbstractTableModel(parent), m_connection(connection), m_select(select), m_parameters(parameters),
      m_keys(keys), m_pageSize(std::max(1, pageSize))
{}

QVariant PagedQuery::boundValue(const QString& name) const
{
    // Names are compared with a leading colon added and case ignored, so "room" finds ":ROOM".
    // Only the constructor's parameters are searched, and the result is an invalid QVariant when
    // none matches.
    const QString key = name.startsWith(u':') ? name : u':' + name;
    for (const auto& [parameter, value] : m_parameters) {
        if ((parameter.startsWith(u':') ? parameter : u':' + parameter).compare(key, Qt::CaseInsensitive) ==
            0)
            return value;
    }
    return {};
}

// Runs one statement, forward-only because its rows are read once in order. The constructor's
// parameters are bound first, then extra, each with a colon added and converted for the
// connection's engine. With readFields, the field list, the date-time flags and the key columns'
// indexes are learnt afresh; otherwise those from an earlier run are used.
QList<QVariantList> PagedQuery::run(const QString& sql, const Parameters& extra, bool readFields)
{
    if (!m_connection.isOpen())
        throw DatabaseError(QStringLiteral("the database connection is not open"));
    QSqlQuery q(m_connection.database());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DatabaseError(q.lastError().text() + QStringLiteral(" [") + sql + u']');
    for (const Parameters* list : std::initializer_list<const Parameters*>{&m_parameters, &extra}) {
        for (const auto& [name, value] : *list)
            q.bindValue(name.startsWith(u':') ? name : u':' + name,
                        SqlValue::toBindable(value, m_connection.engine()));
    }
    if (!q.exec())
        throw DatabaseError(q.lastError().text() + QStringLiteral(" [") + sql + u']');
    if (readFields) {
        const QSqlRecord record = q.record();
        m_fields.clear();
        m_dateTimeFields.clear();
        for (int i = 0; i < record.count(); ++i) {
            m_fields.append(record.fieldName(i));
            // A column is treated as a date-time when the driver reports that type or when
            // SqlValue recognises its name.
            m_dateTimeFields.append(record.field(i).metaType().id() == QMetaType::QDateTime ||
                                    SqlValue::isDateTimeColumn(record.fieldName(i)));
        }
        m_keyFields.clear();
        for (const QString& key : m_keys) {
            const int index = fieldOf(key);
            // Every key must be a column of the result, because paging reads the key values from
            // each last row.
            if (index < 0)
                throw DatabaseError(QStringLiteral("the result has no key column %1").arg(key));
            m_keyFields.append(index);
        }
    }
    QList<QVariantList> rows;
    // Each row gets as many values as m_fields names, read by position.
    const int columns = static_cast<int>(m_fields.size());
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(SqlValue::fromResult(q.value(c), q.isNull(c), m_dateTimeFields[c]));
        rows.append(row);
    }
    return rows;
}

int PagedQuery::fieldOf(const QString& name) const
{
    // Case is ignored; -1 means no such field.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// After the last row read, in key order, written so that an index on the keys serves the range. Each
// occurrence of a key value gets a parameter of its own (not every driver binds a name twice).
QString PagedQuery::keysetCondition(Parameters* values) const
{
    int used = 0;
    auto parameter = [&](int key) {
        const QString name = QStringLiteral(":after%1").arg(used++);
        values->append({name, m_lastKey.value(key)});
        return name;
    };
    QString condition;
    for (int i = 0; i < m_keys.size(); ++i) {
        if (i > 0)
            condition += QStringLiteral(" or ");
        condition += u'(';
        for (int j = 0; j < i; ++j)
            condition += m_keys[j] + QStringLiteral(" = ") + parameter(j) + QStringLiteral(" and ");
        condition += m_keys[i] + QStringLiteral(" > ") + parameter(i) + u')';
    }
    // "where" is matched as a whole word, case ignored, anywhere in the select; when found, the
    // condition is joined with "and".
    static const QRegularExpression where(QStringLiteral("\\bwhere\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString glue =
        where.match(m_select).hasMatch() ? QStringLiteral(" and ") : QStringLiteral(" where ");
    // The first key alone with >= gives the database a range on it to start from, ahead of the
    // or-ed exact condition.
    return glue + m_keys.first() + QStringLiteral(" >= ") + parameter(0) + QStringLiteral(" and (") +
           condition + u')';
}

QList<QVariantList> PagedQuery::readRows(int first, int count)
{
    // A negative start or an empty request reads nothing and leaves the continuation point
    // unchanged.
    if (count <= 0 || first < 0)
        return {};
    const QString order = QStringLiteral(" order by ") + m_keys.join(u',');
    QList<QVariantList> rows;
    // With a page size of 200, after rows 0 to 199 m_continueAt is 200. A read from 200 continues
    // by key; a read from 400 falls back to offset. Row 0 always uses offset.
    if (first == m_continueAt && first > 0 && !m_lastKey.isEmpty()) {
        Parameters after;
        const QString condition = keysetCondition(&after);
        after.append({QStringLiteral(":page_rows"), count});
        rows = run(m_select + condition + order + QStringLiteral(" limit :page_rows"), after, false);
    } else {
        rows = run(m_select + order + QStringLiteral(" limit :page_rows offset :page_start"),
                   {{QStringLiteral(":page_rows"), count}, {QStringLiteral(":page_start"), first}},
                   m_fields.isEmpty());
    }
    // An empty result leaves m_continueAt and m_lastKey where they were.
    if (!rows.isEmpty()) {
        m_continueAt = first + static_cast<int>(rows.size());
        m_lastKey.clear();
        for (int index : m_keyFields)
            m_lastKey.append(rows.last().at(index));
    }
    return rows;
}

void PagedQuery::open()
{
    // m_fields is cleared so that the read from row 0 learns the fields afresh.
    beginResetModel();
    m_loaded.clear();
    m_complete = false;
    m_total = -1;
    m_continueAt = -1;
    m_fields.clear();
    try {
        m_loaded = readRows(0, m_pageSize);
        // The first read may leave no field names, for instance when it returned no rows; a limit
        // 0 run is then made only to learn them.
        if (m_fields.isEmpty())
            run(m_select + QStringLiteral(" limit 0"), {}, true); // the fields of an empty result
    } catch (...) {
        // The model reset is ended before rethrowing, so attached views are not left inside a
        // reset.
        endResetModel();
        throw;
    }
    // A short first page means the end was reached: with a page size of 200 and 57 rows, the total
    // is 57 without counting. Exactly 200 rows leaves reading open.
    m_complete = m_loaded.size() < m_pageSize;
    if (m_complete)
        m_total = static_cast<int>(m_loaded.size());
    endResetModel();
}

int PagedQuery::totalRows()
{
    // Counted once by wrapping the select, then cached until open resets it to -1.
    if (m_total < 0) {
        const QList<QVariantList> counted =
            run(QStringLiteral("select count(*) from (") + m_select + QStringLiteral(") counted"), {}, false);
        m_total = counted.isEmpty() ? 0 : counted.first().value(0).toInt();
    }
    return m_total;
}

void PagedQuery::setColumns(const QList<QPair<QString, QString>>& columns)
{
    // Field names are resolved to indexes now, so columns set before open, or naming an unknown
    // field, point at -1 and show empty.
    beginResetModel();
    m_columns.clear();
    for (const auto& [field, title] : columns)
        m_columns.append({fieldOf(field), title});
    endResetModel();
}

QVariant PagedQuery::value(int row, const QString& field) const
{
    const int index = fieldOf(field);
    if (row < 0 || row >= m_loaded.size() || index < 0)
        return {};
    return m_loaded[row].at(index);
}

int PagedQuery::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_loaded.size());
}

int PagedQuery::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // With no columns set, every field is shown in result order.
    return static_cast<int>(m_columns.isEmpty() ? m_fields.size() : m_columns.size());
}

QVariant PagedQuery::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_loaded.size())
        return {};
    // Maps the view's column to a field index through m_columns when titles were set.
    const int field = m_columns.isEmpty() ? index.column() : m_columns.value(index.column()).first;
    if (field < 0)
        return {};
    const QVariant v = m_loaded[index.row()].value(field);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v;
}

QVariant PagedQuery::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (m_columns.isEmpty())
        return m_fields.value(section);
    return m_columns.value(section).second;
}

bool PagedQuery::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_complete;
}

void PagedQuery::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_complete)
        return;
    // A failing later page is logged and ends reading instead of throwing into the view that asked
    // for it.
    QList<QVariantList> page;
    try {
        page = readRows(static_cast<int>(m_loaded.size()), m_pageSize);
    } catch (const DatabaseError& e) {
        qCWarning(lcPaged) << "Reading on failed:" << e.message();
        m_complete = true;
        return;
    }
    // An empty page marks the end but returns before m_total is set, so totalRows will still
    // count.
    m_complete = page.size() < m_pageSize;
    if (page.isEmpty())
        return;
    const int first = static_cast<int>(m_loaded.size());
    // The inserted range runs from the old row count to one before the new count, as Qt's
    // insertion notices require.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(page.size()) - 1);
    m_loaded += page;
    endInsertRows();
    if (m_complete)
        m_total = static_cast<int>(m_loaded.size());
}
