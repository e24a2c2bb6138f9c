// cIO_ico: reads one 4- or 8-bit image of an icon or cursor file (the flags
// of load pick it) into an indexed picture; writes nothing. Holds no data;
// each object to one thread at a time. Failure: false (bad directory, index
// beyond it, other bit counts, PNG images, compressed or other bitmap
// headers, bad sizes, truncated data, no memory); a failed load leaves the
// picture as it was.
#pragma once

#include "imageIO.h"

namespace Kel {

class KEL_API cIO_ico : public iImageIO
{
public:
    bool load(cFile& file, cImage& picture, unsigned index) override;
    bool save(cFile&, cImage&, unsigned) override { return false; }
    const char* get_type() const override { return "ICO"; }
};

} // namespace Kel
