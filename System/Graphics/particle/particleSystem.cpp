/*
 * Runs a particle effect frame by frame and keeps its emitters, affectors and particle array in
 * step. update() ages the particles, shifts them for the system's own movement, lets the emitters
 * add new ones through addParticle(), runs the affectors, then moves, bounds and compacts the
 * array in one pass. A list of expired slots and a reuse cursor tie these steps together: expiry
 * fills the list, emission advances the cursor, compaction closes the slots left over. Copying and
 * the stream record carry the settings, emitters and affectors from one system to another, without
 * the particles.
 */
#include "particleSystem.h"

#include "file.h"
#include "kelException.h"
#include "logManager.h"
#include "particle.h"
#include "particleAffector.h"
#include "particleAffectorFactory.h"
#include "particleBinary.h"
#include "particleEmitter.h"
#include "particleEmitterFactory.h"
#include "particleSystemMgr.h"
#include "rand.h"
#include "stringConverter.h"
#include "truncateToInt.h"

#include "MemMgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Kel {

namespace {

// Creation goes through here and throws without a manager. Destruction uses destroyEmitter and
// destroyAffector instead, which have another way, so a destructor can still run once the manager
// is gone.
ParticleSystemMgr& manager()
{
    if (!ParticleSystemMgr::InstanceActive())
        throw Exception(4, "No particle system manager exists", "ParticleSystem::manager");
    return ParticleSystemMgr::Instance();
}

// Without a manager (a system outliving it) the object's own factory still destroys it.
void destroyEmitter(ParticleEmitter* emitter)
{
    if (ParticleSystemMgr::InstanceActive())
        ParticleSystemMgr::Instance()._destroyEmitter(emitter);
    else if (emitter && emitter->getFactory())
        emitter->getFactory()->destroyEmitter(emitter);
}

// Same fallback as destroyEmitter, here with the affector's own factory.
void destroyAffector(ParticleAffector* affector)
{
    if (ParticleSystemMgr::InstanceActive())
        ParticleSystemMgr::Instance()._destroyAffector(affector);
    else if (affector && affector->getFactory())
        affector->getFactory()->destroyAffector(affector);
}

// Returns the first match in list order, so of two objects with the same type the earlier one is
// found; null when none matches or the list is empty.
template <class Object>
Object* findByType(const std::vector<Object*>& objects, const String& type)
{
    for (Object* object : objects)
        if (type == object->getType())
            return object;
    return nullptr;
}

// The cast is unchecked, so the parameter commands that use it must be handed a ParticleSystem and
// no other StringInterface.
const ParticleSystem* system(const StringInterface* target)
{
    return static_cast<const ParticleSystem*>(target);
}

ParticleSystem* system(StringInterface* target)
{
    return static_cast<ParticleSystem*>(target);
}

// A name or type whose length runs past the stream leaves nothing after it
// readable: the rest of the record keeps its defaults.
void skipRest(cFile& stream)
{
    stream.seek(stream.size());
}

// A count, then each entry's type and body. Every entry takes at least its
// type's length field, so a count beyond the stream ends with the stream.
template <class Object, class Create>
void readEntries(cFile& stream, std::vector<Object*>& into, Create create)
{
    int count = 0;
    stream.read_32(count);
    // The count is taken as unsigned: a stored -1 asks for 4294967295 rounds, and the loop ends at
    // the first type that cannot be read. Entries made before that point stay in the list.
    for (uint32_t i = 0; i < uint32_t(count); ++i) {
        String type;
        if (!stream.read_string(type)) {
            skipRest(stream);
            return;
        }
        // If create throws, the objects already pushed are in the caller's list, and the stream
        // constructor's catch block destroys them from there.
        if (Object* made = create(type))
            into.push_back(made);
    }
}

// The request counts of the emitter step, shared by every system and kept
// between frames so that the update does not allocate.
std::vector<uint32_t>& emissionRequests()
{
    // One buffer serves the whole process. _triggerEmitters holds a reference to it while it calls
    // emitters and affectors, so no system may be updated from inside those calls: the counts
    // still being worked through would be overwritten.
    static std::vector<uint32_t> requests;
    return requests;
}

} // namespace

// --- Construction and copying ----------------------------------------------------------

ParticleSystem::ParticleSystem()
{
    initParameters();
}

ParticleSystem::ParticleSystem(const String& name) : mName(name)
{
    initParameters();
}

ParticleSystem::ParticleSystem(const String& name, const String& templateName) : mName(name), mTemplateName(templateName)
{
    initParameters();
}

ParticleSystem::ParticleSystem(const ParticleSystem& source) : StringInterface(source)
{
    initParameters();
    try {
        _initializeFrom(source);
    } catch (...) {
        // No destructor runs for a constructor that throws: what was made goes here.
        removeAllEmitters();
        // _initializeFrom makes no particle array, so the two lists are what has to be undone.
        removeAllAffectors();
        throw;
    }
    // Set after _initializeFrom, which has just copied the source's clamp; set earlier, these
    // defaults would be overwritten.
    mTimeClampMin = 0.0f;
    mTimeClampMax = 0.08f;
}

