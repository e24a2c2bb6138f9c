#include "imageIO_ico.h"

#include "image.h"
#include "imageBytes.h"

#include <vector>
#include <utility>

namespace Kel {

using namespace imageBytes;

namespace {

constexpr size_t kDirectoryBytes = 6;
constexpr size_t kEntryBytes = 16;
constexpr size_t kInfoBytes = 40;

struct sHeaderICO_dir
{
    uint16_t reserved, type, count;
};

// Of an entry only the image offset is used.
struct sHeaderICO_dirEntry
{
    uint32_t imageOffset;
};

int read_header(cFile& file, sHeaderICO_dir& directory, std::vector<sHeaderICO_dirEntry>& entries)
{
    if (!file.size())
        return 0;
    const unsigned start = file.tell();
    unsigned char bytes[kDirectoryBytes];
    bool good = readExact(file, bytes, sizeof bytes);
    if (good) {
        directory = {le16(bytes), le16(bytes + 2), le16(bytes + 4)};
        const size_t listBytes = kEntryBytes * directory.count;
        good = directory.reserved == 0 && (directory.type == 1 || directory.type == 2) &&
               remaining(file) >= listBytes;
        std::vector<unsigned char> list(good ? listBytes : 0);
        good = good && readExact(file, list.data(), listBytes);
        if (good) {
            entries.resize(directory.count);
            for (size_t i = 0; i < directory.count; ++i)
                entries[i].imageOffset = le32(list.data() + kEntryBytes * i + 12);
        }
    }
    file.seek(start);
    return good ? 1 : 0;
}

} // namespace

bool cIO_ico::load(cFile& file, cImage& picture, unsigned index)
{
    sHeaderICO_dir directory;
    std::vector<sHeaderICO_dirEntry> entries;
    const size_t start = file.tell();
    unsigned char info[kInfoBytes];
    if (!read_header(file, directory, entries) || index >= entries.size() ||
        !seekTo(file, start + entries[index].imageOffset) || !readExact(file, info, sizeof info))
        return false;
    // Only uncompressed bitmaps with the 40-byte header are read: a PNG image
    // or another header would be misread as one.
    const uint32_t infoSize = le32(info), compression = le32(info + 16), colorsUsed = le32(info + 32);
    const int64_t width = int32_t(le32(info + 4));
    // The height counts the bitmap and its mask.
    const int64_t height = int32_t(le32(info + 8)) / 2;
    const unsigned bits = le16(info + 14);
    if (infoSize != kInfoBytes || compression != 0 || (bits != 4 && bits != 8) || !fitsSide(width) ||
        !fitsSide(height) || colorsUsed > (1u << bits))
        return false;
    const size_t rowBytes = (bits * size_t(width) + 7) / 8;
    const size_t paddedRow = (rowBytes + 3) / 4 * 4;
    // The colour table holds the colours used, or all the depth gives.
    const size_t colors = colorsUsed ? colorsUsed : size_t(1) << bits;
    const size_t bitmapBytes = paddedRow * size_t(height);
    // The mask after the bitmap changes no index, so it is not read.
    if (remaining(file) < colors * 4 + bitmapBytes)
        return false;
    std::vector<unsigned char> table(colors * 4), bitmap(bitmapBytes);
    cImage result;
    if (!readExact(file, table.data(), table.size()) || !readExact(file, bitmap.data(), bitmap.size()) ||
        !result.setCanvas(cPixelFormat(PF_P8), uint16_t(width), uint16_t(height)))
        return false;
    cPalette palette;
    for (size_t i = 0; i < colors; ++i)
        palette.setEntry(uint16_t(i), table[4 * i + 2], table[4 * i + 1], table[4 * i]);
    palette.swapRedAndBlue();
    result.setPalette(palette);
    // Rows are stored bottom-up.
    for (size_t r = 0; r < size_t(height); ++r) {
        const unsigned char* source = bitmap.data() + r * paddedRow;
        unsigned char* target = result.getData() + (size_t(height) - 1 - r) * result.getPitch();
        for (size_t x = 0; x < size_t(width); ++x)
            target[x] = bits == 8 ? source[x] : (source[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    }
    picture = std::move(result);
    return true;
}

} // namespace Kel
