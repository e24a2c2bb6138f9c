// The particle update as it was before it was made fast: one plain pass per
// step over an array of quota particles, kept as the reference the library's
// update must match bit for bit. It keeps its own particles and borrows the
// settings, emitters and affectors of a system that is never updated itself.
// Affectors are the linear force, whose step it runs as that plug-in did.
#pragma once

#include "boundingBoxAA.h"
#include "linearForceAffector.h"
#include "particle.h"
#include "particleEmitter.h"
#include "particleSystem.h"
#include "truncateToInt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace particleTest {

// Use it like the library's system: move it, then call `update` once per frame. Particles, count,
// age and bounds live here, but emitters keep their own state in the borrowed system, so updating
// that system as well would advance them twice.
class ReferenceUpdate
{
public:
    // `borrowed` gives the settings, emitters and affectors; it is never updated.
    explicit ReferenceUpdate(Kel::ParticleSystem& borrowed) : mSystem(borrowed) {}

    // Moves add up until the next update, which uses and clears them. A bound system ignores them.
    void moveParticleSystem(const D3DXVECTOR3& offset)
    {
        if (!mSystem.isBound())
            mPendingMove += offset;
    }

    void update(float elapsed)
    {
        float t = elapsed;
        if (t < mSystem.getTimeClampMin())
            t = mSystem.getTimeClampMin();
        else if (t > mSystem.getTimeClampMax())
            t = mSystem.getTimeClampMax();
        // The age grows by the clamped time and not by `elapsed`.
        mAge += t;
        // Expiry comes first: it lists the slots that emission may refill and shortens the
        // lifetimes from which moveParticles works out its share.
        expire(t);
        // Runs before emission so that new particles are not moved here; they get their part of
        // the move as an offset when they are created.
        if (!mSystem.isBound())
            moveParticles(mPendingMove);
        if (mSystem.isEmitting())
            triggerEmitters(t);
        if (mSystem.isAffecting())
            triggerAffectors(t);
        applyUpdates(t);
        // Runs before compact, so expired particles that were not replaced still stretch the
        // bounds by their position, though their size is 0.
        updateBounds();
        compact();
        mExpired.clear();
        mPendingMove = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        mCursor = 0;
        // An emptied array is sized again by the next addParticle, which then picks up a changed
        // quota and starts from fresh particles.
        if (mCount == 0)
            mParticles.clear();
    }

    const std::vector<Kel::Particle>& particles() const { return mParticles; }
    unsigned count() const { return mCount; }
    float age() const { return mAge; }
    bool alive() const { return mAlive; }
    const Kel::cBoundingBoxAA& bounds() const { return mBounds; }

    // Refills expired slots first, then appends, and returns null when the array is full. With a
    // quota of 8, five particles and slots 1 and 3 expired, calls give 1, 3, then 5. A refilled
    // slot does not raise the count. The pointer holds until the array is cleared or sized again.
    Kel::Particle* addParticle()
    {
        if (mParticles.empty())
            mParticles.resize(mSystem.getParticleQuota());
        if (mCursor < mExpired.size() && mExpired[mCursor] < mCount)
            return &mParticles[mExpired[mCursor++]];
        if (mCount < mParticles.size())
            return &mParticles[mCount++];
        return nullptr;
    }

private:
    void expire(float t)
    {
        mCursor = 0;
        // Taken before anything expires or is emitted: the frame in which the last particle dies
        // still counts as alive, and the frame of a first emission does not.
        mAlive = mCount != 0;
        for (unsigned i = 0; i < mCount; ++i) {
            Kel::Particle& particle = mParticles[i];
            particle.timeToLive -= t;
            // A lifetime of exactly 0 survives this frame. Indices are added in rising order,
            // which addParticle and compact rely on.
            if (particle.timeToLive < 0.0f) {
                particle.size = 0.0f;
                mExpired.push_back(i);
            }
        }
    }

    // Shifts each particle back by part of the system's move, more as it ages. With 1.5 of 2
    // seconds left the share is 0.25; an exponent of 0.5 makes that 0.5, so a move of 2 takes 1
    // off the position. An exponent of 0 gives the full move at any age.
    void moveParticles(const D3DXVECTOR3& move)
    {
        for (unsigned i = 0; i < mCount; ++i) {
            Kel::Particle& particle = mParticles[i];
            const float share = 1.0f - particle.timeToLive / particle.totalTimeToLive;
            // The power is taken in double and then rounded to float; a float power could differ
            // in the last bit.
            const float f = static_cast<float>(std::pow(double(share), double(mSystem.getBoundExpo())));
            particle.position -= move * f;
        }
    }

