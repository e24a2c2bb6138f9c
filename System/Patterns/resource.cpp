/*
 * Stamps a resource with the managers' shared access tick at construction and at each touch, and
 * supplies the default for arriving data, which takes nothing.
 */
#include "resource.h"

#include "logManager.h"
#include "resourceMgr.h"

namespace Kel {

cResource::cResource() : mLastAccess(cResourceManager::getResourceMgrTick())
{
}

cResource::cResource(const cResource& other) = default;
cResource& cResource::operator=(const cResource& other) = default;
cResource::~cResource() = default;

void cResource::touch()
{
    mLastAccess = cResourceManager::getResourceMgrTick();
}

bool cResource::stream_callback(MemMgr::MemBlk& block, eStreamCallback kind)
{
    mStreaming = false;
    if (LogManager::checkDefLogLevel(1))
        LogManager::defLevelMessage("cResource::stream_callback (%s)  File: %s Size: %d\n",
                                    kind == STREAM_FORCED ? "forced" : kind == STREAM_CACHED ? "cached" : "",
                                    mName.c_str(), static_cast<int>(block.size));
    // The resource stays unloaded, so the manager charges nothing for it.
    return false;
}

} // namespace Kel
