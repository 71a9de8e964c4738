// First lines of a PDA export of any bytes, read as the import reads the file (Latin-1) and as
// UTF-8: decoding never throws, and everything it returns is usable as it stands.

#include "records/PdaImport.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(const QString& line)
{
    const PdaImport::DecodedLine decoded = PdaImport::decodeLine(line);
    if (decoded.error.isEmpty() && !decoded.header)
        std::abort(); // a line without error has its header
    if (decoded.header && (decoded.header->roomNo.isEmpty() || !decoded.header->collected.isValid()))
        std::abort();
    for (const PdaImport::Record& r : decoded.records)
        if (!r.opened.isValid() || r.cardNo < 0)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    check(QString::fromLatin1(bytes));
    check(QString::fromUtf8(bytes));
    return 0;
}
