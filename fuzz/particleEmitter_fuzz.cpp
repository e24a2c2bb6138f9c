// Untrusted bytes as an emitter's base body and as parameter text: the first
// byte picks a parameter, the rest is its value, then the same bytes are read
// as a template body. The emitter must then still count, draw and set up
// particles without fault.
#include "fileMem.h"
#include "particle.h"
#include "particleEmitter.h"

#include <cstddef>
#include <cstdint>

namespace {

class FuzzEmitter : public Kel::ParticleEmitter
{
public:
    FuzzEmitter() : ParticleEmitter(nullptr)
    {
        if (createParamDictionary("FuzzEmitter"))
            addBaseParameters();
    }
    void _initEmitter() override {}
    void _deserialize(Kel::cFile& stream) override { ParticleEmitter::_deserialize(stream); }
    void _serialize(Kel::cFile& stream) const override { ParticleEmitter::_serialize(stream); }
    unsigned short _countEmissions(float elapsed) override { return genConstantEmissionCount(elapsed); }

    void exercise()
    {
        for (int frame = 0; frame < 4; ++frame) {
            const unsigned short count = _countEmissions(0.1f);
            for (unsigned short i = 0; i < count && i < 8; ++i) {
                Kel::Particle particle;
                _initParticle(&particle, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
                D3DXVECTOR3 direction;
                genEmissionDirection(direction);
                genEmissionVelocity(direction);
                particle.setRotation(genRotationAngle());
                particle.timeToLive = genEmissionTTL();
            }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    {
        FuzzEmitter emitter;
        const Kel::ParameterList& parameters = emitter.getParameters();
        const Kel::ParameterDef& parameter = parameters[data[0] % parameters.size()];
        emitter.setParameter(parameter.name, Kel::String(reinterpret_cast<const char*>(data + 1), size - 1));
        emitter.getParameter(parameter.name);
        emitter.exercise();
    }
    {
        FuzzEmitter emitter;
        Kel::cFileMem stream(static_cast<unsigned int>(size), data);
        emitter._deserialize(stream);
        if (stream.tell() > size)
            __builtin_trap();
        emitter.exercise();
        Kel::cFileMem written;
        emitter._serialize(written);
    }
    return 0;
}
