// OpenALChannel: one voice of the OpenAL device, one AL source with four AL
// buffers. A WAV plays from one buffer (queued once per loop); a stream's
// rotating buffers are queued by fillBuffer and reported back by update once
// played. Gains follow the channel's effective volume times its fade; a 3D
// voice is placed in the world, any other channel sits on the listener. Made
// and deleted while its system's context is current. Main thread only.
#pragma once

#include "soundChannel.h"

#include <AL/al.h>

namespace kelOpenAL {

class OpenALSoundSystem;

class OpenALChannel : public Kel::iSoundChannel
{
public:
    static constexpr unsigned kBufferCount = 4;

    OpenALChannel(unsigned id, OpenALSoundSystem* system, bool voice3D);
    ~OpenALChannel() override;

    // The AL source and buffers were made.
    bool isValid() const { return mValid; }

    bool play(unsigned fadeMs) override;
    void stop(unsigned fadeMs) override;
    unsigned update(float seconds) override;
    bool setParams() override;
    void setPause(bool pause, bool fade) override;
    void setActualVolume(float volume) override;
    bool updateVolume() override;
    bool setPosition(const D3DXVECTOR3& position) override;
    bool fillBuffer(unsigned bufferBit, const uint8_t* data, unsigned size) override;
    const void* getChannelHandle() override { return &mSourceId; }

private:
    // Stops the source and takes every buffer off it.
    void halt();
    void applyGain();
    void applyPlacement();
    // Moves the fade on by the time passed; true when a fade down ended.
    bool advanceFade(float seconds);
    // Loads the source's WAV payload into the first buffer and queues it.
    bool queueWave();
    // The AL format of 16-bit (or 8-bit) samples of a channel count; 0 if none.
    ALenum formatOf(unsigned channels, unsigned bits) const;

    OpenALSoundSystem* mDevice;
    ALuint mSourceId = 0;
    ALuint mBuffers[kBufferCount] = {};
    bool mValid = false;
    float mFadeVolume = 1.0f;
    // A stream source found stopped with nothing queued once: the next time it ends.
    bool mStarved = false;
};

} // namespace kelOpenAL
