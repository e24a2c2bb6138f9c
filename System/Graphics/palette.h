// The 256-colour table of an 8-bit indexed picture: 768 bytes, entry i at
// bytes 3i to 3i + 2 (red, green, blue), with lookups and the JASC text and
// RIFF "PAL " palette files. A plain value; each object to one thread at a time.
// Failure: false (file not opened, wrong header, short read, failed write); a
// failed load leaves the palette as it was.
#pragma once

#include "kelExport.h"

#include <cstdint>

namespace Kel {

class KEL_API cPalette
{
public:
    static constexpr unsigned kEntries = 256;
    static constexpr unsigned kBytes = kEntries * 3;

    cPalette();
    // 768 bytes, or 256 entries of three bytes.
    explicit cPalette(const unsigned char* bytes);
    explicit cPalette(const unsigned char (*entries)[3]);

    void setPalette(const unsigned char* bytes);
    void setPalette(const unsigned char (*entries)[3]);
    void getPalette(unsigned char* bytes) const;
    void getPalette(unsigned char (*entries)[3]) const;

    void resetPalette();
    void setDefaultGrayscale();
    void swapRedAndBlue();

    // Stores the three bytes in reverse order: byte 0 = third, byte 2 = first.
    void setEntry(uint16_t index, unsigned char first, unsigned char second, unsigned char third);
    void getEntry(uint16_t index, unsigned char& red, unsigned char& green, unsigned char& blue) const;

    bool findColor(unsigned char red, unsigned char green, unsigned char blue, uint16_t& index) const;
    // Nearest of entries 0 to 254; the colour key (0, 255, 0) matches only exactly.
    unsigned char findNearestColor(unsigned red, unsigned green, unsigned blue) const;

    // JASC palettes are written only.
    bool loadJascPal(const char* path);
    bool saveJascPal(const char* path) const;
    bool loadMsPal(const char* path);
    bool saveMsPal(const char* path) const;

private:
    unsigned char mData[kBytes];
};

} // namespace Kel
