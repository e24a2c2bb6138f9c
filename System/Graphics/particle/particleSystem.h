// One particle effect, template or live: its emitters and affectors (made and
// destroyed through the particle system manager's factories), a particle array
// that grows with the live particles up to the quota, the bounds of the live
// particles and the flags a renderer reads. Owns its emitters, affectors and
// array. Main thread only. An unknown emitter or affector type throws
// Exception number 4; a short or corrupt stream leaves the unread fields at
// their defaults; a failed array allocation makes addParticle return null.
#pragma once

#include "boundingBoxAA.h"
#include "kelExport.h"
#include "kelString.h"
#include "paramCommand.h"
#include "stringInterface.h"

#include "d3dxMath.h"

#include <cstdint>
#include <vector>

namespace MemMgr {
class MemBlk;
}

namespace Kel {

class Particle;
class ParticleAffector;
class ParticleEmitter;
class cFile;

class KEL_API ParticleSystem : public StringInterface
{
public:
    ParticleSystem();
    explicit ParticleSystem(const String& name);
    ParticleSystem(const String& name, const String& templateName);
    // One record of the template file.
    explicit ParticleSystem(cFile& stream);
    // A fresh copy of a template: new emitters and affectors, drawn start
    // delays, and the default time clamp whatever the source had.
    ParticleSystem(const ParticleSystem& source);
    // As the copy, but the source's time clamp is kept.
    ParticleSystem& operator=(const ParticleSystem& source);
    ~ParticleSystem() override;

    bool setParameter(const String& name, const String& value) override;
    String getParameter(const String& name) const override;
    virtual const String& getName() const { return mName; }
    virtual void _serialize(cFile& stream) const;

    void setName(const String& name) { mName = name; }
    const String& getTemplateName() const { return mTemplateName; }
    void setTemplateName(const String& name) { mTemplateName = name; }

    // --- Emitters and affectors (types are factory names, compared exactly) ---
    ParticleEmitter* addEmitter(const String& type);
    ParticleEmitter* getEmitter(unsigned short index) const;
    unsigned short getNumEmitters() const { return static_cast<unsigned short>(mEmitters.size()); }
    ParticleEmitter* findEmitter(const String& type) const;
    // By index the emitter is only taken out (the caller then owns it); by type it is destroyed.
    bool removeEmitter(unsigned int index);
    bool removeEmitter(const String& type);
    void removeAllEmitters();
    void setEmitterData(const MemMgr::MemBlk* data);

    ParticleAffector* addAffector(const String& type);
    ParticleAffector* getAffector(unsigned short index) const;
    unsigned short getNumAffectors() const { return static_cast<unsigned short>(mAffectors.size()); }
    ParticleAffector* findAffector(const String& type) const;
    bool removeAffector(unsigned int index);
    bool removeAffector(const String& type);
    void removeAllAffectors();
    void recheck();

    // --- State ---
    const String& getMaterialName(unsigned char emitter) const;
    // Reading clears the flags.
    bool isMaterialModified();
    bool isSystemModified();
    void setEditorScriptModified(bool modified) { mEditorScriptModified = modified; }
    bool isEditorScriptModified() const { return mEditorScriptModified; }

    unsigned int getParticleQuota() const { return mQuota; }
    // With live particles the array is made anew: they are lost.
    void setParticleQuota(unsigned int quota);
    // Entries 0 to getParticleCount() - 1 are in use; null when none lives.
    // The array holds the live particles and room to grow, not always the quota.
    Particle* getParticles() { return mParticles; }
    const Particle* getParticles() const { return mParticles; }
    unsigned int getParticleCount() const { return mParticleCount; }
    const cBoundingBoxAA& getBoundingBox() const { return mBounds; }

    bool isBound() const { return mBound; }
    void setBound(bool bound) { mBound = bound; }
    float getBoundExpo() const { return mBoundExpo; }
    void setBoundExpo(float exponent) { mBoundExpo = exponent; }
    bool isEmitting() const { return mEmitting; }
    void setEmitting(bool emitting) { mEmitting = emitting; }
    bool isAffecting() const { return mAffecting; }
    void setAffecting(bool affecting) { mAffecting = affecting; }
    bool getIgnoreRotation() const { return mIgnoreRotation; }
    void setIgnoreRotation(bool ignore) { mIgnoreRotation = ignore; }
    bool getSoftParticles() const { return mSoftParticles; }
    void setSoftParticles(bool soft) { mSoftParticles = soft; }
    uint32_t getUserData() const { return mUserData; }
    void setUserData(uint32_t data) { mUserData = data; }
    bool isAlive() const { return mAlive; }
    bool isAliveEmitting() const { return mAlive && mEmitting; }
    bool hasStreaks() const { return mHasStreaks; }
    float getAge() const { return mAge; }
    float getTimeClampMin() const { return mTimeClampMin; }
    float getTimeClampMax() const { return mTimeClampMax; }
    void setTimeClamp(float minimum, float maximum);
    // Back to the defaults; emitters, affectors, names, bounds and user data stay.
    void reset();

