// iImageIO: the interface of the image file readers and writers, one class per
// file type; a caller picks the class for the type it wants. Holds no data.
// Each object to one thread at a time. Failure: false, never an exception or a
// log line; a failed load leaves the caller's picture as it was.
#pragma once

#include "kelExport.h"

namespace Kel {

class cFile;
class cImage;
class String;

class KEL_API iImageIO
{
public:
    iImageIO() = default;
    virtual ~iImageIO();

    virtual bool load(cFile& file, cImage& picture, unsigned flags) = 0;
    virtual bool save(cFile& file, cImage& picture, unsigned flags) = 0;
    // The whole file is read into memory first.
    virtual bool loadEx(const String& path, cImage& picture, unsigned flags);
    // Writes over an existing file from its start without truncating it.
    virtual bool saveEx(const String& path, cImage& picture, unsigned flags);
    virtual const char* get_type() const = 0;

private:
    iImageIO(const iImageIO&) {}
    iImageIO& operator=(const iImageIO&) { return *this; }
};

} // namespace Kel
