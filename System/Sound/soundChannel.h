// iSoundChannel: one voice of the sound device (3D voice, 2D or 5.1 channel)
// and its bookkeeping: the source it plays, its priority, play state, fades,
// ducking and the volume it should have. The sound plug-in derives from it to
// produce output; the iSoundSystem owns every channel and recycles it through
// its pools. It does not own its source. Main thread only. Operations that
// need an attached source do nothing and report false without one.
#pragma once

#include "kelExport.h"
#include "kelString.h"
#include "resource.h"

#include "d3dxMath.h"

#include <cstdint>

namespace Kel {

class iSoundSource;
class iSoundSystem;
struct sSoundParams;

class KEL_API iSoundChannel
{
public:
    enum eState : uint32_t
    {
        PLAYING = 1u << 0,
        ALREADY_PLAYED = 1u << 1,
        PAUSED = 1u << 2,
        FINISHED = 1u << 3,
        FADING_UP = 1u << 4,
        FADING_DOWN = 1u << 5,
        STOP_AFTER_FADE = 1u << 6,
        ALL_STATES = 0x7F,
    };

    static constexpr float kDuckedVolume = 0.6f;
    static constexpr float kDuckingStep = 0.02f;
    // The fade rate that means "at once".
    static constexpr float kFadeAtOnce = -1.0f;

    iSoundChannel(unsigned id, iSoundSystem* system);
    iSoundChannel(const iSoundChannel& other) = default;
    iSoundChannel& operator=(const iSoundChannel& other) = default;
    virtual ~iSoundChannel();

    virtual bool init(iSoundSource* source);
    virtual bool init_play(iSoundSource* source, unsigned fadeMs);
    virtual bool play(unsigned fadeMs);
    virtual void stop(unsigned fadeMs);
    // Bit mask of drained stream buffers (1, 2, 4, 8).
    virtual unsigned update(float seconds);
    virtual bool setParams();
    virtual void setPause(bool pause, bool fade);
    virtual void fadeUp(float target, unsigned ms);
    virtual void fadeDown(float target, unsigned ms);
    virtual void setActualVolume(float volume);
    virtual bool updateVolume();
    virtual bool setPosition(const D3DXVECTOR3& position);
    virtual bool getPosition(D3DXVECTOR3& position);
    // Buffer named by its bit: 1, 2, 4 or 8; 16-bit PCM.
    virtual bool fillBuffer(unsigned bufferBit, const uint8_t* data, unsigned size);
    virtual const void* getChannelHandle();

    // --- Ducking ---
    void setDucking();
    void resetDucking();
    bool isDucked() const;
    bool isDuckingComplete() const { return mDuckingVolume == mDuckingTarget; }
    bool hasDuckingRequested() const { return mDuckingRequested; }
    void resetDuckingRequest() { mDuckingRequested = false; }
    float getActualDuckingVolume() const { return mDuckingVolume; }
    float getDuckingTarget() const { return mDuckingTarget; }

    // --- State ---
    void setPlaying();
    void setFinished();
    void setstopAfterFade() { mState |= STOP_AFTER_FADE; }
    bool stopAfterFade() const { return (mState & STOP_AFTER_FADE) != 0; }
    bool isPlaying() const { return (mState & PLAYING) != 0; }
    bool alreadyPlayed() const { return (mState & ALREADY_PLAYED) != 0; }
    bool isPaused() const { return (mState & PAUSED) != 0; }
    bool isFinished() const { return (mState & FINISHED) != 0; }
    bool isFadingUp() const { return (mState & FADING_UP) != 0; }
    bool isFadingDown() const { return (mState & FADING_DOWN) != 0; }
    void resetFade() { mState &= ~uint32_t(FADING_UP | FADING_DOWN); }
    void resetStatus() { mState = 0; }
    uint32_t getState() const { return mState; }
    ePriority getPriority() const { return mPriority; }

    // --- Attachment ---
    void setChannelInited() { mInited = true; }
    void resetChannelInited();
    bool isChannelInited() const { return mInited && mSource; }
    iSoundSource* getSoundSource() const { return mInited ? mSource : nullptr; }

    // --- Forwarders to the source: 0, false or empty without one ---
    void setVolume1(float volume);
    void setVolume2(float volume);
    float getVolume1() const;
    float getVolume2() const;
    void setNumChannels(uint8_t channels);
    unsigned getNumChannels() const;
    uint32_t getUniqueID() const;
    unsigned getSoundGroup() const;
    void setVolChanged();
    bool isLocalDuckingOn() const;
    bool isDuckingLowPassOn() const;
    bool useLowPassFiltering() const;
    bool isStream() const;
    bool isStreamRequested() const;
    bool is3DStereo() const;
    bool is3DSubwoofer() const;
    bool is51Sound() const;
    String getResourceName() const;
    // A block of default parameters without a source.
    const sSoundParams& getSoundParams() const;

    // --- Own fields ---
    bool is3DChannel() const { return m3D; }
    // The plug-in marks its 3D voices; init sets it again from each source.
    void set3DChannel(bool is3D) { m3D = mVoice3D = is3D; }
    // The pool the channel goes back to: that of 3D voices or of 2D/5.1
    // channels. Neither its id nor its 3D flag tells (a spare crossfade voice
    // may carry any id, and init sets the flag from each source).
    bool isVoice3D() const { return mVoice3D; }
    unsigned getChannel() const { return mId; }
    const String& getTypeDesc() const { return mTypeDesc; }
    void setCustomFlag() { mCustomFlag = true; }
    void resetCustomFlag() { mCustomFlag = false; }
    bool getCustomFlag() const { return mCustomFlag; }
    iSoundSystem* getSoundSystem() const { return mSystem; }
    float getEffectiveVolume() const { return mEffectiveVolume; }
    float getFadeTarget() const { return mFadeTarget; }
    float getFadeRate() const { return mFadeRate; }
    float getLowPassFactor() const { return mLowPassFactor; }
    uint32_t getStartTime() const { return mStartTime; }

protected:
    void setPriority(ePriority priority) { mPriority = priority; }
    void increasePriority()
    {
        if (mPriority > 0)
            mPriority = ePriority(mPriority - 1);
    }
    void decreasePriority()
    {
        if (mPriority < 14)
            mPriority = ePriority(mPriority + 1);
    }
    void setSamplerate(uint16_t rate);
    // Root's frame timer in milliseconds; 0 without a Root.
    static uint32_t frameTimerMilliseconds();

    iSoundSystem* mSystem;
    bool mInited = false;
    bool mCustomFlag = false;
    bool m3D = false;
    unsigned mId;
    uint32_t mState = 0;
    ePriority mPriority = ePriority(13);
    uint32_t mStartTime = 0;
    iSoundSource* mSource = nullptr;
    bool mDuckingRequested = false;
    float mEffectiveVolume = 0.0f;
    float mDuckingTarget = 1.0f;
    float mDuckingVolume = 1.0f;
    float mFadeTarget = 0.0f;
    float mFadeRate = 0.0f;
    float mLowPassFactor = 1.0f;
    float mPluginValue = 0.0f;
    String mTypeDesc;
    bool mVoice3D = false;

    friend class iSoundSystem;
};

} // namespace Kel
