#pragma once

// The data module: the program's one database connection `Conn`, the named result sets the screens
// share, and the operations that keep rooms and card records consistent.
//
// Engines. The connection string decides: the Jet provider string ("Provider=Microsoft.Jet.OLEDB.4.0;
// Data Source=FILE;") opens FILE as an embedded SQLite database (it must exist: opening never creates
// one); the SQL Server provider string of sys.ini opens a PostgreSQL server (Data Source = host, with
// ",port" or ":port", or a socket folder; Initial Catalog = database; User ID / Password = login). The
// SQL texts below run unchanged on both. What differs lives in one place each: values and date-times in
// SqlValue, the stored procedure in RunStoredProcedure, the durable write grouping in WriteBatch.
//
// Dates. Stored as wall-clock readings with milliseconds (platform/WallClock.h): canonical text
// "yyyy-MM-ddTHH:mm:ss.zzz" on SQLite (a CHECK refuses any other form), timestamp(3) on PostgreSQL. Bind
// QDateTime values through DataSet or SqlValue::toBindable, never straight into a QSqlQuery. Result sets
// hand date-time columns back as wall-clock values on both engines.
//
// Errors. Statements that fail throw DatabaseError (a std::runtime_error with the driver's text). The
// record keeping that follows a card write never reports the card as failed because its record could not
// be stored: CancelRoomCards, CancelCardRecord, CancelCardRecordNoCard, RecountRoomCards, OpenCurrentRoom
// and FindActiveCard swallow errors (the next recount repairs the counts), and InsertIssueLog says whether
// the record was stored, so that a card without a record is never silent. WriteLog, RefreshRoomStatus,
// CountRoomStatus, OpenRoomDisplay, OpenRoomGuestCards, CheckRight, the opening-record operations and opening
// the connection let DatabaseError through. Swallowed errors are logged under the category
// "tolvane.datamodule".
//
// Access: one instance for the program, DataM() (created on first use, destroyed at exit). "Now" is
// Clock::instance().now(); status codes are cfg::codes(); the current operator is Q_operator's true_name.

#include "datastore/DataSet.h"
#include "datastore/DbConnection.h"
#include "datastore/Records.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

class TDataM
{
public:
    TDataM();
    ~TDataM();
    TDataM(const TDataM&) = delete;
    TDataM& operator=(const TDataM&) = delete;

    // Declared first: the result sets below register with it and must go before it.
    DbConnection Conn;
    // The CSV guest lists each read into an in-memory database of their own.
    DbConnection CsvConn;
    DbConnection CsvYfkConn;

    DataSet Q_Exec{QStringLiteral("Q_Exec")};
    DataSet Q_update{QStringLiteral("Q_update")};
    DataSet Q_insert{QStringLiteral("Q_insert")};
    DataSet Q_select{QStringLiteral("Q_select")};
    DataSet Q_operator{QStringLiteral("Q_operator")};
    DataSet Q_room{QStringLiteral("Q_room")};
    DataSet Q_display{QStringLiteral("Q_display")};
    DataSet Q_setroom{QStringLiteral("Q_setroom")};
    DataSet Q_curr_room{QStringLiteral("Q_curr_room")};
    DataSet Q_issue_card{QStringLiteral("Q_issue_card")};
    DataSet Q_curr_issue_card{QStringLiteral("Q_curr_issue_card")};
    DataSet Q_issue_card_log{QStringLiteral("Q_issue_card_log")};
    DataSet Q_log{QStringLiteral("Q_log")};
    DataSet Q_czy{QStringLiteral("Q_czy")};
    DataSet Q_workarea{QStringLiteral("Q_workarea")};
    DataSet Q_room_type{QStringLiteral("Q_room_type")};
    DataSet Q_tmp_log{QStringLiteral("Q_tmp_log")};
    DataSet Q_xgk{QStringLiteral("Q_xgk")};
    DataSet Q_selectcard{QStringLiteral("Q_selectcard")};
    DataSet Q_csv{QStringLiteral("Q_csv")};
    DataSet Q_csv_yfk{QStringLiteral("Q_csv_yfk")};
    DataSet T_operator{QStringLiteral("T_operator")};
    DataSet T_opt_group{QStringLiteral("T_opt_group")};
    DataSet T_right{QStringLiteral("T_right")};
    DataSet T_g_r{QStringLiteral("T_g_r")}; // detail of T_opt_group by group_id