ParticleSystem& ParticleSystem::operator=(const ParticleSystem& source)
{
    // Without this test a self-assignment would destroy the emitters and affectors in
    // _initializeFrom before the loops there could copy them.
    if (this == &source)
        return *this;
    _initializeFrom(source);
    return *this;
}

ParticleSystem::~ParticleSystem()
{
    removeAllEmitters();
    removeAllAffectors();
    releaseParticles();
}

// Runs in each constructor, but adds the definitions just when createParamDictionary returns true.
// The dictionary receives pointers to the class's static commands, which work on whichever target
// is passed to them.
void ParticleSystem::initParameters()
{
    if (!createParamDictionary("ParticleSystem"))
        return;
    ParamDictionary* dictionary = getParamDictionary();
    dictionary->addParameter(
        ParameterDef("quota", "The maximum number of particle allowed at once in this system.", PT_UINT), &msQuotaCmd);
    dictionary->addParameter(
        ParameterDef("bound", "If enabled, particleSystem is bound to it's own coordinate-space", PT_BOOL),
        &msBoundCmd);
    dictionary->addParameter(ParameterDef("bound_expo", "Bound exponent", PT_FLOAT), &msBoundExpoCmd);
    dictionary->addParameter(
        ParameterDef("ignorerotation", "If enabled, rotation of particles is ignored", PT_BOOL), &msIgnoreRotationCmd);
    dictionary->addParameter(
        ParameterDef("soft",
                     "Fade particles with depth to avoid visible intersections with the world geometry", PT_BOOL),
        &msSoftParticlesCmd);
}

// Settings are copied, while the running state (age, particles, alive flag) starts over. Emitters
// and affectors are made anew by type and then filled from their counterparts. An affector refers
// to its emitter by its place in the list, so the loops keep the source's order.
void ParticleSystem::_initializeFrom(const ParticleSystem& source)
{
    mName = source.mName;
    mTemplateName = source.mTemplateName;
    mBounds = source.mBounds;
    mUserData = source.mUserData;
    mQuota = source.mQuota;
    releaseParticles();
    mAge = 0.0f;
    mBound = source.mBound;
    mBoundExpo = source.mBoundExpo;
    mSoftParticles = source.mSoftParticles;
    mSystemModified = true;
    mEditorScriptModified = source.mEditorScriptModified;
    // Both switches follow whether the source has entries, not the source's own switches: a
    // template with an emitter that was turned off by setEmitting(false) still yields a copy that
    // emits.
    mEmitting = !source.mEmitters.empty();
    mAffecting = !source.mAffectors.empty();
    mAlive = false;
    mIgnoreRotation = source.mIgnoreRotation;
    mTimeClampMin = source.mTimeClampMin;
    mTimeClampMax = source.mTimeClampMax;
    mPendingMove = source.mPendingMove;
    // Clears the streak and plain-emitter flags too: appendEmitter sets the
    // plain one again, and callers recheck for streaks.
    removeAllEmitters();
    removeAllAffectors();

    for (const ParticleEmitter* from : source.mEmitters) {
        ParticleEmitter* emitter = manager()._createEmitter(from->getType());
        if (!emitter)
            continue;
        appendEmitter(emitter);
        from->copyParametersToBinary(emitter);
    }
    for (const ParticleAffector* from : source.mAffectors) {
        ParticleAffector* affector = manager()._createAffector(from->getType());
        if (!affector)
            continue;
        mAffectors.push_back(affector);
        mSystemModified = true;
        from->copyParametersToBinary(affector);
    }
    // The delays are drawn last because they use the limits copied above. With limits 1 and 3 and
    // a draw of 0.25 the delay is 1 + 2 * 0.25 = 1.5. A result of 0 or less leaves the emitter's
    // delay as it is.
    for (ParticleEmitter* emitter : mEmitters) {
        const float minimum = emitter->getMinStartDelay();
        const float delay = minimum + (emitter->getMaxStartDelay() - minimum) * cRand::mt.Random01();
        if (delay > 0.0f)
            emitter->setStartDelay(delay);
    }
}

// --- Emitters and affectors ----------------------------------------------------------

void ParticleSystem::appendEmitter(ParticleEmitter* emitter)
{
    mEmitters.push_back(emitter);
    mSystemModified = true;
    // One plain emitter is enough to set the flag. Clearing it needs a look at the remaining
    // emitters, which is the job of recheck.
    if (!emitter->isIntense())
        mHasPlainEmitters = true;
}

ParticleEmitter* ParticleSystem::addEmitter(const String& type)
{
    ParticleEmitter* emitter = manager()._createEmitter(type);
    // A null from a plug-in's factory would crash the next update.
    if (emitter)
        appendEmitter(emitter);
    return emitter;
}

ParticleEmitter* ParticleSystem::getEmitter(unsigned short index) const
{
    return index < mEmitters.size() ? mEmitters[index] : nullptr;
}

ParticleEmitter* ParticleSystem::findEmitter(const String& type) const
{
    return findByType(mEmitters, type);
}

// Call this after the erase, since recheck walks the list as it then stands. The walk is skipped
// for an intense emitter that reported no streaks, because its removal changes neither flag.
void ParticleSystem::afterEmitterRemoved(size_t index, bool hadStreaks, bool wasIntense)
{
    _removeAllAffectorsOnEmitter(static_cast<unsigned char>(index));
    mSystemModified = true;
    if (hadStreaks || !wasIntense)
        recheck();
}

