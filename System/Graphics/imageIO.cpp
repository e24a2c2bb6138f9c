#include "imageIO.h"

#include "fileDisk.h"
#include "fileTempMem.h"
#include "image.h"
#include "kelString.h"

#include <climits>

namespace Kel {

iImageIO::~iImageIO() = default;

bool iImageIO::loadEx(const String& path, cImage& picture, unsigned flags)
{
    cFileTempMem stream;
    if (!stream.open(path.c_str()))
        return false;
    return load(stream, picture, flags);
}

bool iImageIO::saveEx(const String& path, cImage& picture, unsigned flags)
{
    cFileTempMem stream;
    stream.clear();
    const size_t guess = size_t(picture.getBytesPerPixel()) * picture.getWidth() * picture.getHeight() + 100;
    stream.reserve(guess < UINT_MAX ? unsigned(guess) : UINT_MAX);
    if (!save(stream, picture, flags))
        return false;
    cFileDisk disk;
    if (!disk.open(path.c_str(), cFileDisk::OPEN_REPLACE))
        return false;
    // A short write or a failed close is reported, not passed off as a saved picture.
    return disk.write(stream) == stream.size() && disk.close();
}

} // namespace Kel
