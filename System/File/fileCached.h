// cFileCached: one cache window in front of another stream, so that small reads
// and writes become whole-window transfers, plus an asynchronous read that serves
// what the window holds at once and asks the inner stream for the rest.
// Owns the inner stream (deleted by the destructor) and the window buffer; not
// copyable. One thread at a time; the four asynchronous request slots are shared
// by every cached stream of the process and take no lock.
// A stream without a window (a cache size of 0, no memory, no inner stream)
// moves nothing: reads and writes give 0.
#pragma once

#include "file.h"

#include <cstdint>

namespace Kel {

class KEL_API cFileCached : public cFile
{
public:
    static constexpr unsigned int kRequestSlots = 4;

    cFileCached(cFile* inner, unsigned int cacheSize, unsigned int startPosition = 0);
    cFileCached(const cFileCached&) = delete;
    cFileCached& operator=(const cFileCached&) = delete;

    ~cFileCached() override;
    unsigned int read(void* buffer, unsigned int count) override;
    unsigned int write(const void* buffer, unsigned int count) override;
    unsigned int seek(unsigned int position) override;
    // The inner stream's size, or the window's end where bytes written to it pass that.
    unsigned int size() const override;
    unsigned int tell() const override { return mPosition; }
    using cFile::async_read;
    virtual bool async_read(void* buffer, unsigned int position, unsigned int count, FileCallback callback,
                            void* user);

    cFile* getInner() const { return mInner; }
    // Requests of all cached streams still waiting for their inner stream.
    static unsigned int outstandingRequests();

private:
    static void completeRequest(unsigned int bytes, void* slot);

    void writeBack();
    void emptyWindowAt(unsigned int position);
    bool inWindow(unsigned int position) const { return mStart <= position && position < mEnd; }

    cFile* mInner;
    uint8_t* mWindow = nullptr;
    unsigned int mCacheSize;
    unsigned int mStart = 0;
    unsigned int mEnd = 0;
    unsigned int mPosition;
    bool mModified = false;
};

} // namespace Kel