bool ParticleSystem::removeEmitter(unsigned int index)
{
    if (index >= mEmitters.size())
        return false;
    ParticleEmitter* emitter = mEmitters[index];
    const bool hadStreaks = emitter->hasStreaks();
    const bool wasIntense = emitter->isIntense();
    // The emitter lives on with the caller, but the affectors tied to it do not:
    // afterEmitterRemoved destroys them.
    mEmitters.erase(mEmitters.begin() + index);
    afterEmitterRemoved(index, hadStreaks, wasIntense);
    return true;
}

bool ParticleSystem::removeEmitter(const String& type)
{
    const auto found = std::find_if(mEmitters.begin(), mEmitters.end(),
                                    [&](const ParticleEmitter* emitter) { return type == emitter->getType(); });
    if (found == mEmitters.end())
        return false;
    ParticleEmitter* emitter = *found;
    // The index and both flags are taken first: destroying ends the emitter's life, erasing
    // invalidates `found`, and afterEmitterRemoved needs all three values.
    const size_t index = size_t(found - mEmitters.begin());
    const bool hadStreaks = emitter->hasStreaks();
    const bool wasIntense = emitter->isIntense();
    destroyEmitter(emitter);
    mEmitters.erase(found);
    afterEmitterRemoved(index, hadStreaks, wasIntense);
    return true;
}

// Unlike the removal of a single emitter, this leaves the affectors in place with their emitter
// indices, so emitters added later take up those indices again.
void ParticleSystem::removeAllEmitters()
{
    for (ParticleEmitter* emitter : mEmitters)
        destroyEmitter(emitter);
    mEmitters.clear();
    mSystemModified = true;
    mHasStreaks = false;
    mHasPlainEmitters = false;
}

void ParticleSystem::setEmitterData(const MemMgr::MemBlk* data)
{
    for (ParticleEmitter* emitter : mEmitters)
        emitter->setEmitterData(data);
}

ParticleAffector* ParticleSystem::addAffector(const String& type)
{
    ParticleAffector* affector = manager()._createAffector(type);
    if (affector) {
        mAffectors.push_back(affector);
        mSystemModified = true;
    }
    return affector;
}

ParticleAffector* ParticleSystem::getAffector(unsigned short index) const
{
    return index < mAffectors.size() ? mAffectors[index] : nullptr;
}

ParticleAffector* ParticleSystem::findAffector(const String& type) const
{
    return findByType(mAffectors, type);
}

bool ParticleSystem::removeAffector(unsigned int index)
{
    if (index >= mAffectors.size())
        return false;
    mAffectors.erase(mAffectors.begin() + index);
    mSystemModified = true;
    return true;
}

// Destroys the first affector of that type; a second one of the same type stays.
bool ParticleSystem::removeAffector(const String& type)
{
    const auto found = std::find_if(mAffectors.begin(), mAffectors.end(),
                                    [&](const ParticleAffector* affector) { return type == affector->getType(); });
    if (found == mAffectors.end())
        return false;
    destroyAffector(*found);
    mAffectors.erase(found);
    mSystemModified = true;
    return true;
}

void ParticleSystem::removeAllAffectors()
{
    for (ParticleAffector* affector : mAffectors)
        destroyAffector(affector);
    mAffectors.clear();
    mSystemModified = true;
}

// Once an emitter is gone, those behind it stand one place lower, and the affectors' indices have
// to follow. With emitter 1 removed, an affector on 1 is destroyed, one on 0 stays as it is and
// one on 3 is set to 2.
void ParticleSystem::_removeAllAffectorsOnEmitter(unsigned char index)
{
    std::vector<ParticleAffector*> kept;
    kept.reserve(mAffectors.size());
    for (ParticleAffector* affector : mAffectors) {
        if (affector->isOnEmitter(index)) {
            // Nothing else knows these affectors: left in the open they would leak.
            destroyAffector(affector);
            continue;
        }
        // kAllEmitters is a marker and not a place in the list: lowering it by one would turn it
        // into the index of a single emitter.
        const unsigned char on = affector->getOnEmitter();
        if (on > index && on != ParticleAffector::kAllEmitters)
            affector->setOnEmitter(static_cast<unsigned char>(on - 1));
        kept.push_back(affector);
    }
    mAffectors.swap(kept);
    mSystemModified = true;
}

// Derives both flags from scratch. A streak length above 0 counts just on an intense emitter,
// while the plain flag needs one that is not intense, so a mixed list can raise both.
void ParticleSystem::recheck()
{
    mHasStreaks = false;
    mHasPlainEmitters = false;
    for (const ParticleEmitter* emitter : mEmitters) {
        if (emitter->getStreakLength() > 0.0f && emitter->isIntense())
            mHasStreaks = true;
        if (!emitter->isIntense())
            mHasPlainEmitters = true;
    }
}

// --- State -------------------------------------------------------------------------------

bool ParticleSystem::setParameter(const String& name, const String& value)
{
    return StringInterface::setParameter(name, value);
}

