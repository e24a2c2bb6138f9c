// A 16-byte MD5 digest in the byte order of RFC 1321, compared byte by byte.
// A plain value; cannot fail.
#pragma once

#include "kelExport.h"

#include <cstring>

namespace Kel {

class KEL_API MD5Hash
{
public:
    unsigned char digest[16] = {};

    bool operator==(const MD5Hash& other) const { return std::memcmp(digest, other.digest, sizeof digest) == 0; }
    bool operator!=(const MD5Hash& other) const { return !(*this == other); }
};

} // namespace Kel
