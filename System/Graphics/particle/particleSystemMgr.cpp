#include "particleSystemMgr.h"

#include "kelException.h"
#include "logManager.h"
#include "particleAffector.h"
#include "particleAffectorFactory.h"
#include "particleEmitter.h"
#include "particleEmitterFactory.h"

namespace Kel {

template class tSingleton<ParticleSystemMgr>;

namespace {

constexpr const char* kSourceFile = "System/Graphics/particle/particleSystemMgr";

void logRegistered(const char* kind, const char* name)
{
    if (LogManager::InstanceActive())
        LogManager::Instance().logMessage(String(kind) + " Type '" + name + "' registered\n", 2);
}

template <class Factory>
std::vector<String> namesOf(const std::map<String, Factory*>& factories)
{
    std::vector<String> names;
    names.reserve(factories.size());
    for (const auto& entry : factories)
        names.emplace_back(entry.second->getName());
    return names;
}

} // namespace

ParticleSystemMgr::~ParticleSystemMgr() = default;

void ParticleSystemMgr::addEmitterFactory(ParticleEmitterFactory* factory)
{
    if (!factory || !factory->getName())
        return;
    const char* name = factory->getName();
    mEmitterFactories[name] = factory;
    logRegistered("Particle Emitter", name);
}

void ParticleSystemMgr::addAffectorFactory(ParticleAffectorFactory* factory)
{
    if (!factory || !factory->getName())
        return;
    const char* name = factory->getName();
    mAffectorFactories[name] = factory;
    logRegistered("Particle Affector", name);
}

std::vector<String> ParticleSystemMgr::getEmitterFactories() const
{
    return namesOf(mEmitterFactories);
}

std::vector<String> ParticleSystemMgr::getAffectorFactories() const
{
    return namesOf(mAffectorFactories);
}

ParticleEmitterFactory* ParticleSystemMgr::emitterFactory(const String& type, int line) const
{
    const auto found = mEmitterFactories.find(type);
    if (found == mEmitterFactories.end()) {
        if (LogManager::checkDefLogLevel(3))
            LogManager::defLevelMessage("ParticleSystemMgr::_createEmitter() Cannot find requested emitter type: %s\n",
                                        type.c_str());
        throw Exception(4, "Cannot find requested emitter type: " + type, "ParticleSystemManager::_createEmitter",
                        kSourceFile, line);
    }
    if (LogManager::checkDefLogLevel(1))
        LogManager::defLevelMessage("ParticleSystemMgr::_createEmitter() '%s'\n", type.c_str());
    return found->second;
}

ParticleAffectorFactory* ParticleSystemMgr::affectorFactory(const String& type, int line) const
{
    const auto found = mAffectorFactories.find(type);
    if (found == mAffectorFactories.end())
        throw Exception(4, "Cannot find requested affector type: " + type, "ParticleSystemManager::_createAffector",
                        kSourceFile, line);
    return found->second;
}

ParticleEmitter* ParticleSystemMgr::_createEmitter(const String& type)
{
    return emitterFactory(type, 97)->createEmitter();
}

ParticleEmitter* ParticleSystemMgr::_createEmitter(const String& type, cFile& stream)
{
    return emitterFactory(type, 123)->createEmitter(stream);
}

ParticleAffector* ParticleSystemMgr::_createAffector(const String& type)
{
    return affectorFactory(type, 163)->createAffector();
}

ParticleAffector* ParticleSystemMgr::_createAffector(const String& type, cFile& stream)
{
    return affectorFactory(type, 178)->createAffector(stream);
}

void ParticleSystemMgr::_destroyEmitter(ParticleEmitter* emitter)
{
    if (!emitter)
        return;
    if (LogManager::checkDefLogLevel(1))
        LogManager::defLevelMessage("ParticleSystemMgr::_destroyEmitter() '%s'\n", emitter->getType());
    if (ParticleEmitterFactory* factory = emitter->getFactory())
        factory->destroyEmitter(emitter);
}

void ParticleSystemMgr::_destroyAffector(ParticleAffector* affector)
{
    if (!affector)
        return;
    if (ParticleAffectorFactory* factory = affector->getFactory())
        factory->destroyAffector(affector);
}

} // namespace Kel
