// How one pixel is laid out in memory: bit count and a mask per channel, with
// the conversions between the sixteen fixed layouts (or layouts made from masks).
// A plain value with no heap memory; any thread may use its own copies, and the
// static conversions touch only the buffers they are given.
// Nothing throws: an unknown id gives false, absent channels read as zero.
#pragma once

#include "kelExport.h"

#include <cstdint>

namespace Kel {

enum ePixelFormat {
    PF_X1R5G5B5 = 0,
    PF_R5G6B5 = 1,
    PF_R8G8B8 = 2,
    PF_X8R8G8B8 = 3,
    PF_A1R5G5B5 = 4,
    PF_A1R4G4B4 = 5,
    PF_A8R8G8B8_24 = 6,
    PF_A8R8G8B8 = 7,
    PF_X1B5G5R5 = 8,
    PF_B5G6R5 = 9,
    PF_B8G8R8 = 10,
    PF_X8B8G8R8 = 11,
    PF_A8B8G8R8 = 12,
    PF_A1B4G4R4 = 13,
    PF_P8 = 14,
    PF_FLOAT = 15,
    // Reported by layouts made from masks and by ids outside the table.
    PF_CUSTOM = 16
};

class KEL_API cPixelFormat
{
public:
    cPixelFormat(ePixelFormat format = PF_A8R8G8B8);
    cPixelFormat(int bitsPerPixel, unsigned redMask, unsigned greenMask, unsigned blueMask, unsigned alphaMask);

    bool setFormat(ePixelFormat format);

    ePixelFormat getFormat() const { return mFormat; }
    int getBPP() const { return mBitsPerPixel; }
    int getBytePerPixel() const { return mBitsPerPixel / 8; }
    unsigned getRedMask() const { return mRedMask; }
    unsigned getGreenMask() const { return mGreenMask; }
    unsigned getBlueMask() const { return mBlueMask; }
    unsigned getAlphaMask() const { return mAlphaMask; }
    unsigned getRedShift() const { return mRedShift; }
    unsigned getGreenShift() const { return mGreenShift; }
    unsigned getBlueShift() const { return mBlueShift; }
    unsigned getAlphaShift() const { return mAlphaShift; }
    unsigned getRedNumBits() const { return mRedBits; }
    unsigned getGreenNumBits() const { return mGreenBits; }
    unsigned getBlueNumBits() const { return mBlueBits; }
    unsigned getAlphaNumBits() const { return mAlphaBits; }

    // 8-bit channel values; an absent alpha reads as 255, other absent channels as 0.
    uint32_t getRedBits(unsigned pixel) const { return narrowField(pixel, mRedMask, mRedShift, mRedBits); }
    uint32_t getGreenBits(unsigned pixel) const { return narrowField(pixel, mGreenMask, mGreenShift, mGreenBits); }
    uint32_t getBlueBits(unsigned pixel) const { return narrowField(pixel, mBlueMask, mBlueShift, mBlueBits); }
    uint32_t getAlphaBits(unsigned pixel) const
    {
        return mAlphaMask ? narrowField(pixel, mAlphaMask, mAlphaShift, mAlphaBits) : 255u;
    }

    unsigned buildPixel(unsigned r, unsigned g, unsigned b, unsigned a) const;
    unsigned buildPixel(unsigned char r, unsigned char g, unsigned char b, unsigned char a) const;
    // Values are clamped to [0, 1]; NaN counts as 0.
    unsigned buildPixel(float r, float g, float b, float a) const;

    bool operator==(const cPixelFormat& other) const;
    bool operator!=(const cPixelFormat& other) const { return !(*this == other); }

    // Returns the destination bytes left unwritten; stops at the last whole
    // pixel of either side.
    static unsigned convertStream(const cPixelFormat& destinationFormat, unsigned char* destination,
                                  unsigned destinationBytes, const cPixelFormat& sourceFormat,
                                  const unsigned char* source, unsigned sourceBytes);
    // Rows of width packed pixels, each channel quantised to the destination's
    // width with its error carried along the row. Always returns 1.
    static unsigned convertStreamFS(const cPixelFormat& destinationFormat, unsigned char* destination,
                                    const cPixelFormat& sourceFormat, const unsigned char* source, unsigned width,
                                    unsigned height);

private:
    void setFormat(int bitsPerPixel, unsigned redMask, unsigned greenMask, unsigned blueMask, unsigned alphaMask);
    static unsigned getShiftBits(unsigned mask);
    static unsigned getBits(unsigned mask);

    // A field wider than 8 bits keeps its top 8; an absent one reads 0.
    static uint32_t narrowField(unsigned pixel, unsigned mask, unsigned shift, unsigned bits)
    {
        if (!mask)
            return 0;
        const uint32_t field = (pixel & mask) >> shift;
        return bits <= 8 ? field << (8 - bits) : field >> (bits - 8);
    }

    ePixelFormat mFormat;
    int mBitsPerPixel;
    unsigned mRedMask, mGreenMask, mBlueMask, mAlphaMask;
    unsigned mRedShift, mGreenShift, mBlueShift, mAlphaShift;
    unsigned mRedBits, mGreenBits, mBlueBits, mAlphaBits;
};

} // namespace Kel
