// The base of every emitter type (the types live in plug-ins): where, in which
// direction, how fast, how often and for how long particles leave, and the
// shared steps a type calls to set up a new particle. Owns its material name;
// the factory and the callback are borrowed. Main thread only, drawing from the
// unlocked global generator cRand::mt. Parameters arrive as script text: any
// text is taken (unparsable numbers give 0) and no value crashes the emitter.
#pragma once

#include "kelExport.h"
#include "kelString.h"
#include "particleEmitterCommands.h"
#include "stringInterface.h"

#include "d3dxMath.h"

#include <cstdint>

namespace MemMgr {
class MemBlk;
}

namespace Kel {

class Particle;
class ParticleEmitterCallback;
class ParticleEmitterFactory;
class cFile;

class KEL_API ParticleEmitter : public StringInterface
{
public:
    explicit ParticleEmitter(ParticleEmitterFactory* factory);
    ParticleEmitter(const ParticleEmitter&) = default;
    ParticleEmitter& operator=(const ParticleEmitter&) = default;
    ~ParticleEmitter() override;

protected:
    // A unit vector on the cone between the two emission angles around the direction.
    virtual void genEmissionDirection(D3DXVECTOR3& direction);
    virtual void genEmissionVelocity(D3DXVECTOR3& velocity);
    virtual float genEmissionTTL();
    // The particles due in elapsed seconds, running the enabled and repeat timers.
    virtual unsigned short genConstantEmissionCount(float elapsed);
    // Radians.
    virtual float genRotationAngle();

public:
    virtual void _initEmitter() = 0;
    // The base body of the template file; a short stream keeps what it cannot read.
    virtual void _deserialize(cFile& stream) = 0;
    virtual void _serialize(cFile& stream) const = 0;
    virtual const char* getType() const;
    virtual ParticleEmitterFactory* getFactory() const { return mFactory; }
    // The common part of a new particle: flags, brightness, size, animation.
    virtual void _initParticle(Particle* particle, const D3DXVECTOR3& offset);
    virtual void setParticleEmitterCallback(ParticleEmitterCallback* callback) { mCallback = callback; }
    virtual void setEmitterData(const MemMgr::MemBlk* data);
    // Starts a fresh enabled period or pause, carrying the previous one's overshoot.
    virtual void setEnabled(bool enabled);
    virtual bool getEnabled() const { return mEnabled; }
    virtual unsigned short _countEmissions(float elapsed) = 0;

