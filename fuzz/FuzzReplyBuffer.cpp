// The encoder's reply buffer fed any stream of bytes in any pieces: nothing is stored beyond its
// 128 bytes, and a reply counts as complete only when its length byte and count agree and its
// status is below 16.

#include "encoder/ReplyBuffer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ReplyBuffer reply;
    std::size_t i = 0;
    while (i < size) {
        // The first byte of each piece says how long the piece is (a serial port's chunks).
        const std::size_t piece = 1 + data[i] % 40;
        const std::size_t n = std::min(piece, size - i - 1 < size ? size - i - 1 : 0);
        if (data[i] == 0xFF)
            reply.clear();
        reply.append(QByteArray(reinterpret_cast<const char*>(data + i + 1), static_cast<qsizetype>(n)));
        if (reply.complete()) {
            if (reply.overflowed() || int(reply.count()) != int(reply.length()) + 1 || reply.status() >= 16)
                std::abort();
            (void)reply.bytes(3, reply.length() - 1);
        }
        (void)reply.at(0);
        (void)reply.at(129);
        i += 1 + n;
    }
    return 0;
}
