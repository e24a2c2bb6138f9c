// Pictures against outside decodes: the reference decodes stored beside the
// fixtures (NAME.rgba: width x height RGBA bytes, rows top first, made by
// imageFiles/make_bmp_dds.py), and the outside programs that read back what
// the writers make.
#pragma once

#include "imageFileTesting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>

namespace imageReference {

using imageFileTesting::Bytes;

// The channels of one pixel as 8-bit values, and how many bits of each the
// picture's layout holds (0 for an absent alpha, which reads as opaque).
struct Channels
{
    unsigned value[4];
    unsigned bits[4];
};

inline Channels channelsAt(const Kel::cImage& picture, unsigned x, unsigned y)
{
    const Kel::cPixelFormat& format = picture.getPixelFormat();
    const unsigned pixel = picture.getPixel(x, y);
    if (format.getFormat() == Kel::PF_P8) {
        const uint32_t color = imageFileTesting::paletteColor(picture, x, y);
        return {{color >> 16 & 0xFF, color >> 8 & 0xFF, color & 0xFF, 255}, {8, 8, 8, 0}};
    }
    // A channel whose mask lies above the pixel's bits is not held (the alpha
    // of PF_A8R8G8B8_24).
    const uint64_t inside = (uint64_t(1) << format.getBPP()) - 1;
    auto held = [inside](unsigned bits, unsigned mask) { return mask & ~inside ? 0 : bits < 8 ? bits : 8; };
    const unsigned alphaBits = held(format.getAlphaNumBits(), format.getAlphaMask());
    return {{format.getRedBits(pixel), format.getGreenBits(pixel), format.getBlueBits(pixel),
             alphaBits ? format.getAlphaBits(pixel) : 255},
            {held(format.getRedNumBits(), format.getRedMask()), held(format.getGreenNumBits(), format.getGreenMask()),
             held(format.getBlueNumBits(), format.getBlueMask()), alphaBits}};
}

// Every pixel against an RGBA decode, on the bits the picture's layout holds
// (an outside decoder widens a 5-bit channel its own way, but its top five
// bits are the file's). An absent alpha must be opaque in the decode. The
// tolerance is in units of the channel's last held bit.
inline ::testing::AssertionResult matchesRgba(const Kel::cImage& picture, const Bytes& rgba, unsigned tolerance = 0)
{
    const unsigned width = picture.getWidth(), height = picture.getHeight();
    if (rgba.size() != size_t(width) * height * 4)
        return ::testing::AssertionFailure() << "the decode holds " << rgba.size() << " bytes for a " << width
                                             << " x " << height << " picture";
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const Channels got = channelsAt(picture, x, y);
            for (unsigned c = 0; c < 4; ++c) {
                const unsigned want = rgba[(size_t(y) * width + x) * 4 + c];
                const unsigned bits = got.bits[c];
                const int a = int(got.value[c] >> (8 - bits)), b = int(want >> (8 - bits));
                const bool same = bits ? unsigned(a > b ? a - b : b - a) <= tolerance : want == 255;
                if (!same)
                    return ::testing::AssertionFailure()
                           << "channel " << "RGBA"[c] << " at " << x << ", " << y << ": " << got.value[c]
                           << " (" << bits << " bits held), decoded elsewhere as " << want;
            }
        }
    return ::testing::AssertionSuccess();
}

inline bool writeFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && whole;
}

// The standard output of a command that exits with 0.
inline bool runCommand(const std::string& command, Bytes& output)
{
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    unsigned char buffer[4096];
    output.clear();
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.insert(output.end(), buffer, buffer + n);
    return pclose(pipe) == 0;
}

// The outside decoders, by absolute path: a wrapper of the same name earlier
// on PATH may change what they give.
struct OutsideReader
{
    const char* name;
    const char* program;
    const char* command;
};

inline const OutsideReader kPillow = {
    "Pillow", "/usr/bin/python3",
    "/usr/bin/python3 -c 'import sys; from PIL import Image; "
    "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert(\"RGBA\").tobytes())' "};
inline const OutsideReader kMagick = {"ImageMagick", "/usr/bin/convert", "/usr/bin/convert -depth 8 "};

inline bool available(const OutsideReader& reader)
{
    if (access(reader.program, X_OK) != 0)
        return false;
    if (&reader == &kPillow) {
        Bytes ignored;
        return runCommand("/usr/bin/python3 -c 'import PIL' 2>/dev/null", ignored);
    }
    return true;
}

// The first picture of the file as RGBA bytes, rows top first.
inline bool decodeOutside(const OutsideReader& reader, const std::string& path, Bytes& rgba)
{
    const std::string command = std::string(reader.command) + "'" + path + (&reader == &kMagick ? "[0]' rgba:-" : "'");
    return runCommand(command + " 2>/dev/null", rgba);
}

} // namespace imageReference
