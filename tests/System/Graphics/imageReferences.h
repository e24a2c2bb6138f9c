// Image files made by other programs, with what an independent decoder read
// from them (imageFiles/makeTgaPcxIco.py and make_bmp_dds.py), and independent
// decoders run on the files our writers make. Pixels are compared at the
// picture's own precision: a 5-bit channel against the top 5 bits of the
// decoder's byte.
#pragma once

#include "imageFileTesting.h"
#include "scratchFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace imageReferences {

using imageFileTesting::Bytes;

inline std::string folderPath(const std::string& folder)
{
    return std::string(KEL_TEST_SOURCE_DIR) + "/System/Graphics/imageFiles/" + folder + "/";
}

inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Reference
{
    std::string file;
    unsigned index, width, height;
    bool read;
    unsigned bits; // of the file's channels

};

inline std::vector<Reference> references(const std::string& folder)
{
    std::ifstream in(folderPath(folder) + "references.txt");
    EXPECT_TRUE(in.good()) << folder;
    std::vector<Reference> list;
    Reference r;
    std::string outcome;
    while (in >> r.file >> r.index >> r.width >> r.height >> outcome >> r.bits) {
        r.read = outcome == "read";
        list.push_back(r);
    }
    EXPECT_FALSE(list.empty()) << folder;
    return list;
}

// An alpha mask above the pixel's bits holds nothing (PF_A8R8G8B8_24).
inline bool holdsAlpha(const Kel::cPixelFormat& format)
{
    return format.getAlphaMask() && !(uint64_t(format.getAlphaMask()) >> format.getBPP());
}

// A pixel of the picture as red, green, blue, alpha bytes; an indexed
// picture's through its palette, opaque.
inline std::array<unsigned, 4> rgbaOf(const Kel::cImage& picture, unsigned x, unsigned y)
{
    const Kel::cPixelFormat& format = picture.getPixelFormat();
    const unsigned pixel = picture.getPixel(x, y);
    if (format.getFormat() == Kel::PF_P8) {
        Kel::cPalette palette;
        picture.getPalette(palette);
        unsigned char r = 0, g = 0, b = 0;
        palette.getEntry(uint16_t(pixel), r, g, b);
        return {r, g, b, 255};
    }
    return {format.getRedBits(pixel), format.getGreenBits(pixel), format.getBlueBits(pixel),
            holdsAlpha(format) ? format.getAlphaBits(pixel) : 255};
}

// The bits of a byte that a channel of the picture keeps, at most the given
// precision of its source.
inline std::array<unsigned, 4> keptBits(const Kel::cPixelFormat& format, unsigned sourceBits)
{
    const auto kept = [sourceBits](unsigned bits) {
        bits = bits < sourceBits ? bits : sourceBits;
        return (0xFFu << (8 - (bits > 8 ? 8 : bits))) & 0xFF;
    };
    if (format.getFormat() == Kel::PF_P8)
        return {kept(8), kept(8), kept(8), 0xFF};
    return {kept(format.getRedNumBits()), kept(format.getGreenNumBits()), kept(format.getBlueNumBits()),
            holdsAlpha(format) ? kept(format.getAlphaNumBits()) : 0xFF};
}

// Every pixel of the picture against a decoder's red, green, blue, alpha
// bytes, top row first; the first difference is reported. The tolerance is in
// steps of a channel's lowest kept bit.
inline ::testing::AssertionResult samePicture(const Kel::cImage& picture, const Bytes& rgba, unsigned width,
                                              unsigned height, unsigned sourceBits = 8, unsigned tolerance = 0)
{
    if (picture.getWidth() != width || picture.getHeight() != height)
        return ::testing::AssertionFailure() << "size " << picture.getWidth() << " x " << picture.getHeight()
                                             << ", expected " << width << " x " << height;
    if (rgba.size() != size_t(width) * height * 4)
        return ::testing::AssertionFailure() << "decoder gave " << rgba.size() << " bytes";
    const std::array<unsigned, 4> kept = keptBits(picture.getPixelFormat(), sourceBits);
    static const char* const kChannels[4] = {"red", "green", "blue", "alpha"};
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const std::array<unsigned, 4> got = rgbaOf(picture, x, y);
            for (unsigned c = 0; c < 4; ++c) {
                const unsigned expected = rgba[(size_t(y) * width + x) * 4 + c] & kept[c];
                const unsigned value = got[c] & kept[c], step = kept[c] & (~kept[c] + 1);
                if ((value > expected ? value - expected : expected - value) > tolerance * step)
                    return ::testing::AssertionFailure() << kChannels[c] << " at " << x << ", " << y << " is "
                                                         << got[c] << ", expected " << expected;
            }
        }
    return ::testing::AssertionSuccess();
}

