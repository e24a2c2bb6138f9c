/*
 * Keeps the state, volume and ducking of one voice without producing sound: stop and the fades
 * only record flags and rates for a derived channel to act on, and setActualVolume is empty. init
 * attaches a source and must succeed before play. update then watches the source's change flags
 * and recomputes effective volume, low-pass factor and pitch, moving the ducking volume one step
 * per call. Outside access to the source goes through getSoundSource, which gives null while the
 * voice is not initialised.
 */
#include "soundChannel.h"

#include "rand.h"
#include "root.h"
#include "soundLog.h"
#include "soundSource.h"
#include "soundSystem.h"

#include <algorithm>
#include <cmath>

namespace Kel {

namespace {

float clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

iSoundChannel::iSoundChannel(unsigned id, iSoundSystem* system) : mSystem(system), mId(id) {}

iSoundChannel::~iSoundChannel() = default;

uint32_t iSoundChannel::frameTimerMilliseconds()
{
    Timer* timer = Root::InstanceActive() ? Root::Instance().getTimer() : nullptr;
    return timer ? timer->getDurationInProgress().getMilliseconds() : 0;
}

bool iSoundChannel::init(iSoundSource* source)
{
    // Virtual, and called while the old source is still attached, so a derived channel can end the
    // old sound first. The stop flag it leaves is cleared by the next line.
    stop(0);
    mState = 0;
    mSource = source;
    if (!source) {
        mInited = false;
        return false;
    }
    mPriority = source->getBasePriority();
    mDuckingRequested = source->hasDuckingRequested();
    m3D = source->getNumChannels() == 1 && !source->is2DForced();
    // A new voice starts ducked when its source asks for it or when the system is ducking, unless
    // this source is itself one that requested the ducking.
    const bool ducked =
        source->isLocalDuckingOn() || (mSystem && mSystem->isDuckingRequested() && !mDuckingRequested);
    // Volume and target are set together, so the voice starts at its level instead of sliding to
    // it.
    mDuckingTarget = mDuckingVolume = ducked ? kDuckedVolume : 1.0f;

    // Must precede setParams, which does nothing on an uninitialised voice and would leave the
    // volume tested below out of date.
    mInited = true;
    setParams();
    // The parameters were applied just now; a flag left set would make the first update apply them
    // again and draw another random pitch.
    source->resetVolChanged();
    source->resetParamChanged();
    mState &= ~uint32_t(ALL_STATES);

    // A voice too quiet to hear is refused: volume 0.015 ducked to 0.6 gives 0.009 and fails, 0.02
    // gives 0.012 and passes. mSource stays set after a refusal, but getSoundSource then returns
    // null.
    if (!(mEffectiveVolume > 0.01f || source->playOnPause()))
        mInited = false;
    return mInited && mSource;
}

bool iSoundChannel::init_play(iSoundSource* source, unsigned fadeMs)
{
    return init(source) && play(fadeMs);
}

bool iSoundChannel::play(unsigned fadeMs)
{
    if (!mInited || !mSource) {
        stop(0);
        return false;
    }
    mStartTime = frameTimerMilliseconds();
    if (!mSource->is51Sound() && !mSource->isSingleSpeaker())
        mTypeDesc = m3D ? "3D" : "2D";
    else if (mSource->isLFEOnly())
        mTypeDesc = "LFE";
    else if (mSource->isSingleSpeaker())
        mTypeDesc = "SS";
    else
        mTypeDesc = "5.1";
    soundLog(1, "iSoundChannel::play() %s channel %d (#%d '%s').\n", mTypeDesc.c_str(), int(mId),
             int(mSource->getUniqueID()), mSource->getResourceName().c_str());
    if (fadeMs) {
        // Silence first, so that the fade rises from zero.
        setActualVolume(0.0f);
        fadeUp(1.0f, fadeMs);
    } else {
        setActualVolume(1.0f);
    }
    // A voice started while the system is paused is held at once; the unfaded pause also drops a
    // fade-in begun above.
    if (mSystem && mSystem->isPaused())
        setPause(true, false);
    return true;
}

void iSoundChannel::stop(unsigned)
{
    // The fade time is ignored and the source stays attached; only the request is recorded.
    mState |= STOP_AFTER_FADE;
}

unsigned iSoundChannel::update(float)
{
    if (!mSource)
        return 0;
    // setParams includes the volume update, so a parameter change takes precedence. A volume flag
    // set at the same time stays for the next update.
    if (mSource->isParamChanged()) {
        setParams();
        mSource->resetParamChanged();
    } else if (mSource->isVolChanged()) {
        // The flag stays set while ducking is under way, so that each update takes one more step;
        // going from 1.0 to 0.6 takes about 20 updates. The low-pass is dropped only after the
        // volume is fully back.
        if (isDuckingComplete()) {
            mSource->resetVolChanged();
            if (!isDucked())
                mSource->resetDuckingLowPass();
        }
        updateVolume();
    }
    if (!mSource->isStream())
        mSource->setCurrentTimeMS(frameTimerMilliseconds() - mStartTime);
    return 0;
}

bool iSoundChannel::setParams()
{
    if (!mInited || !mSource)
        return false;
    updateVolume();
    // The variation acts as a percentage: 5 allows r up to about 5000, an offset of 0.05 and so a
    // pitch between 0.95 and 1.05. A second draw picks the direction. Every call draws anew.
    if (const unsigned variation = mSource->getPitchVariation()) {
        const int bounded = int(std::min<unsigned>(variation, sSoundParams::kMaxPitchVariation));
        const int r = cRand::random(1, bounded * 1000);
        const float offset = float(r) * 0.00001f;
        mSource->setPitchFactor(cRand::random(1, 1000) > 500 ? 1.0f - offset : 1.0f + offset);
    }
    return true;
}

void iSoundChannel::setPause(bool pause, bool fade)
{
    if (!mInited || !mSource)
        return;
    if (pause && !isPaused()) {
        if (fade) {
            fadeDown(0.0f, 400);
            // FADING_DOWN is kept here, since fadeDown has just set it; the branch without a fade
            // clears both fade flags.
            mState &= ~uint32_t(PLAYING | FINISHED);
        } else {
            mState &= ~uint32_t(PLAYING | FINISHED | FADING_UP | FADING_DOWN);
        }
        mState |= PAUSED;
    } else if (!pause && isPaused() && fade) {
        // PAUSED stays set until setPlaying clears it. Resuming without a fade changes nothing in
        // this class.
        fadeUp(1.0f, 400);
    }
}

void iSoundChannel::fadeUp(float target, unsigned ms)
{
    if (!mInited || !mSource)
        return;
    mState = (mState & ~uint32_t(FADING_DOWN)) | FADING_UP;
    mFadeTarget = target;
    // Volume per second for a rise from 0: target 1 in 400 ms gives 2.5.
    mFadeRate = ms ? target * 1000.0f / float(ms) : kFadeAtOnce;
}

void iSoundChannel::fadeDown(float target, unsigned ms)
{
    if (!mInited || !mSource)
        return;
    mState = (mState & ~uint32_t(FADING_UP)) | FADING_DOWN;
    mFadeTarget = target;
    // The fall is reckoned from full volume: target 0.2 in 400 ms gives 0.8 * 1000 / 400 = 2 per
    // second.
    mFadeRate = ms ? (1.0f - target) * 1000.0f / float(ms) : kFadeAtOnce;
}

void iSoundChannel::setActualVolume(float) {}

bool iSoundChannel::updateVolume()
{
    if (!mInited || !mSource)
        return false;
    // Within one step the target is taken exactly. isDuckingComplete compares with ==, so rounding
    // left over from the steps could otherwise keep it false.
    if (std::fabs(mDuckingVolume - mDuckingTarget) <= kDuckingStep)
        mDuckingVolume = mDuckingTarget;
    else
        mDuckingVolume = clamp01(mDuckingVolume + (mDuckingTarget > mDuckingVolume ? kDuckingStep : -kDuckingStep));

    const sSoundParams& params = mSource->getSoundParams();
    const float falloff = params.isFalloffOverride() ? params.falloffFactor : 1.0f;
    const float group = mSystem ? mSystem->getGroupVolume(params.soundGroup) : 1.0f;
    // The factors multiply, so a single zero mutes the voice: group 0.5, ducking 0.6 and the rest
    // at 1 give 0.3.
    mEffectiveVolume = group * mDuckingVolume * falloff * params.volume2 * params.volume1;

    mLowPassFactor = 1.0f;
    if (params.useLowPassFiltering()) {
        // A zero sample rate would divide by zero: no filtering then.
        mLowPassFactor = params.sampleRate ? std::min(22000.0f / float(params.sampleRate), 1.0f) : 1.0f;
        if (params.isFalloffOverride())
            mLowPassFactor = clamp01((mDuckingVolume + 0.4f - 0.6f) * params.falloffFactor);
    } else if (params.isDuckingLowPassOn()) {
        // Gives 0.4 * 0.6 = 0.24 when fully ducked and 0.8 at full volume.
        mLowPassFactor = clamp01((mDuckingVolume + 0.4f - 0.6f) * mDuckingVolume);
    }
    return true;
}

bool iSoundChannel::setPosition(const D3DXVECTOR3& position)
{
    if (!mInited || !mSource)
        return false;
    mSource->setPosition(position);
    return true;
}

bool iSoundChannel::getPosition(D3DXVECTOR3& position)
{
    if (!mInited || !mSource)
        return false;
    position = mSource->getPosition();
    return true;
}

bool iSoundChannel::fillBuffer(unsigned, const uint8_t*, unsigned)
{
    return true;
}

const void* iSoundChannel::getChannelHandle()
{
    return nullptr;
}

// --- Ducking and state -------------------------------------------------------------

void iSoundChannel::setDucking()
{
    // Only the target moves here; the flag makes update walk the volume towards it.
    mDuckingTarget = kDuckedVolume;
    if (mInited && mSource)
        mSource->setVolChanged();
}

void iSoundChannel::resetDucking()
{
    mDuckingTarget = 1.0f;
    if (mInited && mSource)
        mSource->setVolChanged();
}

bool iSoundChannel::isDucked() const
{
    // Tests the target, not the current volume, so it turns false as soon as resetDucking is
    // called, while the volume is still rising.
    return std::fabs(mDuckingTarget - 1.0f) >= 0.001f;
}

void iSoundChannel::setPlaying()
{
    // Fade flags are kept, so a fade-in begun by play goes on.
    mState = (mState & ~uint32_t(PAUSED | FINISHED)) | PLAYING | ALREADY_PLAYED;
}

void iSoundChannel::setFinished()
{
    // ALREADY_PLAYED survives, so a finished voice can be told from one that never started.
    mState = (mState & ~uint32_t(PLAYING | PAUSED | FADING_UP | FADING_DOWN)) | FINISHED;
}

void iSoundChannel::resetChannelInited()
{
    // Detaches only: the state flags stay and nothing is stopped, so any stop that needs the
    // source must come before.
    mInited = false;
    mSource = nullptr;
}

// --- Forwarders ----------------------------------------------------------------------

void iSoundChannel::setVolume1(float volume)
{
    // Going through getSoundSource rather than mSource keeps a voice that init refused from
    // touching the source it still points to.
    if (iSoundSource* source = getSoundSource())
        source->setVolume1(volume);
}

void iSoundChannel::setVolume2(float volume)
{
    if (iSoundSource* source = getSoundSource())
        source->setVolume2(volume);
}

float iSoundChannel::getVolume1() const
{
    const iSoundSource* source = getSoundSource();
    return source ? source->getVolume1() : 0.0f;
}

float iSoundChannel::getVolume2() const
{
    const iSoundSource* source = getSoundSource();
    return source ? source->getVolume2() : 0.0f;
}

void iSoundChannel::setNumChannels(uint8_t channels)
{
    if (iSoundSource* source = getSoundSource())
        source->setNumChannels(channels);
}

unsigned iSoundChannel::getNumChannels() const
{
    const iSoundSource* source = getSoundSource();
    return source ? source->getNumChannels() : 0;
}

void iSoundChannel::setSamplerate(uint16_t rate)
{
    if (iSoundSource* source = getSoundSource())
        source->setSamplerate(rate);
}

uint32_t iSoundChannel::getUniqueID() const
{
    const iSoundSource* source = getSoundSource();
    return source ? source->getUniqueID() : 0;
}

unsigned iSoundChannel::getSoundGroup() const
{
    const iSoundSource* source = getSoundSource();
    return source ? source->getSoundGroup() : 0;
}

void iSoundChannel::setVolChanged()
{
    if (iSoundSource* source = getSoundSource())
        source->setVolChanged();
}

bool iSoundChannel::isLocalDuckingOn() const
{
    const iSoundSource* source = getSoundSource();
    return source && source->isLocalDuckingOn();
}

bool iSoundChannel::isDuckingLowPassOn() const
{
    const iSoundSource* source = getSoundSource();
    return source && source->isDuckingLowPassOn();
}

bool iSoundChannel::useLowPassFiltering() const
{
    const iSoundSource* source = getSoundSource();
    return source && source->useLowPassFiltering();
}

bool iSoundChannel::isStream() const
{
    const iSoundSource* source = getSoundSource();
    return source && source->isStream();
}

bool iSoundChannel::isStreamRequested() const
{
    const iSoundSource* source = getSoundSource();
    return source && source->isStreamRequested();
}

bool iSoundChannel::is3DStereo() const
{
    const iSoundSource* source = getSoundSource();
    return source && source->is3DStereo();
}

bool iSoundChannel::is3DSubwoofer() const
{
    const iSoundSource* source = getSoundSource();
    return source && source->is3DSubwoofer();
}

bool iSoundChannel::is51Sound() const
{
    const iSoundSource* source = getSoundSource();
    return source && source->is51Sound();
}

String iSoundChannel::getResourceName() const
{
    const iSoundSource* source = getSoundSource();
    return source ? source->getResourceName() : String();
}

const sSoundParams& iSoundChannel::getSoundParams() const
{
    // Static, because the function returns a reference that must outlive the call.
    static const sSoundParams defaults;
    const iSoundSource* source = getSoundSource();
    return source ? source->getSoundParams() : defaults;
}

} // namespace Kel
