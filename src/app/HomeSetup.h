#pragma once

#include "card/SiteCode.h"

#include <QString>
#include <optional>

// A new installation (the "home" folder of a desk or of several desks): the installation data in
// the language chosen, the hotel's site code, the encoder's port, and a database holding the
// first operator. The desk's first start and `tolvane-db init-home` both make it here.
namespace HomeSetup {

// An existing PostgreSQL server holding the hotel's database (created there when missing).
struct Server
{
    QString host;
    QString database;
    QString user;
    QString password;
};

struct Request
{
    QString folder;
    QString language = QStringLiteral("en"); // "en" or "zh"
    QString hotelName;
    // The site code of the old installation whose sys.ini this names; empty for a new code.
    QString siteCodeFrom;
    QString operatorName;
    QString password;
    // The serial device of the card encoder (COM1); empty keeps the machine's first serial port.
    QString encoderDevice;
    // Empty: the database is the SQLite file lodgex.db in the folder.
    std::optional<Server> server;
};

struct Result
{
    QString error; // empty when the home was made
    ::SiteCode::Code siteCode{};
    QString databaseFile; // the SQLite file, empty on a server
    bool ok() const { return error.isEmpty(); }
};

// Makes the home in a new or empty folder. Refused, with nothing written, when the folder already
// holds an installation (sys.ini) or anything else, when the operator or password is missing or too long, or
// when the old sys.ini has no site code; when a later step fails, what was written is removed again.
Result Create(const Request& request);

// The site code of sys.ini at path; empty when it has none (a first byte of 0 is no code).
std::optional<::SiteCode::Code> SiteCodeOf(const QString& sysIni);

// True when folder holds an installation (its sys.ini).
bool IsInstallation(const QString& folder);

// Where a desk's program finds its installation when started without one named: the folder of
// TOLVANE_HOME when set; else the working directory when it holds an installation (a desk started
// in its folder); else the folder remembered at the first start (~/.config/tolvane/tolvane.ini);
// else DefaultFolder() when it holds one. Empty when none of them does: the first start.
QString FindHome();
// ~/.local/share/tolvane (XDG_DATA_HOME/tolvane).
QString DefaultFolder();
// Remembers folder for FindHome(); false when the file cannot be written.
bool RememberHome(const QString& folder);

} // namespace HomeSetup
