// SoundSystemManager: keeps the sound plug-ins' SoundSystemFactory objects by
// type name and creates, registers and destroys the iSoundSystem objects the
// host asks for. It is a resource registry whose resources are sound systems:
// it owns every registered system (deleted through destroy) but no factory.
// Main thread only; Root makes the one instance. Unknown types are logged and
// give null.
#pragma once

#include "factoryObj.h"
#include "kelExport.h"
#include "kelString.h"
#include "resourceMgr.h"
#include "singleton.h"

#include <map>

namespace Kel {

class iSoundSystem;

class KEL_API SoundSystemFactory : public FactoryObj<iSoundSystem>
{
public:
    SoundSystemFactory() = default;
    SoundSystemFactory(const SoundSystemFactory&) = default;
    SoundSystemFactory& operator=(const SoundSystemFactory&) = default;
    ~SoundSystemFactory() override = default;
};

class KEL_API SoundSystemManager : public cResourceManager, public tSingleton<SoundSystemManager>
{
public:
    SoundSystemManager();
    ~SoundSystemManager() override;
    SoundSystemManager(const SoundSystemManager&) = delete;
    SoundSystemManager& operator=(const SoundSystemManager&) = delete;

    // The first factory of a type name stays.
    void addSoundSystemFactory(SoundSystemFactory* factory);
    // An already registered name gives that system, whatever its type.
    iSoundSystem* load(const String& name, const String& type, ePriority priority = PRIORITY_IMMEDIATE);
    void unload(iSoundSystem* system);

    void destroy(cResource* resource) override;

    using tSingleton<SoundSystemManager>::Instance;
    using tSingleton<SoundSystemManager>::InstanceActive;

private:
    std::map<String, SoundSystemFactory*> mFactories;
    // Every system this manager made, by its exact name.
    std::map<String, iSoundSystem*> mSystems;
};

extern template class tSingleton<SoundSystemManager>;

} // namespace Kel
