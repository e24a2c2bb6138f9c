// Data stores of any content, viewed in place: searches, copies and repairs
// stay inside the buffer, a copy is always whole, and a written block is found.
#include "dataStore.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > UINT32_MAX)
        return 0;
    // The first byte picks the alignment the blocks are read with.
    const uint8_t alignment = uint8_t(1u << (data[0] % 8));
    const uint8_t* body = data + 1;
    const uint32_t length = uint32_t(size - 1);

    Kel::cDataStore view;
    view.open(alignment);
    view.open_shared(body, length);
    if (length >= 4) {
        uint32_t id;
        std::memcpy(&id, body, 4);
        const void* payload = nullptr;
        uint32_t payloadLength = 0;
        if (view.getBlock(Kel::cDataStore::sBlockId(id), payload, payloadLength) &&
            (static_cast<const uint8_t*>(payload) < body ||
             static_cast<const uint8_t*>(payload) + payloadLength > body + length))
            std::abort();
    }

    Kel::cDataStore copy(view);
    if (!copy.fixErrors())
        std::abort();
    const uint32_t written = length < 16 ? length : 16;
    view.writeBlock("fuzz", body, written);
    const void* back = nullptr;
    uint32_t backLength = 0;
    if (written && (!view.getBlock("fuzz", back, backLength) || backLength != written ||
                    std::memcmp(back, body, written) != 0))
        std::abort();
    if (!view.fixErrors())
        std::abort();

    Kel::cDataStore repaired(body, length);
    repaired.fixErrors();
    if (repaired.getRawSize() > length)
        std::abort();
    return 0;
}
