/*
 * Keeps 256 colours as one flat byte array that the setters, getters, searches and file routines
 * index directly as three bytes per entry. Whole-table copies move the array as it is, while the
 * entry routines work on one colour and ignore an index past the end. Saving builds the complete
 * file in memory before handing it over for replacement, and loading reads into local buffers
 * first, so the array changes only after every check has passed.
 */
#include "palette.h"

#include "fileHelpers.h"
#include "textFile.h"

#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace Kel {

namespace {

// The header and 256 four-byte entries take 24 + 1024 = 1048 bytes; the other four stay zero at
// the end of a saved file.
constexpr size_t kMsPalSize = 1052;
constexpr size_t kMsPalHeader = 24;

// Writes the low byte first whatever the machine's byte order: 1044 (0x414) becomes 14 04 00 00 in
// hex.
void put32(unsigned char* p, uint32_t v)
{
    for (unsigned i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Replaces the file whole: any failure leaves the old one.
bool writeFile(const char* path, const void* bytes, size_t size)
{
    return path && os::replaceFile(path, bytes, size);
}

} // namespace

cPalette::cPalette()
{
    resetPalette();
}

cPalette::cPalette(const unsigned char* bytes)
{
    setPalette(bytes);
}

cPalette::cPalette(const unsigned char (*entries)[3])
{
    setPalette(entries);
}

// The source must hold all 768 bytes and must not overlap this palette; there is no null check.
void cPalette::setPalette(const unsigned char* bytes)
{
    memcpy(mData, bytes, kBytes);
}

void cPalette::setPalette(const unsigned char (*entries)[3])
{
    memcpy(mData, entries, kBytes);
}

void cPalette::getPalette(unsigned char* bytes) const
{
    memcpy(bytes, mData, kBytes);
}

void cPalette::getPalette(unsigned char (*entries)[3]) const
{
    memcpy(entries, mData, kBytes);
}

void cPalette::resetPalette()
{
    memset(mData, 0, kBytes);
}

void cPalette::setDefaultGrayscale()
{
    for (unsigned i = 0; i < kEntries; ++i)
        memset(mData + 3 * i, int(i), 3);
}

void cPalette::swapRedAndBlue()
{
    for (unsigned i = 0; i < kEntries; ++i) {
        const unsigned char red = mData[3 * i];
        mData[3 * i] = mData[3 * i + 2];
        mData[3 * i + 2] = red;
    }
}

// A caller holding blue, green, red passes them in that order and getEntry gives them back by
// name: setEntry(5, 10, 20, 30) stores 30, 20, 10 at bytes 15 to 17, read as red 30, green 20,
// blue 10.
void cPalette::setEntry(uint16_t index, unsigned char first, unsigned char second, unsigned char third)
{
    if (index >= kEntries)
        return;
    mData[3 * index] = third;
    mData[3 * index + 1] = second;
    mData[3 * index + 2] = first;
}

// With an index of 256 or more the three outputs keep their old values, so callers should set them
// beforehand.
void cPalette::getEntry(uint16_t index, unsigned char& red, unsigned char& green, unsigned char& blue) const
{
    if (index >= kEntries)
        return;
    red = mData[3 * index];
    green = mData[3 * index + 1];
    blue = mData[3 * index + 2];
}

// Searches all 256 entries, the last included, and gives the lowest index among duplicates; index
// is untouched when nothing matches.
bool cPalette::findColor(unsigned char red, unsigned char green, unsigned char blue, uint16_t& index) const
{
    for (unsigned i = 0; i < kEntries; ++i)
        if (mData[3 * i] == red && mData[3 * i + 1] == green && mData[3 * i + 2] == blue) {
            index = uint16_t(i);
            return true;
        }
    return false;
}

// Compares squared distances over the three channels. An exact match returns at once; otherwise
// the strict comparison keeps the lowest index on a tie. The colour key without an exact match
// gives 0, since no candidate is ever recorded for it.
unsigned char cPalette::findNearestColor(unsigned red, unsigned green, unsigned blue) const
{
    const bool colorKey = red == 0 && green == 255 && blue == 0;
    // The query may be any unsigned value: one square fits in 64 bits, the sum
    // of three needs the carries kept apart (32-bit targets have no 128-bit type).
    struct Wide {
        uint64_t carries = 0, low = 0;
        void add(uint64_t term)
        {
            low += term;
            // An unsigned sum that wrapped is smaller than the term just added, which is how a
            // carry shows.
            carries += low < term;
        }
        // The defaulted comparison goes in declaration order, so carries must stay declared before
        // low.
        auto operator<=>(const Wide&) const = default;
    };
    bool found = false;
    Wide best;
    unsigned char bestIndex = 0;
    const auto square = [](unsigned query, unsigned char entry) {
        // Subtracting the smaller from the larger keeps the unsigned difference from wrapping.
        const uint64_t d = query >= entry ? query - entry : entry - query;
        return d * d;
    };
    for (unsigned i = 0; i < kEntries - 1; ++i) {
        Wide distance;
        distance.add(square(red, mData[3 * i]));
        distance.add(square(green, mData[3 * i + 1]));
        distance.add(square(blue, mData[3 * i + 2]));
        if (distance == Wide{})
            return static_cast<unsigned char>(i);
        if (!colorKey && (!found || distance < best)) {
            found = true;
            best = distance;
            bestIndex = static_cast<unsigned char>(i);
        }
    }
    return bestIndex;
}

bool cPalette::loadJascPal(const char*)
{
    return false;
}

bool cPalette::saveJascPal(const char* path) const
{
    std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
    char line[32];
    for (unsigned i = 0; i < kEntries; ++i) {
        // The longest line, "255 255 255" with its line end, is 13 characters, so the buffer never
        // cuts one short.
        const int n = std::snprintf(line, sizeof line, "%d %d %d\r\n", mData[3 * i], mData[3 * i + 1], mData[3 * i + 2]);
        text.append(line, size_t(n));
    }
    return writeFile(path, text.data(), text.size());
}

bool cPalette::loadMsPal(const char* path)
{
    if (!path)
        return false;
    std::FILE* file = os::openTextFile(path, "rb");
    if (!file)
        return false;
    unsigned char header[kMsPalHeader];
    unsigned char entries[kEntries * 4];
    // The conditions run in order, so the entries are read only once the header has matched. Bytes
    // 22 and 23, low byte first, give the entry count 256.
    const bool read = std::fread(header, 1, sizeof header, file) == sizeof header &&
                      memcmp(header, "RIFF", 4) == 0 && memcmp(header + 8, "PAL ", 4) == 0 &&
                      memcmp(header + 12, "data", 4) == 0 && header[20] == 0x00 &&
                      header[21] == 0x03 && header[22] == 0x00 && header[23] == 0x01 &&
                      std::fread(entries, 1, sizeof entries, file) == sizeof entries;
    std::fclose(file);
    if (!read)
        return false;
    // Each entry is red, green, blue and a flags byte that colours do not need.
    for (unsigned i = 0; i < kEntries; ++i)
        memcpy(mData + 3 * i, entries + 4 * i, 3);
    return true;
}

bool cPalette::saveMsPal(const char* path) const
{
    // Zeroing the buffer also sets each entry's flags byte, which the copy loop below skips.
    unsigned char file[kMsPalSize] = {};
    memcpy(file, "RIFF", 4);
    put32(file + 4, uint32_t(kMsPalSize - 8));
    memcpy(file + 8, "PAL ", 4);
    memcpy(file + 12, "data", 4);
    put32(file + 16, uint32_t(kMsPalSize - 20));
    file[20] = 0x00;
    file[21] = 0x03;
    file[22] = 0x00;
    file[23] = 0x01;
    for (unsigned i = 0; i < kEntries; ++i)
        memcpy(file + kMsPalHeader + 4 * i, mData + 3 * i, 3);
    return writeFile(path, file, sizeof file);
}

} // namespace Kel
