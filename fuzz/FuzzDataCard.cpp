// Data-card blocks of any bytes: the lock address, the lock clock and the opening records decode
// without fault on every screen and series, a record encodes back to the bytes it came from,
// and every date the date builder gives is a valid one.

#include "records/DataCardLayout.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace DataCards;

void checkBlock(const QByteArray& block)
{
    (void)decodeAddress(block);
    (void)isEmptyRecord(block);
    const RecordBytes record = decodeRecord(block);
    if (encodeRecord(record).left(11) != block.left(11))
        std::abort();
    for (Screen screen : {Screen::LockOpening, Screen::AccessControl, Screen::Patrol}) {
        const auto date = buildDate(screen, record.year, record.month, record.day, record.hour, record.minute,
                                    record.second);
        if (date && !date->isValid())
            std::abort();
        for (const Series* series : {&series0(), &series3(), &series6()}) {
            const auto clock = decodeLockClock(screen, *series, block);
            if (clock && !clock->isValid())
                std::abort();
        }
        (void)seriesFor(screen, static_cast<quint8>(block.at(0)));
    }
    for (char byte : block)
        if (const auto value = bcdValue(static_cast<quint8>(byte)); value && (*value < 0 || *value > 99))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (qsizetype at = 0; at + 16 <= bytes.size(); at += 16)
        checkBlock(bytes.mid(at, 16));
    return 0;
}