    // --- The frame ---
    void update(float elapsed);
    // An entry of the array for an emitter to fill, or null when the quota is used up.
    Particle* addParticle();
    // update(interval) until time has passed; nothing for an interval of 0 or less.
    void fastForward(float time, float interval);
    // An unbound system's movement since the last update; a bound one ignores it.
    void moveParticleSystem(const D3DXVECTOR3& offset);

    class KEL_API CmdQuota : public ParamCommand
    {
    public:
        constexpr CmdQuota() = default;
        String doGet(const StringInterface* target) const override;
        void doSet(StringInterface* target, const String& value) override;
    };
    class KEL_API CmdBound : public ParamCommand
    {
    public:
        constexpr CmdBound() = default;
        String doGet(const StringInterface* target) const override;
        void doSet(StringInterface* target, const String& value) override;
    };
    class KEL_API CmdBoundExpo : public ParamCommand
    {
    public:
        constexpr CmdBoundExpo() = default;
        String doGet(const StringInterface* target) const override;
        void doSet(StringInterface* target, const String& value) override;
    };
    class KEL_API CmdIgnoreRotation : public ParamCommand
    {
    public:
        constexpr CmdIgnoreRotation() = default;
        String doGet(const StringInterface* target) const override;
        void doSet(StringInterface* target, const String& value) override;
    };
    class KEL_API CmdSoftParticles : public ParamCommand
    {
    public:
        constexpr CmdSoftParticles() = default;
        String doGet(const StringInterface* target) const override;
        void doSet(StringInterface* target, const String& value) override;
    };

    static CmdQuota msQuotaCmd;
    static CmdBound msBoundCmd;
    static CmdBoundExpo msBoundExpoCmd;
    static CmdIgnoreRotation msIgnoreRotationCmd;
    static CmdSoftParticles msSoftParticlesCmd;

protected:
    void initParameters();

private:
    void _initializeFrom(const ParticleSystem& source);
    void _removeAllAffectorsOnEmitter(unsigned char index);
    void afterEmitterRemoved(size_t index, bool hadStreaks, bool wasIntense);
    void appendEmitter(ParticleEmitter* emitter);
    // Frees the array; the particle count becomes 0.
    void releaseParticles();
    // A new block of `grown` particles: the first `capacity` copied from
    // `particles`, the rest default ones; null when the memory manager refuses.
    static Particle* resizeParticles(const Particle* particles, unsigned int capacity, unsigned int grown);
    // Doubles the array, up to the quota; false (array unchanged) when memory runs out.
    bool growParticles();

    void _expire(float elapsed);
    void _moveParticles(const D3DXVECTOR3& move);
    void _triggerEmitters(float elapsed);
    void _triggerAffectors(float elapsed);
    // Moves and animates the particles, takes the bounds and packs the
    // survivors, all in one pass.
    void _applyUpdates(float elapsed);

    String mName;
    String mTemplateName;
    cBoundingBoxAA mBounds;
    uint32_t mUserData = 0;
    bool mBound = true;
    float mBoundExpo = 0.0f;
    bool mEmitting = true;
    bool mAffecting = true;
    bool mAlive = false;
    bool mIgnoreRotation = false;
    float mTimeClampMin = 0.0f;
    float mTimeClampMax = 0.08f;
    bool mHasStreaks = false;
    bool mHasPlainEmitters = false;
    bool mSoftParticles = false;
    std::vector<ParticleEmitter*> mEmitters;
    std::vector<ParticleAffector*> mAffectors;
    // The first mExpiredCount entries are this update's expired slots.
    std::vector<uint32_t> mExpiredSlots;
    uint32_t mExpiredCount = 0;
    uint32_t mReuseCursor = 0;
    unsigned int mQuota = 0;
    // The array grows with the live particles, so a large quota costs nothing
    // until it fills; mCapacity entries exist, never more than the quota.
    static constexpr unsigned int kFirstCapacity = 64;
    Particle* mParticles = nullptr;
    unsigned int mCapacity = 0;
    unsigned int mParticleCount = 0;
    D3DXVECTOR3 mPendingMove{0.0f, 0.0f, 0.0f};
    float mAge = 0.0f;
    bool mSystemModified = false;
    bool mEditorScriptModified = false;
};

} // namespace Kel
