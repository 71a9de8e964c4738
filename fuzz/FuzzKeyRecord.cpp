// The key-service link on any bytes: the framer cuts them into records, noise and oversize
// reports; every record body either is refused or formats back into a record that parses to the
// same IDs and values; a session answers whatever comes without crashing and never sends a frame
// that breaks the framing.

#include "keyservice/KeyRecord.h"
#include "keyservice/KeySession.h"

#include <cstdint>
#include <cstdlib>

namespace {

void requireFramed(const QByteArray& frame)
{
    if (frame.size() < 4 || frame.front() != KeyRecord::kStx || frame.back() != KeyRecord::kEtx ||
        frame.count(KeyRecord::kStx) != 1 || frame.count(KeyRecord::kEtx) != 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    KeyRecord::Framer framer(512);
    // Fed in two pieces: where the bytes are split must not matter.
    const qsizetype half = bytes.size() / 2;
    QList<KeyRecord::Framer::Item> items = framer.feed(QByteArrayView(bytes).first(half));
    items += framer.feed(QByteArrayView(bytes).sliced(half));
    for (const auto& item : items) {
        if (item.body.size() > 512)
            std::abort();
        if (item.kind != KeyRecord::Framer::Kind::Record)
            continue;
        const auto record = KeyRecord::parse(item.body);
        if (!record)
            continue;
        const QByteArray again = KeyRecord::format(*record);
        requireFramed(again);
        const auto back = KeyRecord::parse(again.mid(1, again.size() - 2));
        if (!back || back->id != record->id || back->fields.size() != record->fields.size())
            std::abort();
        for (qsizetype i = 0; i < back->fields.size(); ++i)
            if (back->fields[i].id != record->fields[i].id ||
                back->fields[i].value != record->fields[i].value)
                std::abort();
    }
    KeySession session({QStringLiteral("pms"), QStringLiteral("pw"), QTime(12, 0)});
    for (const QByteArray& frame : session.receive(bytes).send)
        requireFramed(frame);
    return 0;
}
