// iCodec: a stream codec. A coding call consumes its input from the current
// position to the end and writes its whole result at the output's position.
// A codec owns only its own tables and buffers; one call at a time per object.
// How a codec fails (its result, a log line, an Exception) is its own.
#pragma once

#include "kelExport.h"

namespace Kel {

class cFile;

class KEL_API iCodec
{
public:
    iCodec() = default;
    iCodec(const iCodec&) {}
    iCodec& operator=(const iCodec&) { return *this; }

    // The trailing arguments are for codecs that take options; no codec of the library reads them.
    virtual bool encode(cFile& in, cFile& out, ...) = 0;
    virtual bool decode(cFile& in, cFile& out, ...) = 0;
    // Last, so the coding operations keep their slots; the manager deletes codecs through it.
    virtual ~iCodec() = default;
};

} // namespace Kel
