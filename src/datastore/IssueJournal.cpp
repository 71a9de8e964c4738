/*
 * Stores and reads the journal's rows in the issue_journal table, with the State and Operation
 * enums kept as text through two name tables. begin inserts a pending row and reads back its key
 * inside one committed transaction. finish and resolve move a row out of pending only while it is
 * still pending, so a second close or a late decision changes nothing. select turns rows back into
 * Entry values for pending and entry. finish never lets an error out, and for Done on SQLite
 * outside a transaction it runs its update at a lowered synchronous level and restores it
 * afterwards.
 */
#include "datastore/IssueJournal.h"

#include "datastore/DataSet.h"
#include "datastore/DbConnection.h"
#include "platform/Clock.h"

#include <QLoggingCategory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcDataM)

namespace {

// Both tables must list their names in the order of their enum: stateName and operationName index
// them by the enum's value, and stateOf and operationOf cast the index back.
const char* const kStates[] = {"pending", "done", "failed", "issued", "cancelled"};
const char* const kOperations[] = {"issue", "erase", "rewrite"};

// A name found in no table, an empty one included, comes back as Pending.
IssueJournal::State stateOf(const QString& name)
{
    // The bound 5 is the number of names in kStates.
    for (int i = 0; i < 5; ++i) {
        if (name == QLatin1String(kStates[i]))
            return static_cast<IssueJournal::State>(i);
    }
    return IssueJournal::State::Pending;
}

// A name found in no table comes back as Issue; the bound 3 is the number of names in kOperations.
IssueJournal::Operation operationOf(const QString& name)
{
    for (int i = 0; i < 3; ++i) {
        if (name == QLatin1String(kOperations[i]))
            return static_cast<IssueJournal::Operation>(i);
    }
    return IssueJournal::Operation::Issue;
}

// A NULL column reads as a null QString, so a missing text field becomes empty rather than
// failing.
QString text(const DataSet& set, const char* field)
{
    const QVariant v = set.field(QLatin1String(field));
    return v.isNull() ? QString() : v.toString();
}

} // namespace

QString IssueJournal::stateName(State state)
{
    return QLatin1String(kStates[static_cast<int>(state)]);
}

QString IssueJournal::operationName(Operation operation)
{
    return QLatin1String(kOperations[static_cast<int>(operation)]);
}

// The key returned is the highest id carrying this serial and image, read in the same transaction
// as the insert, so it is the row just added unless a later row holds the same pair.
int IssueJournal::begin(const IssueRecord& intended, const QString& workstation, Operation operation,
                        const QString& imageBefore)
{
    Transaction transaction(m_connection);
    DataSet q;
    q.setConnection(&m_connection);
    q.setSql(QStringLiteral(
        "insert into "
        "issue_journal(created_datetime,workstation,card_hard_no,card_type,card_type_name,room_no,"
        "checkin_datetime,checkout_datetime,publish_operator,own_name,own_id,remark,yn_loss,card_date_hex,"
        "state,operation,image_before) "
        "values(:created,:workstation,:serial,:type,:typename,:room,:checkin,:checkout,:operator,:name,:id,"
        ":remark,:loss,:hex,:state,:operation,:before)"));
    q.bindValue(QStringLiteral("created"), Clock::instance().now());
    // The workstation is cut to 50 characters before it is stored; a longer name is shortened, not
    // refused.
    q.bindValue(QStringLiteral("workstation"), workstation.left(50));
    // The serial is stored as decimal text; select parses it back with toLongLong.
    q.bindValue(QStringLiteral("serial"), QString::number(intended.serial));
    q.bindValue(QStringLiteral("type"), intended.cardType);
    q.bindValue(QStringLiteral("typename"), intended.cardTypeName);
    q.bindValue(QStringLiteral("room"), intended.roomNo);
    q.bindValue(QStringLiteral("checkin"), intended.checkin);
    q.bindValue(QStringLiteral("checkout"), intended.checkout);
    q.bindValue(QStringLiteral("operator"), intended.publishOperator);
    q.bindValue(QStringLiteral("name"), intended.holderName);
    q.bindValue(QStringLiteral("id"), intended.holderId);
    q.bindValue(QStringLiteral("remark"), intended.remark);
    // Stored as 1 or 0; select reads the card as lost only when the column holds exactly 1.
    q.bindValue(QStringLiteral("loss"), intended.lostCard ? 1 : 0);
    q.bindValue(QStringLiteral("hex"), intended.imageHex);
    q.bindValue(QStringLiteral("state"), stateName(State::Pending));
    q.bindValue(QStringLiteral("operation"), operationName(operation));
    q.bindValue(QStringLiteral("before"), imageBefore);
    q.execSql();
    q.setSql(QStringLiteral(
        "select max(id) from issue_journal where card_hard_no = :serial and card_date_hex = :hex"));
    q.bindValue(QStringLiteral("serial"), QString::number(intended.serial));
    q.bindValue(QStringLiteral("hex"), intended.imageHex);
    q.open();
    const int id = q.value(0, 0).toInt();
    transaction.commit();
    return id;
}