String ParticleSystem::getParameter(const String& name) const
{
    return StringInterface::getParameter(name);
}

const String& ParticleSystem::getMaterialName(unsigned char emitter) const
{
    // The method returns a reference, so the empty name for an index out of range has to outlive
    // the call; a local String would dangle.
    static const String empty;
    return emitter < mEmitters.size() ? mEmitters[emitter]->getMaterialName() : empty;
}

bool ParticleSystem::isMaterialModified()
{
    bool modified = false;
    // The call has to stand left of the ||. With `modified` first, short-circuiting would skip the
    // call for the emitters after the first modified one.
    for (ParticleEmitter* emitter : mEmitters)
        modified = emitter->isMaterialModified() || modified;   // every flag is cleared
    return modified;
}

bool ParticleSystem::isSystemModified()
{
    const bool modified = mSystemModified;
    mSystemModified = false;
    return modified;
}

void ParticleSystem::setTimeClamp(float minimum, float maximum)
{
    mTimeClampMin = minimum;
    mTimeClampMax = maximum;
}

void ParticleSystem::setParticleQuota(unsigned int quota)
{
    mQuota = quota;
    // Taken before releaseParticles sets the count to 0. With 80 live particles and a new quota of
    // 50, the new array holds 50; with none live it stays null until addParticle needs it. If the
    // allocation fails, count and capacity stay 0 and the system is simply empty.
    const unsigned int count = std::min(mParticleCount, quota);
    releaseParticles();
    if (count == 0)
        return;
    // Fresh expired particles in place of the live ones, which are lost.
    mParticles = resizeParticles(nullptr, 0, count);
    if (mParticles) {
        mCapacity = count;
        mParticleCount = count;
    }
}

// The quota becomes 0, so nothing is emitted until setParticleQuota is called. The streak and
// plain flags drop although the emitters stay; recheck derives them again.
void ParticleSystem::reset()
{
    mBound = true;
    mEmitting = true;
    mAffecting = true;
    mBoundExpo = 0.0f;
    mAlive = false;
    mIgnoreRotation = false;
    mSoftParticles = false;
    mHasStreaks = false;
    mHasPlainEmitters = false;
    mSystemModified = false;
    mEditorScriptModified = false;
    mTimeClampMin = 0.0f;
    mTimeClampMax = 0.08f;
    mPendingMove = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    mAge = 0.0f;
    mQuota = 0;
    // Dropping the pointer alone would leak the array.
    releaseParticles();
}

// `grown` must be at least `capacity`, or the copy would run past the new block. The old block is
// neither changed nor freed, which lets growParticles keep it when the allocation fails. Records
// are moved bytewise, so Particle must not own resources or point into itself.
Particle* ParticleSystem::resizeParticles(const Particle* particles, unsigned int capacity, unsigned int grown)
{
    void* block = MemMgr::std_alloc(size_t(grown) * sizeof(Particle), 0);
    if (!block)
        return nullptr;
    Particle* resized = static_cast<Particle*>(block);
    // The whole old array, stale entries beyond the count too: a slot handed
    // out again keeps what was last stored there, as in an array made whole.
    if (capacity)
        std::memcpy(static_cast<void*>(resized), particles, size_t(capacity) * sizeof(Particle));
    for (unsigned int i = capacity; i < grown; ++i)
        new (resized + i) Particle;
    return resized;
}

// With a quota of 1000 the capacity runs 64, 128, 256, 512, 1000; with a quota of 40 the first
// step is 40. The doubling is done in 64 bits so that a huge capacity does not wrap to a small
// one. Particle pointers taken before a successful growth are invalid after it.
bool ParticleSystem::growParticles()
{
    const unsigned int grown =
        unsigned(std::min<uint64_t>(mQuota, std::max<uint64_t>(kFirstCapacity, uint64_t(mCapacity) * 2)));
    Particle* resized = resizeParticles(mParticles, mCapacity, grown);
    if (!resized)
        return false;
    if (mParticles)
        MemMgr::std_free(mParticles, 0);
    mParticles = resized;
    mCapacity = grown;
    return true;
}

// Frees the block without running Particle destructors, another reason why a particle must not own
// anything. A second call in a row does nothing, as the pointer is null by then.
void ParticleSystem::releaseParticles()
{
    if (mParticles)
        MemMgr::std_free(mParticles, 0);
    mParticles = nullptr;
    mCapacity = 0;
    mParticleCount = 0;
}

// --- The frame ---------------------------------------------------------------------------

void ParticleSystem::update(float elapsed)
{
    // The order of the steps matters. Expiry comes first so that emitters can refill its slots,
    // the shift comes before emission because new particles receive their own offset, and
    // affectors act before the velocities are applied. The step is clamped first: under the
    // default limits a frame of 0.5 ages the effect by 0.08.
    float t = elapsed;
    if (t < mTimeClampMin)
        t = mTimeClampMin;
    else if (t > mTimeClampMax)
        t = mTimeClampMax;
    mAge += t;
    if (mParticleCount == mQuota && LogManager::checkDefLogLevel(3))
        LogManager::defLevelMessage("ParticleSystem::update() psys='%s' template='%s' quota=%d free=%d\n No free "
                                    "particles; increase the particle quota!\n",
                                    mName.c_str(), mTemplateName.c_str(), int(mQuota), 0);
    _expire(t);
    if (!mBound)
        _moveParticles(mPendingMove);
    if (mEmitting)
        _triggerEmitters(t);
    if (mAffecting)
        _triggerAffectors(t);
    _applyUpdates(t);
    // Emptied so that an addParticle between two updates cannot hand out a slot that the
    // compaction has since filled with a live particle.
    mExpiredCount = 0;
    mPendingMove = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    mReuseCursor = 0;
    // An effect without particles gives its memory back; the next addParticle allocates afresh.
    if (mParticleCount == 0)
        releaseParticles();
}

