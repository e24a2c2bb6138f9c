// The play request. Placeholder bodies until the play path lands.
#include "soundSystem.h"

namespace Kel {

bool iSoundSystem::play(iSoundSource*) { return false; }
eSoundPlayReturn iSoundSystem::playWork(iSoundSource*) { return SOUNDPLAY_FAILED; }
bool iSoundSystem::checkSoundfileAndPlay(iSoundSource*, bool) { return false; }
void iSoundSystem::checkSoundfile(iSoundSource*, bool) {}
bool iSoundSystem::checkPriority(unsigned, std::vector<unsigned>&, iSoundSource*) { return false; }
unsigned iSoundSystem::getFreeCrossfadeChannel() { return 0; }
iSoundVorbis* iSoundSystem::createVorbisStream() { return nullptr; }
iSoundVorbis* iSoundSystem::createAndPlayVorbis(iSoundSource*) { return nullptr; }
bool iSoundSystem::openVorbis(iSoundVorbis*, iSoundSource*, iSoundChannel*) { return false; }
iSound3DStereo* iSoundSystem::create3DStereo() { return nullptr; }
iSound3DStereo* iSoundSystem::createAndPlay3DStereo(iSoundSource*) { return nullptr; }
iSound3DSubwoofer* iSoundSystem::create3DSubwoofer() { return nullptr; }
iSound3DSubwoofer* iSoundSystem::createAndPlay3DSubwoofer(iSoundSource*) { return nullptr; }
unsigned iSoundSystem::getNumChannels_Vorbis(iSoundSource*) { return 0; }

} // namespace Kel
