// cCodecMulti: a chain of codecs by type name, run in order to encode and in
// reverse to decode, each stage feeding the next through temporary memory
// streams. Owns only its list of names; the codecs are the CodecManager's.
// Main thread only. Unknown names are logged by the manager and left out, so
// the chain still closes from the input to the output; the result is always true.
#pragma once

#include "kelExport.h"
#include "kelString.h"

#include <list>

namespace Kel {

class cFile;
class iCodec;

class KEL_API cCodecMulti
{
public:
    cCodecMulti() = default;

    void addCodec(const String& name) { mNames.push_back(name); }
    void reset() { mNames.clear(); }

    bool encode(cFile& in, cFile& out, ...);
    bool decode(cFile& in, cFile& out, ...);

private:
    using Operation = bool (iCodec::*)(cFile&, cFile&, ...);
    bool Code(cFile& in, cFile& out, int step, int start, Operation operation);

    std::list<String> mNames;
};

} // namespace Kel
