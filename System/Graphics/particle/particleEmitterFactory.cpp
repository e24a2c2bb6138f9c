/*
 * Frees emitters with plain delete, which needs the complete emitter type that the factory header
 * only declares.
 */
#include "particleEmitterFactory.h"

#include "particleEmitter.h"

namespace Kel {

ParticleEmitterFactory::~ParticleEmitterFactory() = default;

void ParticleEmitterFactory::destroyEmitter(ParticleEmitter* emitter)
{
    delete emitter;
}

} // namespace Kel
