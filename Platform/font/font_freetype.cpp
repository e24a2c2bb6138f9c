// The font layer over fontconfig (finding faces) and FreeType (sizing and
// rasterising them). Each Face owns its own FreeType library instance, so
// faces never share rasteriser state across threads.
#include "font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace font {

class Face
{
public:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool symbolMap = false;
    bool antialiased = false;
    bool underline = false;
    bool strikeout = false;
    TextMetrics metrics{};
};

namespace {

// A glyph bitmap larger than this on a side is refused rather than copied.
constexpr int kMaxGlyphSide = 4096;
constexpr int kDefaultCellHeight = 16;

// The layer's own fontconfig configuration, made on first use and freed when
// the layer unloads; the library's default one would stay allocated to the end
// of the process, and freeing that would pull it from under the host.
class Configuration
{
public:
    Configuration() : mConfig(FcInitLoadConfigAndFonts()) {}
    ~Configuration()
    {
        if (mConfig)
            FcConfigDestroy(mConfig);
    }
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;
    FcConfig* get() const { return mConfig; }

private:
    FcConfig* mConfig;
};

FcConfig* configuration()
{
    static const Configuration configuration;
    return configuration.get();
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// fontconfig's own comparison also ignores blanks; a face name must match
// exactly apart from letter case.
bool sameFamily(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (asciiLower(*a) != asciiLower(*b))
            return false;
    return *a == *b;
}

bool hasFamily(FcPattern* font, const char* family)
{
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        if (sameFamily(reinterpret_cast<const char*>(value), family))
            return true;
    return false;
}

int ceilPixels(FT_Pos value)
{
    return int((value + 63) >> 6);
}

int floorPixels(FT_Pos value)
{
    return int(value >> 6);
}

FT_UInt glyphIndex(const Face& face, uint32_t codePoint)
{
    FT_UInt index = FT_Get_Char_Index(face.face, codePoint);
    if (!index && face.symbolMap && codePoint < 0x100)
        index = FT_Get_Char_Index(face.face, 0xF000 + codePoint);
    return index;
}

bool loadGlyph(Face& face, uint32_t codePoint, FT_Int32 flags)
{
    return FT_Load_Glyph(face.face, glyphIndex(face, codePoint), flags) == 0;
}

// A control character the face has no glyph for is blank, with the missing
// glyph's advance, rather than the missing glyph's box.
bool blankGlyph(const Face& face, uint32_t codePoint)
{
    const FT_GlyphSlot slot = face.face->glyph;
    if (codePoint < 0x20 && glyphIndex(face, codePoint) == 0)
        return true;
    return slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points == 0;
}

// The rendered bitmap as one byte per pixel, 0 or 255 for monochrome ones.
bool takeBitmap(const FT_Bitmap& bitmap, GlyphBitmap& out)
{
    const int width = int(bitmap.width), rows = int(bitmap.rows);
    if (width < 0 || rows < 0 || width > kMaxGlyphSide || rows > kMaxGlyphSide)
        return false;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return false;
    const int rowBytes = mono ? (width + 7) / 8 : width;
    const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    if ((rows && !bitmap.buffer) || (rows && pitch < rowBytes))
        return false;
    const int levels = mono ? 2 : std::max(2, int(bitmap.num_grays));
    out.width = width;
    out.rows = rows;
    out.coverage.assign(size_t(width) * rows, 0);
    for (int y = 0; y < rows; ++y) {
        // A negative pitch stores the rows bottom up.
        const int row = bitmap.pitch < 0 ? rows - 1 - y : y;
        const unsigned char* in = bitmap.buffer + size_t(row) * pitch;
        uint8_t* line = out.coverage.data() + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            const int value = mono ? (in[x / 8] >> (7 - x % 8)) & 1 : in[x];
            line[x] = uint8_t(std::min(255, value * 255 / (levels - 1)));
        }
    }
    return true;
}

// Loads and renders the glyph into out with its origin; a blank glyph leaves
// out empty. The slot keeps the glyph's metrics for the caller.
bool rasterise(Face& face, uint32_t codePoint, bool mono, GlyphBitmap& out)
{
    if (!loadGlyph(face, codePoint, mono ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT))
        return false;
    if (blankGlyph(face, codePoint))
        return true;
    const FT_GlyphSlot slot = face.face->glyph;
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0 ||
        !takeBitmap(slot->bitmap, out))
        return false;
    out.originX = slot->bitmap_left;
    out.originY = slot->bitmap_top;
    return true;
}

bool sizeFace(FT_Face face, int height)
{
    FT_Size_RequestRec request{};
    request.type = height < 0 ? FT_SIZE_REQUEST_TYPE_NOMINAL : FT_SIZE_REQUEST_TYPE_CELL;
    const long pixels = height < 0 ? -long(height) : height > 0 ? height : kDefaultCellHeight;
    if (pixels > kMaxGlyphSide)
        return false;
    request.height = FT_Long(pixels << 6);
    if (FT_IS_SCALABLE(face))
        return FT_Request_Size(face, &request) == 0;
    // Bitmap-only faces: the strike nearest the height.
    if (face->num_fixed_sizes <= 0 || !face->available_sizes)
        return false;
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i)
        if (std::abs(face->available_sizes[i].height - pixels) < std::abs(face->available_sizes[best].height - pixels))
            best = i;
    return FT_Select_Size(face, best) == 0;
}

// Null when the face has no such table, or only the stub filled in for faces
// without one (version 0xFFFF).
const TT_OS2* os2Table(FT_Face face)
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    return os2 && os2->version != 0xFFFF ? os2 : nullptr;
}

