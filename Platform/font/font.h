// Glyph rasterising for font textures: installed faces found by family name,
// opened at a pixel height, and glyphs turned into 8-bit coverage (0 empty,
// 255 full) with their widths and the face's text metrics.
// Each Face has a rasteriser of its own: one thread at a time per face, any
// number of faces on different threads. Failures are false or null.
#pragma once

#include <cstdint>
#include <vector>

namespace font {

// Called once per installed face whose family name equals the given one,
// ignoring ASCII case; returning false stops the enumeration.
using FamilyCallback = bool (*)(const char* family, void* context);
// The number of calls made.
int enumerateFamilies(const char* family, FamilyCallback callback, void* context);

struct FaceRequest
{
    const char* family = "";
    // Above 0 the cell height (ascent plus descent), below 0 the em height,
    // in pixels; 0 asks for a cell of 16 pixels.
    int height = 0;
    // 1 to 1000, 400 regular, 700 bold; 0 is regular.
    int weight = 0;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    // Prefer the face's symbol character map, where codes 0 to 255 may sit at 0xF000.
    bool symbol = false;
    // drawCharacter smooths edges; otherwise its ink is 0 or 255.
    bool antialiased = false;
};

class Face;

// Null when no installed face of that family matches or it cannot be sized.
Face* openFace(const FaceRequest& request);
void closeFace(Face* face);

struct TextMetrics
{
    int height;  // ascent + descent
    int ascent;  // baseline below the cell's top
    int descent;
    int averageCharWidth;
    int maxCharWidth;
};
TextMetrics textMetrics(const Face* face);

// In pixels: a is the space before the glyph's black box, b its width, c the
// space after it, a + b + c the advance. A blank glyph is all advance (b).
struct CharWidths
{
    int a, b, c;
};
bool charWidths(Face* face, uint32_t codePoint, CharWidths& out);

// The glyph's black box as smooth coverage, rows top down, width bytes each.
// originX is the box's left edge right of the pen, originY its top above the
// baseline. A blank glyph gives a box of 0 x 0 and true.
struct GlyphBitmap
{
    int width = 0, rows = 0;
    int originX = 0, originY = 0;
    std::vector<uint8_t> coverage;
};
bool renderGlyph(Face* face, uint32_t codePoint, GlyphBitmap& out);

// Draws the character as text output would: the cell (width x height bytes,
// row after row) is cleared, then the glyph is inked with the pen at penX on
// the baseline ascent rows down, with the face's underline and strikeout
// across its advance. Everything outside the cell is cut off.
bool drawCharacter(Face* face, uint32_t codePoint, int penX, uint8_t* cell, int width, int height);

} // namespace font
