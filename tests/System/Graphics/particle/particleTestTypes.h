// In-process emitter and affector types for the particle tests. The emitter
// asks for a fixed number of particles per frame (or the base's constant rate
// when that number is negative) and gives each the emitter's lifetime and
// speed; the affector adds its "force" to the velocities it may touch (after
// an optional hook that may change the system under way). Both
// note what happens to them in a shared journal. The log helpers keep every
// line the default log's callback receives.
#pragma once

#include "file.h"
#include "particle.h"
#include "particleAffector.h"
#include "particleAffectorFactory.h"
#include "particleEmitter.h"
#include "particleEmitterFactory.h"
#include "particleSystem.h"
#include "stringConverter.h"

#include <functional>
#include <string>
#include <vector>

namespace particleTest {

using namespace Kel;

// The static inside an inline function is one object for the whole program, so test sources that
// include this header share it. Entries stay until a caller clears them, so a test that checks the
// order of calls has to start from an empty journal.
inline std::vector<std::string>& journal()
{
    static std::vector<std::string> entries;
    return entries;
}

// Kept for the whole program like the journal, and likewise not cleared here.
inline std::vector<std::string>& logLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Copies the characters, so a stored line does not depend on the lifetime of `text`.
inline void recordLog(const String& text)
{
    logLines().emplace_back(text.c_str());
}

// Looks for `part` anywhere in a line, with case significant. An empty `part` matches as soon as
// one line is stored.
inline bool logged(const std::string& part)
{
    for (const auto& line : logLines())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

class TestEmitter : public ParticleEmitter
{
public:
    TestEmitter(ParticleEmitterFactory* factory, const char* type) : ParticleEmitter(factory)
    {
        // The dictionary is named after the type, "PointEmitter" for "Point", so types under
        // different names get separate ones. Parameters are added only when the call reports true,
        // which keeps further emitters of a type from adding them again.
        if (createParamDictionary(String(type) + "Emitter"))
            addBaseParameters();
    }
    void _initEmitter() override {}
    void _deserialize(cFile& stream) override { ParticleEmitter::_deserialize(stream); }
    void _serialize(cFile& stream) const override { ParticleEmitter::_serialize(stream); }
    unsigned short _countEmissions(float elapsed) override
    {
        // Noted before the count is worked out, so a frame that emits nothing still leaves an
        // entry.
        journal().push_back("count");
        // The cast keeps the low 16 bits: a `perFrame` of 70000 would ask for 4464 particles.
        return perFrame < 0 ? genConstantEmissionCount(elapsed) : static_cast<unsigned short>(perFrame);
    }
    void _initParticle(Particle* particle, const D3DXVECTOR3& offset) override
    {
        // The base runs first, so the values set below replace whatever it stored in the same
        // fields.
        ParticleEmitter::_initParticle(particle, offset);
        journal().push_back("emit");
        offsets.push_back(offset);
        particle->position = mPosition + offset;
        // The direction is put into the velocity first, and the speed step then works on that same
        // vector, so these two calls must keep their order.
        genEmissionDirection(particle->velocity);
        genEmissionVelocity(particle->velocity);
        // One draw fills both fields, so a new particle starts with its full lifetime left.
        particle->timeToLive = particle->totalTimeToLive = genEmissionTTL();
    }

    // Negative means the base's constant rate; 0 is a real setting that emits nothing.
    int perFrame = -1;
    std::vector<D3DXVECTOR3> offsets;
};

// Adds force × elapsed to the velocity of every particle it may touch.
class TestAffector : public ParticleAffector
{
public:
    TestAffector(ParticleAffectorFactory* factory, const char* type) : ParticleAffector(factory)
    {
        if (createParamDictionary(String(type) + "Affector")) {
            addBaseParameters();
            getParamDictionary()->addParameter(ParameterDef("force", "Force per second", PT_VECTOR3), &msForceCmd);
        }
    }
    void _initAffector() override {}
    // Reads the base's fields and then the three floats of the force, the same order in which
    // `_serialize` writes them; the two must change together.
    void _deserialize(cFile& stream) override
    {
        ParticleAffector::_deserialize(stream);
        stream.read_vec3d(force);
    }
    void _serialize(cFile& stream) const override
    {
        ParticleAffector::_serialize(stream);
        stream.write_vec3d(force);
    }
    void _initParticle(Particle*, const D3DXVECTOR3&) override { journal().push_back("init " + std::string(getType())); }
    // With a force of (0, -9, 0) and 0.5 seconds, a particle that may be touched gains -4.5 in y.
    void _affect(ParticleSystem* system, float elapsed) override
    {
        journal().push_back("affect " + std::string(getType()) + " " + system->getName().c_str());
        // The hook runs before the particle pointer and count are fetched, since it may change the
        // system and leave earlier values stale.
        if (duringAffect)
            duringAffect(*system);
        Particle* particles = system->getParticles();
        for (unsigned int i = 0; i < system->getParticleCount(); ++i)
            if (particles[i].canAffect(getOnEmitter()))
                particles[i].velocity += force * elapsed;
    }
    // The cast is unchecked, so `target` must be a TestAffector too. Only the force is added to
    // what the base copies; the `duringAffect` hook stays behind.
    void copyParametersToBinary(ParticleAffector* target) const override
    {
        ParticleAffector::copyParametersToBinary(target);
        static_cast<TestAffector*>(target)->force = force;
    }

    // Lets the string parameter "force" reach the member, with text such as "1 2 3". It holds no
    // state, so one object serves all affectors of this class.
    struct CmdForce : ParamCommand
    {
        String doGet(const StringInterface* target) const override
        {
            return StringConverter::toString(static_cast<const TestAffector*>(target)->force);
        }
        void doSet(StringInterface* target, const String& value) override
        {
            static_cast<TestAffector*>(target)->force = StringConverter::parseVector3d(value);
        }
    };
    // The dictionary is given this object's address, so it is static and does not belong to one
    // affector.
    static inline CmdForce msForceCmd;

    D3DXVECTOR3 force{0.0f, 0.0f, 0.0f};
    // What an affector may do to its system in the middle of an update.
    std::function<void(ParticleSystem&)> duringAffect;
};

class TestEmitterFactory : public ParticleEmitterFactory
{
public:
    explicit TestEmitterFactory(const char* name) : mName(name) {}
    const char* getName() const override { return mName; }
    ParticleEmitter* createEmitter() override { return new TestEmitter(this, mName); }
    // Reads only the emitter's body. In a template file the type name stands before it and must
    // already have been consumed to choose this factory.
    ParticleEmitter* createEmitter(cFile& stream) override
    {
        ParticleEmitter* emitter = createEmitter();
        emitter->_deserialize(stream);
        return emitter;
    }
    void destroyEmitter(ParticleEmitter* emitter) override
    {
        ++destroyed;
        ParticleEmitterFactory::destroyEmitter(emitter);
    }
    // Counts emitters handed back to this factory, so a test can tell that an abandoned load
    // released what it had created.
    int destroyed = 0;

private:
    // The pointer is kept and not the text, so the string must outlive the factory and the
    // emitters that are given it; a literal does.
    const char* mName;
};

class TestAffectorFactory : public ParticleAffectorFactory
{
public:
    explicit TestAffectorFactory(const char* name) : mName(name) {}
    const char* getName() const override { return mName; }
    ParticleAffector* createAffector() override { return new TestAffector(this, mName); }
    // Follows the emitter factory: an affector with its defaults first, then the body from the
    // stream over them.
    ParticleAffector* createAffector(cFile& stream) override
    {
        ParticleAffector* affector = createAffector();
        affector->_deserialize(stream);
        return affector;
    }
    void destroyAffector(ParticleAffector* affector) override
    {
        ++destroyed;
        ParticleAffectorFactory::destroyAffector(affector);
    }
    int destroyed = 0;

private:
    const char* mName;
};

// The cast is unchecked: the emitter at `index` must have come from a TestEmitterFactory.
inline TestEmitter* testEmitter(ParticleSystem& system, unsigned short index)
{
    return static_cast<TestEmitter*>(system.getEmitter(index));
}

inline TestAffector* testAffector(ParticleSystem& system, unsigned short index)
{
    return static_cast<TestAffector*>(system.getAffector(index));
}

} // namespace particleTest
