/*
 * Places each new particle at the emitter's position plus the given offset and fills in its
 * motion, lifetime and rotation from the base emitter's generators.
 */
#include "pointEmitter.h"

#include "particle.h"

namespace kelParticleFx {

PointEmitter::PointEmitter(Kel::ParticleEmitterFactory* factory) : ParticleEmitter(factory)
{
    if (createParamDictionary("PointEmitter"))
        addBaseParameters();
}

void PointEmitter::_initParticle(Kel::Particle* particle, const D3DXVECTOR3& offset)
{
    ParticleEmitter::_initParticle(particle, offset);
    particle->position = mPosition + offset;
    // The direction goes into the velocity first, and the next call works on that same vector, so
    // the two cannot be swapped.
    genEmissionDirection(particle->velocity);
    genEmissionVelocity(particle->velocity);
    // One generated value goes to both fields, so the time left starts equal to the total.
    particle->timeToLive = particle->totalTimeToLive = genEmissionTTL();
    particle->setRotation(genRotationAngle());
}

Kel::ParticleEmitter* PointEmitterFactory::createEmitter(Kel::cFile& stream)
{
    Kel::ParticleEmitter* emitter = createEmitter();
    emitter->_deserialize(stream);
    return emitter;
}

} // namespace kelParticleFx
