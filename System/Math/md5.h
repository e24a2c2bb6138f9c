// The MD5 message digest of RFC 1321, fed incrementally or in one call.
// Owns only its context (state, bit count, the bytes of a partial block);
// final zeroes it, so a new message needs init. One thread per object.
// Cannot fail: the length counts modulo 2^64 bits as the RFC says.
#pragma once

#include "kelExport.h"
#include "md5Hash.h"

#include <cstdint>

namespace Kel {

class KEL_API cMD5
{
public:
    cMD5() { init(); }
    cMD5(const cMD5&) = default;
    cMD5& operator=(const cMD5&) = default;
    ~cMD5();

    void init();
    void update(const unsigned char* data, unsigned len);
    // Pads, appends the length, writes the 16 digest bytes, zeroes the context.
    void final(unsigned char* const digest);
    void final(unsigned int* const digest);
    void getMD5(const unsigned char* data, unsigned len, MD5Hash& out);

private:
    uint32_t mState[4];
    uint32_t mCount[2];   // message length in bits, low word first
    unsigned char mBuffer[64];
};

} // namespace Kel