// Reads every fixture of the folder: each one read matches its reference,
// each one refused fails and leaves the caller's picture.
template <typename Reader>
void expectReferencesMatch(const std::string& folder)
{
    for (const Reference& r : references(folder)) {
        const std::string name = folder + "/" + r.file + " #" + std::to_string(r.index);
        const Bytes file = readFile(folderPath(folder) + r.file);
        Reader reader;
        Kel::cImage picture = imageFileTesting::marker();
        const bool loaded = imageFileTesting::load(reader, file, picture, r.index);
        if (!r.read) {
            EXPECT_FALSE(loaded) << name;
            EXPECT_TRUE(imageFileTesting::isMarker(picture)) << name;
            continue;
        }
        ASSERT_TRUE(loaded) << name;
        const Bytes reference =
            readFile(folderPath(folder) + r.file + "." + std::to_string(r.index) + ".rgba");
        EXPECT_TRUE(samePicture(picture, reference, r.width, r.height, r.bits)) << name;
    }
}

// An independent decoder run on a file: its red, green, blue, alpha bytes,
// top row first, and the picture's size.
struct Decoded
{
    bool ran = false;
    unsigned width = 0, height = 0;
    Bytes rgba;
};

inline Decoded runDecoder(const std::string& command)
{
    Decoded out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    out.ran = pclose(pipe) == 0;
    // The first line gives the size, the rest is the pixels.
    const size_t line = text.find('\n');
    if (!out.ran || line == std::string::npos)
        return Decoded{};
    std::istringstream(text.substr(0, line)) >> out.width >> out.height;
    out.rgba.assign(text.begin() + long(line) + 1, text.end());
    return out;
}

inline const char* const kPython = "/usr/bin/python3";
inline const char* const kConvert = "/usr/bin/convert";
// Why a Windows build runs no oracle: they are the build machine's Linux
// programs, which a Windows program cannot start.
inline const char* const kNoOracleOnWindows = "Pillow and ImageMagick are Linux programs, which a Windows program cannot start";

inline bool havePillow()
{
    const std::string check = std::string(kPython) + " -c 'import PIL' >/dev/null 2>&1";
    return std::filesystem::exists(kPython) && std::system(check.c_str()) == 0;
}

inline bool haveImageMagick()
{
    return std::filesystem::exists(kConvert);
}

inline Decoded decodeWithPillow(const std::string& path)
{
    const std::string script = "import sys; from PIL import Image; p = Image.open(sys.argv[1]); "
                               "sys.stdout.write('%d %d\\n' % p.size); sys.stdout.flush(); "
                               "sys.stdout.buffer.write(p.convert('RGBA').tobytes())";
    return runDecoder(std::string(kPython) + " -c \"" + script + "\" '" + path + "'");
}

inline Decoded decodeWithImageMagick(const std::string& path)
{
    const std::string file = "'" + path + "'";
    return runDecoder(std::string(kConvert) + " " + file + " -format '%w %h\\n' info:- && " + kConvert + " " + file +
                      " -auto-orient -depth 8 rgba:-");
}

// Writes pictures to files in a folder of the running test's own.
class WrittenFiles
{
public:
    WrittenFiles() : mFolder(kelTest::scratchFolder("kelImageFiles")) { std::filesystem::create_directories(mFolder); }
    ~WrittenFiles() { std::filesystem::remove_all(mFolder); }

    std::string write(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = (mFolder / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    std::string path(const std::string& name) const { return (mFolder / name).string(); }

private:
    std::filesystem::path mFolder;
};

// A picture of the given layout from a gradient in which every pixel differs
// and alpha runs across and down; at 5 bits a channel still changes often.
// An indexed one counts through a palette of distinct colours instead.
inline Kel::cImage gradientPicture(Kel::ePixelFormat layout, uint16_t width, uint16_t height)
{
    if (layout == Kel::PF_P8) {
        Kel::cImage picture = imageFileTesting::counting(Kel::PF_P8, width, height);
        unsigned char entries[Kel::cPalette::kBytes];
        for (unsigned i = 0; i < sizeof entries; ++i)
            entries[i] = uint8_t(i * 5 + 3);
        picture.setPalette(Kel::cPalette(entries));
        return picture;
    }
    Kel::cImage argb;
    argb.setCanvas(Kel::cPixelFormat(Kel::PF_A8R8G8B8), width, height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const unsigned alpha = (x * 255 / (width - 1) + y * 3) > 255 ? 255 : x * 255 / (width - 1) + y * 3;
            const unsigned red = (x * 19 + 7) & 255, green = (y * 37 + x * 5) & 255, blue = (250 - x * 11 - y * 3) & 255;
            argb.setPixel(x, y, Kel::Color(alpha << 24 | red << 16 | green << 8 | blue));
        }
    Kel::cImage picture;
    picture.setImage(Kel::cPixelFormat(layout), argb);
    return picture;
}

} // namespace imageReferences
