// Registers the "OPENAL" sound system type with the sound system manager.
#include "openalSoundSystem.h"

#include "soundSystemManager.h"

namespace {

kelOpenAL::OpenALSoundFactory gFactory;

} // namespace

extern "C" __attribute__((visibility("default"))) void dllStartPlugin()
{
    if (Kel::SoundSystemManager::InstanceActive())
        Kel::SoundSystemManager::Instance().addSoundSystemFactory(&gFactory);
}

// Root deletes the manager, and with it every sound system and its device,
// before the plug-ins stop: nothing is left to close here.
extern "C" __attribute__((visibility("default"))) void dllStopPlugin()
{
}
