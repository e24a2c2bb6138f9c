/*
 * Plays one sound on one OpenAL source: a PCM WAV loaded whole, or a stream fed buffer by buffer.
 * For a WAV, play fills and queues the first buffer itself; for a stream it starts what fillBuffer
 * queued beforehand. After that update has to keep running, since it moves fades, takes played
 * buffers off the source, hands their bits back for refilling and notices the end. The channel's
 * playing or paused state lives in the base class and can differ from the AL source's state, which
 * stops by itself when its queue runs out, so several methods compare the two.
 */
#include "openalChannel.h"

#include "openalSoundSystem.h"
#include "soundLog.h"
#include "soundSource.h"

#include <AL/alext.h>

#include <algorithm>
#include <cstring>

namespace kelOpenAL {

using Kel::soundLog;

namespace {

unsigned readU16(const uint8_t* bytes)
{
    return unsigned(bytes[0]) | unsigned(bytes[1]) << 8;
}

uint32_t readU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The sample layout of a RIFF WAVE file: its format tag and bits per sample
// from the "fmt " chunk; false without one inside the data.
bool waveLayout(const uint8_t* file, uint32_t size, unsigned& tag, unsigned& bits)
{
    // The RIFF header takes 12 bytes, so the first chunk starts at offset 12.
    if (!file || size < 12)
        return false;
    size_t offset = 12;
    while (offset + 8 <= size) {
        const uint8_t* chunk = file + offset;
        const uint32_t length = readU32(chunk + 4);
        // The loop condition keeps size - offset - 8 from wrapping below zero. With "fmt " as the
        // first chunk, the tag is read at byte 20 and the bits at byte 34.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size - offset - 8 >= 16) {
            tag = readU16(chunk + 8);
            bits = readU16(chunk + 8 + 14);
            return true;
        }
        offset += 8 + size_t(length);
    }
    return false;
}

// Turns a single buffer bit into its index, the reverse of the 1u << b in update. Zero or several
// bits at once give -1, which fillBuffer refuses.
int bufferIndex(unsigned bufferBit)
{
    switch (bufferBit) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
    }
}

} // namespace

OpenALChannel::OpenALChannel(unsigned id, OpenALSoundSystem* system, bool voice3D)
    : iSoundChannel(id, system), mDevice(system)
{
    set3DChannel(voice3D);
    // Clears any older error, so that the checks below see only failures of the calls made here.
    alGetError();
    alGenSources(1, &mSourceId);
    if (alGetError() != AL_NO_ERROR)
        return;
    alGenBuffers(kBufferCount, mBuffers);
    if (alGetError() != AL_NO_ERROR) {
        // A half-made voice gives its source back at once, because with mValid still false the
        // destructor frees nothing.
        alDeleteSources(1, &mSourceId);
        return;
    }
    mValid = true;
}

OpenALChannel::~OpenALChannel()
{
    if (!mValid)
        return;
    // OpenAL refuses to delete a buffer that is still attached to a source, so the queue is
    // emptied first.
    halt();
    alDeleteSources(1, &mSourceId);
    alDeleteBuffers(kBufferCount, mBuffers);
}

void OpenALChannel::halt()
{
    if (!mValid)
        return;
    // The order matters: a playing or paused source does not accept a change of AL_BUFFER. Setting
    // it to 0 takes the whole queue off, and looping is cleared so that a later stream on this
    // voice does not inherit it.
    alSourceStop(mSourceId);
    alSourcei(mSourceId, AL_LOOPING, AL_FALSE);
    alSourcei(mSourceId, AL_BUFFER, 0);
    mStarved = false;
}

ALenum OpenALChannel::formatOf(unsigned channels, unsigned bits) const
{
    if (bits != 8 && bits != 16)
        return 0;
    const bool wide = bits == 16;
    switch (channels) {
    case 1: return wide ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8;
    case 2: return wide ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8;
    case 6:
        if (mDevice->hasMultichannelFormats())
            return wide ? AL_FORMAT_51CHN16 : AL_FORMAT_51CHN8;
        return 0;
    default: return 0;
    }
}

