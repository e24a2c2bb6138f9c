// cCodecMTF: the move-to-front transform over byte values ("CODEC_MTF"), one
// output byte per input byte with the table restarting at 0..255 every call;
// it prepares runs of recent bytes for an entropy coder in a chain.
// Holds no state; one call at a time. Never fails: stream results are not checked.
#pragma once

#include "iCodec.h"
#include "kelExport.h"

namespace Kel {

class KEL_API cCodecMTF : public iCodec
{
public:
    bool encode(cFile& in, cFile& out, ...) override;
    bool decode(cFile& in, cFile& out, ...) override;
    // In memory; the destination may be the source. False for a null pointer.
    static bool decode(void* destination, const void* source, unsigned int size);
};

} // namespace Kel
