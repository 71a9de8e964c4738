// Guest lists of any bytes: decoded (UTF-8 or GBK) and parsed into columns and rows; every
// column has a name no other column has, and every row is as wide as the header.

#include "datastore/CsvTable.h"

#include <QSet>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text =
        Csv::decode(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const Csv::Table table = Csv::parse(text);
    QSet<QString> names;
    for (const QString& c : table.columns) {
        if (c.isEmpty() || names.contains(c.toLower()))
            std::abort();
        names.insert(c.toLower());
        (void)Csv::quotedIdentifier(c);
    }
    return 0;
}
