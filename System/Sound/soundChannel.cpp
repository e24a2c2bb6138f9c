#include "soundChannel.h"

#include "soundSource.h"
#include "soundSystem.h"

namespace Kel {

iSoundChannel::iSoundChannel(unsigned id, iSoundSystem* system) : mSystem(system), mId(id) {}
iSoundChannel::~iSoundChannel() = default;
bool iSoundChannel::init(iSoundSource*) { return false; }
bool iSoundChannel::init_play(iSoundSource* source, unsigned fadeMs) { return init(source) && play(fadeMs); }
bool iSoundChannel::play(unsigned) { return false; }
void iSoundChannel::stop(unsigned) { mState |= STOP_AFTER_FADE; }
unsigned iSoundChannel::update(float) { return 0; }
bool iSoundChannel::setParams() { return false; }
void iSoundChannel::setPause(bool, bool) {}
void iSoundChannel::fadeUp(float, unsigned) {}
void iSoundChannel::fadeDown(float, unsigned) {}
void iSoundChannel::setActualVolume(float) {}
bool iSoundChannel::updateVolume() { return false; }
bool iSoundChannel::setPosition(const D3DXVECTOR3&) { return false; }
bool iSoundChannel::getPosition(D3DXVECTOR3&) { return false; }
bool iSoundChannel::fillBuffer(unsigned, const uint8_t*, unsigned) { return true; }
const void* iSoundChannel::getChannelHandle() { return nullptr; }
void iSoundChannel::setDucking() {}
void iSoundChannel::resetDucking() {}
bool iSoundChannel::isDucked() const { return false; }
void iSoundChannel::setPlaying() {}
void iSoundChannel::setFinished() {}
void iSoundChannel::resetChannelInited() {}
void iSoundChannel::setVolume1(float) {}
void iSoundChannel::setVolume2(float) {}
float iSoundChannel::getVolume1() const { return 0; }
float iSoundChannel::getVolume2() const { return 0; }
void iSoundChannel::setNumChannels(uint8_t) {}
unsigned iSoundChannel::getNumChannels() const { return 0; }
uint32_t iSoundChannel::getUniqueID() const { return 0; }
unsigned iSoundChannel::getSoundGroup() const { return 0; }
void iSoundChannel::setVolChanged() {}
bool iSoundChannel::isLocalDuckingOn() const { return false; }
bool iSoundChannel::isDuckingLowPassOn() const { return false; }
bool iSoundChannel::useLowPassFiltering() const { return false; }
bool iSoundChannel::isStream() const { return false; }
bool iSoundChannel::isStreamRequested() const { return false; }
bool iSoundChannel::is3DStereo() const { return false; }
bool iSoundChannel::is3DSubwoofer() const { return false; }
bool iSoundChannel::is51Sound() const { return false; }
String iSoundChannel::getResourceName() const { return String(); }
const sSoundParams& iSoundChannel::getSoundParams() const { static const sSoundParams defaults; return defaults; }
void iSoundChannel::setSamplerate(uint16_t) {}
uint32_t iSoundChannel::frameTimerMilliseconds() { return 0; }

} // namespace Kel
