// The update, stopping, fades and ducking. Placeholder bodies until they land;
// stopChannel is already whole because clips and shutdown rely on it.
#include "soundChannel.h"
#include "soundSystem.h"

namespace Kel {

void iSoundSystem::update(float) {}
bool iSoundSystem::stop(iSoundSource*, unsigned) { return false; }

bool iSoundSystem::stopChannel(unsigned id, unsigned fadeMs)
{
    iSoundChannel* channel = mInited ? channelInUse(id) : nullptr;
    if (!channel)
        return false;
    channel->stop(fadeMs);
    if (!mPaused && fadeMs != 0)
        return true;
    if (channel->hasDuckingRequested()) {
        if (mDuckingCounter)
            --mDuckingCounter;
        updateDucking();
    }
    if (!channel->is3DChannel())
        mFree2D51Channels.push_back(channel);
    else if (!isCrossfadeChannel(channel))
        mFree3DVoices.push_back(channel);
    mChannelsInUse[id] = nullptr;
    return true;
}

bool iSoundSystem::stopAll(unsigned) { return false; }
bool iSoundSystem::fadeIn(unsigned, float, unsigned, bool) { return false; }
bool iSoundSystem::fadeOut(unsigned, float, unsigned, bool) { return false; }
void iSoundSystem::waitForFade(unsigned) {}
bool iSoundSystem::updateDucking() { return false; }
bool iSoundSystem::isDuckingRequested() const { return mDuckingCounter != 0; }
bool iSoundSystem::destroyVorbis(iSoundVorbis*, unsigned) { return false; }
bool iSoundSystem::destroyVorbis(iSoundSource*, unsigned) { return false; }
bool iSoundSystem::destroyVorbis_work(iSoundVorbis*, unsigned) { return false; }
bool iSoundSystem::destroy3DStereo(iSound3DStereo*, unsigned) { return false; }
bool iSoundSystem::destroy3DStereo(iSoundSource*, unsigned) { return false; }
bool iSoundSystem::destroy3DSubwoofer(iSound3DSubwoofer*, unsigned) { return false; }
bool iSoundSystem::destroy3DSubwoofer(iSoundSource*, unsigned) { return false; }
bool iSoundSystem::destroySoundClip(iSoundClip*, unsigned) { return false; }
bool iSoundSystem::destroySoundClip(iSoundSource*, unsigned) { return false; }
void iSoundSystem::destroyPlayObjects() {}

} // namespace Kel
