// iSoundClip: PCM that the host produces while it plays, carried through a
// byte ring buffer from the host's write to the plug-in's channel. A clip ties
// one iSoundSource (the host's) to one channel of its sound system; the
// plug-in creates clips and adds them to the system's clip list, the system
// updates and destroys them. The clip owns its ring buffer's memory. One
// producer thread writes and one consumer reads the ring; everything else runs
// on the main thread. Failures are false results and a log line.
#pragma once

#include "kelExport.h"
#include "ringBuffer.h"

#include <cstdint>

namespace Kel {

class iSoundChannel;
class iSoundSource;
class iSoundSystem;

class KEL_API iSoundClip
{
public:
    // Bytes per channel of one block that the plug-in moves at a time.
    static constexpr uint32_t kBlockBytesPerChannel = 49152;

    iSoundClip(iSoundSystem* system, iSoundChannel* channel, bool multichannel);
    // The copy gets a ring of its own of the same size, empty: two clips
    // sharing one buffer would both release it.
    iSoundClip(const iSoundClip& other);
    iSoundClip& operator=(const iSoundClip& other);
    virtual ~iSoundClip();

    // ringSize must be a power of two.
    virtual bool open(iSoundSource* source, unsigned ringSize);
    virtual void close();
    virtual bool isOpened() const;
    virtual bool isPlaying() const;
    virtual bool isFinished() const;
    virtual bool alreadyPlayed() const;
    virtual bool play();
    virtual void update(float seconds);
    virtual void stop(unsigned fadeMs);
    virtual void setPause(bool pause, bool fade);
    virtual bool setSpeakerSettings(bool front, bool rear, bool centerLFE);
    virtual float getTime() const;
    virtual void setTime(float seconds);
    // True only when every byte fitted and was written.
    virtual bool write(const uint8_t* data, unsigned size);
    virtual unsigned getWriteable() const;
    virtual unsigned getReadable() const;
    virtual void setVolume1(float volume);
    virtual float getVolume1() const;
    virtual void setVolume2(float volume);
    virtual float getVolume2() const;

    unsigned getSoundGroup() const;
    uint32_t getUniqueID() const;
    iSoundChannel* getChannel() const { return mChannel; }
    iSoundSource* getSoundSource() const { return mSource; }
    bool isMultiChannelClip() const { return mMultiChannelClip; }
    void setMultiChannelClip(bool multichannel) { mMultiChannelClip = multichannel; }
    bool isPlayRequested() const { return mPlayRequested; }
    void setEOFReached() { mEOFReached = true; }
    bool isEOFReached() const { return mEOFReached; }
    bool isEOFAndBufferDried() const { return mEOFAndBufferDried; }
    void resetEOFAndBufferDried() { mEOFAndBufferDried = false; }

    // --- The plug-in's side ---
    void setReady(bool ready) { mReady = ready; }
    bool isReady() const { return mReady; }
    void setEOFAndBufferDried() { mEOFAndBufferDried = true; }
    uint32_t getBlockSize() const { return mBlockSize; }
    bool isValid() const { return mValid; }
    bool isFrontOn() const { return mFront; }
    bool isRearOn() const { return mRear; }
    bool isCenterLFEOn() const { return mCenterLFE; }
    RingBufferByte& getRingBuffer() { return mRing; }

protected:
    void copyFrom(const iSoundClip& other);

    iSoundSystem* mSystem;
    iSoundChannel* mChannel;
    iSoundSource* mSource = nullptr;
    bool mReady = false;
    bool mFront = false;
    bool mRear = false;
    bool mCenterLFE = false;
    bool mValid;
    bool mMultiChannelClip;
    bool mOpened = false;
    bool mPlayRequested = false;
    bool mEOFReached = false;
    bool mEOFAndBufferDried = false;
    uint32_t mBlockSize = 0;
    float mTime = 0.0f;
    RingBufferByte mRing;
};

} // namespace Kel
