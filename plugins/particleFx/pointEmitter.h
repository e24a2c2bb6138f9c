// The "Point" emitter of the particleFx plug-in: particles leave the emitter's
// position on the cone around its direction, at the base's constant rate.
// Made and destroyed by PointEmitterFactory; owns nothing. Main thread only,
// as its system. Cannot fail: every parameter is the base's.
#pragma once

#include "particleEmitter.h"
#include "particleEmitterFactory.h"

namespace kelParticleFx {

class PointEmitter : public Kel::ParticleEmitter
{
public:
    explicit PointEmitter(Kel::ParticleEmitterFactory* factory);

    void _initEmitter() override {}
    void _deserialize(Kel::cFile& stream) override { ParticleEmitter::_deserialize(stream); }
    void _serialize(Kel::cFile& stream) const override { ParticleEmitter::_serialize(stream); }
    unsigned short _countEmissions(float elapsed) override { return genConstantEmissionCount(elapsed); }
    void _initParticle(Kel::Particle* particle, const D3DXVECTOR3& offset) override;
};

class PointEmitterFactory : public Kel::ParticleEmitterFactory
{
public:
    const char* getName() const override { return "Point"; }
    Kel::ParticleEmitter* createEmitter() override { return new PointEmitter(this); }
    Kel::ParticleEmitter* createEmitter(Kel::cFile& stream) override;
};

} // namespace kelParticleFx
