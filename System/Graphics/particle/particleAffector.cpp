/*
 * Holds the behaviour affector types share: streaming the on-emitter byte, copying and the base
 * parameter. The pure virtuals given bodies here must still be overridden, and an override can
 * call them by qualified name.
 */
#include "particleAffector.h"

#include "file.h"
#include "particleAffectorFactory.h"

namespace Kel {

ParticleAffector::~ParticleAffector() = default;

void ParticleAffector::_initAffector()
{
}

void ParticleAffector::_deserialize(cFile& stream)
{
    char byte;
    if (stream.read_8(byte))
        mOnEmitter = static_cast<unsigned char>(byte);
}

void ParticleAffector::_serialize(cFile& stream) const
{
    stream.write_8(char(mOnEmitter));
}

void ParticleAffector::_initParticle(Particle*, const D3DXVECTOR3&)
{
}

void ParticleAffector::copyParametersToBinary(ParticleAffector* target) const
{
    if (!target)
        return;
    // Assigning through the base reference limits this to the StringInterface part, so a derived
    // target's own fields stay as they are.
    static_cast<StringInterface&>(*target) = *this;
    target->mFactory = mFactory;
    target->mOnEmitter = mOnEmitter;
}

const char* ParticleAffector::getType() const
{
    return mFactory ? mFactory->getName() : "";
}

void ParticleAffector::addBaseParameters()
{
    if (ParamDictionary* dictionary = getParamDictionary())
        dictionary->addParameter(
            ParameterDef("onemitter", "ID of the emitter this affector should affect [readonly]", PT_INT),
            &msOnEmitterCmd);
}

} // namespace Kel
