// The font layer over GDI: faces are fonts selected into a memory device
// context of their own, so faces never share a context across threads.
#include "font.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

namespace font {

// Serves text metrics, widths and glyph coverage from one GDI font per face. openFace converts the
// UTF-8 name, selects the font into the face's memory context, checks which family GDI picked and
// measures it; later calls read through that context, so the font stays selected until closeFace.
// Drawing and rendering share rasterise, which takes GDI's padded rows from glyphMetrics and turns
// them into tightly packed 0 to 255 coverage. Enumeration needs no face and uses a temporary
// context.
class Face
{
public:
    HDC dc = nullptr;
    HFONT font = nullptr;
    // The object the context held before the font; closeFace selects it back, because a font must
    // not be deleted while selected.
    HGDIOBJ previous = nullptr;
    bool antialiased = false;
    bool underline = false;
    bool strikeout = false;
    TextMetrics metrics{};
    // Positions are pixels above the baseline, negative below it. A thickness of 1 stands when the
    // font has no outline metrics.
    int underlinePosition = 0, underlineThickness = 1;
    int strikeoutPosition = 0, strikeoutThickness = 1;
};

namespace {

constexpr int kMaxGlyphSide = 4096;
constexpr int kDefaultCellHeight = 16;
constexpr int kGrayLevels = 64; // GGO_GRAY8_BITMAP gives 0..64

// Each FIXED lists its fraction before its whole part, so {0, 1} is 1.0 and the glyph is neither
// scaled nor turned.
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// Passing -1 makes both calls count the terminator: "Arial" gives 6, so the string gets 5 units
// and the terminator lands on its own. Empty or failed conversions give an empty string, which
// callers reject.
std::wstring wide(const char* text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::wstring result(static_cast<size_t>(length - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), length);
    return result;
}

// Compares code units ignoring case, independent of the user's locale.
bool sameFamily(const wchar_t* a, const std::wstring& b)
{
    return CompareStringOrdinal(a, -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Travels to enumerateFace through the LPARAM. It can live on the caller's stack because the
// enumeration finishes before EnumFontFamiliesExW returns.
struct Enumeration
{
    std::wstring family;
    std::set<std::wstring> seen;
    const char* name;
    FamilyCallback callback;
    void* context;
    int calls = 0;
};

// GDI lists a face once per character set it covers; each face counts once.
int CALLBACK enumerateFace(const LOGFONTW* logical, const TEXTMETRICW*, DWORD, LPARAM parameter)
{
    auto& e = *reinterpret_cast<Enumeration*>(parameter);
    const auto* full = reinterpret_cast<const ENUMLOGFONTEXW*>(logical);
    // The family test comes first, so only matching faces enter the set; a failed insert means
    // this full name was already counted. Returning 1 continues the enumeration.
    if (!sameFamily(logical->lfFaceName, e.family) || !e.seen.insert(full->elfFullName).second)
        return 1;
    ++e.calls;
    return !e.callback || e.callback(e.name, e.context) ? 1 : 0;
}

// Asks GDI for the size first, then fetches the bits. Success with empty bits means a blank glyph,
// which rasterise and charWidths rely on. Code points beyond one UTF-16 unit are refused.
bool glyphMetrics(Face& face, uint32_t codePoint, UINT format, GLYPHMETRICS& metrics, std::vector<uint8_t>* bits)
{
    if (codePoint > 0xFFFF)
        return false;
    const DWORD size = GetGlyphOutlineW(face.dc, codePoint, format, &metrics, 0, nullptr, &kIdentity);
    if (size == GDI_ERROR)
        return false;
    if (bits) {
        bits->assign(size, 0);
        if (size && GetGlyphOutlineW(face.dc, codePoint, format, &metrics, size, bits->data(), &kIdentity) == GDI_ERROR)
            return false;
    }
    return true;
}

// A control character the face has no glyph for is blank, with the missing
// glyph's advance, rather than the missing glyph's box; other characters
// without a glyph draw that box.
bool blankControl(Face& face, uint32_t codePoint)
{
    if (codePoint >= 0x20)
        return false;
    const wchar_t character = static_cast<wchar_t>(codePoint);
    WORD index = 0;
    // Without the flag GDI would return the default glyph's index, and a missing character could
    // not be told from a present one.
    return GetGlyphIndicesW(face.dc, &character, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == 1 && index == 0xFFFF;
}

// The glyph as 0..255 coverage; mono gives only 0 and 255.
bool rasterise(Face& face, uint32_t codePoint, bool mono, GlyphBitmap& out)
{
    // Must precede the outline request, which would otherwise return the missing glyph's box.
    if (blankControl(face, codePoint)) {
        out = GlyphBitmap{};
        return true;
    }
    GLYPHMETRICS metrics;
    std::vector<uint8_t> bits;
    if (!glyphMetrics(face, codePoint, mono ? GGO_BITMAP : GGO_GRAY8_BITMAP, metrics, &bits))
        return false;
    out = GlyphBitmap{};
    if (bits.empty())
        return true; // a blank glyph
    const int width = static_cast<int>(metrics.gmBlackBoxX), rows = static_cast<int>(metrics.gmBlackBoxY);
    if (width <= 0 || rows <= 0 || width > kMaxGlyphSide || rows > kMaxGlyphSide)
        return false;
    // Rows are padded to 32 bits: bits per pixel 1 or 8.
    const size_t pitch = mono ? ((static_cast<size_t>(width) + 31) / 32) * 4 : ((static_cast<size_t>(width) + 3) / 4) * 4;
    // A 10 pixel wide glyph has a pitch of 4 bytes in mono and 12 in gray, so 5 gray rows need 60
    // bytes before the loop may read them.
    if (bits.size() < pitch * static_cast<size_t>(rows))
        return false;
    out.width = width;
    out.rows = rows;
    out.originX = metrics.gmptGlyphOrigin.x;
    out.originY = metrics.gmptGlyphOrigin.y;
    out.coverage.assign(static_cast<size_t>(width) * rows, 0);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = bits.data() + pitch * y;
        for (int x = 0; x < width; ++x) {
            // Mono pixels run from the high bit down: x = 10 is bit 5 of byte 1. A set bit becomes
            // level 64, so both formats share the scaling below.
            const int level = mono ? ((row[x / 8] >> (7 - x % 8)) & 1) * kGrayLevels : std::min<int>(row[x], kGrayLevels);
            // Adding half the divisor rounds to nearest: level 32 gives 128, and level 64 gives
            // exactly 255.
            out.coverage[size_t(y) * width + x] = static_cast<uint8_t>((level * 255 + kGrayLevels / 2) / kGrayLevels);
        }
    }
    return true;
}

// Right and bottom are exclusive, and the bar is clipped to the cell: top -1 with thickness 3
// fills rows 0 and 1. The left < right test keeps a negative length from becoming a huge size_t.
void fillBar(uint8_t* cell, int width, int height, int left, int right, int top, int thickness)
{
    left = std::max(left, 0);
    right = std::min(right, width);
    for (int y = std::max(top, 0); y < std::min(top + thickness, height); ++y)
        if (left < right)
            std::memset(cell + size_t(y) * width + left, 255, size_t(right - left));
}

// Needs the font already selected into the context. Either early return keeps the fallback bars:
// underline at the baseline, strikeout a third of the ascent up, each one pixel thick.
void measure(Face& face)
{
    TEXTMETRICW text;
    GetTextMetricsW(face.dc, &text);
    face.metrics = {static_cast<int>(text.tmHeight), static_cast<int>(text.tmAscent), static_cast<int>(text.tmDescent),
                    static_cast<int>(text.tmAveCharWidth), static_cast<int>(text.tmMaxCharWidth)};
    face.strikeoutPosition = face.metrics.ascent / 3;
    const UINT size = GetOutlineTextMetricsW(face.dc, 0, nullptr);
    if (size == 0)
        return;
    // The record is variable in length, with name strings after the structure, so GDI's reported
    // size is used instead of sizeof.
    std::vector<unsigned char> buffer(size);
    auto* outline = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    if (!GetOutlineTextMetricsW(face.dc, size, outline))
        return;
    face.underlinePosition = outline->otmsUnderscorePosition;
    face.underlineThickness = std::max<int>(1, static_cast<int>(outline->otmsUnderscoreSize));
    face.strikeoutPosition = static_cast<int>(outline->otmsStrikeoutPosition);
    face.strikeoutThickness = std::max<int>(1, static_cast<int>(outline->otmsStrikeoutSize));
}

} // namespace

int enumerateFamilies(const char* family, FamilyCallback callback, void* context)
{
    if (!family || !*family)
        return 0;
    Enumeration e{wide(family), {}, family, callback, context};
    // LF_FACESIZE includes the terminator, so names over 31 units are refused instead of being cut
    // to a different name.
    if (e.family.empty() || e.family.size() >= LF_FACESIZE)
        return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return 0;
    LOGFONTW logical{};
    // Lists the family under every character set, which is why enumerateFace must drop repeats.
    logical.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(logical.lfFaceName, e.family.c_str(), LF_FACESIZE - 1);
    EnumFontFamiliesExW(dc, &logical, enumerateFace, reinterpret_cast<LPARAM>(&e), 0);
    DeleteDC(dc);
    return e.calls;
}

Face* openFace(const FaceRequest& request)
{
    if (!request.family || !*request.family)
        return nullptr;
    const std::wstring family = wide(request.family);
    if (family.empty() || family.size() >= LF_FACESIZE)
        return nullptr;
    LOGFONTW logical{};
    // GDI's own convention: above 0 the cell height, below 0 the em height.
    logical.lfHeight = request.height == 0 ? kDefaultCellHeight : request.height;
    logical.lfWeight = request.weight <= 0 ? FW_NORMAL : std::min(request.weight, 1000);
    logical.lfItalic = request.italic;
    logical.lfUnderline = request.underline;
    logical.lfStrikeOut = request.strikeout;
    logical.lfCharSet = request.symbol ? SYMBOL_CHARSET : DEFAULT_CHARSET;
    logical.lfOutPrecision = OUT_TT_PRECIS;
    logical.lfQuality = request.antialiased ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY;
    wcsncpy(logical.lfFaceName, family.c_str(), LF_FACESIZE - 1);
    auto* face = new Face;
    face->dc = CreateCompatibleDC(nullptr);
    face->font = CreateFontIndirectW(&logical);
    // closeFace accepts a half-built face, so either handle may be null here.
    if (!face->dc || !face->font) {
        closeFace(face);
        return nullptr;
    }
    face->previous = SelectObject(face->dc, face->font);
    // GDI always maps some face; only the asked-for family will do.
    wchar_t selected[LF_FACESIZE] = {};
    if (!GetTextFaceW(face->dc, LF_FACESIZE, selected) || !sameFamily(selected, family)) {
        closeFace(face);
        return nullptr;
    }
    face->antialiased = request.antialiased;
    face->underline = request.underline;
    face->strikeout = request.strikeout;
    // Runs after the family check, while the font is selected; drawCharacter later takes its
    // baseline from these metrics.
    measure(*face);
    return face;
}

void closeFace(Face* face)
{
    if (!face)
        return;
    // The order matters: deselect the font, delete it, then delete the context.
    if (face->dc && face->previous)
        SelectObject(face->dc, face->previous);
    if (face->font)
        DeleteObject(face->font);
    if (face->dc)
        DeleteDC(face->dc);
    delete face;
}

TextMetrics textMetrics(const Face* face)
{
    return face ? face->metrics : TextMetrics{};
}

bool charWidths(Face* face, uint32_t codePoint, CharWidths& out)
{
    if (!face || codePoint > 0xFFFF)
        return false;
    ABC abc;
    if (!GetCharABCWidthsW(face->dc, codePoint, codePoint, &abc))
        return false;
    // A and C can be negative where ink overhangs: -1 + 8 + 1 advances 8 pixels.
    const int advance = abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
    GLYPHMETRICS metrics;
    std::vector<uint8_t> bits;
    // A space advancing 5 becomes {0, 5, 0}. If the outline query itself fails, GDI's ABC widths
    // are used unchanged.
    if (blankControl(*face, codePoint) || (glyphMetrics(*face, codePoint, GGO_GRAY8_BITMAP, metrics, &bits) && bits.empty()))
        out = {0, advance, 0};
    else
        out = {abc.abcA, static_cast<int>(abc.abcB), abc.abcC};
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
    // Cleared before rasterising, so a glyph that cannot be drawn leaves an empty cell along with
    // the false result.
    std::memset(cell, 0, size_t(width) * height);
    GlyphBitmap glyph;
    if (!rasterise(*face, codePoint, !face->antialiased, glyph))
        return false;
    const int baseline = face->metrics.ascent;
    // Origins are measured upwards but rows count downwards: with ascent 12 and originY 9, the
    // glyph starts at row 3.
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
    // Starting from zeros means a failed width query gives no advance, so fillBar draws nothing.
    CharWidths widths{0, 0, 0};
    charWidths(face, codePoint, widths);
    const int advance = widths.a + widths.b + widths.c;
    // The position is taken as the bar's centre: baseline 12, position -2 and thickness 3 fill
    // rows 13 to 15.
    if (face->underline)
        fillBar(cell, width, height, penX, penX + advance,
                baseline - face->underlinePosition - face->underlineThickness / 2, face->underlineThickness);
    // Here the position is the bar's top edge, so no half thickness is subtracted.
    if (face->strikeout)
        fillBar(cell, width, height, penX, penX + advance, baseline - face->strikeoutPosition, face->strikeoutThickness);
    return true;
}

} // namespace font
