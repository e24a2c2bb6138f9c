// A sound device for the play path and the update: its voices record what
// streams feed them (RecordingChannel), and the lists the policy keeps are
// open to the test. Small WAV files are made in memory.
#pragma once

#include "oggFixtures.h"
#include "oggStream.h"
#include "sound3DStereo.h"
#include "soundSubwoofer.h"
#include "waveFile.h"

#include <cstring>

namespace KelTest {

class PlaySystem : public TestSoundSystem
{
public:
    TestChannel* makeChannel(unsigned id, bool voice3D) override { return new RecordingChannel(id, this, voice3D); }

    RecordingChannel* channel(unsigned id) const
    {
        return id < mChannelsInUse.size() ? static_cast<RecordingChannel*>(mChannelsInUse[id]) : nullptr;
    }
    // The first channel in use that plays the source (or one of its copies) with this unique id.
    RecordingChannel* channelOf(uint32_t uniqueId) const { return channel(getChannelID(uniqueId)); }
    const std::vector<Kel::iSoundChannel*>& crossfade() const { return mCrossfadeChannels; }
    const std::vector<Kel::iSoundSource*>& waitList() const { return mWaitList; }
    const std::vector<Kel::iSoundVorbis*>& streams() const { return mVorbisStreams; }
    const std::vector<Kel::iSound3DStereo*>& stereo() const { return m3DStereoSources; }
    const std::vector<Kel::iSound3DSubwoofer*>& subwoofers() const { return m3DSubwooferSources; }
    float surplusTimer() const { return mSurplusTimer; }
    unsigned num2D51Channels() const { return mParams.num2D51Channels; }
};

struct LoadedPlaySystem
{
    explicit LoadedPlaySystem(Kel::sSoundSystemParams params = smallDevice(), unsigned spares = 0, bool multi = true)
    {
        system.crossfadeSpares = spares;
        system.multichannel = multi;
        system.setLoadedForTest();
        system.initSoundSystem(params);
    }
    PlaySystem system;
};

// A RIFF WAVE file at 22050 Hz with `payload` bytes counting up.
inline std::vector<uint8_t> makeWav(uint16_t channels, uint16_t bits = 16, uint32_t payload = 64)
{
    std::vector<uint8_t> bytes(payload);
    for (uint32_t i = 0; i < payload; ++i)
        bytes[i] = uint8_t(i);
    return pcmWav(channels, 22050, bits, bytes);
}

// A request for the bytes under a name; a position makes it a 3D sound.
inline void describe(Kel::iSoundSource& source, const std::vector<uint8_t>& bytes, const char* name, uint32_t uniqueId,
                     D3DXVECTOR3 position = D3DXVECTOR3(0.0f, 0.0f, 0.0f))
{
    source.setResourceName(name);
    source.setData(bytes.data(), uint32_t(bytes.size()));
    source.setUniqueID(uniqueId);
    source.setPosition(position);
}

} // namespace KelTest
