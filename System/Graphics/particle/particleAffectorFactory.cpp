/*
 * The default destroyAffector uses delete, so affectors it receives must come from new.
 */
#include "particleAffectorFactory.h"

#include "particleAffector.h"

namespace Kel {

ParticleAffectorFactory::~ParticleAffectorFactory() = default;

void ParticleAffectorFactory::destroyAffector(ParticleAffector* affector)
{
    delete affector;
}

} // namespace Kel
