// cIO_jpg: the JPG entry of the image file types, without a codec: load and
// save always fail. Holds no data; any thread.
#pragma once

#include "imageIO.h"

namespace Kel {

class KEL_API cIO_jpg : public iImageIO
{
public:
    bool load(cFile& file, cImage& picture, unsigned flags) override;
    bool save(cFile& file, cImage& picture, unsigned flags) override;
    const char* get_type() const override { return "JPG"; }
};

} // namespace Kel
