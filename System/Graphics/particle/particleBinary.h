// The byte fields of the particle template file: a flag or a byte read
// straight into its field, which keeps its value when the stream has ended.
// Free functions over a stream; any thread that holds the stream. Cannot fail.
#pragma once

#include "file.h"

#include <cstdint>

namespace Kel {

inline void readFlag(cFile& stream, bool& flag)
{
    char byte;
    if (stream.read_8(byte))
        flag = byte != 0;   // any nonzero byte is true; a bool must never hold another value
}

inline void readByte(cFile& stream, uint8_t& value)
{
    char byte;
    if (stream.read_8(byte))
        value = static_cast<uint8_t>(byte);
}

} // namespace Kel
