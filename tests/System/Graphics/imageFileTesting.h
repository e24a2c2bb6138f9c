// Helpers for the image file tests: fixture files, streams over byte arrays,
// and a marker picture to show that a failed load left the caller's picture.
#pragma once

#include "fileMem.h"
#include "image.h"
#include "imageIO.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace imageFileTesting {

using Bytes = std::vector<uint8_t>;

// Reads a whole file from the imageFiles folder into memory. A missing file is recorded as a
// failure and gives an empty vector; EXPECT is used because ASSERT returns no value and so cannot
// stand in a function that returns Bytes.
inline Bytes fixture(const std::string& name)
{
    std::ifstream in(std::string(KEL_TEST_SOURCE_DIR) + "/System/Graphics/imageFiles/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Puts the bytes behind an in-memory file, so the reader runs without the disk. Its verdict is
// returned unchecked, because some callers want a refusal.
inline bool load(Kel::iImageIO& io, const Bytes& bytes, Kel::cImage& picture, unsigned flags = 0)
{
    Kel::cFileMem file(unsigned(bytes.size()), bytes.data());
    return io.load(file, picture, flags);
}

// Without a result pointer a refused save is a test failure; with one the caller judges it. The
// bytes are copied out because the memory file ends with this call.
inline Bytes save(Kel::iImageIO& io, Kel::cImage& picture, unsigned flags = 0, bool* result = nullptr)
{
    Kel::cFileMem file;
    const bool saved = io.save(file, picture, flags);
    if (result)
        *result = saved;
    else
        EXPECT_TRUE(saved);
    return Bytes(file.getData(), file.getData() + file.size());
}

// Overwrites two bytes, low byte first: 0x1234 becomes 34 12. The vector must already reach past
// at + 1, as nothing here checks or grows it.
inline void put16(Bytes& bytes, size_t at, unsigned value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

inline void put32(Bytes& bytes, size_t at, uint32_t value)
{
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

inline unsigned get16(const Bytes& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8;
}

inline uint32_t get32(const Bytes& bytes, size_t at)
{
    return get16(bytes, at) | uint32_t(get16(bytes, at + 2)) << 16;
}

// A 3 x 2 ARGB picture no reader makes by accident.
inline Kel::cImage marker()
{
    Kel::cImage picture;
    picture.setCanvas(Kel::cPixelFormat(Kel::PF_A8R8G8B8), 3, 2);
    // Each pixel carries its own position: (2, 1) holds 0x5A000102, so moved pixels are noticed as
    // well as overwritten ones.
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 3; ++x)
            picture.setPixel(x, y, Kel::Color(0x5A000000u | y << 8 | x));
    return picture;
}

// Size and format are compared before the pixels, so the loop stays inside a 3 x 2 picture.
inline bool isMarker(const Kel::cImage& picture)
{
    if (picture.getWidth() != 3 || picture.getHeight() != 2 || picture.getPixelFormat().getFormat() != Kel::PF_A8R8G8B8)
        return false;
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 3; ++x)
            if (picture.getPixel(x, y) != (0x5A000000u | y << 8 | x))
                return false;
    return true;
}

// A picture whose pixel bytes count up from a seed, so every byte is placed.
inline Kel::cImage counting(Kel::ePixelFormat format, uint16_t width, uint16_t height, unsigned seed = 1)
{
    Kel::cImage picture;
    picture.setCanvas(Kel::cPixelFormat(format), width, height);
    const size_t bytes = size_t(picture.getBytesPerPixel()) * width * height;
    // The step of 7 shares no factor with 256, so values repeat only after 256 bytes; from seed 1
    // they run 1, 8, 15.
    for (size_t i = 0; i < bytes; ++i)
        picture.getData()[i] = uint8_t(seed + i * 7);
    return picture;
}

// Compares raw bytes row by row, each picture with its own pitch, so bytes beyond the width are
// ignored. Channel order and palettes are not compared.
inline bool samePixels(const Kel::cImage& a, const Kel::cImage& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() ||
        a.getBytesPerPixel() != b.getBytesPerPixel())
        return false;
    const size_t row = size_t(a.getBytesPerPixel()) * a.getWidth();
    for (unsigned y = 0; y < a.getHeight(); ++y)
        if (memcmp(a.getData() + y * a.getPitch() * a.getBytesPerPixel(),
                   b.getData() + y * b.getPitch() * b.getBytesPerPixel(), row) != 0)
            return false;
    return true;
}

// The colours of the fixture pictures, row by row from the top.
inline uint32_t sourceColor(unsigned x, unsigned y)
{
    static const uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0,
                          kOchre = 0xC86432;
    static const uint32_t rows[3][5] = {{kRed, kGreen, kBlue, kWhite, kBlack},
                                        {kOchre, kRed, kGreen, kBlue, kWhite},
                                        {kBlack, kOchre, kRed, kGreen, kBlue}};
    return rows[y][x];
}

// 5 x 4, twenty colours.
inline uint32_t manyColor(unsigned x, unsigned y)
{
    // i runs from 0 to 19, so red ends at 228, green at 27 and blue at 133, and no channel spills
    // into the next; (1, 0) is 0x0CF307.
    const unsigned i = y * 5 + x;
    return (i * 12) << 16 | (255 - i * 12) << 8 | (i * 7);
}

// 8 x 8 in four quadrants.
inline uint32_t quadColor(unsigned x, unsigned y)
{
    static const uint32_t colors[4] = {0xFF0000, 0x0000FF, 0xFFFFFF, 0x000000};
    // (5, 6) gives 1 * 2 + 1 = 3, the black quadrant at the bottom right.
    return colors[(y / 4) * 2 + x / 4];
}

// For indexed pictures, where getPixel returns the palette index; the result is packed as
// 0xRRGGBB.
inline uint32_t paletteColor(const Kel::cImage& picture, unsigned x, unsigned y)
{
    Kel::cPalette palette;
    picture.getPalette(palette);
    unsigned char r, g, b;
    palette.getEntry(uint16_t(picture.getPixel(x, y)), r, g, b);
    return uint32_t(r) << 16 | g << 8 | b;
}

inline Bytes paletteBytes(const Kel::cImage& picture)
{
    Kel::cPalette palette;
    picture.getPalette(palette);
    Bytes bytes(Kel::cPalette::kBytes);
    palette.getPalette(bytes.data());
    return bytes;
}

struct HostileFile
{
    const char* name;
    Bytes file;
};

// Each file must fail and leave the picture that was there.
template <typename Reader>
void expectRejected(const std::vector<HostileFile>& files, unsigned flags = 0)
{
    for (const HostileFile& c : files) {
        // A new reader and a new marker for each file keep one load from affecting the next.
        Reader reader;
        Kel::cImage picture = marker();
        EXPECT_FALSE(load(reader, c.file, picture, flags)) << c.name;
        EXPECT_TRUE(isMarker(picture)) << c.name;
    }
}

} // namespace imageFileTesting
