/*
 * Finds codecs by type name through two maps with the same keys. The constructor and addFactory
 * fill mFactories, while getCodec fills mCodecs on demand, so a codec nobody asks for is never
 * made. Pointers from getCodec die when the manager is destroyed or assigned to.
 */
#include "codecManager.h"

#include "codecFactory.h"
#include "logManager.h"

namespace Kel {

template class tSingleton<CodecManager>;

CodecManager::CodecManager()
{
    addFactory(&gCodecMtfFactory);
    addFactory(&gCodecHuffmanFactory);
    addFactory(&gCodecLz77Factory);
    addFactory(&gCodecLzwFactory);
    addFactory(&gCodecZipFactory);
}

CodecManager::CodecManager(const CodecManager& other) : tSingleton<CodecManager>(other), mFactories(other.mFactories)
{
}

CodecManager& CodecManager::operator=(const CodecManager& other)
{
    // Self-assignment would otherwise delete codecs that callers still hold.
    if (this != &other) {
        releaseCodecs();
        mFactories = other.mFactories;
    }
    return *this;
}

CodecManager::~CodecManager()
{
    releaseCodecs();
    mFactories.clear();
}

void CodecManager::releaseCodecs()
{
    // An entry may be null after a failed creation; deleting null does nothing.
    for (auto& entry : mCodecs)
        delete entry.second;
    mCodecs.clear();
}

void CodecManager::addFactory(CodecFactory* factory)
{
    if (!factory)
        return;
    const String type = factory->getType();
    mFactories.emplace(type, factory);
    logMessage("Codec type '" + type + "' registered.\n", 2);
}

iCodec* CodecManager::getCodec(const String& name)
{
    // Made codecs are searched first, so a name reaches its factory only once, even if creation
    // failed.
    const auto made = mCodecs.find(name);
    if (made != mCodecs.end())
        return made->second;
    const auto factory = mFactories.find(name);
    if (factory == mFactories.end()) {
        logMessage("Codec type '" + name + "' Unknown!\n", 2);
        return nullptr;
    }
    iCodec* codec = factory->second->create(name);
    mCodecs.emplace(name, codec);
    return codec;
}

} // namespace Kel