bool OpenALChannel::queueWave()
{
    Kel::iSoundSource* source = getSoundSource();
    uint32_t fileSize = 0, size = 0;
    const uint8_t* file = source->getFileData(fileSize);
    const uint8_t* payload = source->getData(size);
    unsigned tag = 0, bits = 0;
    const unsigned channels = source->getNumChannels();
    // Tag 1 is plain PCM. Any other tag, or a file without a usable "fmt " chunk, leaves the
    // format 0 and is refused below.
    const ALenum format = waveLayout(file, fileSize, tag, bits) && tag == 1 ? formatOf(channels, bits) : 0;
    if (!format || source->getSamplerate() == 0) {
        soundLog(3, "ERROR: OpenALChannel::play: '%s' is no PCM layout this device plays (%u channels, %u bits)!\n",
                 source->getResourceName().c_str(), channels, bits);
        return false;
    }
    // Cuts the payload to whole sample frames: 16-bit stereo has 4-byte frames, so 1003 bytes
    // become 1000. A non-zero format guarantees that the frame size is not zero.
    const uint32_t frame = channels * (bits / 8);
    size -= size % frame;
    if (size == 0)
        return false;
    alGetError();
    alBufferData(mBuffers[0], format, payload, ALsizei(size), ALsizei(source->getSamplerate()));
    if (alGetError() != AL_NO_ERROR)
        return false;
    // Loops 0 is endless; n plays the buffer n times over.
    if (source->isLooping()) {
        alSourcei(mSourceId, AL_BUFFER, ALint(mBuffers[0]));
        alSourcei(mSourceId, AL_LOOPING, AL_TRUE);
    } else {
        // The same buffer may stand in the queue several times, so three loops need three entries
        // but only one copy of the samples.
        for (unsigned pass = 0; pass < std::max(source->getLoop(), 1u); ++pass)
            alSourceQueueBuffers(mSourceId, 1, &mBuffers[0]);
    }
    return alGetError() == AL_NO_ERROR;
}

bool OpenALChannel::play(unsigned fadeMs)
{
    if (!mValid || !isChannelInited()) {
        stop(0);
        return false;
    }
    // A stream has queued its first buffers already.
    if (!isStream() && !queueWave()) {
        halt();
        return false;
    }
    applyPlacement();
    // The start gain before the source runs: a recycled voice still has its last one.
    mFadeVolume = fadeMs ? 0.0f : 1.0f;
    applyGain();
    alSourcePlay(mSourceId);
    setPlaying();
    // The base sets the start volume or the fade-in and pauses when the system is paused.
    return iSoundChannel::play(fadeMs);
}

// With a fade the source keeps running and update halts it once the fade ends. Without one, or
// while the system is paused, it is halted here, and setFinished is called only if something was
// playing or paused.
void OpenALChannel::stop(unsigned fadeMs)
{
    iSoundChannel::stop(fadeMs);
    if (fadeMs && isPlaying() && mDevice && !mDevice->isPaused()) {
        fadeDown(0.0f, fadeMs);
        return;
    }
    const bool wasRunning = isPlaying() || isPaused();
    halt();
    if (wasRunning)
        setFinished();
}

// The rate is gain per second and a negative rate jumps to the target. At 0.03 with rate 1 and
// target 0, a step of 0.05 s would reach -0.02; it is held at 0 and the fade down ends.
bool OpenALChannel::advanceFade(float seconds)
{
    const float rate = getFadeRate();
    const float target = getFadeTarget();
    if (isFadingUp()) {
        mFadeVolume = rate < 0.0f ? target : std::min(mFadeVolume + rate * seconds, target);
        if (mFadeVolume >= target)
            resetFade();
    } else if (isFadingDown()) {
        mFadeVolume = rate < 0.0f ? target : std::max(mFadeVolume - rate * seconds, target);
        if (mFadeVolume <= target) {
            resetFade();
            return true;
        }
    }
    return false;
}

unsigned OpenALChannel::update(float seconds)
{
    if (!mValid || !isChannelInited())
        return 0;
    iSoundChannel::update(seconds);
    const bool fadedDown = advanceFade(seconds);
    applyGain();
    if (fadedDown && stopAfterFade()) {
        halt();
        setFinished();
        return 0;
    }
    // Completes a fading setPause, which left the source running so that the fade could be heard.
    if (fadedDown && isPaused())
        alSourcePause(mSourceId);

    // Collects one bit per buffer that has been played: buffers 0 and 2 give 5. The stream passes
    // these bits to fillBuffer one at a time.
    unsigned drained = 0;
    if (isStream()) {
        ALint processed = 0;
        alGetSourcei(mSourceId, AL_BUFFERS_PROCESSED, &processed);
        for (ALint i = 0; i < processed; ++i) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(mSourceId, 1, &buffer);
            for (unsigned b = 0; b < kBufferCount; ++b)
                if (mBuffers[b] == buffer)
                    drained |= 1u << b;
        }
    }
    ALint state = 0;
    alGetSourcei(mSourceId, AL_SOURCE_STATE, &state);
    // Only a channel that should be playing is examined, so a paused one is never taken for
    // finished. A WAV ends as soon as its source stops.
    if (isPlaying() && state == AL_STOPPED) {
        // An empty stream gets time to refill. The update that drains the last buffer leaves
        // mStarved false, the next one drains nothing and sets it, and the one after that finishes
        // the channel unless fillBuffer has cleared it.
        ALint queued = 0;
        alGetSourcei(mSourceId, AL_BUFFERS_QUEUED, &queued);
        if (!isStream()) {
            setFinished();
        } else if (queued > 0) {
            // Ran dry before the stream refilled: go on with what is queued.
            alSourcePlay(mSourceId);
        } else if (mStarved) {
            setFinished();
        } else {
            // The stream refills what was just drained, or has ended.
            mStarved = drained == 0;
        }
    }
    return drained;
}

