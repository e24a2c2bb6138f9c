#include "soundClip.h"

#include "soundChannel.h"
#include "soundSource.h"
#include "soundSystem.h"

namespace Kel {

iSoundClip::iSoundClip(iSoundSystem* system, iSoundChannel* channel, bool multichannel)
    : mSystem(system), mChannel(channel), mValid(system && channel), mMultiChannelClip(mValid && multichannel) {}
iSoundClip::iSoundClip(const iSoundClip& other) { copyFrom(other); }
iSoundClip& iSoundClip::operator=(const iSoundClip& other) { if (this != &other) copyFrom(other); return *this; }
iSoundClip::~iSoundClip() = default;
void iSoundClip::copyFrom(const iSoundClip&) {}
bool iSoundClip::open(iSoundSource*, unsigned) { return false; }
void iSoundClip::close() {}
bool iSoundClip::isOpened() const { return mOpened; }
bool iSoundClip::isPlaying() const { return false; }
bool iSoundClip::isFinished() const { return true; }
bool iSoundClip::alreadyPlayed() const { return false; }
bool iSoundClip::play() { return false; }
void iSoundClip::update(float) {}
void iSoundClip::stop(unsigned) {}
void iSoundClip::setPause(bool, bool) {}
bool iSoundClip::setSpeakerSettings(bool, bool, bool) { return false; }
float iSoundClip::getTime() const { return mTime; }
void iSoundClip::setTime(float seconds) { mTime = seconds; }
bool iSoundClip::write(const uint8_t*, unsigned) { return false; }
unsigned iSoundClip::getWriteable() const { return 0; }
unsigned iSoundClip::getReadable() const { return 0; }
void iSoundClip::setVolume1(float) {}
float iSoundClip::getVolume1() const { return 1.0f; }
void iSoundClip::setVolume2(float) {}
float iSoundClip::getVolume2() const { return 1.0f; }
unsigned iSoundClip::getSoundGroup() const { return 0; }
uint32_t iSoundClip::getUniqueID() const { return 0; }

} // namespace Kel