namespace {

// Closing an entry as done need not reach the disk at once: an entry whose close is lost (a power
// cut right after it) is closed at the next start, where its record is found. Only the opening must
// be on the disk before the card is written. So the close is committed without waiting for the
// disk, which spares the issue a second flush; outside a transaction only (SQLite keeps its
// safety level for a whole transaction).
class CommitWithoutFlush
{
public:
    // Only on SQLite and only outside a caller's transaction does it lower the level; otherwise it
    // does nothing, and neither does its destructor.
    explicit CommitWithoutFlush(DbConnection& connection)
        : m_connection(connection),
          m_active(connection.engine() == Engine::SQLite && !connection.inTransaction())
    {
        if (m_active)
            m_connection.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    // Any failure to restore FULL is logged instead of thrown, so no exception leaves the
    // destructor.
    ~CommitWithoutFlush()
    {
        if (!m_active)
            return;
        try {
            m_connection.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        } catch (const std::exception& e) {
            qCWarning(lcDataM) << "The database's safety level could not be set back:" << e.what();
        }
    }
    CommitWithoutFlush(const CommitWithoutFlush&) = delete;
    CommitWithoutFlush& operator=(const CommitWithoutFlush&) = delete;

private:
    DbConnection& m_connection;
    bool m_active;
};

} // namespace

void IssueJournal::finish(int id, State state)
{
    try {
        // The guard exists only for Done and is declared before the update, so it is destroyed
        // after the update has committed, putting FULL back only then; Failed and other states
        // commit at the usual level.
        std::optional<CommitWithoutFlush> lazily;
        if (state == State::Done)
            lazily.emplace(m_connection);
        DataSet q;
        q.setConnection(&m_connection);
        q.setSql(
            QStringLiteral("update issue_journal set state = :state, resolved_datetime = :at where id = :id "
                           "and state = :pending"));
        // Whatever state is passed is written; the header allows only Done or Failed here.
        q.bindValue(QStringLiteral("state"), stateName(state));
        q.bindValue(QStringLiteral("at"), Clock::instance().now());
        q.bindValue(QStringLiteral("id"), id);
        q.bindValue(QStringLiteral("pending"), stateName(State::Pending));
        q.execSql();
    } catch (const std::exception& e) {
        // It stays pending: the next start looks for its record and finds it.
        qCWarning(lcDataM) << "Journal entry" << id << "could not be closed:" << e.what();
    }
}

// Unlike finish, errors propagate; like finish, only a row still pending changes, so a decision on
// a resolved entry updates nothing.
void IssueJournal::resolve(int id, State decision, const QString& operatorName)
{
    DataSet q;
    q.setConnection(&m_connection);
    q.setSql(
        QStringLiteral("update issue_journal set state = :state, resolved_datetime = :at, resolved_by = :by "
                       "where id = :id and state = :pending"));
    q.bindValue(QStringLiteral("state"), stateName(decision));
    q.bindValue(QStringLiteral("at"), Clock::instance().now());
    // The deciding operator's name is cut to 50 characters.
    q.bindValue(QStringLiteral("by"), operatorName.left(50));
    q.bindValue(QStringLiteral("id"), id);
    q.bindValue(QStringLiteral("pending"), stateName(State::Pending));
    q.execSql();
}

// The condition is pasted into the SQL as it stands and must use the placeholder :value, to which
// value is bound; rows come back oldest key first.
QList<IssueJournal::Entry> IssueJournal::select(const QString& where, const QVariant& value)
{
    DataSet q;
    q.setConnection(&m_connection);
    q.setSql(QStringLiteral("select * from issue_journal where ") + where + QStringLiteral(" order by id"));
    q.bindValue(QStringLiteral("value"), value);
    q.open();
    QList<Entry> entries;
    for (q.first(); !q.eof(); q.next()) {
        Entry e;
        e.id = q.field(QStringLiteral("id")).toInt();
        e.created = q.field(QStringLiteral("created_datetime")).toDateTime();
        e.workstation = text(q, "workstation");
        // An unknown or empty state text becomes Pending through stateOf.
        e.state = stateOf(text(q, "state"));
        e.operation = operationOf(text(q, "operation"));
        e.imageBefore = text(q, "image_before");
        IssueRecord& r = e.record;
        // An empty or non-numeric serial text parses as 0.
        r.serial = text(q, "card_hard_no").toLongLong();
        r.cardType = q.field(QStringLiteral("card_type")).toInt();
        r.cardTypeName = text(q, "card_type_name");
        r.roomNo = text(q, "room_no");
        r.checkin = q.field(QStringLiteral("checkin_datetime")).toDateTime();
        r.checkout = q.field(QStringLiteral("checkout_datetime")).toDateTime();
        r.publishOperator = text(q, "publish_operator");
        r.holderName = text(q, "own_name");
        r.holderId = text(q, "own_id");
        r.remark = text(q, "remark");
        r.lostCard = q.field(QStringLiteral("yn_loss")).toInt() == 1;
        r.imageHex = text(q, "card_date_hex");
        entries.append(e);
    }
    return entries;
}

QList<IssueJournal::Entry> IssueJournal::pending()
{
    return select(QStringLiteral("state = :value"), stateName(State::Pending));
}

std::optional<IssueJournal::Entry> IssueJournal::entry(int id)
{
    // The key is unique, so at most one entry is found; an unknown id gives nullopt.
    const QList<Entry> found = select(QStringLiteral("id = :value"), id);
    return found.isEmpty() ? std::nullopt : std::optional<Entry>(found.first());
}
