// A picture in memory: one pixel buffer in a cPixelFormat layout, rows top to
// bottom at a pitch, with the 256-entry palette of indexed pictures. Owns its
// buffer (memory manager, context 0). Each object to one thread at a time.
// Failure: false or 0, never an exception or a log line; a canvas that cannot
// be made leaves an empty picture (no size, no buffer).
#pragma once

#include "kelColor.h"
#include "kelExport.h"
#include "palette.h"
#include "pixelFormat.h"

#include <cstddef>
#include <cstdint>

namespace Kel {

enum eImageCommand { IMAGE_GRAYSCALE = 0 };

// The built-in 5 x 5 kernels of applyFilter.
enum eImageFilter {
    IMAGE_FILTER_SOFT_BLUR = 1,
    IMAGE_FILTER_BLUR_3X3 = 2,
    IMAGE_FILTER_BLUR_5X5 = 3,
    IMAGE_FILTER_SHARPEN = 4,
    IMAGE_FILTER_SHARPEN_STRONG = 5,
    IMAGE_FILTER_SHARPEN_UNIT = 6,
    IMAGE_FILTER_CORNERS = 7,
    IMAGE_FILTER_BLUR_HORIZONTAL = 8,
    IMAGE_FILTER_ROW_BELOW = 9
};

// Normal-map byte layouts of bumpmap.
enum eBumpmapMode { BUMPMAP_UNSIGNED = 0, BUMPMAP_SIGNED = 1 };

class KEL_API cImage
{
public:
    cImage();
    cImage(const cImage& other);
    cImage& operator=(const cImage& other);
    // Takes the other's buffer; the other is left with this picture's old one.
    cImage(cImage&& other) noexcept;
    cImage& operator=(cImage&& other) noexcept;
    ~cImage();

    unsigned char* getData() const { return mData; }
    // The buffer of a PF_FLOAT picture, else null.
    float* getDataFP() const;
    unsigned getWidth() const { return mWidth; }
    unsigned getHeight() const { return mHeight; }
    unsigned getPitch() const { return mPitch; }
    uint16_t getBitsPerPixel() const { return uint16_t(mFormat.getBPP()); }
    uint16_t getBytesPerPixel() const { return uint16_t(mFormat.getBPP() / 8); }
    void getPixelFormat(cPixelFormat& format) const { format = mFormat; }
    const cPixelFormat& getPixelFormat() const { return mFormat; }
    void getPalette(cPalette& palette) const { palette = mPalette; }
    void setPalette(const cPalette& palette) { mPalette = palette; }

    // Returns the buffer's byte size, 0 on failure (a size of 0, a pitch below
    // the width, 4 GiB or more, or no memory). The contents are undefined.
    unsigned setCanvas(const cPixelFormat& format, uint16_t width, uint16_t height, const cPalette* palette = nullptr);
    unsigned setCanvas(const cPixelFormat& format, uint16_t width, uint16_t height, uint16_t pitch,
                       const cPalette* palette);
    void clrCanvas();

    void setPixel(unsigned x, unsigned y, Color color);
    void setPixelPal(unsigned x, unsigned y, int index);
    unsigned getPixel(unsigned x, unsigned y) const;

    // Byte size of the picture in the target layout, rows packed; with a
    // buffer, also writes it there. Indexed pictures go through the palette,
    // (0, 255, 0) being transparent.
    unsigned getImage(const cPixelFormat& target, unsigned char* buffer) const;
    // This picture becomes the source converted to the format; returns the
    // pixel count, 0 on failure. The source may be this picture.
    unsigned setImage(const cPixelFormat& format, const cImage& source);

    bool mirrorVertical();
    bool mirrorHorizontal();
    // Keeps the rectangle from (x, y) to (x + w, y + h), corners in either
    // order, cut to the picture.
    bool crop(int x, int y, int w, int h);
    // The box of the pixels whose alpha is not zero, as its corners' distances.
    bool cropAlphaBox(int& x, int& y, int& w, int& h) const;
    bool hasAlpha() const;
    // The block is cut to both pictures; the source may be this picture.
    bool copyPart(const cImage& source, uint16_t sx, uint16_t sy, uint16_t w, uint16_t h, uint16_t dx, uint16_t dy);
    bool applyAction(eImageCommand command);

    // Convolves the picture in place, all four channels, each divided by the
    // kernel's weight sum (a sum of 0 is not divided) and clamped to 0..255.
    // Neighbours outside the picture are left out. False for PF_P8, PF_FLOAT,
    // an unknown filter, or no memory for the working copy.
    bool applyFilter(eImageFilter filter);
    bool applyFilter(const short kernel[5][5]);
    // The red channel as a height field, wrapping at the edges, becomes a
    // PF_R8G8B8 normal map in the target (which may be this picture). False for
    // PF_P8, a mode other than 0 or 1, or a target canvas that cannot be made.
    bool bumpmap(cImage& target, int mode) const;

private:
    bool allocdata(size_t bytes);
    void release();
    void copyFrom(const cImage& other);
    bool applyGrayscale();
    size_t rowBytes() const { return size_t(getBytesPerPixel()) * mPitch; }
    unsigned char* pixelAt(unsigned x, unsigned y) const
    {
        return mData + (size_t(y) * mPitch + x) * getBytesPerPixel();
    }

    cPixelFormat mFormat;
    cPalette mPalette;
    unsigned char* mData;
    uint16_t mWidth, mHeight, mPitch;
};

} // namespace Kel
