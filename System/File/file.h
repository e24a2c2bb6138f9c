// cFile: the abstract byte stream behind every reader and writer of the library,
// with the typed little-endian reads and writes that fix its binary value formats.
// Owns nothing; a stream is used by one thread at a time.
// Nothing throws or logs: reads report false or a smaller count, writes the count
// accepted; a failed typed read leaves its target unchanged (the integer stream
// operators, read_vec3d and read_mat4d may have stored a part).
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace Kel {

class String;
class WString;

// The binary formats are little-endian and are moved with plain byte copies.
static_assert(std::endian::native == std::endian::little, "the byte streams assume a little-endian host");

enum eFileClass { FILE_CLASS_MEMORY = 0, FILE_CLASS_DISK = 1, FILE_CLASS_BIT = 2, FILE_CLASS_BIT_OLD = 3 };

// Completion of an asynchronous transfer: the bytes moved and the caller's user pointer.
using FileCallback = void (*)(unsigned int bytes, void* user);

class KEL_API cFile
{
public:
    cFile() = default;
    cFile(const cFile&) = default;
    cFile& operator=(const cFile&) = default;

    // Streams change owners between host and library (a cached stream deletes its
    // inner one), so every stream comes from the library's memory manager.
    static void* operator new(size_t bytes);
    static void operator delete(void* block);

    virtual ~cFile();
    virtual unsigned int read(void* buffer, unsigned int count) = 0;
    virtual unsigned int write(const void* buffer, unsigned int count) = 0;
    virtual unsigned int seek(unsigned int position) = 0;
    virtual unsigned int size() const = 0;
    virtual unsigned int tell() const = 0;
    virtual bool reserve(unsigned int bytes);
    virtual eFileClass getType() = 0;
    virtual bool async_read(void* buffer, unsigned int count, FileCallback callback, void* user);
    virtual bool async_write(const void* buffer, unsigned int count, FileCallback callback, void* user);

    // At or beyond the end: a position past the size must not keep a reader looping.
    bool eof() const { return tell() >= size(); }

    cFile& operator>>(int64_t& value);
    cFile& operator>>(int& value);
    cFile& operator>>(short& value);
    cFile& operator>>(char& value);
    cFile& operator>>(float& value);
    cFile& operator<<(int64_t value);
    cFile& operator<<(int value);
    cFile& operator<<(short value);
    cFile& operator<<(char value);
    cFile& operator<<(float value);

    bool read_8(char& value) { return read(&value, 1) == 1; }
    bool read_16(short& value) { return read(&value, 2) == 2; }
    bool read_32(int& value) { return read(&value, 4) == 4; }
    bool read_64(int64_t& value) { return read(&value, 8) == 8; }
    bool read_float(float& value);
    bool read_vec3d(D3DXVECTOR3& value);
    bool read_mat4d(D3DXMATRIX& value);
    // A 32-bit count, then the text; a count beyond what the stream still holds fails.
    bool read_string(String& value);
    bool read_wstring(WString& value);

    unsigned int write_8(char value) { return write(&value, 1); }
    unsigned int write_16(short value) { return write(&value, 2); }
    unsigned int write_32(int value) { return write(&value, 4); }
    unsigned int write_64(int64_t value) { return write(&value, 8); }
    unsigned int write_float(float value) { return write(&value, 4); }
    unsigned int write_vec3d(const D3DXVECTOR3& value);
    unsigned int write_mat4d(const D3DXMATRIX& value);
    unsigned int write_string(const String& value);
    unsigned int write_wstring(const WString& value);
};

} // namespace Kel
