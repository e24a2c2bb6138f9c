/*
 * Puts the stream interface over a C runtime file handle, opened directly or taken from a
 * replacement. While mReplacement is set it decides how the file ends: close commits it, the
 * destructor abandons it, and neither calls fclose on mFile. Reading, writing and seeking use
 * mFile the same way in both cases.
 */
#include "fileDisk.h"

#include "fileHelpers.h"
#include "fileMem.h"

#include <climits>

namespace Kel {

namespace {

// Lengths and positions arrive as 64-bit values, but the stream interface counts in unsigned int:
// -1 becomes 0 and 5000000000 becomes 4294967295.
unsigned int clampToUnsigned(int64_t value)
{
    if (value < 0)
        return 0;
    return value > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(value);
}

} // namespace

cFileDisk::~cFileDisk()
{
    // An unfinished replacement must not pass for the saved file.
    if (mReplacement)
        os::abandonReplace(mReplacement);
    else
        close();
}

bool cFileDisk::open(const char* path, eOpenMode mode)
{
    // Whatever is still open is finished first, so a pending replacement is committed before the
    // new path is opened.
    close();
    switch (mode) {
    case OPEN_READ:
        mFile = os::openFile(path, "rb");
        break;
    case OPEN_READWRITE:
        // "rb+" keeps the content but fails on a missing file, so that file is created empty with
        // "wb+" and then opened again as "rb+".
        mFile = os::openFile(path, "rb+");
        if (!mFile) {
            if (std::FILE* created = os::openFile(path, "wb+")) {
                std::fclose(created);
                mFile = os::openFile(path, "rb+");
            }
        }
        break;
    case OPEN_WRITE:
        mFile = os::openFile(path, "wb");
        break;
    case OPEN_REPLACE:
        mReplacement = os::beginReplace(path);
        mFile = os::replacementStream(mReplacement);
        break;
    default:
        return false;
    }
    return mFile != nullptr;
}

bool cFileDisk::close()
{
    bool closed = true;
    if (mReplacement)
        closed = os::commitReplace(mReplacement);
    else if (mFile) {
        // A write error the caller let pass, or the flush in fclose, is where a full disk shows.
        const bool clean = !std::ferror(mFile);
        // fclose stands first in the condition, so the handle is released even after an earlier
        // write error.
        closed = std::fclose(mFile) == 0 && clean;
    }
    mReplacement = nullptr;
    mFile = nullptr;
    return closed;
}

unsigned int cFileDisk::read(void* buffer, unsigned int count)
{
    if (!mFile || !buffer)
        return 0;
    // The C runtime needs a positioning call between a write and a read.
    std::fseek(mFile, 0, SEEK_CUR);
    return static_cast<unsigned int>(std::fread(buffer, 1, count, mFile));
}

unsigned int cFileDisk::write(const void* buffer, unsigned int count)
{
    if (!mFile || !buffer)
        return 0;
    std::fseek(mFile, 0, SEEK_CUR);
    // A partial write also counts as 0, although the position may have moved.
    return std::fwrite(buffer, 1, count, mFile) == count ? count : 0;
}

unsigned int cFileDisk::write(const cFileMem& content)
{
    return write(content.getData(), content.size());
}

unsigned int cFileDisk::seek(unsigned int position)
{
    if (!mFile)
        return 1;
    return os::seekFile(mFile, position) ? 0 : 1;
}

unsigned int cFileDisk::size() const
{
    return mFile ? clampToUnsigned(os::fileLength(mFile)) : 0;
}

unsigned int cFileDisk::tell() const
{
    return mFile ? clampToUnsigned(os::tellFile(mFile)) : 0;
}

} // namespace Kel
