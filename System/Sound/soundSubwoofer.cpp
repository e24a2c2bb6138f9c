/*
 * Plays one source as a pair of voices and treats the pair as one sound. open builds the LFE copy
 * and readies both halves, through streams when both are given and directly on the channels
 * otherwise; play then starts them. update has to be called regularly, as it updates the streams
 * and closes the pair once either half ends, which marks the caller's source stopped.
 */
#include "soundSubwoofer.h"

#include "oggStream.h"
#include "soundChannel.h"
#include "soundSystem.h"

namespace Kel {

iSound3DSubwoofer::iSound3DSubwoofer(iSoundSystem* system) : mSystem(system) {}

iSound3DSubwoofer::~iSound3DSubwoofer()
{
    // Must happen while mLFECopy still exists, because the LFE half was opened with its address.
    close();
    mSource = nullptr;
}

bool iSound3DSubwoofer::open(iSoundSource* source, iSoundChannel* main, iSoundChannel* lfe, iSoundVorbis* mainStream,
                             iSoundVorbis* lfeStream)
{
    if (!source || !main || !lfe)
        return mOpened;
    if (mOpened)
        close();
    mSource = source;
    // Starting from a full copy keeps the source's other settings; the lines below replace just
    // name, data, routing and position.
    mLFECopy = *source;
    uint32_t companionSize = 0;
    const uint8_t* companion = source->getCompanionData(companionSize);
    mLFECopy.setResourceName(source->getCompanionName());
    mLFECopy.setData(companion, companionSize);
    mLFECopy.setLFEOnly();
    mLFECopy.setPosition(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    mMain = main;
    mLFE = lfe;
    mMainStream = mainStream;
    mLFEStream = lfeStream;

    if (hasStreams()) {
        if (!mMainStream->open(source, mMain))
            return false;
        mMainStream->resetStandAlone();
        mMainStream->prefill();
        if (!mLFEStream->open(&mLFECopy, mLFE))
            return false;
        mLFEStream->resetStandAlone();
        mLFEStream->prefill();
        mOpened = true;
    } else {
        mOpened = main->init(source);
        // init comes before the && so the LFE voice is set up even when the main one failed; play
        // uses the same order.
        mOpened = lfe->init(&mLFECopy) && mOpened;
    }
    return mOpened;
}

void iSound3DSubwoofer::close()
{
    stop(0);
    // The mOpened test makes a repeated close report the stop to the source just once.
    if (mOpened && mSource)
        mSource->setStopped();
    mOpened = false;
}

bool iSound3DSubwoofer::play()
{
    if (!mOpened)
        return false;
    bool played;
    if (hasStreams()) {
        played = mMainStream->play();
        played = mLFEStream->play() && played;
    } else {
        played = mMain->play(0);
        played = mLFE->play(0) && played;
    }
    if (played && mSource)
        mSource->setPlaying();
    return played;
}

void iSound3DSubwoofer::stop(unsigned fadeMs)
{
    if (!mSystem)
        return;
    if (hasStreams()) {
        mMainStream->stop(fadeMs);
        mLFEStream->stop(fadeMs);
        return;
    }
    // A voice that already went back to its pool may play another sound now.
    if (mMain && mMain->getSoundSource() == mSource)
        mSystem->stopChannel(mMain->getChannel(), fadeMs);
    if (mLFE && mLFE->getSoundSource() == &mLFECopy)
        mSystem->stopChannel(mLFE->getChannel(), fadeMs);
}

bool iSound3DSubwoofer::isFinished()
{
    if (hasStreams())
        return mMainStream->isFinished() || mLFEStream->isFinished();
    // A voice now carrying another source counts as finished, since this sound has lost it.
    if (mMain && (mMain->isFinished() || mMain->getSoundSource() != mSource))
        return true;
    return mLFE && (mLFE->isFinished() || mLFE->getSoundSource() != &mLFECopy);
}

void iSound3DSubwoofer::update(float seconds)
{
    if (!mOpened)
        return;
    for (iSoundVorbis* stream : {mMainStream, mLFEStream})
        if (stream)
            stream->update(seconds);
    if (isFinished())
        close();
}

uint32_t iSound3DSubwoofer::getUniqueID() const
{
    return mSource ? mSource->getUniqueID() : 0;
}

unsigned iSound3DSubwoofer::getSoundGroup() const
{
    return mSource ? mSource->getSoundGroup() : 0;
}

} // namespace Kel