    virtual void setPosition(const D3DXVECTOR3& position) { mPosition = position; }
    virtual const D3DXVECTOR3& getPosition() const { return mPosition; }
    // Normalised; the up vector follows.
    virtual void setDirection(const D3DXVECTOR3& direction);
    virtual const D3DXVECTOR3& getDirection() const { return mDirection; }
    // The angles are set and read in degrees and kept in radians.
    virtual void setEmissionAngle(float degrees);
    virtual float getEmissionAngle() const;
    virtual void setEmissionAngleMin(float degrees);
    virtual float getEmissionAngleMin() const;
    // Raises the maximum with it.
    virtual void setAngle(float degrees);
    virtual float getAngle() const;
    virtual void setAngleMax(float degrees);
    virtual float getAngleMax() const;
    // Raises the maximum with it.
    virtual void setSize(float size);
    virtual float getSize() const { return mSize; }
    virtual void setSizeMax(float size) { mSizeMax = size; }
    virtual float getSizeMax() const { return mSizeMax; }
    virtual void setParticleVelocity(float minimum, float maximum);
    virtual void setParticleVelocity(float speed) { setParticleVelocity(speed, speed); }
    virtual void setEmissionRate(float rate) { mEmissionRate = rate; }
    virtual float getEmissionRate() const { return mEmissionRate; }
    virtual void setTimeToLive(float minimum, float maximum);
    virtual void setTimeToLive(float seconds) { setTimeToLive(seconds, seconds); }
    virtual void setMinParticleVelocity(float speed) { mVelocityMin = speed; }
    virtual void setMaxParticleVelocity(float speed) { mVelocityMax = speed; }
    virtual float getParticleVelocity() const { return mVelocityMin; }
    virtual float getMinParticleVelocity() const { return mVelocityMin; }
    virtual float getMaxParticleVelocity() const { return mVelocityMax; }
    virtual float getTimeToLive() const { return mTimeToLiveMin; }
    virtual float getMinTimeToLive() const { return mTimeToLiveMin; }
    virtual float getMaxTimeToLive() const { return mTimeToLiveMax; }
    virtual void setMinTimeToLive(float seconds) { mTimeToLiveMin = seconds; }
    virtual void setMaxTimeToLive(float seconds) { mTimeToLiveMax = seconds; }
    virtual float getDuration() const { return mDurationMin; }
    virtual void setDuration(float minimum, float maximum);
    virtual void setDuration(float seconds) { setDuration(seconds, seconds); }
    // Both draw a new period through setEnabled with the current flag.
    virtual void setMinDuration(float seconds);
    virtual void setMaxDuration(float seconds);
    virtual float getMinDuration() const { return mDurationMin; }
    virtual float getMaxDuration() const { return mDurationMax; }
    virtual void setRepeatDelay(float minimum, float maximum);
    virtual void setRepeatDelay(float seconds) { setRepeatDelay(seconds, seconds); }
    virtual float getRepeatDelay() const { return mRepeatDelayMin; }
    virtual void setMinRepeatDelay(float seconds) { mRepeatDelayMin = seconds; }
    virtual void setMaxRepeatDelay(float seconds) { mRepeatDelayMax = seconds; }
    virtual float getMinRepeatDelay() const { return mRepeatDelayMin; }
    virtual float getMaxRepeatDelay() const { return mRepeatDelayMax; }
    virtual void setMinStartDelay(float seconds) { mStartDelayMin = seconds; }
    virtual void setMaxStartDelay(float seconds) { mStartDelayMax = seconds; }
    virtual float getMinStartDelay() const { return mStartDelayMin; }
    virtual float getMaxStartDelay() const { return mStartDelayMax; }
    virtual void setBrightness(float brightness) { mBrightness = brightness; }
    virtual float getBrightness() const { return mBrightness; }
    virtual void setCentered(bool centered) { mCentered = centered; }
    virtual bool isCentered() const { return mCentered; }
    virtual void setEmitAndDisable(bool on) { mEmitAndDisable = on; }
    virtual bool isEmitAndDisable() const { return mEmitAndDisable; }
    virtual bool isIntense() const { return (mFlags & kFlagIntense) != 0; }
    virtual void setIntense(bool intense);
    virtual void setPerspective(bool perspective) { mPerspective = perspective; }
    virtual bool getPerspective() const { return mPerspective; }
    virtual float getAnimSpeed() const { return mAnimSpeed; }
    virtual void setAnimSpeed(float framesPerSecond) { mAnimSpeed = framesPerSecond; }
    virtual unsigned char getAnimFrames() const { return mAnimFrames; }
    virtual void setAnimFrames(unsigned char frames) { mAnimFrames = frames; }
    virtual float getStreakLength() const { return mStreakLength; }
    virtual void setStreakLength(const float& length) { mStreakLength = length; }
    virtual float getStreakSize() const { return mStreakSize; }
    virtual void setStreakSize(const float& size) { mStreakSize = size; }

    // The whole emitter assigned to target, which then counts its material as modified.
    virtual void copyParametersToBinary(ParticleEmitter* target) const;

    void setStartDelay(float seconds) { mStartDelay = seconds; }
    float getStartDelay() const { return mStartDelay; }
    const String& getMaterialName() const { return mMaterialName; }
    void setMaterialName(const String& name);
    // Reading clears the flag.
    bool isMaterialModified();
    bool hasStreaks() const { return mStreakLength > 0.0f && isIntense(); }

