/*
 * Moves a chunk record to or from a stream in one fixed field order, so save and load must change
 * together. The count comes from the stream's position before and after, 2 + 2 + 4 + 4 + 4 = 16
 * for a whole record.
 */
#include "fileChunk.h"

#include <cstddef>

namespace Kel {

static_assert(offsetof(_sFile_chunk, reserved0) == 2 && offsetof(_sFile_chunk, first) == 4 &&
              offsetof(_sFile_chunk, second) == 8 && offsetof(_sFile_chunk, reserved1) == 12);

unsigned int _sFile_chunk::save(cFile& file) const
{
    const unsigned int before = file.tell();
    file.write(&id, 2);
    file.write(&reserved0, 2);
    file.write(&first, 4);
    file.write(&second, 4);
    file.write(&reserved1, 4);
    return file.tell() - before;
}

unsigned int _sFile_chunk::load(cFile& file)
{
    const unsigned int before = file.tell();
    file.read(&id, 2);
    file.read(&reserved0, 2);
    file.read(&first, 4);
    file.read(&second, 4);
    file.read(&reserved1, 4);
    return file.tell() - before;
}

} // namespace Kel
