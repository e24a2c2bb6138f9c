// Makes and destroys the affectors of one type; registered by type name with
// the particle system manager. Owned by whoever registered it, and must
// outlive every affector it made. Main thread only. A stream that ends early
// leaves the new affector's unread fields at their defaults.
#pragma once

#include "kelExport.h"

namespace Kel {

class ParticleAffector;
class cFile;

class KEL_API ParticleAffectorFactory
{
public:
    virtual ~ParticleAffectorFactory();
    // Stays valid while the factory is registered.
    virtual const char* getName() const = 0;
    virtual ParticleAffector* createAffector() = 0;
    // Reads exactly the bytes the type's _serialize wrote, base body first.
    virtual ParticleAffector* createAffector(cFile& stream) = 0;
    // Null is ignored.
    virtual void destroyAffector(ParticleAffector* affector);
};

} // namespace Kel
