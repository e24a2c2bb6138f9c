/*
 * Applies a constant acceleration to particles by scaling one stored vector with the elapsed time
 * and adding it to their velocities. The vector comes from the "force_vector" text parameter, a
 * binary stream or a copy from another affector, and _affect uses whatever was stored last.
 * Reading and writing both handle the base part first, and the two must keep that same order.
 */
#include "linearForceAffector.h"

#include "file.h"
#include "particle.h"
#include "particleSystem.h"
#include "stringConverter.h"

namespace kelParticleFx {

namespace {

// The command holds no state and gets its affector as an argument, so one object serves all
// instances.
constinit LinearForceAffector::CmdForce gForceCmd;

} // namespace

LinearForceAffector::LinearForceAffector(Kel::ParticleAffectorFactory* factory) : ParticleAffector(factory)
{
    if (createParamDictionary("LinearForceAffector")) {
        addBaseParameters();
        getParamDictionary()->addParameter(
            Kel::ParameterDef("force_vector", "The vector added to each particle's velocity per second",
                              Kel::PT_VECTOR3),
            &gForceCmd);
    }
}

void LinearForceAffector::_deserialize(Kel::cFile& stream)
{
    ParticleAffector::_deserialize(stream);
    D3DXVECTOR3 force;
    // A failed read keeps the current force, which is (0, -1, 0) for a new affector, and the
    // caller is not told.
    if (stream.read_vec3d(force))
        mForce = force;
}

void LinearForceAffector::_serialize(Kel::cFile& stream) const
{
    ParticleAffector::_serialize(stream);
    stream.write_vec3d(mForce);
}

void LinearForceAffector::_affect(Kel::ParticleSystem* system, float elapsed)
{
    Kel::Particle* particles = system->getParticles();
    const unsigned int count = system->getParticleCount();
    // A force of (0, -1, 0) over 0.5 s gives a push of (0, -0.5, 0).
    const D3DXVECTOR3 push = mForce * elapsed;
    const unsigned char on = getOnEmitter();
    // Every particle, without asking each, when the force is on all emitters.
    if (on == kAllEmitters) {
        for (unsigned int i = 0; i < count; ++i)
            particles[i].velocity += push;
        return;
    }
    for (unsigned int i = 0; i < count; ++i)
        if (particles[i].canAffect(on))
            particles[i].velocity += push;
}

void LinearForceAffector::copyParametersToBinary(Kel::ParticleAffector* target) const
{
    ParticleAffector::copyParametersToBinary(target);
    // A target of another type gives null here and receives only the base parameters.
    if (auto* force = dynamic_cast<LinearForceAffector*>(target))
        force->mForce = mForce;
}

Kel::ParticleAffector* LinearForceAffectorFactory::createAffector(Kel::cFile& stream)
{
    Kel::ParticleAffector* affector = createAffector();
    affector->_deserialize(stream);
    return affector;
}

Kel::String LinearForceAffector::CmdForce::doGet(const Kel::StringInterface* target) const
{
    return Kel::StringConverter::toString(static_cast<const LinearForceAffector*>(target)->getForce());
}

void LinearForceAffector::CmdForce::doSet(Kel::StringInterface* target, const Kel::String& value)
{
    // The cast is unchecked, so this command must be registered only for LinearForceAffector
    // objects.
    static_cast<LinearForceAffector*>(target)->setForce(Kel::StringConverter::parseVector3d(value));
}

} // namespace kelParticleFx
