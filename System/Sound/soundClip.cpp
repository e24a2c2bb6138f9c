/*
 * Ties a host's source to one channel of the sound system and carries PCM through a ring buffer.
 * open() makes the ring and initialises the channel, write() fills the ring, and repeated update()
 * calls move the state along. Volume changes only mark the source, and update() passes them to the
 * channel. Once the channel has played and finished, update() closes the clip; closing drops the
 * channel, so that clip refuses another open().
 */
#include "soundClip.h"

#include "soundChannel.h"
#include "soundLog.h"
#include "soundSource.h"
#include "soundSystem.h"

#include <cstdint>
#include <limits>

namespace Kel {

// Without both a system and a channel the clip is invalid: open() refuses it, and the multichannel
// wish is dropped.
iSoundClip::iSoundClip(iSoundSystem* system, iSoundChannel* channel, bool multichannel)
    : mSystem(system), mChannel(channel), mValid(system && channel), mMultiChannelClip(mValid && multichannel)
{
}

iSoundClip::iSoundClip(const iSoundClip& other)
    : mSystem(other.mSystem), mChannel(other.mChannel), mValid(other.mValid), mMultiChannelClip(other.mMultiChannelClip)
{
    copyFrom(other);
}

iSoundClip& iSoundClip::operator=(const iSoundClip& other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

void iSoundClip::copyFrom(const iSoundClip& other)
{
    mSystem = other.mSystem;
    mChannel = other.mChannel;
    mSource = other.mSource;
    mReady = other.mReady;
    mFront = other.mFront;
    mRear = other.mRear;
    mCenterLFE = other.mCenterLFE;
    mValid = other.mValid;
    mMultiChannelClip = other.mMultiChannelClip;
    mOpened = other.mOpened;
    mPlayRequested = other.mPlayRequested;
    mEOFReached = other.mEOFReached;
    mEOFAndBufferDried = other.mEOFAndBufferDried;
    mBlockSize = other.mBlockSize;
    mTime = other.mTime;
    // When the other clip has no ring, this one gives up its own, so none of its old buffered
    // bytes stay behind.
    if (other.mRing.size() > 0)
        mRing.init(other.mRing.size());
    else
        mRing.destroy();
}

iSoundClip::~iSoundClip()
{
    // Inside a destructor the virtual call reaches this class's close(), not an override; a
    // derived class has to release its own resources itself.
    close();
}

bool iSoundClip::open(iSoundSource* source, unsigned ringSize)
{
    if (!mValid || !mChannel || mOpened || !source)
        return false;
    mSource = source;
    // Two channels give 2 * 49152 = 98304 bytes, six give 294912.
    mBlockSize = source->getNumChannels() * kBlockBytesPerChannel;
    if (mMultiChannelClip)
        source->set51Sound();
    source->setStream();
    // The ring takes a signed 32-bit size, so a larger request is refused before the cast could
    // turn it negative.
    const bool ringMade = ringSize <= unsigned(std::numeric_limits<int32_t>::max()) && mRing.init(int32_t(ringSize));
    if (!ringMade) {
        soundLog(3, "iSoundClip::open(\"%s\") ringbuffer init failed!\n", source->getResourceName().c_str());
        // The host's source goes back as it came, or it could never play again.
        source->resetStream();
        mSource = nullptr;
        return false;
    }
    mOpened = mChannel->init(source);
    if (mOpened)
        soundLog(1, "iSoundClip::open() successfully opened clip #%d.\n", int(source->getUniqueID()));
    else
        soundLog(3, "iSoundClip::open() clip #%d has failed!\n", int(source->getUniqueID()));
    return mOpened;
}

void iSoundClip::close()
{
    if (mOpened) {
        // stop() needs mChannel, so it comes before the pointer is cleared, and the channel is
        // told to stop before its ring goes away.
        stop(0);
        mRing.destroy();
        mChannel = nullptr;
        if (mSource)
            mSource->resetStream();
    }
    mSource = nullptr;
    mOpened = false;
}

bool iSoundClip::isOpened() const
{
    return mOpened;
}

bool iSoundClip::isPlaying() const
{
    return mOpened && mChannel && mChannel->isPlaying();
}

bool iSoundClip::isFinished() const
{
    // A clip that is not open, or whose channel is not initialised, counts as finished, not as
    // waiting.
    if (!mOpened || !mChannel || !mChannel->isChannelInited())
        return true;
    return mChannel->isFinished();
}

bool iSoundClip::alreadyPlayed() const
{
    return mOpened && mChannel && mChannel->alreadyPlayed();
}

bool iSoundClip::play()
{
    if (!mOpened || !mChannel || isPlaying())
        return false;
    // True here means accepted, not audible: update() calls play() again until the clip is ready.
    if (!mReady) {
        mPlayRequested = true;
        return true;
    }
    mPlayRequested = false;
    // update() has been adding to mTime while the request waited, so both clocks go back to zero
    // at the real start.
    setTime(0.0f);
    mSource->setCurrentTimeMS(0);
    mChannel->play(mSource->getFadeInTimeMS());
    // A channel started during a system pause must be paused at once, without a fade, or it would
    // sound through the pause.
    if (mSystem && mSystem->isPaused())
        setPause(true, false);
    return true;
}

void iSoundClip::update(float seconds)
{
    if (!mOpened || !mChannel || !mSource)
        return;
    if (!mSystem || !mSystem->isPaused())
        mTime += seconds;
    // Once per update: the base channel never reports having played, so a
    // loop here would not end.
    if (mPlayRequested && !mChannel->alreadyPlayed())
        play();
    if (mChannel->alreadyPlayed() && mChannel->isFinished()) {
        // close() clears mChannel and mSource, so nothing below may run after it.
        close();
        return;
    }
    // The mark stays until ducking is complete, so the volume is updated again on each call until
    // then; pending parameter changes wait for a later update.
    if (mSource->isVolChanged()) {
        if (mChannel->isDuckingComplete())
            mSource->resetVolChanged();
        mChannel->updateVolume();
        return;
    }
    if (mSource->isParamChanged()) {
        mChannel->setParams();
        mSource->resetParamChanged();
    }
}

void iSoundClip::stop(unsigned fadeMs)
{
    // The clip stays open here; update() closes it when the channel reports that it has finished.
    if (mSystem && mChannel)
        mSystem->stopChannel(mChannel->getChannel(), fadeMs);
}

void iSoundClip::setPause(bool pause, bool fade)
{
    if (mOpened && mChannel)
        mChannel->setPause(pause, fade);
}

bool iSoundClip::setSpeakerSettings(bool front, bool rear, bool centerLFE)
{
    if (!mOpened)
        return false;
    mFront = front;
    mRear = rear;
    mCenterLFE = centerLFE;
    return true;
}

float iSoundClip::getTime() const
{
    return mTime;
}

void iSoundClip::setTime(float seconds)
{
    mTime = seconds;
}

bool iSoundClip::write(const uint8_t* data, unsigned size)
{
    // All or nothing: a partly written block that the host writes again
    // would play its first part twice.
    if (!data || size == 0 || size > getWriteable())
        return false;
    return mRing.write(data, int32_t(size)) == int32_t(size);
}

unsigned iSoundClip::getWriteable() const
{
    // A ring of 65536 bytes with 16384 unread leaves 49152 to write.
    return unsigned(mRing.size()) - getReadable();
}

unsigned iSoundClip::getReadable() const
{
    return unsigned(mRing.getReadAvailable());
}

void iSoundClip::setVolume1(float volume)
{
    // open() sets mSource before mOpened and close() clears both, so an opened clip has a source
    // to write to.
    if (mOpened && mChannel && mChannel->isChannelInited())
        mSource->setVolume1(volume);
}

float iSoundClip::getVolume1() const
{
    // An unopened clip reports full volume, an opened one with an uninitialised channel reports
    // silence.
    if (!mOpened || !mChannel)
        return 1.0f;
    return mChannel->isChannelInited() ? mSource->getVolume1() : 0.0f;
}

void iSoundClip::setVolume2(float volume)
{
    if (mOpened && mChannel && mChannel->isChannelInited())
        mSource->setVolume2(volume);
}

float iSoundClip::getVolume2() const
{
    if (!mOpened || !mChannel)
        return 1.0f;
    return mChannel->isChannelInited() ? mSource->getVolume2() : 0.0f;
}

unsigned iSoundClip::getSoundGroup() const
{
    return mSource ? mSource->getSoundGroup() : 0;
}

uint32_t iSoundClip::getUniqueID() const
{
    return mSource ? mSource->getUniqueID() : 0;
}

} // namespace Kel