    // Filled by CountRoomStatus for the main console's status bar.
    int RoomCount = 0;
    int UsedRoomCount = 0;
    int ActiveCardCount = 0;

    // The login name typed at login (or shift); the current operator is re-selected by it after every
    // connection.
    QString CurrentOperatorName;

    // --- connection ---------------------------------------------------------------------------------
    // Closes Conn, opens it with the string and runs ConnAfterConnect. Throws DatabaseError.
    void OpenConnection(const QString& connectionString);
    // The fallback of a failed periodic refresh: close, open the SQL Server string of sys.ini, run
    // ConnAfterConnect. A failure is swallowed (false) and leaves Conn closed.
    bool ReconnectToServer();
    void ConnAfterConnect();
    void SetDisplayLabels();

    // --- rooms and cards ----------------------------------------------------------------------------
    void CountRoomStatus();
    void OpenRoomDisplay(bool oneBuilding, quint8 building);
    void OpenRoomByPosition(quint8 building, quint8 floor, quint8 roomIndex);
    void OpenCurrentRoom(const QString& roomNo);
    void OpenRoomGuestCards(const QString& roomNo);
    // Q_room again: every room by building, floor and index (the lists of the card screens).
    void OpenRoomList();
    // Q_setroom again (every room with its type: the console's room list), on the same room.
    void ReopenRoomsWithTypes();
    // A room's state set by hand.
    void SetRoomStatus(const QString& roomNo, const QString& status);
    bool FindActiveCard(const QString& cardHex, qint64 cardSerial);
    void CancelRoomCards(const QString& roomNo);
    void CancelCardRecord(const QString& cardHex, qint64 cardSerial);
    void CancelCardRecordNoCard(const QString& cardHex, qint64 cardSerial);
    void RecountRoomCards();
    void RefreshRoomStatus();

    // --- typed reads and writes (CardRecords.cpp) ----------------------------------------------------
    // Throw DatabaseError unless they say otherwise.
    std::optional<Room> FindRoom(const QString& roomNo);
    std::optional<Room> FindRoomAt(quint8 building, quint8 floor, quint8 roomIndex);
    QList<int> BuildingNumbers();
    QString WorkAreaName(quint8 workArea);
    // The active record of a card (status GC_AVAILABLE) by its image and serial; none when the
    // database fails (logged).
    std::optional<IssueRecord> FindActiveRecord(const QString& cardHex, qint64 cardSerial);
    // Inserts the record of a card just written (status GC_AVAILABLE, publish time now) and, for a
    // guest card of a room in the table, counts it there and sets the room occupied, in one
    // transaction. False when it could not be stored (the reason is in *error and in the log):
    // the card is written and works, but nothing knows it until somebody records it.
    bool InsertIssueLog(const IssueRecord& record, QString* error = nullptr);
    // The room change of a card: its record names the new room and carries the new image; the new
    // room counts one card more (occupied), the old one one less (vacant at none).
    void MoveCardRecord(const QString& cardHex, qint64 cardSerial, const QString& oldRoom,
                        const QString& newRoom, const QString& newCardHex);
    // The stay change of a card: its record carries the new check-out and image.
    void ChangeCardStay(const QString& cardHex, qint64 cardSerial, const QDateTime& newCheckout,
                        const QString& newCardHex);
    // The room's active guest cards.
    int CountActiveGuestCards(const QString& roomNo);
    // Whether the card with this serial has a record of this image, or any record made since the
    // moment (it was written again after): in any status.
    bool HasRecordOf(qint64 cardSerial, const QString& cardHex, const QDateTime& since);
    // Whether any record, in any status, is of this card with this image.
    bool KnowsCard(qint64 cardSerial, const QString& cardHex);
    // The room's most recent guest-card check-in not later than now, in any status.
    std::optional<QDateTime> LatestGuestCheckin(const QString& roomNo, const QDateTime& now);
    // The room's latest active future stay (check-in later than now).
    std::optional<Stay> LatestFutureStay(const QString& roomNo, const QDateTime& now);
    // After a cancellation without the card: the room's count from its active guest cards; its own
    // status while cards remain, vacant when none do.
    void RecountRoomFromActiveCards(const QString& roomNo);

