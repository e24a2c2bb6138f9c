/*
 * Moves the header in one fixed field order, which save and load must share. The calls' own
 * results are not looked at: the count is the distance the position moved, 4 + 1 + 3 + 4 + 29 * 4
 * = 128 for a whole header.
 */
#include "fileHeader.h"

#include <cstddef>

namespace Kel {

static_assert(offsetof(_sHeader, byte) == 4 && offsetof(_sHeader, bytes) == 5 && offsetof(_sHeader, word) == 8 &&
              offsetof(_sHeader, words) == 12);

unsigned int _sHeader::save(cFile& file) const
{
    const unsigned int before = file.tell();
    for (char c : tag)
        file.write(&c, 1);
    file.write(&byte, 1);
    for (uint8_t b : bytes)
        file.write(&b, 1);
    file.write(&word, 4);
    for (uint32_t w : words)
        file.write(&w, 4);
    return file.tell() - before;
}

unsigned int _sHeader::load(cFile& file)
{
    const unsigned int before = file.tell();
    for (char& c : tag)
        file.read(&c, 1);
    file.read(&byte, 1);
    for (uint8_t& b : bytes)
        file.read(&b, 1);
    file.read(&word, 4);
    for (uint32_t& w : words)
        file.read(&w, 4);
    return file.tell() - before;
}

} // namespace Kel
