// Drives both bit streams with operations decoded from the input: every read,
// write and seek must stay inside the streams' bytes.
#include "fileBit.h"
#include "fileBitOld.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

template <typename Stream>
void drive(Stream& stream, const uint8_t* data, size_t size)
{
    uint8_t buffer[64];
    for (size_t i = 0; i + 2 <= size; i += 3) {
        const uint8_t op = data[i];
        const uint8_t a = data[i + 1];
        const uint8_t b = i + 2 < size ? data[i + 2] : 0;
        switch (op % 8) {
        case 0: stream.write_bit(a & 1); break;
        case 1: stream.read_bit(); break;
        case 2: stream.write_bits(a * 0x01010101u, b); break;
        case 3: stream.read_bits(b); break;
        case 4: stream.write(data + i, static_cast<unsigned int>(std::min<size_t>(a % 4, size - i))); break;
        case 5: stream.read(buffer, a % sizeof buffer); break;
        // Seeks stay within a few kilobytes so the fuzzer spends its time on the logic.
        case 6: stream.seek((static_cast<unsigned int>(a) << 8 | b) % 20000); break;
        default: stream.seek(stream.size()); break;
        }
        if (stream.getNumBytes() > 1u << 16)
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> start(data, data + (size < 16 ? size : 16));
    Kel::cFileBit bit(start);
    drive(bit, data, size);
    Kel::cFileBitOld old(start);
    drive(old, data, size);
    return 0;
}