    static constexpr uint8_t kFlagIntense = 1;

    static EmitterCommands::CmdSize msSizeCmd;
    static EmitterCommands::CmdSizeMax msSizeMaxCmd;
    static EmitterCommands::CmdEmissionAngle msEmissionAngleCmd;
    static EmitterCommands::CmdEmissionAngleMin msEmissionAngleMinCmd;
    static EmitterCommands::CmdAngle msAngleCmd;
    static EmitterCommands::CmdAngleMax msAngleMaxCmd;
    static EmitterCommands::CmdDirection msDirectionCmd;
    static EmitterCommands::CmdEmissionRate msEmissionRateCmd;
    static EmitterCommands::CmdMinVelocity msMinVelocityCmd;
    static EmitterCommands::CmdMaxVelocity msMaxVelocityCmd;
    static EmitterCommands::CmdMinTTL msMinTTLCmd;
    static EmitterCommands::CmdMaxTTL msMaxTTLCmd;
    static EmitterCommands::CmdPosition msPositionCmd;
    static EmitterCommands::CmdMinDuration msMinDurationCmd;
    static EmitterCommands::CmdMaxDuration msMaxDurationCmd;
    static EmitterCommands::CmdRepeatDelay msRepeatDelayCmd;
    static EmitterCommands::CmdMinRepeatDelay msMinRepeatDelayCmd;
    static EmitterCommands::CmdMaxRepeatDelay msMaxRepeatDelayCmd;
    static EmitterCommands::CmdMinStartDelay msMinStartDelayCmd;
    static EmitterCommands::CmdMaxStartDelay msMaxStartDelayCmd;
    static EmitterCommands::CmdIntenseFlag msIntenseFlagCmd;
    static EmitterCommands::CmdMaterial msMaterialCmd;
    static EmitterCommands::CmdAnimSpeed msAnimSpeedCmd;
    static EmitterCommands::CmdAnimFrames msAnimFramesCmd;
    static EmitterCommands::CmdBrightness msBrightnessCmd;
    static EmitterCommands::CmdCentered msCenteredCmd;
    static EmitterCommands::CmdPerspective msPerspectiveCmd;
    static EmitterCommands::CmdEmitAndDisable msEmitAndDisableCmd;
    static EmitterCommands::CmdStreakLength msStreakLengthCmd;
    static EmitterCommands::CmdStreakSize msStreakSizeCmd;

protected:
    // The 30 base parameters, when the object's dictionary exists.
    void addBaseParameters();

    // a when a equals b exactly (no draw), otherwise a + (b - a) * Random01.
    static float drawIn(float a, float b);

    ParticleEmitterFactory* mFactory;
    String mMaterialName;
    D3DXVECTOR3 mPosition;
    D3DXVECTOR3 mDirection;
    D3DXVECTOR3 mUp;
    float mEmissionRemainder;
    float mEmissionRate;
    float mEmissionAngle;
    float mEmissionAngleMin;
    float mAngle;
    float mAngleMax;
    float mVelocityMin;
    float mVelocityMax;
    float mTimeToLiveMin;
    float mTimeToLiveMax;
    float mReserved;
    float mDurationMin;
    float mDurationMax;
    float mDurationRemaining;
    float mRepeatDelayMin;
    float mRepeatDelayMax;
    float mRepeatDelayRemaining;
    bool mEnabled;
    bool mMaterialModified;
    float mSize;
    float mSizeMax;
    float mBrightness;
    float mAnimSpeed;
    bool mCentered;
    bool mPerspective;
    bool mEmitAndDisable;
    ParticleEmitterCallback* mCallback;
    float mStartDelayMin;
    float mStartDelayMax;
    float mStartDelay;
    uint8_t mFlags;
    uint8_t mAnimFrames;
    float mStreakLength;
    float mStreakSize;
};

} // namespace Kel
