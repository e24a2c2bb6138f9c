// Base of everything the engine loads by name. A resource belongs to the
// cResourceManager it is registered with, which loads, unloads and destroys it
// and charges what it holds to its memory budget. Main thread only.
// Loading fails by returning false; nothing here throws.
#pragma once

#include "kelExport.h"
#include "kelString.h"
#include "priority.h"

#include "MemMgr.h"

#include <cstdint>

namespace Kel {

// The kind of data handed to stream_callback.
enum eStreamCallback : unsigned
{
    STREAM_CACHED = 1,   // arrived through the streaming manager
    STREAM_FORCED = 4,   // read at once because no streaming manager took the request
};

class KEL_API cResource
{
public:
    cResource();
    cResource(const cResource& other);
    cResource& operator=(const cResource& other);
    virtual ~cResource();

    virtual unsigned getSize() const { return mSize; }
    // Least recently used first.
    virtual bool operator<(const cResource& other) const { return mLastAccess < other.mLastAccess; }
    virtual int getLoadBalanceFactor() const { return 1; }

    const String& getName() const { return mName; }
    const String& getFactoryName() const { return mFactoryName; }
    int64_t getLastAccess() const { return mLastAccess; }
    bool isLoaded() const { return mLoaded; }
    bool isStreaming() const { return mStreaming; }
    unsigned getRefCount() const { return mRefCount; }
    void incRefCount() { ++mRefCount; }
    // Stays at 0 rather than wrapping.
    void decRefCount()
    {
        if (mRefCount)
            --mRefCount;
    }
    void touch();

protected:
    // Synchronous load of the resource's own data; false when it has none.
    virtual bool load() { return false; }
    virtual void unload() {}
    // Data of the resource's file arrived. The block is released when this
    // returns, so an override copies what it keeps, sets its size and marks
    // itself loaded.
    virtual bool stream_callback(MemMgr::MemBlk& block, eStreamCallback kind);

    void setName(const String& name) { mName = name; }

    String mName;
    String mFactoryName;
    unsigned mLastAccess;
    unsigned mSize = 0;
    unsigned mRefCount = 0;
    bool mLoaded = false;
    bool mStreaming = false;

    friend class cResourceManager;
};

} // namespace Kel