    void triggerEmitters(float t)
    {
        const unsigned emitters = mSystem.getNumEmitters();
        std::vector<uint32_t> requests(emitters);
        uint64_t total = 0;
        for (unsigned i = 0; i < emitters; ++i) {
            Kel::ParticleEmitter* emitter = mSystem.getEmitter(static_cast<unsigned short>(i));
            // A waiting emitter emits nothing in the frame that ends its delay: 0.05 seconds left
            // in a frame of 0.08 becomes 0, and it first counts emissions in the next update.
            if (emitter->getStartDelay() > 0.0f) {
                const float delay = emitter->getStartDelay() - t;
                emitter->setStartDelay(delay < 0.0f ? 0.0f : delay);
            } else {
                requests[i] = emitter->_countEmissions(t);
                total += requests[i];
            }
        }
        const unsigned quota = mSystem.getParticleQuota();
        // The total is held against the whole quota and not the free slots. Requests of 300 and
        // 100 with a quota of 100 become 75 and 25. Division rounds down, so three requests of 1
        // with a quota of 2 all become 0. The 64-bit product cannot overflow.
        if (total > quota)
            for (uint32_t& request : requests)
                request = static_cast<uint32_t>(uint64_t(request) * quota / total);
        for (unsigned i = 0; i < emitters; ++i)
            for (uint32_t k = 0; k < requests[i]; ++k) {
                Kel::Particle* particle = addParticle();
                // Without a free slot the request is dropped before _initParticle, so it takes no
                // random draws.
                if (!particle)
                    continue;
                // Spreads new particles along the move: four requests and a move of 2 give offsets
                // 0, 0.5, 1 and 1.5.
                const D3DXVECTOR3 offset = mPendingMove * (float(k) / float(requests[i]));
                mSystem.getEmitter(static_cast<unsigned short>(i))->_initParticle(particle, offset);
                // Set after the emitter's own setup, so nothing that setup stores here remains,
                // and before the affectors see the particle.
                particle->emitterIndex = static_cast<uint8_t>(i);
                for (unsigned a = 0; a < mSystem.getNumAffectors(); ++a) {
                    Kel::ParticleAffector* affector = mSystem.getAffector(static_cast<unsigned short>(a));
                    if (affector->getOnEmitter() == i || affector->getOnEmitter() == Kel::ParticleAffector::kAllEmitters)
                        affector->_initParticle(particle, offset);
                }
            }
    }

    void triggerAffectors(float t)
    {
        for (unsigned a = 0; a < mSystem.getNumAffectors(); ++a) {
            const auto* force = static_cast<const kelParticleFx::LinearForceAffector*>(
                mSystem.getAffector(static_cast<unsigned short>(a)));
            // Force times time is worked out once and then added, affector by affector. Another
            // grouping or order of these float sums could round differently and break the match.
            const D3DXVECTOR3 push = force->getForce() * t;
            for (unsigned i = 0; i < mCount; ++i)
                if (mParticles[i].canAffect(force->getOnEmitter()))
                    mParticles[i].velocity += push;
        }
    }

    void applyUpdates(float t)
    {
        for (unsigned i = 0; i < mCount; ++i) {
            Kel::Particle& particle = mParticles[i];
            // Uses the velocity the affectors have just changed, so a force already shows in the
            // position in the same frame.
            particle.position += particle.velocity * t;
            // The index check keeps getEmitter within range when a particle's index is not below
            // the number of emitters.
            if (!(particle.flags & Kel::Particle::kFlagAnimated) || particle.emitterIndex >= mSystem.getNumEmitters())
                continue;
            const Kel::ParticleEmitter* emitter = mSystem.getEmitter(particle.emitterIndex);
            const float speed = emitter->getAnimSpeed();
            // Written as a negated test so that a speed that is NaN is skipped too.
            if (!(speed > 0.0f))
                continue;
            const float frames = float(emitter->getAnimFrames());
            const float age = particle.totalTimeToLive - particle.timeToLive;
            // The age times the speed, wrapped at the number of frames: 1.3 seconds at speed 4 is
            // 5.2, which with 4 frames leaves 1.2, so frame 1. The product is formed in float
            // before it is widened.
            const double frame = std::fmod(double(age * speed), double(frames));
            particle.currentFrame = static_cast<uint8_t>(Kel::truncateToInt(static_cast<float>(frame)));
        }
    }

    void updateBounds()
    {
        mBounds = Kel::cBoundingBoxAA();
        if (mCount == 0)
            return;
        D3DXVECTOR3 minimum = mParticles[0].position;
        D3DXVECTOR3 maximum = minimum;
        float size = 0.0f;
        for (unsigned i = 0; i < mCount; ++i) {
            const Kel::Particle& particle = mParticles[i];
            // The order of arguments matters: std::min and std::max return the first one on a tie
            // or a NaN, so the running value stays.
            minimum.x = std::min(minimum.x, particle.position.x);
            minimum.y = std::min(minimum.y, particle.position.y);
            minimum.z = std::min(minimum.z, particle.position.z);
            maximum.x = std::max(maximum.x, particle.position.x);
            maximum.y = std::max(maximum.y, particle.position.y);
            maximum.z = std::max(maximum.z, particle.position.z);
            size = std::max(size, particle.size);
        }
        // One margin for the whole box, taken from the largest size, so a small particle at the
        // edge gets it as well.
        const D3DXVECTOR3 margin(size, size, size);
        mBounds.setMinMax(minimum - margin, maximum + margin);
    }

    // Closes the gaps left by expired slots that emission did not refill, and keeps the order of
    // the rest. With six particles and slots 1 and 4 open, 0, 2, 3 and 5 move to slots 0 to 3 and
    // the count becomes 4.
    void compact()
    {
        if (mExpired.size() <= mCursor || mExpired[mCursor] >= mCount)
            return;
        // Entries before the cursor were refilled this frame and hold living particles, so the
        // search starts after them.
        size_t next = mCursor;
        unsigned write = mExpired[next];
        for (unsigned read = write; read < mCount; ++read) {
            if (next < mExpired.size() && mExpired[next] == read) {
                ++next;
                continue;
            }
            mParticles[write++] = mParticles[read];
        }
        mCount = write;
    }

    // Held by reference, so the borrowed system must outlive this object.
    Kel::ParticleSystem& mSystem;
    std::vector<Kel::Particle> mParticles;
    // Particles in use, at the front of `mParticles`; the array itself has room for the quota.
    unsigned mCount = 0;
    std::vector<uint32_t> mExpired;
    // Index into `mExpired` of the next slot to refill. Slots before it have been given out again
    // by addParticle.
    size_t mCursor = 0;
    D3DXVECTOR3 mPendingMove{0.0f, 0.0f, 0.0f};
    float mAge = 0.0f;
    bool mAlive = false;
    Kel::cBoundingBoxAA mBounds;
};

} // namespace particleTest
