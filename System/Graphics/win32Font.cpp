/*
 * Draws single characters of an installed font into a caller's RGBA texture, with optional shadow,
 * outline, blur, scanlines and grey line. A successful create must come first: it finds the
 * family, opens the face, sizes the scratch cell and fills the width table and blur kernel that
 * drawing later reads. To draw, the antialiased outline path is tried, then the plain text path if
 * that yields nothing; both report the area they covered, and the effects then rework those
 * texture pixels in place. The scratch cell and blur radius are shared state that drawing changes,
 * so one font object cannot draw on two threads at once.
 */
#include "win32Font.h"

#include "font.h"
#include "kelString.h"
#include "logManager.h"
#include "stringTools.h"

#include "MemMgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kel {

// Set by the face lookup's callback; cleared before each lookup.
bool Win32Font::msFaceFound = false;

// A view of the caller's pixels, four bytes each and rows without padding; it owns nothing.
// Coordinates are 64-bit so that a far-off x plus a column cannot overflow before contains rejects
// it. Call contains before at, which does no checking: in a texture 64 wide, pixel (3, 2) lies at
// byte (2 * 64 + 3) * 4 = 524.
struct Win32Font::sTexture
{
    unsigned char* pixels;
    int width, height;

    bool contains(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    unsigned char* at(int64_t x, int64_t y) const { return pixels + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

namespace {

// A tab gets no white ink: the outline path paints its coverage in black, and the text path writes
// it fully transparent.
constexpr int kTab = 9;
constexpr int kMaxBlurRadius = 4096;

// The reported name is ignored, since the enumeration is already limited to the wanted family: a
// single call proves that it exists.
bool faceFoundCallback(const char*, void* found)
{
    *static_cast<bool*>(found) = true;
    return false;
}

// Widths are kept in signed bytes; a wider glyph saturates instead of wrapping
// into a negative width.
int8_t widthByte(int value)
{
    return int8_t(std::clamp(value, -128, 127));
}

// The outline path names characters in the ANSI code page, as its 8-bit
// interface does; the text path takes them as UTF-16 units.
uint32_t ansiCodePoint(int character)
{
    // Codes from 256 up are taken as Unicode already; lower ones go through the narrow to wide
    // conversion. Code 0 makes an empty string and so comes back as 0.
    if (character >= 0x100)
        return uint32_t(character);
    const char narrow[2] = {char(character), 0};
    WString wide;
    wide.toString(String(narrow));
    return wide.empty() ? 0u : uint32_t(wide[0]);
}

void writeRGBA(unsigned char* p, unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

} // namespace

// Null pointers mark a font without a face: release has nothing to free and getCharRGBA returns at
// once until create succeeds.
Win32Font::Win32Font()
    : mName{}, mHeightRequested(0), mWeight(0), mFlags(0), mAntialiased(0), mGreyLine(0), mFlag16(0), mShadow(0),
      mOutline(0), mCellHeight(0), mMaxCharWidth(0), mAscent(0), mCharWidths{}, mFace(nullptr), mCellWidth(0),
      mCellRows(0), mCell(nullptr), mScanlineInterval(0), mBlurRadius(0), mBlurKernel(nullptr)
{
}

Win32Font::Win32Font(const Win32Font& other) : Win32Font()
{
    copyFrom(other);
}

Win32Font& Win32Font::operator=(const Win32Font& other)
{
    if (this != &other) {
        release();
        copyFrom(other);
    }
    return *this;
}

Win32Font::~Win32Font()
{
    release();
}

// Nulling each pointer lets this run again, as it does when the destructor follows a failed
// create. Metrics and widths keep their old values; it is the null face that stops drawing.
void Win32Font::release()
{
    font::closeFace(mFace);
    mFace = nullptr;
    if (mCell)
        MemMgr::std_free(mCell, 0);
    mCell = nullptr;
    if (mBlurKernel)
        MemMgr::std_free(mBlurKernel, 0);
    mBlurKernel = nullptr;
    mName[0] = 0;
}

// Every field is copied; the face, the cell and the kernel are made anew, so
// neither copy frees what the other still uses.
void Win32Font::copyFrom(const Win32Font& other)
{
    // The pointers are overwritten further down without being freed, so the target must be
    // released or freshly constructed by now. The name, height, weight and flags have to be in
    // place before openFace, which builds its request from them.
    memcpy(mName, other.mName, sizeof mName);
    mHeightRequested = other.mHeightRequested;
    mWeight = other.mWeight;
    mFlags = other.mFlags;
    mAntialiased = other.mAntialiased;
    mGreyLine = other.mGreyLine;
    mFlag16 = other.mFlag16;
    mShadow = other.mShadow;
    mOutline = other.mOutline;
    mCellHeight = other.mCellHeight;
    mMaxCharWidth = other.mMaxCharWidth;
    mAscent = other.mAscent;
    memcpy(mCharWidths, other.mCharWidths, sizeof mCharWidths);
    mCellWidth = other.mCellWidth;
    mCellRows = other.mCellRows;
    mScanlineInterval = other.mScanlineInterval;
    mBlurRadius = other.mBlurRadius;
    if (!other.mFace)
        return;
    // The cell's contents are not copied, because drawText fills it anew for each character; the
    // kernel's are, because they are computed only in create.
    const size_t cellBytes = size_t(mCellWidth) * size_t(mCellRows);
    mCell = static_cast<uint8_t*>(MemMgr::std_alloc(cellBytes, 0));
    if (other.mBlurKernel) {
        const size_t kernelBytes = (2 * size_t(mBlurRadius) + 1) * sizeof(float);
        mBlurKernel = static_cast<float*>(MemMgr::std_alloc(kernelBytes, 0));
        if (mBlurKernel)
            memcpy(mBlurKernel, other.mBlurKernel, kernelBytes);
    }
    // A copy is complete or has no face at all: if either buffer or the face is lacking,
    // everything made so far is given back.
    if (!mCell || (other.mBlurKernel && !mBlurKernel) || !openFace())
        release();
}

bool Win32Font::openFace()
{
    font::FaceRequest request;
    request.family = mName;
    request.height = mHeightRequested;
    request.weight = mWeight;
    request.italic = mFlags & FONT_ITALIC;
    request.underline = mFlags & FONT_UNDERLINE;
    request.strikeout = mFlags & FONT_STRIKEOUT;
    request.symbol = mFlags & FONT_SYMBOL;
    request.antialiased = mAntialiased;
    mFace = font::openFace(request);
    return mFace != nullptr;
}

bool Win32Font::create(const char* name, int height, int weight, int blurRadius, int scanlineInterval, int flags)
{
    // The old face goes first, so a failed create leaves the object without a font rather than
    // with its previous one.
    release();
    // A longer name is cut to 31 characters, still terminated.
    StringTools::strCpy(mName, sizeof mName, name ? name : "");
    mName[sizeof mName - 1] = 0;
    mHeightRequested = height;
    mWeight = weight;
    mFlags = flags;
    // These are stored as 0 or 1 because the shadow and outline values also serve as pixel
    // distances in the sizes and effects below.
    mAntialiased = (flags & FONT_ANTIALIASED) ? 1 : 0;
    mShadow = (flags & FONT_SHADOW) ? 1 : 0;
    mOutline = (flags & FONT_OUTLINE) ? 1 : 0;
    mGreyLine = (flags & FONT_GREYLINE) ? 1 : 0;
    mFlag16 = (flags & FONT_FLAG16) ? 1 : 0;
    mBlurRadius = blurRadius;
    mScanlineInterval = scanlineInterval;

    // The lookup comes before opening so that a missing family is reported as a failure. An empty
    // name is not looked up and fails the same way.
    msFaceFound = false;
    if (mName[0])
        font::enumerateFamilies(mName, faceFoundCallback, &msFaceFound);
    if (!msFaceFound) {
        if (LogManager::checkDefLogLevel(2))
            LogManager::defLevelMessage("Couldn't find windows font '%s' to load\n", mName);
        mName[0] = 0;
        return false;
    }
    // Keeps the kernel's indices and the width adjustments within int.
    if (blurRadius > kMaxBlurRadius || blurRadius < -kMaxBlurRadius || !openFace()) {
        release();
        return false;
    }

    const font::TextMetrics metrics = font::textMetrics(mFace);
    // The shadow adds a row below, the outline one above and one below: a 16-pixel face with both
    // needs 16 + 1 + 2 = 19.
    mCellHeight = metrics.height + mShadow + 2 * mOutline;
    mMaxCharWidth = metrics.maxCharWidth;
    mAscent = metrics.ascent;
    // At least one pixel each way, so the allocation is never of zero bytes.
    mCellWidth = std::max(1, mMaxCharWidth + 2 * mOutline);
    mCellRows = std::max(1, mCellHeight);
    mCell = static_cast<uint8_t*>(MemMgr::std_alloc(size_t(mCellWidth) * size_t(mCellRows), 0));
    if (!mCell) {
        release();
        return false;
    }

    // Effects widen the drawn part b and take the same amount from the side spacings, so the
    // advance a + b + c stays as the face has it, saturation aside. With blur 2, outline 1 and
    // shadow 1, grow is 3 and widths 1, 8, 1 become -2, 15, -3: both sum to 10.
    const int grow = mBlurRadius + mOutline;
    for (int code = 0; code < 256; ++code) {
        int8_t* widths = mCharWidths[code];
        font::CharWidths abc;
        if (font::charWidths(mFace, uint32_t(code), abc)) {
            widths[0] = widthByte(abc.a - grow);
            widths[1] = widthByte(abc.b + 2 * grow + mShadow);
            widths[2] = widthByte(abc.c - grow - mShadow);
        } else {
            widths[0] = 0;
            widths[1] = widthByte(metrics.averageCharWidth);
            widths[2] = 0;
        }
        widths[3] = 0;
    }

    if (mBlurRadius >= 2) {
        const int count = 2 * mBlurRadius + 1;
        mBlurKernel = static_cast<float*>(MemMgr::std_alloc(size_t(count) * sizeof(float), 0));
        if (!mBlurKernel) {
            release();
            return false;
        }
        // One row of a bell curve, centre at index mBlurRadius; applyBlur multiplies two entries
        // to get a pixel's weight. Radius 2 gives about 0.10, 0.22, 0.29, 0.22, 0.10. These sum to
        // 0.94, so a solid white area blurs to about 0.89 of its brightness.
        const double sigma = 0.683 * mBlurRadius;
        for (int i = 0; i < count; ++i) {
            const double d = i - mBlurRadius;
            mBlurKernel[i] = float(std::pow(2.7, -(d * d) / (2 * sigma * sigma)) / std::sqrt(6.28 * sigma * sigma));
        }
    }
    return true;
}

// Compares what was asked of create, not what was measured: height is matched with the requested
// one, not with the cell height that includes the effects. A null name counts as empty.
bool Win32Font::isEqualTo(const char* name, int height, int weight, int blurRadius, int, int flags) const
{
    return StringTools::compare(mName, name ? name : "", StringTools::getMapTable(1)) == 0 &&
           height == mHeightRequested && weight == mWeight && blurRadius == mBlurRadius && flags == mFlags;
}

void Win32Font::getCharABCWidths(int character, int& a, int& b, int& c) const
{
    // Codes below 256 come from the table made in create; higher ones are asked of the face on
    // each call. A negative code, or one the face cannot measure, gets the widest character's
    // width and no side spacing.
    if (character >= 0 && character < 256) {
        a = mCharWidths[character][0];
        b = mCharWidths[character][1];
        c = mCharWidths[character][2];
        return;
    }
    font::CharWidths abc;
    if (character >= 0 && mFace && font::charWidths(mFace, uint32_t(character), abc)) {
        a = abc.a;
        b = abc.b;
        c = abc.c;
        return;
    }
    a = 0;
    b = mMaxCharWidth;
    c = 0;
}

// This is the width of the drawn part, margins for effects included, not the advance to the next
// character.
int Win32Font::getCharWidth(int character) const
{
    int a, b, c;
    getCharABCWidths(character, a, b, c);
    return b;
}

// The sizes given must match the real buffer, since all clipping relies on them. Parts of a
// character that fall outside the texture are dropped, so x and y may be negative.
void Win32Font::getCharRGBA(int character, int x, int y, int textureWidth, int textureHeight, unsigned char* texture)
{
    if (!mFace || !texture || textureWidth <= 0 || textureHeight <= 0)
        return;
    const sTexture target{texture, textureWidth, textureHeight};
    int a, b, c;
    getCharABCWidths(character, a, b, c);
    sArea area{0, 0};
    if (!mAntialiased || !drawGlyph(character, b, x, y, target, area))
        drawText(character, a, b, x, y, target, area);
    applyEffects(x, y, area, target);
}

void Win32Font::getGlowRGBA(int character, int x, int y, int textureWidth, int textureHeight, unsigned char* texture)
{
    // The drawing code reads the radius from the member, so it is swapped for each of the two
    // passes and put back at the end.
    const int radius = mBlurRadius;
    mBlurRadius = 2;
    getCharRGBA(character, x, y, textureWidth, textureHeight, texture);
    mBlurRadius = 0;
    getCharRGBA(character, x, y, textureWidth, textureHeight, texture);
    mBlurRadius = radius;
}

// Returns false before touching the texture when there is no bitmap to show, such as for a blank
// character, so the caller can fall back to drawText.
bool Win32Font::drawGlyph(int character, int b, int x, int y, const sTexture& texture, sArea& area)
{
    if (character < 0)
        return false;
    font::GlyphBitmap glyph;
    if (!font::renderGlyph(mFace, ansiCodePoint(character), glyph) || glyph.width <= 0 || glyph.rows <= 0)
        return false;
    // Rows are kept at a multiple of 4 bytes, the padding blank.
    const int rowWidth = (glyph.width + 3) & ~3;
    // A bitmap at least two pixels wider than b loses half the excess on its left. With width 14
    // and b 10, skip is 2, and since left is moved back by 2 as well, column 2 lands where column
    // 0 otherwise would.
    const int skip = glyph.width >= b + 2 ? (glyph.width - b) / 2 : 0;
    const int64_t left = int64_t(x) + mOutline + mBlurRadius - skip;
    const int64_t top = int64_t(y) + mAscent - glyph.originY;
    const bool tab = character == kTab;
    for (int i = 0; i < glyph.rows; ++i)
        for (int j = skip; j < rowWidth; ++j) {
            if (!texture.contains(left + j, top + i))
                continue;
            // Coverage in the 65 levels of a grey glyph outline.
            const int level = j < glyph.width ? (glyph.coverage[size_t(i) * glyph.width + j] * 64 + 127) / 255 : 0;
            unsigned char* p = texture.at(left + j, top + i);
            if (level > 0) {
                const unsigned char colour = tab ? 0 : 255;
                writeRGBA(p, colour, colour, colour, uint8_t(int(std::min(level / 64.0, 1.0) * 255)));
            } else {
                writeRGBA(p, 0, 0, 0, 0);
            }
        }
    area = {rowWidth, mCellHeight};
    return true;
}

void Win32Font::drawText(int character, int a, int b, int x, int y, const sTexture& texture, sArea& area)
{
    // A negative code names no UTF-16 unit: the cell stays black.
    if (character < 0 || !font::drawCharacter(mFace, uint32_t(char16_t(character)), -a, mCell, mCellWidth, mCellRows))
        memset(mCell, 0, size_t(mCellWidth) * size_t(mCellRows));
    const int width = std::min(b, mCellWidth), height = std::min(mCellHeight, mCellRows);
    const bool tab = character == kTab;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width - mShadow; ++column) {
            if (!texture.contains(int64_t(x) + column, int64_t(y) + row))
                continue;
            unsigned char* p = texture.at(int64_t(x) + column, int64_t(y) + row);
            const uint8_t ink = mCell[size_t(row) * mCellWidth + column];
            if (tab) {
                writeRGBA(p, 0, 0, 0, 0);
                continue;
            }
            const double luminance = 0.34 * ink + 0.55 * ink + 0.11 * ink;
            writeRGBA(p, ink, ink, ink, uint8_t(int(luminance / 255 * 255)));
        }
    area = {std::max(width, 0), std::max(height, 0)};
}

// The order matters: shadow and outline claim only pixels that are still transparent, so the
// shadow keeps its pixels, and the blur makes everything opaque and must follow both.
void Win32Font::applyEffects(int x, int y, const sArea& area, const sTexture& texture)
{
    const int64_t ox = x, oy = y;
    if (mShadow) {
        const int s = mShadow;
        // Runs from the bottom right so that the pixel up and to the left is read before it gets a
        // shadow of its own; the other way round, shadows would smear down the diagonal.
        for (int row = area.height - 1; row >= s; --row)
            for (int column = area.width - 1; column >= s; --column) {
                if (!texture.contains(ox + column, oy + row) || !texture.contains(ox + column - s, oy + row - s))
                    continue;
                unsigned char* p = texture.at(ox + column, oy + row);
                if (p[3] == 0)
                    writeRGBA(p, 0, 0, 0, texture.at(ox + column - s, oy + row - s)[3]);
            }
    }
    if (mOutline) {
        const int o = mOutline;
        for (int row = 0; row < area.height; ++row)
            for (int column = 0; column < area.width; ++column) {
                if (!texture.contains(ox + column, oy + row))
                    continue;
                unsigned char* p = texture.at(ox + column, oy + row);
                if (p[3] != 0)
                    continue;
                bool edge = false;
                for (int dy = -o; dy <= o && !edge; ++dy)
                    for (int dx = -o; dx <= o && !edge; ++dx) {
                        const int nx = column + dx, ny = row + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= area.width || ny >= area.height ||
                            !texture.contains(ox + nx, oy + ny))
                            continue;
                        const unsigned char* q = texture.at(ox + nx, oy + ny);
                        // A neighbour counts only if it has colour as well as alpha. Black shadow
                        // and outline pixels therefore do not count, and the outline cannot grow
                        // from itself as the scan goes on.
                        edge = q[0] && q[1] && q[2] && q[3];
                    }
                if (edge)
                    writeRGBA(p, 0, 0, 0, 255);
            }
    }
    // Below a radius of 2 there is no blur: the glow's sharp pass must not
    // weigh each pixel by the kernel's outermost entry.
    if (mBlurKernel && mBlurRadius >= 2)
        applyBlur(texture);
    if (mScanlineInterval >= 2) {
        // Rows are counted from y, and every row whose count is not a multiple of the interval is
        // dimmed to 70 percent, from x to the texture's right edge. With interval 3, rows 0, 3 and
        // 6 stay bright while 1, 2, 4 and 5 darken.
        for (int i = 0; i < texture.height; ++i) {
            if (i % mScanlineInterval == 0 || !texture.contains(0, oy + i))
                continue;
            for (int64_t column = std::max<int64_t>(ox, 0); column < texture.width; ++column) {
                unsigned char* p = texture.at(column, oy + i);
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t(int(p[k] * 0.7));
            }
        }
    }
    if (mGreyLine) {
        const int64_t row = oy + texture.height / 2;
        if (texture.contains(0, row))
            for (int64_t column = std::max<int64_t>(ox, 0); column < texture.width; ++column)
                writeRGBA(texture.at(column, row), 127, 127, 127, 255);
    }
}

// Blurs the whole texture, not just the character's area, and leaves it opaque grey. If the copy
// cannot be allocated, the pixels stay sharp.
void Win32Font::applyBlur(const sTexture& texture)
{
    const size_t bytes = size_t(texture.width) * size_t(texture.height) * 4;
    auto* copy = static_cast<unsigned char*>(MemMgr::std_alloc(bytes, 0));
    if (!copy)
        return;
    // Sums must read the untouched pixels, since results are written back as the loop goes.
    memcpy(copy, texture.pixels, bytes);
    const int r = mBlurRadius;
    for (int py = 0; py < texture.height; ++py)
        for (int px = 0; px < texture.width; ++px) {
            float sum = 0;
            // The window is cut at the texture's edges and the lost weight is not made up, so
            // pixels near an edge come out darker. Only the red byte is summed, as the drawn
            // characters are grey.
            const int top = std::max(py - r, 0), bottom = std::min(py + r, texture.height - 1);
            const int left = std::max(px - r, 0), right = std::min(px + r, texture.width - 1);
            for (int j = top; j <= bottom; ++j)
                for (int i = left; i <= right; ++i)
                    sum += mBlurKernel[j - py + r] * mBlurKernel[i - px + r] *
                           copy[(size_t(j) * size_t(texture.width) + size_t(i)) * 4];
            const auto g = uint8_t(std::min(int(sum), 255));
            writeRGBA(texture.at(px, py), g, g, g, 255);
        }
    MemMgr::std_free(copy, 0);
}

} // namespace Kel
