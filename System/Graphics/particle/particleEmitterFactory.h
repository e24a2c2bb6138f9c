// Makes and destroys the emitters of one type; registered by type name with
// the particle system manager. Owned by whoever registered it, and must
// outlive every emitter it made. Main thread only. A stream that ends early
// leaves the new emitter's unread fields at their defaults.
#pragma once

#include "kelExport.h"

namespace Kel {

class ParticleEmitter;
class cFile;

class KEL_API ParticleEmitterFactory
{
public:
    virtual ~ParticleEmitterFactory();
    // Stays valid while the factory is registered.
    virtual const char* getName() const = 0;
    virtual ParticleEmitter* createEmitter() = 0;
    // Reads exactly the bytes the type's _serialize wrote, base body first.
    virtual ParticleEmitter* createEmitter(cFile& stream) = 0;
    // Null is ignored.
    virtual void destroyEmitter(ParticleEmitter* emitter);
};

} // namespace Kel