// Lists the slots whose time has fallen below 0, in ascending order, which the single walk in
// _applyUpdates depends on. A particle with 0.02 left and a step of 0.03 ends at -0.01 and
// expires; one that lands exactly on 0 lasts another update.
void ParticleSystem::_expire(float elapsed)
{
    mReuseCursor = 0;
    // Taken before expiry and emission, so the flag lags by one update: it is still true in the
    // update in which the last particle expires.
    mAlive = mParticleCount != 0;
    // Room for every slot first, so that the loop stores without a check.
    if (mExpiredSlots.size() < mParticleCount)
        mExpiredSlots.resize(mCapacity);
    uint32_t* slots = mExpiredSlots.data();
    Particle* particles = mParticles;
    const unsigned int count = mParticleCount;
    uint32_t expired = 0;
    // With size 0 an expired particle adds nothing to the margin of the bounds. Its record stays
    // in the array until it is refilled or packed over.
    auto expire = [&](unsigned int i) {
        particles[i].size = 0.0f;
        slots[expired++] = i;
    };
    // Four at a time with one test: expiry is rare in a frame.
    unsigned int i = 0;
    for (; i + 4 <= count; i += 4) {
        Particle* four = particles + i;
        const float a = four[0].timeToLive - elapsed, b = four[1].timeToLive - elapsed;
        const float c = four[2].timeToLive - elapsed, d = four[3].timeToLive - elapsed;
        four[0].timeToLive = a;
        four[1].timeToLive = b;
        four[2].timeToLive = c;
        four[3].timeToLive = d;
        // The bitwise | evaluates all four comparisons and leaves one condition to branch on. The
        // separate tests then run from the lowest index up, which keeps the slot list sorted.
        if ((a < 0.0f) | (b < 0.0f) | (c < 0.0f) | (d < 0.0f)) {
            if (a < 0.0f)
                expire(i);
            if (b < 0.0f)
                expire(i + 1);
            if (c < 0.0f)
                expire(i + 2);
            if (d < 0.0f)
                expire(i + 3);
        }
    }
    // Handles the remainder of the groups of four: with 10 particles the loop above takes 0 to 7
    // and this one takes 8 and 9.
    for (; i < count; ++i) {
        const float left = particles[i].timeToLive - elapsed;
        particles[i].timeToLive = left;
        if (left < 0.0f)
            expire(i);
    }
    mExpiredCount = expired;
}

// Subtracting the system's movement leaves a particle behind as the system moves on, weighted by
// age. With exponent 2, a total life of 4 and 1 left, the share is 0.75 and the factor 0.5625.
// Exponent 0 makes the factor 1 whatever the age; a larger exponent lets young particles follow
// the system for longer.
void ParticleSystem::_moveParticles(const D3DXVECTOR3& move)
{
    for (unsigned int i = 0; i < mParticleCount; ++i) {
        Particle& particle = mParticles[i];
        const float share = 1.0f - particle.timeToLive / particle.totalTimeToLive;
        const float f = static_cast<float>(std::pow(double(share), double(mBoundExpo)));
        particle.position -= move * f;
    }
}

// Counting and emitting are separate loops because the scaling between them needs the total of all
// requests before the first particle is made.
void ParticleSystem::_triggerEmitters(float elapsed)
{
    std::vector<uint32_t>& requests = emissionRequests();
    if (requests.size() != mEmitters.size())
        requests.resize(mEmitters.size());
    uint64_t total = 0;
    for (size_t i = 0; i < mEmitters.size(); ++i) {
        ParticleEmitter* emitter = mEmitters[i];
        // A waiting emitter requests nothing even if its delay runs out within this step: a delay
        // of 0.01 and a step of 0.05 give 0, and emission starts with the next update.
        if (emitter->getStartDelay() > 0.0f) {
            requests[i] = 0;
            const float delay = emitter->getStartDelay() - elapsed;
            emitter->setStartDelay(delay < 0.0f ? 0.0f : delay);
        } else {
            requests[i] = emitter->_countEmissions(elapsed);
            total += requests[i];
        }
    }
    // Shares the quota in proportion: with a quota of 100, requests of 150 and 50 become 75 and
    // 25. Rounding down keeps the sum within the quota, the product is formed in 64 bits, and a
    // total above the quota is at least 1, so the divisor is not 0. Live particles are not
    // deducted here; addParticle returns null once there is no room.
    if (total > mQuota)
        for (size_t i = 0; i < mEmitters.size(); ++i)
            requests[i] = static_cast<uint32_t>(uint64_t(requests[i]) * mQuota / total);

    for (size_t i = 0; i < mEmitters.size(); ++i) {
        const uint32_t request = requests[i];
        for (uint32_t k = 0; k < request; ++k) {
            // Use the pointer within this round only, because the next addParticle may move the
            // array.
            Particle* particle = addParticle();
            if (!particle)
                continue;
            // Spreads the births along the path since the last update: four particles get 0, 0.25,
            // 0.5 and 0.75 of the movement instead of appearing in one spot.
            const float fraction = float(k) / float(request);
            const D3DXVECTOR3 offset = mPendingMove * fraction;
            mEmitters[i]->_initParticle(particle, offset);
            particle->emitterIndex = static_cast<uint8_t>(i);
            // Runs after the emitter has set up the particle, so an affector adjusts values
            // already in place, in list order.
            for (ParticleAffector* affector : mAffectors) {
                const unsigned on = affector->getOnEmitter();
                if (on == i || on == ParticleAffector::kAllEmitters)
                    affector->_initParticle(particle, offset);
            }
        }
    }
}

