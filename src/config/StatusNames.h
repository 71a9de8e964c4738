#pragma once

#include <QString>

struct StatusCodes;
class TextTables;

// Room and card status codes are keys stored in the database (room_empty, GC_AVAILABLE, ...);
// people see their names from the text tables, in the installation's language.
namespace StatusNames {

// The name of a room or card status code; a code that is none of the twelve shows as it is.
QString name(const QString& code, const StatusCodes& codes, const TextTables& texts);
// The same with the installation's codes and text tables.
QString name(const QString& code);

} // namespace StatusNames
