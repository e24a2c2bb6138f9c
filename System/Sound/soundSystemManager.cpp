/*
 * Opens sound systems by name through factories registered by type, and hands back the open one
 * when a name is asked for again. load looks in the base registry and then in mSystems before it
 * runs a factory, so the factories must be added first. A system enters mSystems once Register has
 * accepted it, and destroy takes it out again before deleting it.
 */
#include "soundSystemManager.h"

#include "logManager.h"
#include "soundSystem.h"
#include "startup.h"

namespace Kel {

template class tSingleton<SoundSystemManager>;

namespace {

void logFactory(const String& type, const char* what)
{
    if (LogManager::InstanceActive())
        LogManager::Instance().logMessage("SoundSystemFactory type '" + type + what, 2);
}

} // namespace

SoundSystemManager::SoundSystemManager() : cResourceManager(kResourceDataContext, 0) {}

SoundSystemManager::~SoundSystemManager()
{
    // Must run here: once the base destructor is running, the destroy override and mSystems are
    // gone.
    unloadAndDestroyAll();
    mFactories.clear();
}

void SoundSystemManager::addSoundSystemFactory(SoundSystemFactory* factory)
{
    if (!factory)
        return;
    mFactories.emplace(factory->getType(), factory);
    logFactory(factory->getType(), "' registered.\n");
}

iSoundSystem* SoundSystemManager::load(const String& name, const String& type, ePriority priority)
{
    if (cResource* existing = getByName(name, false))
        return static_cast<iSoundSystem*>(existing);
    // The registry keys a system under its name as given but looks names up
    // normalised, so a name with capitals would otherwise open a second device.
    if (const auto held = mSystems.find(name); held != mSystems.end())
        return held->second;
    const auto found = mFactories.find(type);
    if (found == mFactories.end()) {
        logFactory(type, "' Unknown!\n");
        return nullptr;
    }
    iSoundSystem* system = found->second->create(name);
    if (!system)
        return nullptr;
    if (!Register(system, priority))
        return nullptr;
    mSystems[system->getName()] = system;
    return system;
}

void SoundSystemManager::unload(iSoundSystem* system)
{
    if (system)
        unloadAndDestroyResource(system);
}

void SoundSystemManager::destroy(cResource* resource)
{
    if (!resource)
        return;
    for (auto held = mSystems.begin(); held != mSystems.end(); ++held)
        if (held->second == resource) {
            // Erased before the delete, so that load cannot return a dead pointer. The iterator is
            // invalid after erase, hence the break.
            mSystems.erase(held);
            break;
        }
    delete resource;
}

} // namespace Kel