// Affectors receive the whole system. The array then holds this update's new particles, and also
// expired records that were not refilled.
void ParticleSystem::_triggerAffectors(float elapsed)
{
    for (ParticleAffector* affector : mAffectors)
        affector->_affect(this, elapsed);
}

namespace {

// The frame of the particle's age at its emitter's animation speed.
void animate(Particle& particle, const ParticleEmitter& emitter)
{
    // The negated test turns away NaN as well as 0 and negative speeds. With a total life of 4,
    // 2.5 left, speed 10 and 8 frames, the age is 1.5 and the frame 15 mod 8 = 7, so the animation
    // loops.
    const float speed = emitter.getAnimSpeed();
    if (!(speed > 0.0f))
        return;
    const float frames = float(emitter.getAnimFrames());
    const float age = particle.totalTimeToLive - particle.timeToLive;
    // A frame count of 0 gives no number; truncateToInt keeps that defined.
    const double frame = std::fmod(double(age * speed), double(frames));
    particle.currentFrame = static_cast<uint8_t>(truncateToInt(static_cast<float>(frame)));
}

// The box around the positions, grown by the largest size.
cBoundingBoxAA boundsAround(const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum, float size)
{
    // One margin serves the three axes: with a largest size of 2, a box from (0, 0, 0) to (5, 5,
    // 5) becomes (-2, -2, -2) to (7, 7, 7).
    const D3DXVECTOR3 margin(size, size, size);
    cBoundingBoxAA bounds;
    bounds.setMinMax(minimum - margin, maximum + margin);
    return bounds;
}

#if defined(__SSE2__)
// A record's position and size (x, y, z, size) as four floats.
__m128 loadPlace(const Particle& particle)
{
    // Relies on `size` lying directly behind position.z in Particle; a field placed between them
    // would break this load and the matching store in _applyUpdates. The unaligned form puts no
    // alignment demand on the array.
    return _mm_loadu_ps(&particle.position.x);
}

// x, y, z of `moved` with the fourth lane of `kept`.
__m128 withFourth(__m128 moved, __m128 kept)
{
    // `high` becomes moved z, moved z, kept fourth, kept fourth. The second shuffle takes x and y
    // from `moved` and lanes 0 and 2 of `high`, which gives x, y, z and the kept fourth.
    const __m128 high = _mm_shuffle_ps(moved, kept, _MM_SHUFFLE(3, 3, 2, 2));
    return _mm_shuffle_ps(moved, high, _MM_SHUFFLE(2, 0, 1, 0));
}

// position + velocity × step, lane by lane as the scalar sum; the size stays.
__m128 movedPlace(const Particle& particle, __m128 step)
{
    const __m128 place = loadPlace(particle);
    // This also loads the four bytes behind velocity.z, so the record must reach that far.
    // Whatever they hold ends up in the fourth lane, which withFourth replaces.
    const __m128 velocity = _mm_loadu_ps(&particle.velocity.x);
    return withFourth(_mm_add_ps(place, _mm_mul_ps(velocity, step)), place);
}
#endif

} // namespace

