// iSoundVorbis: decodes one Ogg Vorbis sound (the source's bytes in memory, or
// a disk file named by the source) into 16-bit PCM and feeds one channel of the
// sound plug-in through four rotating buffers. It owns its decoder, its disk
// file and its PCM buffer, not the source or the channel. Main thread only.
// Data that is no Ogg Vorbis, is cut short or corrupt fails the open (false) or
// ends the stream after a log line; it never reads past the source's bytes.
#pragma once

#include "kelExport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace Kel {

class iSoundChannel;
class iSoundSource;
class iSoundSystem;

class KEL_API iSoundVorbis
{
public:
    static constexpr unsigned kBufferCount = 4;
    static constexpr unsigned kBufferBytesPerChannel = 24576;
    static constexpr unsigned kScratchBytes = 16384;

    // The memory the decoder reads through the callbacks below.
    struct MemoryReader
    {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        uint32_t position = 0;
    };

    explicit iSoundVorbis(iSoundSystem* system);
    // A decoder state cannot be shared: two copies would both clear it.
    iSoundVorbis(const iSoundVorbis&) = delete;
    iSoundVorbis& operator=(const iSoundVorbis&) = delete;
    // Virtual, so that a plug-in's stream deleted by the sound system is released whole.
    virtual ~iSoundVorbis();

    virtual bool open(iSoundSource* source, iSoundChannel* channel);
    virtual void close();
    virtual bool play();
    virtual void update(float seconds);
    virtual bool stop(unsigned fadeMs);
    virtual void setPause(bool pause, bool fade);
    virtual bool setSpeakerSettings(bool front, bool rear, bool centerLFE);
    // Decodes up to `bytes` bytes into the PCM buffer for the buffer named by its bit (1, 2, 4, 8).
    virtual unsigned stream(unsigned bufferBit, unsigned bytes);
    virtual float getTime() const { return mTime; }
    virtual void setTime(float seconds) { mTime = seconds; }
    virtual void setVolume1(float volume);
    virtual float getVolume1() const;
    virtual void setVolume2(float volume);
    virtual float getVolume2() const;

    // update(0) until every buffer is filled or the end is reached, ahead of play.
    void prefill();

    bool isOpened() const { return mOpened; }
    bool isEOFReached() const { return mEndOfStream; }
    bool allBufferFilled() const;
    bool isBufferFilled(unsigned index) const { return index < kBufferCount && mBufferFilled[index]; }
    // Also true once the channel no longer plays this stream's source.
    bool isFinished() const;
    iSoundChannel* getChannel() const { return mChannel; }
    unsigned getSoundGroup() const;
    uint32_t getUniqueID() const;
    bool isStandAlone() const { return mStandAlone; }
    void setStandAlone() { mStandAlone = true; }
    void resetStandAlone() { mStandAlone = false; }
    unsigned getNumChannels() const { return mChannels; }
    unsigned getSamplerate() const { return mSampleRate; }
    unsigned getBufferSize() const { return mBufferSize; }
    uint32_t getBytesStreamed() const { return mBytesStreamed; }
    const uint8_t* getPCMBuffer() const { return mPCMBuffer; }

    // The stream's channel count, read with a decoder of its own; 0 when it cannot be opened.
    static uint8_t getNumChannels(iSoundSource* source);
    static const char* oggErrorString(int code);
    // Clamps to -32768..32767, truncates; the output steps by `channels` samples.
    static void transform_float_I16(const float* in, int16_t* out, unsigned count, unsigned channels);

    // The decoder's memory callbacks over a MemoryReader.
    static size_t vorbisMemRead(void* buffer, size_t itemSize, size_t count, void* reader);
    static int VorbisSeek(void* reader, int64_t offset, int whence);
    static int vorbisMemClose(void* reader);
    static long vorbisMemTell(void* reader);

private:
    struct Decoder;

    bool openDecoder(iSoundSource* source);
    bool ownsChannel() const;
    void releaseDecoder();
    void convertFrames(float** pcm, unsigned frames, int16_t* out) const;

    FILE* mFile = nullptr;
    Decoder* mDecoder = nullptr;
    MemoryReader mReader;
    iSoundSystem* mSystem;
    iSoundChannel* mChannel = nullptr;
    // What the channel plays while it is ours; a channel back in its pool plays something else.
    iSoundSource* mSource = nullptr;
    bool mOpened = false;
    uint8_t mChannels = 2;
    uint32_t mBufferSize = 0;
    uint16_t mSampleRate = 48000;
    uint32_t mBytesStreamed = 0;
    bool mStandAlone = true;
    uint8_t* mPCMBuffer = nullptr;
    bool mBufferFilled[kBufferCount] = {false, false, false, false};
    bool mEndOfStream = false;
    bool mFront = true;
    bool mRear = true;
    bool mCenterLFE = true;
    float mTime = 0.0f;
};

} // namespace Kel
