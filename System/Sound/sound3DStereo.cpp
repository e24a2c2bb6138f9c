/*
 * Plays a stereo pair from three private copies of one source. open hands the copies to the
 * voices, directly or through Ogg Vorbis streams, and play, stop and isFinished then take
 * whichever of these two routes hasStreams selects. While open, each update places the left and
 * right copies around the listener, feeds the streams and closes the object once a voice has
 * ended. The voices keep pointers to the copies inside this object, so it must stay alive and in
 * place while they play.
 */
#include "sound3DStereo.h"

#include "oggStream.h"
#include "soundChannel.h"
#include "soundSystem.h"

#include <cmath>

namespace Kel {

iSound3DStereo::iSound3DStereo(iSoundSystem* system) : mSystem(system) {}

iSound3DStereo::~iSound3DStereo()
{
    close();
    mSource = nullptr;
}

bool iSound3DStereo::open(iSoundSource* source, iSoundChannel* left, iSoundChannel* right, iSoundChannel* lfe,
                          iSoundVorbis* leftStream, iSoundVorbis* rightStream, iSoundVorbis* lfeStream)
{
    if (!source || !left || !right)
        return mOpened;
    // Closing comes before mSource is replaced, because close reports the stop to the old source.
    if (mOpened)
        close();
    mSource = source;
    // A source that cannot be placed in space becomes 2D before it is copied, so the copies are
    // taken from the final setting.
    if (!source->is2DForced() && !source->has3DInformation())
        source->force2D();

    mLeftCopy = *source;
    mRightCopy = *source;
    mLFECopy = *source;
    uint32_t companionSize = 0;
    const uint8_t* companion = source->getCompanionData(companionSize);
    mRightCopy.setResourceName(source->getCompanionName());
    mRightCopy.setData(companion, companionSize);
    if (lfe) {
        mLFECopy.setResourceName(source->getCompanionName());
        mLFECopy.setData(companion, companionSize);
        mLFECopy.setLFEOnly();
    }
    // Without positions nothing separates the pair, so each copy is bound to one front speaker
    // instead.
    if (source->is2DForced()) {
        mLeftCopy.setFrontLeftOnly();
        mRightCopy.setFrontRightOnly();
    }
    mLeft = left;
    mRight = right;
    mLFE = lfe;
    mLeftStream = leftStream;
    mRightStream = rightStream;
    mLFEStream = lfe ? lfeStream : nullptr;

    if (hasStreams()) {
        struct Feed
        {
            iSoundVorbis* stream;
            iSoundSource* copy;
            iSoundChannel* channel;
        } feeds[3] = {{mLeftStream, &mLeftCopy, mLeft}, {mRightStream, &mRightCopy, mRight}, {mLFEStream, &mLFECopy, mLFE}};
        for (const Feed& feed : feeds) {
            if (!feed.stream)
                continue;
            if (!feed.stream->open(feed.copy, feed.channel))
                return false;
            feed.stream->resetStandAlone();
            // Filling the buffers here means that play, called later, starts the voices with data
            // ready.
            feed.stream->prefill();
        }
        mOpened = true;
    } else {
        // Every voice must take its copy; one failing voice fails the whole source.
        mOpened = left->init(&mLeftCopy);
        // The call stands left of && so that it runs even when an earlier voice failed.
        mOpened = right->init(&mRightCopy) && mOpened;
        if (lfe)
            mOpened = lfe->init(&mLFECopy) && mOpened;
    }
    return mOpened;
}

void iSound3DStereo::close()
{
    // Runs even when the object is not open, because a failed open can leave a voice attached to
    // one of the copies.
    stop(0);
    // Only an open object counts as playing: the update's close and the
    // destructor's would otherwise lower the caller's counter twice.
    if (mOpened && mSource)
        mSource->setStopped();
    mOpened = false;
}

bool iSound3DStereo::play()
{
    if (!mOpened)
        return false;
    bool played = true;
    if (hasStreams()) {
        for (iSoundVorbis* stream : {mLeftStream, mRightStream, mLFEStream})
            if (stream)
                played = stream->play() && played;
    } else {
        for (iSoundChannel* channel : {mLeft, mRight, mLFE})
            if (channel)
                played = channel->play(0) && played;
    }
    // A failing voice does not keep the others from starting, but the source is marked as playing
    // only when all of them did.
    if (played && mSource)
        mSource->setPlaying();
    return played;
}

void iSound3DStereo::stop(unsigned fadeMs)
{
    if (!mSystem)
        return;
    if (hasStreams()) {
        for (iSoundVorbis* stream : {mLeftStream, mRightStream, mLFEStream})
            if (stream)
                stream->stop(fadeMs);
        return;
    }
    const iSoundSource* copies[3] = {&mLeftCopy, &mRightCopy, &mLFECopy};
    iSoundChannel* channels[3] = {mLeft, mRight, mLFE};
    for (unsigned i = 0; i < 3; ++i)
        // A voice that already went back to its pool may play another sound now.
        if (channels[i] && channels[i]->getSoundSource() == copies[i])
            mSystem->stopChannel(channels[i]->getChannel(), fadeMs);
}

bool iSound3DStereo::isFinished()
{
    if (hasStreams()) {
        // The end of either main stream ends the whole sound. The LFE stream must also have
        // reached the end of its data, so losing its channel to another sound does not cut the
        // pair short.
        if (mLeftStream->isFinished() || mRightStream->isFinished())
            return true;
        return mLFEStream && mLFEStream->isEOFReached() && mLFEStream->isFinished();
    }
    const iSoundSource* copies[3] = {&mLeftCopy, &mRightCopy, &mLFECopy};
    iSoundChannel* channels[3] = {mLeft, mRight, mLFE};
    for (unsigned i = 0; i < 3; ++i)
        if (channels[i] && (channels[i]->isFinished() || channels[i]->getSoundSource() != copies[i]))
            return true;
    return false;
}

void iSound3DStereo::update(float seconds, cStereoCalc* calc)
{
    if (!mOpened)
        return;
    updateLeftRightPos(calc);
    for (iSoundVorbis* stream : {mLeftStream, mRightStream, mLFEStream})
        if (stream)
            stream->update(seconds);
    if (isFinished())
        close();
}

void iSound3DStereo::updateLeftRightPos(cStereoCalc* calc)
{
    if (!mOpened || !calc || !mSource || mSource->is2DForced())
        return;
    const sSoundParams params = mSource->getSoundParams();
    const D3DXVECTOR3 source = params.position;
    const D3DXVECTOR3 listener = calc->listenerPosition;
    const D3DXVECTOR3 toSource = source - listener;
    const float distanceSquared = D3DXVec3Dot(&toSource, &toSource);
    D3DXVECTOR3 a = source;
    D3DXVECTOR3 b = source;
    // Beyond the half distance both voices sit on the source. Inside it they spread: at t = 0 they
    // stand at the full spread left and right of the listener, at t = 1 they meet at the source,
    // which joins up with the outer case.
    if (!(distanceSquared > calc->halfDistanceSquared)) {
        a = listener - calc->right * calc->spread;
        b = listener + calc->right * calc->spread;
        // Near zero the square stands in for the distance: 0.001 with a half distance of 250 gives
        // t = 0.000004, practically full spread.
        const float distance = distanceSquared > 0.001f ? std::sqrt(distanceSquared) : distanceSquared;
        const float t = distance / calc->halfDistance;
        // With the defaults, a source 125 away gives t = 0.5 and a reach of 50 * 0.5 + 200 = 225.
        const float reach = (calc->halfDistance - calc->spread) * t + calc->spread;
        a = a + (source - a) * t;
        b = b + (source - b) * t;
        // The straight blend above cuts inside the circle around the listener: for a source 125
        // straight ahead the left voice lands about 118 away. Only its direction is kept, and the
        // voice is pushed out to reach.
        D3DXVECTOR3 directionA = a - listener;
        D3DXVECTOR3 directionB = b - listener;
        D3DXVec3Normalize(&directionA, &directionA);
        D3DXVec3Normalize(&directionB, &directionB);
        a = listener + directionA * reach;
        b = listener + directionB * reach;
    }
    sSoundParams leftParams = params;
    leftParams.position = a;
    sSoundParams rightParams = params;
    rightParams.position = b;
    // At one shared point only the left voice is heard. The parameters are taken afresh from the
    // source each time, so the right volume returns once the voices separate.
    if (a.x == b.x && a.y == b.y && a.z == b.z)
        rightParams.volume1 = 0.0f;
    mLeftCopy.setSoundParams(leftParams, true);
    mRightCopy.setSoundParams(rightParams, true);
}

// These getters answer from the caller's source, which close keeps, so that source must outlive
// their use after the sound has ended.
uint32_t iSound3DStereo::getUniqueID() const
{
    return mSource ? mSource->getUniqueID() : 0;
}

unsigned iSound3DStereo::getSoundGroup() const
{
    return mSource ? mSource->getSoundGroup() : 0;
}

float iSound3DStereo::getMinDistance() const
{
    return mSource ? mSource->getMinDistance() : 0.0f;
}

float iSound3DStereo::getMaxDistance() const
{
    return mSource ? mSource->getMaxDistance() : 0.0f;
}

} // namespace Kel
