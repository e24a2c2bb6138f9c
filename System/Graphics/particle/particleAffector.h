// The base of every affector type (the types live in plug-ins): an object that
// changes its system's particles every frame, optionally only those of one
// emitter. The factory is borrowed; it destroys the affector. Main thread
// only. The one base parameter takes any text (unparsable gives 0); a short
// stream leaves the on-emitter byte unchanged.
#pragma once

#include "kelExport.h"
#include "particleAffectorCommands.h"
#include "stringInterface.h"

#include "d3dxMath.h"

namespace Kel {

class Particle;
class ParticleAffectorFactory;
class ParticleSystem;
class cFile;

class KEL_API ParticleAffector : public StringInterface
{
public:
    static constexpr unsigned char kAllEmitters = 255;

    explicit ParticleAffector(ParticleAffectorFactory* factory) : mFactory(factory), mOnEmitter(kAllEmitters) {}
    ParticleAffector(const ParticleAffector&) = default;
    ParticleAffector& operator=(const ParticleAffector&) = default;
    ~ParticleAffector() override;

    virtual void _initAffector() = 0;
    // The base body: the on-emitter byte.
    virtual void _deserialize(cFile& stream) = 0;
    virtual void _serialize(cFile& stream) const = 0;
    virtual void _affect(ParticleSystem* system, float elapsed) = 0;
    virtual void _initParticle(Particle* particle, const D3DXVECTOR3& offset);
    virtual void setOnEmitter(unsigned char emitter) { mOnEmitter = emitter; }
    virtual unsigned char getOnEmitter() const { return mOnEmitter; }
    // Exact: 255 is no wildcard here.
    virtual bool isOnEmitter(unsigned char emitter) const { return mOnEmitter == emitter; }
    // Dictionary name, factory and on emitter into the target.
    virtual void copyParametersToBinary(ParticleAffector* target) const;
    virtual const char* getType() const;
    virtual ParticleAffectorFactory* getFactory() const { return mFactory; }

    static AffectorCommands::CmdOnEmitter msOnEmitterCmd;

protected:
    // "onemitter", when the object's dictionary exists.
    void addBaseParameters();

    ParticleAffectorFactory* mFactory;
    unsigned char mOnEmitter;
};

} // namespace Kel
