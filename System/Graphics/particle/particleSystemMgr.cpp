/*
 * Makes live particle systems, either empty or as copies of a stored template, steps them from the
 * frame callback, and routes the making of emitters and affectors to the factory registered under
 * their type name. A factory has to be registered before its type is asked for, since the lookup
 * throws on an unknown name. Destruction does not use that lookup: the object itself is asked for
 * its factory. Templates are held by value in their map, while live systems are held as pointers
 * that destroySystem deletes.
 */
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
    // Registering must also work while no log manager is active; the message is then dropped.
    if (LogManager::InstanceActive())
        LogManager::Instance().logMessage(String(kind) + " Type '" + name + "' registered\n", 2);
}

template <class Factory>
std::vector<String> namesOf(const std::map<String, Factory*>& factories)
{
    std::vector<String> names;
    names.reserve(factories.size());
    // The order comes from the map keys, but the text is asked from the factory again. No null
    // check is needed, because registration turns away null factories and null names.
    for (const auto& entry : factories)
        names.emplace_back(entry.second->getName());
    return names;
}

template <class Map>
String namesInOrder(const Map& map)
{
    String names;
    for (const auto& entry : map)
        names += entry.first + "\n";
    return names;
}

} // namespace

// The templates' emitters go back to their factories while the singleton and
// the plug-ins still exist.
ParticleSystemMgr::~ParticleSystemMgr()
{
    mTemplates.clear();
    // This drops the pointers only; no system is deleted here.
    mSystems.clear();
}

// --- Live systems ------------------------------------------------------------------------

ParticleSystem* ParticleSystemMgr::createSystem(const String& name, unsigned int quota)
{
    auto* system = new ParticleSystem(name);
    system->setParticleQuota(quota);
    // emplace keeps an existing entry, so with a duplicate name getSystem and update go on using
    // the older system. destroySystem will not find the new one either, so its caller has to
    // delete it.
    mSystems.emplace(name, system);
    return system;
}

ParticleSystem* ParticleSystemMgr::createSystem(const String& name, const String& templateName)
{
    const auto found = mTemplates.find(templateName);
    // The check comes before anything is allocated, so a failed call leaves the live systems as
    // they were.
    if (found == mTemplates.end())
        throw Exception(4, "Cannot find required template'" + templateName + "'", "ParticleSystemManager::createSystem",
                        kSourceFile, 218);
    const ParticleSystem& source = found->second;
    ParticleSystem* system = createSystem(name, source.getParticleQuota());
    *system = source;
    // Both names are set after the assignment, so they hold whatever the assignment brought over
    // from the template. recheck follows once the contents and names are final.
    system->setName(name);
    system->setTemplateName(templateName);
    system->recheck();
    return system;
}

void ParticleSystemMgr::destroySystem(ParticleSystem* system)
{
    // The search goes by pointer, not by name, because a system refused for a duplicate name
    // shares its name with another one. A null or unregistered pointer matches nothing and is not
    // deleted.
    for (auto entry = mSystems.begin(); entry != mSystems.end(); ++entry)
        if (entry->second == system) {
            // The entry goes first so that the map does not hold a dangling pointer. Erasing also
            // invalidates the iterator, so the loop must be left at once.
            mSystems.erase(entry);
            delete system;
            return;
        }
}

ParticleSystem* ParticleSystemMgr::getSystem(const String& name) const
{
    const auto found = mSystems.find(name);
    return found == mSystems.end() ? nullptr : found->second;
}

String ParticleSystemMgr::getParticleSystemList() const
{
    return namesInOrder(mSystems);
}

// --- Templates ---------------------------------------------------------------------------

ParticleSystem* ParticleSystemMgr::createTemplate(const String& name)
{
    const ParticleSystem made(name, name);
    // A new name gets a default-made slot; a taken name keeps its slot and is assigned over.
    // Pointers handed out earlier for that name therefore stay valid and show the new contents,
    // until the entry is erased or DeserializeTemplates swaps the map.
    ParticleSystem& stored = mTemplates[name];
    stored = made;
    return &stored;
}

void ParticleSystemMgr::addTemplate(const String& name, const ParticleSystem& system)
{
    mTemplates[name] = system;
}

ParticleSystem* ParticleSystemMgr::getTemplate(const String& name)
{
    const auto found = mTemplates.find(name);
    return found == mTemplates.end() ? nullptr : &found->second;
}

void ParticleSystemMgr::destroyTemplate(const String& name)
{
    // An unknown name erases nothing. Live systems made from the template are separate objects and
    // stay.
    mTemplates.erase(name);
}

String ParticleSystemMgr::getParticleTemplateList() const
{
    return namesInOrder(mTemplates);
}

// --- The frame ---------------------------------------------------------------------------

void ParticleSystemMgr::setTimeFactor(float factor)
{
    // Zero is accepted. A NaN fails the comparison and so leaves the old factor in place, as a
    // negative value does.
    if (factor >= 0.0f)
        mTimeFactor = factor;
}

void ParticleSystemMgr::update(float elapsed)
{
    // The loop holds an iterator into mSystems, so a system must not be destroyed from within its
    // own update.
    for (auto& entry : mSystems)
        entry.second->update(elapsed);
}

bool ParticleSystemMgr::frameStarted(const FrameEvent& event)
{
    update(event.timeSinceLastFrame);
    return true;
}

// --- Factories ---------------------------------------------------------------------------

void ParticleSystemMgr::addEmitterFactory(ParticleEmitterFactory* factory)
{
    // The name becomes a String key, which cannot be built from a null pointer. Such a factory is
    // ignored without a message.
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

// The line argument goes only into the exception, so that each calling overload reports its own
// number.
ParticleEmitterFactory* ParticleSystemMgr::emitterFactory(const String& type, int line) const
{
    const auto found = mEmitterFactories.find(type);
    if (found == mEmitterFactories.end()) {
        // The failure is logged before the throw, so it leaves a trace even when a caller catches
        // the exception.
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
    // Unlike the emitter lookup, this one logs neither success nor failure; the exception is the
    // only report.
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
    // The lookup runs first, so an unknown type throws before anything is read from the stream.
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
    // The type has to be read before the factory destroys the emitter.
    if (LogManager::checkDefLogLevel(1))
        LogManager::defLevelMessage("ParticleSystemMgr::_destroyEmitter() '%s'\n", emitter->getType());
    // The map may by now hold a later factory of the same name, so the emitter's own factory is
    // used instead of a lookup by type.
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
