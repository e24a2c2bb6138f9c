/*
 * Draws a word glyph by glyph into a zeroed RGBA buffer and copies that into an image. The image's
 * alpha then serves as a height field, from which a normal map is derived. Both images are saved
 * as TGA files, and the result tells whether both saves succeeded.
 */
#include "imageDemo.h"

#include "image.h"
#include "kelString.h"
#include "imageIO_tga.h"
#include "win32Font.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace sample {

namespace {

constexpr int kWidth = 480, kHeight = 64;

bool save(const std::string& path, Kel::cImage& picture)
{
    // Saving writes over a file from its start without truncating it.
    std::remove(path.c_str());
    Kel::cIO_tga tga;
    return tga.saveEx(Kel::String(path.c_str()), picture, 0);
}

} // namespace

bool writePictures(const std::string& folder)
{
    Kel::Win32Font font;
    const int flags = Kel::Win32Font::FONT_ANTIALIASED | Kel::Win32Font::FONT_OUTLINE | Kel::Win32Font::FONT_SHADOW;
    if (!font.create("DejaVu Sans", 44, 700, 0, 0, flags)) {
        std::printf("\nPictures: the face \"DejaVu Sans\" is not installed\n");
        return false;
    }
    // 480 * 64 * 4 = 122880 bytes, zeroed so that pixels no glyph touches stay fully transparent.
    std::vector<unsigned char> texture(size_t(kWidth) * kHeight * 4, 0);
    const char* text = "kelSystem";
    int x = 8;
    for (const char* c = text; *c; ++c) {
        font.getCharRGBA(*c, x, 6, kWidth, kHeight, texture.data());
        // Leaves one pixel between cells: a glyph 20 wide at x = 8 puts the next at 29.
        x += font.getCharWidth(*c) + 1;
    }

    Kel::cImage glyphs;
    glyphs.setCanvas(Kel::cPixelFormat(Kel::PF_A8R8G8B8), kWidth, kHeight);
    // The canvas must be set first and match the buffer's size and its four bytes per pixel.
    memcpy(glyphs.getData(), texture.data(), texture.size());

    // The coverage as a height field, softened, becomes embossed letters.
    const Kel::cPixelFormat heightFormat(Kel::PF_R8G8B8);
    Kel::cImage heights;
    heights.setCanvas(heightFormat, kWidth, kHeight);
    // Alpha is the top byte of a pixel, so 0x80FFFFFF >> 24 gives a height of 128, stored in the
    // first component.
    for (unsigned py = 0; py < kHeight; ++py)
        for (unsigned px = 0; px < kWidth; ++px)
            heights.setPixel(px, py, Kel::Color(heightFormat.buildPixel(unsigned(glyphs.getPixel(px, py) >> 24), 0u,
                                                                        0u, 0u)));
    // Both blurs must come before bumpmap: they turn the hard glyph edges into slopes.
    heights.applyFilter(Kel::IMAGE_FILTER_SOFT_BLUR);
    heights.applyFilter(Kel::IMAGE_FILTER_BLUR_5X5);
    Kel::cImage normals;
    heights.bumpmap(normals, Kel::BUMPMAP_UNSIGNED);

    // The names are appended directly, so the folder must end with a separator.
    const std::string glyphPath = folder + "glyphs.tga", normalPath = folder + "normals.tga";
    // If the first save fails, the second is not tried.
    const bool written = save(glyphPath, glyphs) && save(normalPath, normals);
    std::printf("\nPictures: \"%s\" in %s %d px (cell %d px), outline and shadow, %s\n", text, font.getName(), 44,
                font.getHeight(), written ? "written" : "NOT written");
    std::printf("  %s (%ux%u RGBA) and %s (normal map of its coverage)\n", glyphPath.c_str(), glyphs.getWidth(),
                glyphs.getHeight(), normalPath.c_str());
    return written;
}

} // namespace sample
