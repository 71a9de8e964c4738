/*
 * Turns a stored room or card status code into its displayed name by matching it against the
 * twelve codes read from ic.ini.
 */
#include "config/StatusNames.h"

#include "config/Settings.h"
#include "config/TextIds.h"

namespace StatusNames {

QString name(const QString& code, const StatusCodes& codes, const TextTables& texts)
{
    const std::pair<const QString*, int> names[] = {
        {&codes.room_empty, Label::RoomVacant},
        {&codes.room_used, Label::RoomOccupied},
        {&codes.room_dirty, Label::RoomDirty},
        {&codes.room_reserve, Label::RoomReserved},
        {&codes.room_self, Label::RoomOwnUse},
        {&codes.room_repair, Label::RoomUnderRepair},
        {&codes.room_closed, Label::RoomClosed},
        {&codes.GC_AVAILABLE, Label::CardValid},
        {&codes.GC_ISCANCEL, Label::CardCancelled},
        {&codes.GC_NOCARDCANCEL, Label::CardCancelledWithoutCard},
        {&codes.GC_AUTOCANCEL, Label::CardCancelledAutomatically},
        {&codes.GC_LOSSCANCEL, Label::CardCancelledAsLost},
    };
    // Compares with the configured codes, not their key names: if [code] sets room_empty to E, "E"
    // gives label 470. When two codes are equal the first match wins.
    for (const auto& [stored, label] : names)
        if (*stored == code)
            return texts.label(label);
    return code;
}

QString name(const QString& code)
{
    return name(code, cfg::codes(), cfg::texts());
}

} // namespace StatusNames