bool OpenALChannel::setParams()
{
    if (!iSoundChannel::setParams())
        return false;
    applyPlacement();
    return true;
}

void OpenALChannel::applyPlacement()
{
    const Kel::iSoundSource* source = getSoundSource();
    if (!mValid || !source)
        return;
    const Kel::sSoundParams& params = source->getSoundParams();
    // OpenAL accepts only a positive pitch, so zero or less plays at normal speed.
    alSourcef(mSourceId, AL_PITCH, params.pitchFactor > 0.0f ? params.pitchFactor : 1.0f);
    if (is3DChannel() && params.has3DInformation() && !params.is2DForced()) {
        alSourcei(mSourceId, AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(mSourceId, AL_POSITION, params.position.x, params.position.y, params.position.z);
        // With the clamped inverse distance model set in load, a minimum of 10 and a distance of
        // 40 give a gain of 10 / (10 + 30) = 0.25, if the maximum is at least 40.
        alSourcef(mSourceId, AL_REFERENCE_DISTANCE, params.minDistance);
        alSourcef(mSourceId, AL_MAX_DISTANCE, params.maxDistance);
        alSourcef(mSourceId, AL_ROLLOFF_FACTOR, 1.0f);
    } else {
        // Position zero relative to the listener, without rolloff, stays at full gain wherever the
        // listener goes. Both branches set these values because a reused voice keeps those of its
        // last sound.
        alSourcei(mSourceId, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(mSourceId, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(mSourceId, AL_ROLLOFF_FACTOR, 0.0f);
    }
}

// A fading pause only changes the base state here; update pauses the source later. If it is
// resumed before then, the source is still playing and is not started again.
void OpenALChannel::setPause(bool pause, bool fade)
{
    const bool wasPaused = isPaused();
    iSoundChannel::setPause(pause, fade);
    if (!mValid || !isChannelInited())
        return;
    if (pause && !wasPaused && !fade) {
        alSourcePause(mSourceId);
    } else if (!pause && wasPaused) {
        if (!fade)
            mFadeVolume = 1.0f;
        applyGain();
        // A sound that ran out while its pause faded stays stopped: playing it
        // again would start it over. The update then finds it finished.
        ALint state = 0;
        alGetSourcei(mSourceId, AL_SOURCE_STATE, &state);
        if (state == AL_PAUSED)
            alSourcePlay(mSourceId);
        setPlaying();
    }
}

void OpenALChannel::setActualVolume(float volume)
{
    // This is the fade factor, not the final gain: 0.5 at an effective volume of 0.8 gives 0.4.
    mFadeVolume = volume;
    applyGain();
}

bool OpenALChannel::updateVolume()
{
    if (!iSoundChannel::updateVolume())
        return false;
    applyGain();
    return true;
}

void OpenALChannel::applyGain()
{
    if (mValid && isChannelInited())
        alSourcef(mSourceId, AL_GAIN, std::max(getEffectiveVolume() * mFadeVolume, 0.0f));
}

bool OpenALChannel::setPosition(const D3DXVECTOR3& position)
{
    if (!iSoundChannel::setPosition(position))
        return false;
    // The position is read back from the sound source's parameters, not from the argument.
    applyPlacement();
    return true;
}

// Queues 16-bit samples for a stream. The buffer must be off the queue, either unused or reported
// by update, since OpenAL refuses new data for a queued one.
bool OpenALChannel::fillBuffer(unsigned bufferBit, const uint8_t* data, unsigned size)
{
    const int index = bufferIndex(bufferBit);
    Kel::iSoundSource* source = getSoundSource();
    if (!mValid || index < 0 || !source || !data)
        return false;
    const unsigned channels = source->getNumChannels();
    const ALenum format = formatOf(channels, 16);
    if (!format || source->getSamplerate() == 0)
        return false;
    // Whole frames only: six channels take 12 bytes each, so 4100 bytes become 4092.
    size -= size % (2 * channels);
    if (size == 0)
        return false;
    alGetError();
    alBufferData(mBuffers[index], format, data, ALsizei(size), ALsizei(source->getSamplerate()));
    alSourceQueueBuffers(mSourceId, 1, &mBuffers[index]);
    if (alGetError() != AL_NO_ERROR)
        return false;
    mStarved = false;
    ALint state = 0;
    alGetSourcei(mSourceId, AL_SOURCE_STATE, &state);
    // Restarts a stream that ran dry. Before play, or during a pause, the data just waits in the
    // queue.
    if (isPlaying() && state == AL_STOPPED)
        alSourcePlay(mSourceId);
    return true;
}

} // namespace kelOpenAL