// Moving, animating, the bounds and the compaction in one pass over the
// records: each particle is moved and animated, taken into the bounds (expired
// ones too) and packed down over the expired slots not handed out again, in
// index order, so each step sees it as a pass of its own would. The SSE form
// keeps the scalar arithmetic lane by lane, and minps/maxps pick as std::min
// and std::max do, NaNs and signed zeros alike.
void ParticleSystem::_applyUpdates(float elapsed)
{
    const unsigned int count = mParticleCount;
    if (count == 0) {
        mBounds = cBoundingBoxAA();
        return;
    }
    Particle* particles = mParticles;
    const size_t emitters = mEmitters.size();
    // A particle can outlive its emitter and still carry the old index, so the index is checked
    // against the list before the lookup.
    auto animated = [&](Particle& particle) {
        if ((particle.flags & Particle::kFlagAnimated) && particle.emitterIndex < emitters)
            animate(particle, *mEmitters[particle.emitterIndex]);
    };
#if defined(__SSE2__)
    const __m128 step = _mm_set1_ps(elapsed);
    // The bounds start at particle 0 as it will be moved; the size at 0.
    __m128 minimum = movedPlace(particles[0], step);
    __m128 maximum = withFourth(minimum, _mm_setzero_ps());
    auto advance = [&](Particle& particle) {
        const __m128 place = movedPlace(particle, step);
        _mm_storeu_ps(&particle.position.x, place);
        animated(particle);
        // The running bound is the second operand on purpose: minps and maxps return the second
        // one when a NaN is involved, so a later particle with a NaN position leaves the box as it
        // was.
        minimum = _mm_min_ps(place, minimum);
        maximum = _mm_max_ps(place, maximum);
    };
#else
    // Starting from a real position and not from the origin keeps the box of a distant effect from
    // stretching back to (0, 0, 0).
    const Particle& front = particles[0];
    D3DXVECTOR3 minimum(front.position.x + front.velocity.x * elapsed, front.position.y + front.velocity.y * elapsed,
                        front.position.z + front.velocity.z * elapsed);
    D3DXVECTOR3 maximum = minimum;
    float size = 0.0f;
    auto advance = [&](Particle& particle) {
        particle.position += particle.velocity * elapsed;
        animated(particle);
        minimum.x = std::min(minimum.x, particle.position.x);
        minimum.y = std::min(minimum.y, particle.position.y);
        minimum.z = std::min(minimum.z, particle.position.z);
        maximum.x = std::max(maximum.x, particle.position.x);
        maximum.y = std::max(maximum.y, particle.position.y);
        maximum.z = std::max(maximum.z, particle.position.z);
        size = std::max(size, particle.size);
    };
#endif

    // Survivors move down from the first expired slot not handed out again;
    // none when a quota cut during the update left only slots beyond the count.
    const uint32_t* slots = mExpiredSlots.data();
    const uint32_t expired = mExpiredCount;
    uint32_t next = mReuseCursor;
    // Slots before the cursor were refilled and count as live. With 6 particles, expired slots 1,
    // 3, 4 and the cursor at 1, `first` is 3: particles 0 to 2 stay put, 3 and 4 are dropped, 5
    // moves to slot 3 and the count becomes 4.
    const unsigned int first = next < expired && slots[next] < count ? slots[next] : count;
    for (unsigned int i = 0; i < first; ++i)
        advance(particles[i]);
    unsigned int write = first;
    // `write` does not pass `read`, so no record is overwritten before it has been read. advance
    // comes before the copy, so the packed record is already moved and animated.
    for (unsigned int read = first; read < count; ++read) {
        advance(particles[read]);
        if (next < expired && slots[next] == read) {
            ++next;
            continue;
        }
        particles[write++] = particles[read];
    }
    mParticleCount = write;

#if defined(__SSE2__)
    // The fourth lane of `high` has collected the largest size along the way; the fourth lane of
    // `low` is not used.
    float low[4], high[4];
    _mm_storeu_ps(low, minimum);
    _mm_storeu_ps(high, maximum);
    mBounds = boundsAround(D3DXVECTOR3(low[0], low[1], low[2]), D3DXVECTOR3(high[0], high[1], high[2]), high[3]);
#else
    mBounds = boundsAround(minimum, maximum, size);
#endif
}

Particle* ParticleSystem::addParticle()
{
    // Expired slots are refilled before the array is extended. The comparison with mParticleCount
    // rejects slots that a quota cut during the update has put out of range. The record still
    // holds its old values, so the caller has to set what it relies on.
    if (mReuseCursor < mExpiredCount && mExpiredSlots[mReuseCursor] < mParticleCount)
        return &mParticles[mExpiredSlots[mReuseCursor++]];
    // A failed growth keeps the array as it was; the next call tries again.
    if (mParticleCount < mQuota && (mParticleCount < mCapacity || growParticles()))
        return &mParticles[mParticleCount++];
    if (LogManager::checkDefLogLevel(1))
        LogManager::defLevelMessage("ParticleSystem::addParticle() psys=%s template=%s quota=%d\n", mName.c_str(),
                                    mTemplateName.c_str(), int(mQuota));
    return nullptr;
}

// Runs whole intervals and may overshoot: time 1 with interval 0.3 takes four updates, started at
// 0, 0.3, 0.6 and 0.9. A time of 0 or less runs none.
void ParticleSystem::fastForward(float time, float interval)
{
    // Without a positive step the loop would never end.
    if (!(interval > 0.0f))
        return;
    // A double sum keeps growing where a float one would stall on a long time.
    for (double done = 0.0; done < double(time); done += double(interval))
        update(interval);
}

// Several moves between two updates add up. The sum shifts the existing particles and spaces out
// the new ones, and update then clears it.
void ParticleSystem::moveParticleSystem(const D3DXVECTOR3& offset)
{
    if (!mBound)
        mPendingMove += offset;
}

// --- The template file record ----------------------------------------------------------