    // --- log, rights, opening records ----------------------------------------------------------------
    // A system-log row by the current operator, now, on this desk; with the room and guest of the
    // card it is about, when it is about one.
    void WriteLog(const QString& remark, int type, const QString& roomNo = QString(),
                  const QString& guestName = QString());
    // Non-zero when the current operator's group holds the right; only the low byte matters.
    int CheckRight(const QString& code);
    void ClearTmpUnlockLog();
    void InsertTmpUnlockLog(quint8 roomId, const QString& roomNo, int issueLogId, const QDateTime& getTime,
                            const QDateTime& unlockTime, const QString& cardTypeName, quint8 cardTypeId,
                            qint64 cardNo);
    void InsertUnlockLog(quint8 roomId, const QString& roomNo, int issueLogId, const QDateTime& getTime,
                         const QDateTime& unlockTime, const QString& cardTypeName, quint8 cardTypeId,
                         qint64 cardNo);

    // --- guest lists ---------------------------------------------------------------------------------
    // Reads csvpath/csvname into Q_csv ("Select   *   from  " + name). Throws DatabaseError.
    void OpenGuestList();
    void OpenGuestListYfk();
    // The guest-list search: every (column, text) pair adds "and column like '%text%'", with the text
    // bound as a parameter and the column name quoted, so nothing typed changes the statement. Re-reads
    // the file; throws DatabaseError when it cannot be read.
    void OpenGuestListSearch(const QList<QPair<QString, QString>>& conditions);

    // `true_name` of the current operator (empty before login).
    QString currentOperatorTrueName() const;
    // Opens the operator row of the name on the data set (none when nobody has it).
    void OpenOperator(DataSet& set, const QString& name);
    // The current operator's stored password (a hash) gets a new value, in both copies.
    void SetCurrentOperatorPassword(const QString& hash);

    // The closing screen's maintenance call: a connection of its own on the string, the procedure run
    // (on SQLite, which has none, its statements), the connection closed. False on any failure.
    static bool RunStoredProcedure(const QString& connectionString, const QString& procedure);

private:
    void openList(DataSet& set, const QString& sql);
    void openCsv(DataSet& set, DbConnection& connection, const QString& folder, const QString& name,
                 const QString& where = QString(), const QList<QPair<QString, QString>>& conditions = {});
    void cancelActiveCard(const QString& cardHex, qint64 cardSerial, const QString& cancelCode,
                          bool recountAll);
    enum class CountRule { FromRecords, KeepEmptyAtZero };
    void recountRoom(const QString& roomNo, CountRule rule);
    void insertOpeningRecord(const QString& table, DataSet& list, const QString& listSql, quint8 roomId,
                             const QString& roomNo, int issueLogId, const QDateTime& getTime,
                             const QDateTime& unlockTime, const QString& cardTypeName, quint8 cardTypeId,
                             qint64 cardNo);
    QDateTime now() const;
};

// The program's data module.
TDataM& DataM();

// Compacts a database file in place (the login does this before opening it): SQLite's VACUUM under its
// journal, with sole use of the file (BackupStore::SoleUse). False, with the file left as it was, when
// the file is missing, not a database, open in any other connection (of this process or another, in
// either journal mode), or anything else fails. The password is the Jet database password of the
// connection strings; SQLite files have none, so it is not used.
bool CompactAccessFile(const QString& file, const QString& password);
