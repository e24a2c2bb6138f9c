// iSound3DStereo: plays a stereo recording given as two files (the source's
// data left, its companion data right) on two 3D voices placed as virtual
// speakers around the listener, optionally with a third voice feeding the right
// file to the LFE speaker. It owns three copies of the caller's source, not the
// caller's source, the channels or the streams. Main thread only; a missing
// source or voice makes open report false.
#pragma once

#include "kelExport.h"
#include "soundSource.h"

#include "d3dxMath.h"

namespace Kel {

class iSoundChannel;
class iSoundSystem;
class iSoundVorbis;

// The listener data handed to each 3D stereo source by the sound update.
struct KEL_API cStereoCalc
{
    static constexpr float kSpread = 200.0f;
    static constexpr float kDefaultHalfDistance = 250.0f;

    void setHalfDistance(float half)
    {
        halfDistance = half;
        halfDistanceSquared = half * half;
    }

    D3DXVECTOR3 listenerPosition{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 right{1.0f, 0.0f, 0.0f};
    float halfDistance = kDefaultHalfDistance;
    float spread = kSpread;
    float halfDistanceSquared = kDefaultHalfDistance * kDefaultHalfDistance;
};

class KEL_API iSound3DStereo
{
public:
    explicit iSound3DStereo(iSoundSystem* system);
    iSound3DStereo(const iSound3DStereo&) = default;
    iSound3DStereo& operator=(const iSound3DStereo&) = default;
    virtual ~iSound3DStereo();

    virtual bool open(iSoundSource* source, iSoundChannel* left, iSoundChannel* right, iSoundChannel* lfe,
                      iSoundVorbis* leftStream, iSoundVorbis* rightStream, iSoundVorbis* lfeStream);
    virtual void close();
    virtual bool play();
    virtual void update(float seconds, cStereoCalc* calc);
    virtual void stop(unsigned fadeMs);
    virtual bool isFinished();
    virtual iSoundVorbis* getLeftVorbis() const { return mLeftStream; }
    virtual iSoundVorbis* getRightVorbis() const { return mRightStream; }
    virtual iSoundVorbis* getLFEVorbis() const { return mLFEStream; }
    virtual uint32_t getUniqueID() const;
    virtual unsigned getSoundGroup() const;
    virtual float getMinDistance() const;
    virtual float getMaxDistance() const;

    bool isOpened() const { return mOpened; }
    iSoundChannel* getLeftChannel() const { return mLeft; }
    iSoundChannel* getRightChannel() const { return mRight; }
    iSoundChannel* getLFEChannel() const { return mLFE; }
    const iSoundSource& getLeftSource() const { return mLeftCopy; }
    const iSoundSource& getRightSource() const { return mRightCopy; }
    const iSoundSource& getLFESource() const { return mLFECopy; }

private:
    virtual void updateLeftRightPos(cStereoCalc* calc);
    bool hasStreams() const { return mLeftStream && mRightStream; }

    iSoundSystem* mSystem;
    iSoundSource* mSource = nullptr;
    iSoundChannel* mLeft = nullptr;
    iSoundChannel* mRight = nullptr;
    iSoundChannel* mLFE = nullptr;
    iSoundVorbis* mLeftStream = nullptr;
    iSoundVorbis* mRightStream = nullptr;
    iSoundVorbis* mLFEStream = nullptr;
    bool mOpened = false;
    iSoundSource mLeftCopy;
    iSoundSource mRightCopy;
    iSoundSource mLFECopy;
};

} // namespace Kel
