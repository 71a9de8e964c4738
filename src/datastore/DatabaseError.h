#pragma once

#include <QString>
#include <stdexcept>

// A database statement or connection that failed. what() carries the driver's text (UTF-8) and, for a
// statement, the statement itself, so the screens can show the engine's error as the login does.
class DatabaseError : public std::runtime_error
{
public:
    // Why a database file cannot be opened for work, where the file and its folder tell.
    enum class Reason { Other, FileReadOnly, FolderReadOnly, DiskFull, Locked };

    explicit DatabaseError(const QString& message, Reason reason = Reason::Other)
        : std::runtime_error(message.toStdString()), m_message(message), m_reason(reason)
    {}
    const QString& message() const { return m_message; }
    Reason reason() const { return m_reason; }

private:
    QString m_message;
    Reason m_reason;
};
