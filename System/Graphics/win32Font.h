// Draws single characters of an installed font into 32-bit RGBA texture memory
// (bytes 0-2 colour, byte 3 alpha) with drop shadow, outline, blur, scanline and
// grey-line effects. Owns its face, text cell and blur kernel; copies make their
// own. One thread at a time per font, and fonts are created on one thread at a
// time (the face lookup's found flag is process-wide). create fails with false,
// a missing face also logged; drawing stays inside the texture, reports nothing.
#pragma once

#include "kelExport.h"

#include <cstdint>

namespace font {
class Face;
}

namespace Kel {

class KEL_API Win32Font
{
public:
    enum eFlags {
        FONT_ANTIALIASED = 1,
        FONT_SHADOW = 2,
        FONT_OUTLINE = 4,
        FONT_GREYLINE = 8,
        FONT_FLAG16 = 16,
        FONT_SYMBOL = 32,
        FONT_ITALIC = 64,
        FONT_UNDERLINE = 128,
        FONT_STRIKEOUT = 256
    };

    Win32Font();
    Win32Font(const Win32Font& other);
    Win32Font& operator=(const Win32Font& other);
    ~Win32Font();

    // A font already held is released first. A blur radius beyond +-4096 fails.
    bool create(const char* name, int height, int weight, int blurRadius, int scanlineInterval, int flags);
    bool isValid() const { return mName[0] != 0; }
    // Names ignore case; the scanline interval is not compared.
    bool isEqualTo(const char* name, int height, int weight, int blurRadius, int scanlineInterval, int flags) const;

    // Codes 0 to 255 give the widths adjusted for the effects; others the
    // face's own, or (0, maximum width, 0) when it has none.
    void getCharABCWidths(int character, int& a, int& b, int& c) const;
    int getCharWidth(int character) const;

    const char* getName() const { return mName; }
    // The cell height, effects included.
    int getHeight() const { return mCellHeight; }
    int getMaxCharWidth() const { return mMaxCharWidth; }
    int getFlags() const { return mFlags; }
    int getAscent() const { return mAscent; }
    int getBlurRadius() const { return mBlurRadius; }
    // 2 * radius + 1 weights, or null below a radius of 2.
    const float* getBlurKernel() const { return mBlurKernel; }

    void getCharRGBA(int character, int x, int y, int textureWidth, int textureHeight, unsigned char* texture);
    // The character blurred with a radius of 2, then drawn sharp over it.
    void getGlowRGBA(int character, int x, int y, int textureWidth, int textureHeight, unsigned char* texture);

private:
    struct sTexture;
    struct sArea
    {
        int width, height;
    };

    void release();
    void copyFrom(const Win32Font& other);
    bool openFace();
    bool drawGlyph(int character, int b, int x, int y, const sTexture& texture, sArea& area);
    void drawText(int character, int a, int b, int x, int y, const sTexture& texture, sArea& area);
    void applyEffects(int x, int y, const sArea& area, const sTexture& texture);
    void applyBlur(const sTexture& texture);

    char mName[32];
    int mHeightRequested, mWeight, mFlags;
    uint8_t mAntialiased, mGreyLine, mFlag16;
    int mShadow, mOutline;
    int mCellHeight, mMaxCharWidth, mAscent;
    int8_t mCharWidths[256][4];
    font::Face* mFace;
    int mCellWidth, mCellRows;
    uint8_t* mCell;
    int mScanlineInterval, mBlurRadius;
    float* mBlurKernel;

    static bool msFaceFound;
};

} // namespace Kel
