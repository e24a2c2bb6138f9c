// The particle system manager: the singleton made by Root that keeps the
// emitter and affector factories plug-ins register, one per type name, and
// creates and destroys emitters and affectors through them. The factories are
// borrowed, never deleted. Main thread only. An unknown type throws Exception
// number 4; a registration is logged.
#pragma once

#include "kelExport.h"
#include "kelString.h"
#include "singleton.h"

#include <map>
#include <vector>

namespace Kel {

class ParticleAffector;
class ParticleAffectorFactory;
class ParticleEmitter;
class ParticleEmitterFactory;
class cFile;

class KEL_API ParticleSystemMgr : public tSingleton<ParticleSystemMgr>
{
public:
    ParticleSystemMgr() = default;
    // A copy would be a second manager sharing the same factories.
    ParticleSystemMgr(const ParticleSystemMgr&) = delete;
    ParticleSystemMgr& operator=(const ParticleSystemMgr&) = delete;
    virtual ~ParticleSystemMgr();

    // A later factory of the same name replaces the earlier one.
    void addEmitterFactory(ParticleEmitterFactory* factory);
    void addAffectorFactory(ParticleAffectorFactory* factory);
    // Type names in name order.
    std::vector<String> getEmitterFactories() const;
    std::vector<String> getAffectorFactories() const;

    ParticleEmitter* _createEmitter(const String& type);
    ParticleEmitter* _createEmitter(const String& type, cFile& stream);
    ParticleAffector* _createAffector(const String& type);
    ParticleAffector* _createAffector(const String& type, cFile& stream);
    // Through the object's own factory; an object without one is left alone.
    void _destroyEmitter(ParticleEmitter* emitter);
    void _destroyAffector(ParticleAffector* affector);

private:
    ParticleEmitterFactory* emitterFactory(const String& type, int line) const;
    ParticleAffectorFactory* affectorFactory(const String& type, int line) const;

    std::map<String, ParticleEmitterFactory*> mEmitterFactories;
    std::map<String, ParticleAffectorFactory*> mAffectorFactories;
};

extern template class tSingleton<ParticleSystemMgr>;

} // namespace Kel