void measure(Face& face)
{
    const FT_Size_Metrics& size = face.face->size->metrics;
    TextMetrics& m = face.metrics;
    m.ascent = ceilPixels(size.ascender);
    m.descent = ceilPixels(-size.descender);
    m.height = m.ascent + m.descent;
    m.maxCharWidth = ceilPixels(size.max_advance);
    const TT_OS2* os2 = os2Table(face.face);
    m.averageCharWidth = os2 && os2->xAvgCharWidth > 0 && FT_IS_SCALABLE(face.face)
                             ? ceilPixels(FT_MulFix(os2->xAvgCharWidth, size.x_scale))
                             : (m.maxCharWidth + 1) / 2;
}

// Fills rows [top, top + thickness) of the cell between two columns.
void fillBar(uint8_t* cell, int width, int height, int left, int right, int top, int thickness)
{
    left = std::max(left, 0);
    right = std::min(right, width);
    for (int y = std::max(top, 0); y < std::min(top + thickness, height); ++y)
        if (left < right)
            memset(cell + size_t(y) * width + left, 255, size_t(right - left));
}

} // namespace

int enumerateFamilies(const char* family, FamilyCallback callback, void* context)
{
    FcConfig* config = configuration();
    if (!family || !*family || !config)
        return 0;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (!pattern || !objects) {
        if (pattern)
            FcPatternDestroy(pattern);
        if (objects)
            FcObjectSetDestroy(objects);
        return 0;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    int calls = 0;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        if (!hasFamily(fonts->fonts[i], family))
            continue;
        ++calls;
        if (callback && !callback(family, context))
            break;
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return calls;
}

Face* openFace(const FaceRequest& request)
{
    FcConfig* config = configuration();
    if (!request.family || !*request.family || !config)
        return nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family));
    const int weight = request.weight <= 0 ? 400 : std::min(request.weight, 1000);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return nullptr;

    Face* face = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    // fontconfig always offers some face; only the asked-for family will do.
    if (hasFamily(match, request.family) && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        face = new Face;
        if (FT_Init_FreeType(&face->library) != 0 ||
            FT_New_Face(face->library, reinterpret_cast<const char*>(file), index, &face->face) != 0 ||
            !sizeFace(face->face, request.height)) {
            closeFace(face);
            face = nullptr;
        }
    }
    FcPatternDestroy(match);
    if (!face)
        return nullptr;
    face->symbolMap = request.symbol && FT_Select_Charmap(face->face, FT_ENCODING_MS_SYMBOL) == 0;
    face->antialiased = request.antialiased;
    face->underline = request.underline;
    face->strikeout = request.strikeout;
    measure(*face);
    return face;
}

void closeFace(Face* face)
{
    if (!face)
        return;
    if (face->face)
        FT_Done_Face(face->face);
    if (face->library)
        FT_Done_FreeType(face->library);
    delete face;
}

TextMetrics textMetrics(const Face* face)
{
    return face ? face->metrics : TextMetrics{};
}

bool charWidths(Face* face, uint32_t codePoint, CharWidths& out)
{
    if (!face || !loadGlyph(*face, codePoint, FT_LOAD_DEFAULT))
        return false;
    const FT_GlyphSlot slot = face->face->glyph;
    const int advance = int((slot->advance.x + 32) >> 6);
    int left = 0, width = 0;
    if (blankGlyph(*face, codePoint)) {
        width = 0;
    } else if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The box the renderer fills: the control box grown to whole pixels.
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        left = floorPixels(box.xMin);
        width = ceilPixels(box.xMax) - left;
    } else if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
        left = slot->bitmap_left;
        width = int(slot->bitmap.width);
    }
    if (width <= 0)
        out = {0, advance, 0};
    else
        out = {left, width, advance - left - width};
    return true;
}

bool renderGlyph(Face* face, uint32_t codePoint, GlyphBitmap& out)
{
    out = GlyphBitmap{};
    if (!face)
        return false;
    if (!rasterise(*face, codePoint, false, out)) {
        out = GlyphBitmap{};
        return false;
    }
    return true;
}

bool drawCharacter(Face* face, uint32_t codePoint, int penX, uint8_t* cell, int width, int height)
{
    if (!face || !cell || width <= 0 || height <= 0)
        return false;
    memset(cell, 0, size_t(width) * height);
    GlyphBitmap glyph;
    if (!rasterise(*face, codePoint, !face->antialiased, glyph))
        return false;
    const int baseline = face->metrics.ascent;
    const int left = penX + glyph.originX, top = baseline - glyph.originY;
    for (int y = 0; y < glyph.rows; ++y) {
        const int row = top + y;
        if (row < 0 || row >= height)
            continue;
        for (int x = 0; x < glyph.width; ++x) {
            const int column = left + x;
            if (column >= 0 && column < width)
                cell[size_t(row) * width + column] = glyph.coverage[size_t(y) * glyph.width + x];
        }
    }
    if (!face->underline && !face->strikeout)
        return true;
    const FT_Fixed scale = face->face->size->metrics.y_scale;
    const int advance = int((face->face->glyph->advance.x + 32) >> 6);
    auto pixels = [&](FT_Short units) { return int((FT_MulFix(units, scale) + 32) >> 6); };
    if (face->underline) {
        // The position is the bar's centre, negative below the baseline.
        const int thickness = std::max(1, pixels(face->face->underline_thickness));
        fillBar(cell, width, height, penX, penX + advance, baseline - pixels(face->face->underline_position) -
                thickness / 2, thickness);
    }
    if (face->strikeout) {
        const TT_OS2* os2 = os2Table(face->face);
        const int thickness = std::max(1, os2 ? pixels(os2->yStrikeoutSize) : 1);
        const int position = os2 ? pixels(os2->yStrikeoutPosition) : baseline / 3;
        fillBar(cell, width, height, penX, penX + advance, baseline - position, thickness);
    }
    return true;
}

} // namespace font
