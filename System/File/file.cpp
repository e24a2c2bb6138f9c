/*
 * Builds the typed layer on the virtual calls read and write, so a derived stream gets scalars,
 * vectors, matrices and texts by supplying raw byte transfers. Vectors and matrices are runs of
 * 4-byte floats; texts are a 32-bit count of units followed by the units without a terminator. The
 * default asynchronous calls are plain transfers that finish before they return.
 */
#include "file.h"

#include "kelString.h"

#include "MemMgr.h"

#include <climits>
#include <new>

namespace Kel {

void* cFile::operator new(size_t bytes)
{
    if (void* block = MemMgr::std_alloc(bytes, 0))
        return block;
    // A plain operator new may not return null: the constructor would run on it.
    throw std::bad_alloc();
}

void cFile::operator delete(void* block)
{
    MemMgr::std_free(block, 0);
}

cFile::~cFile() = default;

bool cFile::reserve(unsigned int)
{
    return false;
}

bool cFile::async_read(void* buffer, unsigned int count, FileCallback callback, void* user)
{
    // The callback runs on the calling thread before this returns. A short transfer still gives
    // true, so it shows in the count alone.
    const unsigned int moved = read(buffer, count);
    if (callback)
        callback(moved, user);
    return true;
}

bool cFile::async_write(const void* buffer, unsigned int count, FileCallback callback, void* user)
{
    const unsigned int moved = write(buffer, count);
    if (callback)
        callback(moved, user);
    return true;
}

cFile& cFile::operator>>(int64_t& value)
{
    // The count is dropped, so a short read goes unnoticed here; read_64 reports it.
    read(&value, 8);
    return *this;
}

cFile& cFile::operator>>(int& value)
{
    read(&value, 4);
    return *this;
}

cFile& cFile::operator>>(short& value)
{
    read(&value, 2);
    return *this;
}

cFile& cFile::operator>>(char& value)
{
    read(&value, 1);
    return *this;
}

cFile& cFile::operator>>(float& value)
{
    read_float(value);
    return *this;
}

cFile& cFile::operator<<(int64_t value)
{
    write(&value, 8);
    return *this;
}

cFile& cFile::operator<<(int value)
{
    write(&value, 4);
    return *this;
}

cFile& cFile::operator<<(short value)
{
    write(&value, 2);
    return *this;
}

cFile& cFile::operator<<(char value)
{
    write(&value, 1);
    return *this;
}

cFile& cFile::operator<<(float value)
{
    write(&value, 4);
    return *this;
}

bool cFile::read_float(float& value)
{
    float temporary;
    if (read(&temporary, 4) != 4)
        return false;
    value = temporary;
    return true;
}

bool cFile::read_vec3d(D3DXVECTOR3& value)
{
    // Stops at the first failure: with 8 bytes left, x and y are stored and z keeps its value.
    return read_float(value.x) && read_float(value.y) && read_float(value.z);
}

bool cFile::read_mat4d(D3DXMATRIX& value)
{
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned column = 0; column < 4; ++column)
            if (!read_float(value.m[row][column]))
                return false;
    return true;
}

unsigned int cFile::write_vec3d(const D3DXVECTOR3& value)
{
    return write_float(value.x) + write_float(value.y) + write_float(value.z);
}

unsigned int cFile::write_mat4d(const D3DXMATRIX& value)
{
    unsigned int written = 0;
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned column = 0; column < 4; ++column)
            written += write_float(value.m[row][column]);
    return written;
}

namespace {

// A count of units, then their bytes; false leaves the target untouched.
template <typename Text>
bool readCounted(cFile& file, Text& value)
{
    using Unit = typename Text::value_type;
    constexpr unsigned int kStackUnits = 1024;
    int count = 0;
    if (!file.read_32(count))
        return false;
    // A negative count turns into a huge one, -1 into 4294967295, and then has to pass the same
    // check against the remaining bytes.
    const unsigned int units = static_cast<unsigned int>(count);
    if (units == 0) {
        value.clear();
        return true;
    }
    // Counted in 64 bits, so a hostile count cannot wrap where size_t has 32;
    // checked against what remains before anything is allocated.
    const uint64_t bytes = uint64_t(units) * sizeof(Unit);
    const unsigned int position = file.tell();
    const unsigned int length = file.size();
    // The position is compared first, since length - position would wrap for a position past the
    // end. With 6 bytes left, a String count of 7 fails here, after the count itself has been
    // consumed.
    if (position > length || bytes > length - position || bytes > SIZE_MAX - sizeof(Unit))
        return false;
    Unit stackBuffer[kStackUnits];
    Unit* buffer = stackBuffer;
    if (units >= kStackUnits) {
        buffer = static_cast<Unit*>(memmgr_malloc(size_t(bytes) + sizeof(Unit)));
        if (!buffer)
            return false;
    }
    // Read into a separate buffer, so a short read cannot leave half a text in value.
    const bool complete = file.read(buffer, static_cast<unsigned int>(bytes)) == bytes;
    if (complete)
        value.assign(buffer, units);
    if (buffer != stackBuffer)
        memmgr_free(buffer);
    return complete;
}

} // namespace

bool cFile::read_string(String& value)
{
    return readCounted(*this, value);
}

bool cFile::read_wstring(WString& value)
{
    return readCounted(*this, value);
}

unsigned int cFile::write_string(const String& value)
{
    // The count is stored signed, so a longer text is refused before a byte goes out. An empty
    // text writes just its count and returns 4.
    if (value.size() > INT_MAX)
        return 0;
    const unsigned int count = static_cast<unsigned int>(value.size());
    unsigned int written = write_32(static_cast<int>(count));
    if (count)
        written += write(value.data(), count);
    return written;
}

unsigned int cFile::write_wstring(const WString& value)
{
    // Halved so that count * 2, the byte length, stays within int range as well.
    if (value.size() > INT_MAX / 2)
        return 0;
    const unsigned int count = static_cast<unsigned int>(value.size());
    unsigned int written = write_32(static_cast<int>(count));
    if (count)
        written += write(value.data(), count * 2);
    return written;
}

} // namespace Kel
