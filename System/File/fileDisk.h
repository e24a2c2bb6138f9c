// cFileDisk: a stream over a disk file of the C runtime's buffered file functions.
// Owns its file handle exclusively (not copyable); the destructor closes it.
// One thread at a time. Failures give 0 or false; seek gives 0 on success and
// non-zero on failure (no open file included); close is false when the bytes
// did not all reach the file.
// OPEN_REPLACE saves a named file whole or not at all: the bytes go to a new
// file beside it, which only a successful close puts in its place; a failed
// close, or destroying the stream without closing it, leaves the old file.
#pragma once

#include "file.h"

#include <cstdio>

namespace os {
struct FileReplacement;
}

namespace Kel {

class cFileMem;

class KEL_API cFileDisk : public cFile
{
public:
    enum eOpenMode { OPEN_READ = 0, OPEN_READWRITE = 1, OPEN_WRITE = 2, OPEN_REPLACE = 3 };

    cFileDisk() = default;
    cFileDisk(const char* path, eOpenMode mode) { open(path, mode); }
    cFileDisk(const cFileDisk&) = delete;
    cFileDisk& operator=(const cFileDisk&) = delete;

    ~cFileDisk() override;
    unsigned int read(void* buffer, unsigned int count) override;
    unsigned int write(const void* buffer, unsigned int count) override;
    unsigned int seek(unsigned int position) override;
    unsigned int size() const override;
    unsigned int tell() const override;
    eFileClass getType() override { return FILE_CLASS_DISK; }
    virtual unsigned int write(const cFileMem& content);

    bool open(const char* path, eOpenMode mode);
    bool close();
    bool isOpen() const { return mFile != nullptr; }

private:
    std::FILE* mFile = nullptr;
    os::FileReplacement* mReplacement = nullptr;
};

} // namespace Kel