void ParticleSystem::_serialize(cFile& stream) const
{
    // The order and width of these writes are the record format: the stream constructor reads the
    // fields in the same order, so a change here needs the same change there. Live particles and
    // the two modified flags are not written.
    stream.write_string(mName);
    stream.write_string(mTemplateName);
    stream.write_vec3d(mBounds.getMinimum());
    stream.write_vec3d(mBounds.getMaximum());
    stream.write_32(int(mUserData));
    stream.write_8(char(mBound));
    stream.write_float(mBoundExpo);
    stream.write_8(char(mEmitting));
    stream.write_8(char(mAffecting));
    stream.write_8(char(mAlive));
    stream.write_8(char(mIgnoreRotation));
    stream.write_float(mTimeClampMin);
    stream.write_float(mTimeClampMax);
    stream.write_8(char(mHasStreaks));
    stream.write_8(char(mHasPlainEmitters));
    stream.write_8(char(mSoftParticles));
    stream.write_32(int(mEmitters.size()));
    // The type goes before the body because the reader needs it to choose the factory that reads
    // the rest.
    for (const ParticleEmitter* emitter : mEmitters) {
        stream.write_string(emitter->getType());
        emitter->_serialize(stream);
    }
    stream.write_32(int(mAffectors.size()));
    for (const ParticleAffector* affector : mAffectors) {
        stream.write_string(affector->getType());
        affector->_serialize(stream);
    }
    stream.write_32(int(mQuota));
    stream.write_vec3d(mPendingMove);
    stream.write_float(mAge);
}

ParticleSystem::ParticleSystem(cFile& stream)
{
    initParameters();
    try {
        if (!stream.read_string(mName) || !stream.read_string(mTemplateName))
            skipRest(stream);
        stream.read_vec3d(mBounds.getMinimum());
        stream.read_vec3d(mBounds.getMaximum());
        mBounds.correctMinMax();
        // Left uninitialised, so it may be used just when the read succeeds; otherwise mUserData
        // keeps its default.
        int userData;
        if (stream.read_32(userData))
            mUserData = uint32_t(userData);
        readFlag(stream, mBound);
        stream.read_float(mBoundExpo);
        readFlag(stream, mEmitting);
        readFlag(stream, mAffecting);
        readFlag(stream, mAlive);
        readFlag(stream, mIgnoreRotation);
        stream.read_float(mTimeClampMin);
        stream.read_float(mTimeClampMax);
        readFlag(stream, mHasStreaks);
        readFlag(stream, mHasPlainEmitters);
        readFlag(stream, mSoftParticles);

        // Entries are pushed directly, not through appendEmitter, so the streak and plain flags
        // read above stand as stored. Emitters precede affectors, as in the record.
        readEntries(stream, mEmitters,
                    [&](const String& type) { return manager()._createEmitter(type, stream); });
        readEntries(stream, mAffectors,
                    [&](const String& type) { return manager()._createAffector(type, stream); });
        int quota;
        // Written straight to the field: no particle array exists yet that setParticleQuota would
        // have to rebuild.
        if (stream.read_32(quota))
            mQuota = uint32_t(quota);
        // Each component is read after the one before it succeeded, so a stream that ends inside
        // the vector leaves the later ones at 0.
        if (stream.read_float(mPendingMove.x) && stream.read_float(mPendingMove.y))
            stream.read_float(mPendingMove.z);
        stream.read_float(mAge);
    } catch (...) {
        removeAllEmitters();
        removeAllAffectors();
        throw;
    }
    // Not part of the record: a loaded system reports itself as modified on the first
    // isSystemModified call.
    mSystemModified = true;
    mEditorScriptModified = false;
}

// --- Parameter commands ------------------------------------------------------------------

String ParticleSystem::CmdQuota::doGet(const StringInterface* target) const
{
    return StringConverter::toString(system(target)->getParticleQuota());
}

// Goes through setParticleQuota, so setting the quota by text also replaces live particles with
// fresh ones.
void ParticleSystem::CmdQuota::doSet(StringInterface* target, const String& value)
{
    system(target)->setParticleQuota(static_cast<unsigned int>(StringConverter::parseInt(value)));
}

// This pair and the ones below convert between text and the plain accessors. A further parameter
// needs such a pair, a static command object and an entry in initParameters.
String ParticleSystem::CmdBound::doGet(const StringInterface* target) const
{
    return StringConverter::toString(system(target)->isBound());
}

void ParticleSystem::CmdBound::doSet(StringInterface* target, const String& value)
{
    system(target)->setBound(StringConverter::parseBool(value));
}

String ParticleSystem::CmdBoundExpo::doGet(const StringInterface* target) const
{
    return StringConverter::toString(system(target)->getBoundExpo());
}

void ParticleSystem::CmdBoundExpo::doSet(StringInterface* target, const String& value)
{
    system(target)->setBoundExpo(StringConverter::parseReal(value));
}

String ParticleSystem::CmdIgnoreRotation::doGet(const StringInterface* target) const
{
    return StringConverter::toString(system(target)->getIgnoreRotation());
}

void ParticleSystem::CmdIgnoreRotation::doSet(StringInterface* target, const String& value)
{
    system(target)->setIgnoreRotation(StringConverter::parseBool(value));
}

String ParticleSystem::CmdSoftParticles::doGet(const StringInterface* target) const
{
    return StringConverter::toString(system(target)->getSoftParticles());
}

void ParticleSystem::CmdSoftParticles::doSet(StringInterface* target, const String& value)
{
    system(target)->setSoftParticles(StringConverter::parseBool(value));
}

} // namespace Kel
