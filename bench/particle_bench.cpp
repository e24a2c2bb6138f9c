// One frame of a fountain (a point emitter and a linear force) at 10k and
// 100k particles: the library's update over its particle records beside the
// ceiling, the same particles kept as structure of arrays and stepped with
// SSE four at a time. Both run the same emitter and the same operations in
// the same order, so their particles agree to the bit; main checks that
// before it measures.
#include "linearForceAffector.h"
#include "particle.h"
#include "particleSystem.h"
#include "particleSystemMgr.h"
#include "pointEmitter.h"
#include "rand.h"
#include "truncateToInt.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Kel::Particle;

// Two fountains take the same fixed steps: the library's particle system, and a loop over separate
// arrays whose frame ages particles, refills freed slots, moves everything and closes the
// remaining gaps. Those phases share one list of expired slots, so their order matters. Random
// draws come from one global generator, which is seeded just before each run to make runs
// comparable. The benchmarks and the equality check in main use the same configuration and warm-up
// length.
constexpr float kFrame = 1.0f / 60.0f;
// 420 frames of 1/60 s make 7 s, against the upper lifetime of 6 s set in configure; a longer
// lifetime there needs more frames here.
constexpr int kWarmUpFrames = 420;   // past the longest lifetime: the count is steady
const D3DXVECTOR3 kForce(0.5f, -9.81f, 0.25f);

// A fountain that keeps about 90% of the quota alive.
void configure(Kel::ParticleEmitter& emitter, unsigned quota)
{
    emitter.setDirection(D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    emitter.setEmissionAngle(30.0f);
    emitter.setParticleVelocity(2.0f, 5.0f);
    emitter.setTimeToLive(4.0f, 6.0f);
    emitter.setSize(0.5f);
    emitter.setSizeMax(1.0f);
    // Lifetimes run from 4 to 6 s, 5 s on average, so the rate times 5 is the number alive. A
    // quota of 10000 gives 1800 particles per second and about 9000 alive.
    emitter.setEmissionRate(0.9f * float(quota) / 5.0f);
}

struct Library
{
    // Members are destroyed in reverse order of declaration, so the system goes first, then the
    // manager, and the factories outlive both.
    kelParticleFx::PointEmitterFactory point;
    kelParticleFx::LinearForceAffectorFactory force;
    Kel::ParticleSystemMgr manager;
    std::unique_ptr<Kel::ParticleSystem> system;

    explicit Library(unsigned quota)
    {
        // Both factories are registered before the system asks for an emitter and an affector by
        // name.
        manager.addEmitterFactory(&point);
        manager.addAffectorFactory(&force);
        system = std::make_unique<Kel::ParticleSystem>("fountain");
        system->setParticleQuota(quota);
        configure(*system->addEmitter("Point"), quota);
        // The cast is unchecked and relies on the LinearForce name yielding a LinearForceAffector.
        static_cast<kelParticleFx::LinearForceAffector*>(system->addAffector("LinearForce"))->setForce(kForce);
    }
    void update(float elapsed) { system->update(elapsed); }
    unsigned count() const { return system->getParticleCount(); }
    Particle particle(unsigned i) const { return system->getParticles()[i]; }
};

// Floats 16-byte aligned for the SSE loads.
struct FloatArray
{
    // Wrapping four floats in a 16-byte aligned type makes the vector's storage start aligned,
    // which _mm_load_ps needs at indices 0, 4, 8 and so on.
    struct alignas(16) Four
    {
        float lanes[4];
    };
    std::vector<Four> blocks;
    // Points into blocks and is refreshed only by resize, so blocks must not be reallocated
    // anywhere else.
    float* data = nullptr;
    void resize(unsigned n, float value)
    {
        // Rounds up to whole groups of four: 10 floats take 3 blocks, or 12 lanes.
        blocks.assign((n + 3) / 4, Four{{value, value, value, value}});
        data = blocks.data()->lanes;
    }
    float& operator[](unsigned i) { return data[i]; }
    float operator[](unsigned i) const { return data[i]; }
};

// The ceiling: a bound system of one emitter under one force on every
// particle, in structure of arrays. Steps and order as the library's update.
class Soa
{
public:
    explicit Soa(unsigned quota) : mQuota(quota)
    {
        mEmitter.reset(mFactory.createEmitter());
        configure(*mEmitter, quota);
        for (FloatArray* array : {&px, &py, &pz, &size, &vx, &vy, &vz, &ttl, &total, &rotationSpeed, &rotation})
            array->resize(quota, 0.0f);
        packed.resize(quota);
        frame.resize(quota);
        emitterIndex.resize(quota);
        flags.resize(quota + 4);   // read four at a time
        brightness.resize(quota);
        rotationIndex.resize(quota);
        Particle fresh;
        // These two are given values explicitly before the record is copied into each slot;
        // sameBits compares them later, so they must be defined.
        fresh.emitterIndex = fresh.brightness = 0;
        for (unsigned i = 0; i < quota; ++i)
            scatter(i, fresh);
        // A frame expires at most one entry per live particle, and the live count stays within the
        // quota, so the pushes in expire do not allocate during timing.
        mExpired.reserve(quota);
    }
    // The emitter goes back to the factory that made it; release keeps the unique_ptr from
    // deleting it as well.
    ~Soa() { mFactory.destroyEmitter(mEmitter.release()); }

    void update(float elapsed)
    {
        // Limits the step to 0 to 0.08 s: a negative step becomes 0, half a second becomes 0.08,
        // and kFrame, about 0.0167, passes unchanged.
        const float t = std::min(std::max(elapsed, 0.0f), 0.08f);
        mAge += t;
        // expire rebuilds the list of free slots, emit takes from its front, and compact removes
        // what emit left. New particles already move in the frame that creates them, and expired
        // slots nobody took still move and count towards the box before compact drops them.
        expire(t);
        emit(t);
        move(t);
        compact();
    }

    unsigned count() const { return mCount; }

    // Gathers one slot from all arrays into a record; scatter is the inverse. A field added to one
    // belongs in the other and in sameBits, or it is lost when a particle moves to another slot.
    Particle particle(unsigned i) const
    {
        Particle p;
        p.position = D3DXVECTOR3(px[i], py[i], pz[i]);
        p.size = size[i];
        p.velocity = D3DXVECTOR3(vx[i], vy[i], vz[i]);
        p.timeToLive = ttl[i];
        p.totalTimeToLive = total[i];
        p.rotationSpeed = rotationSpeed[i];
        p.rotation = rotation[i];
        p.packed = packed[i];
        p.currentFrame = frame[i];
        p.emitterIndex = emitterIndex[i];
        p.flags = flags[i];
        p.brightness = brightness[i];
        p.rotationIndex = rotationIndex[i];
        return p;
    }

private:
    void scatter(unsigned i, const Particle& p)
    {
        px[i] = p.position.x;
        py[i] = p.position.y;
        pz[i] = p.position.z;
        size[i] = p.size;
        vx[i] = p.velocity.x;
        vy[i] = p.velocity.y;
        vz[i] = p.velocity.z;
        ttl[i] = p.timeToLive;
        total[i] = p.totalTimeToLive;
        rotationSpeed[i] = p.rotationSpeed;
        rotation[i] = p.rotation;
        packed[i] = p.packed;
        frame[i] = p.currentFrame;
        emitterIndex[i] = p.emitterIndex;
        flags[i] = p.flags;
        brightness[i] = p.brightness;
        rotationIndex[i] = p.rotationIndex;
    }

    // Ages every live particle and lists those whose time fell below zero, in ascending slot
    // order, which compact depends on. A particle at exactly zero lives on for this frame.
    void expire(float t)
    {
        mCursor = 0;
        mExpired.clear();
        const __m128 step = _mm_set1_ps(t);
        const __m128 zero = _mm_setzero_ps();
        unsigned i = 0;
        for (; i + 4 <= mCount; i += 4) {
            const __m128 left = _mm_sub_ps(_mm_load_ps(&ttl[i]), step);
            _mm_store_ps(&ttl[i], left);
            // The mask has one bit per lane, lowest lane first. With i at 8 and lanes 1 and 3
            // expired it is binary 1010, so slots 9 and 11 are listed; a zero mask skips the lane
            // loop.
            if (int expired = _mm_movemask_ps(_mm_cmplt_ps(left, zero)))
                for (unsigned lane = 0; lane < 4; ++lane, expired >>= 1)
                    if (expired & 1) {
                        // With its size at zero, an expired particle cannot raise the largest size
                        // that move adds around the box.
                        size[i + lane] = 0.0f;
                        mExpired.push_back(i + lane);
                    }
        }
        // Handles the last one to three particles with the same arithmetic: of 10, the loop above
        // takes 0 to 7 and this one 8 and 9.
        for (; i < mCount; ++i) {
            ttl[i] -= t;
            if (ttl[i] < 0.0f) {
                size[i] = 0.0f;
                mExpired.push_back(i);
            }
        }
    }

    // Hands out the expired slots from the front of the list and returns null once they are used
    // up. The pointer leads into mExpired, so it holds only until that list changes.
    unsigned* takeSlot()
    {
        if (mCursor < mExpired.size())
            return &mExpired[mCursor++];
        return nullptr;
    }

    void emit(float t)
    {
        unsigned request = mEmitter->_countEmissions(t);
        // No more than a full quota can be asked for in one frame. The limit also changes the
        // divisor in the fraction below.
        if (request > mQuota)
            request = mQuota;
        const D3DXVECTOR3 still(0.0f, 0.0f, 0.0f);
        for (unsigned k = 0; k < request; ++k) {
            // Freed slots are used first, then new ones at the end while the count is under the
            // quota; otherwise the request is skipped without calling _initParticle. With 3 freed
            // slots, a count of 9998, a quota of 10000 and 7 requests, 3 are reused, 2 appended
            // and 2 skipped.
            unsigned slot;
            if (const unsigned* reused = takeSlot())
                slot = *reused;
            else if (mCount < mQuota)
                slot = mCount++;
            else
                continue;
            // Starts from the slot's old contents, so whatever _initParticle does not write keeps
            // its earlier value.
            Particle p = particle(slot);
            // still is zero, so the vector passed is zero for every k.
            mEmitter->_initParticle(&p, still * (float(k) / float(request)));
            p.emitterIndex = 0;
            scatter(slot, p);
        }
    }

    void animate(unsigned i)
    {
        if (!(flags[i] & Particle::kFlagAnimated) || emitterIndex[i] != 0)
            return;
        const float speed = mEmitter->getAnimSpeed();
        // Written as a negated comparison so that a NaN speed returns here too.
        if (!(speed > 0.0f))
            return;
        const float age = total[i] - ttl[i];
        // The frame number wraps around the animation: at an age of 1.5 s, a speed of 10 and 4
        // frames, 15 modulo 4 shows frame 3.
        const double shown = std::fmod(double(age * speed), double(mEmitter->getAnimFrames()));
        frame[i] = static_cast<uint8_t>(Kel::truncateToInt(static_cast<float>(shown)));
    }

    void move(float t)
    {
        // With no particles there is no first position to start the bounds from, so the box
        // collapses to the origin.
        if (mCount == 0) {
            mMinimum = mMaximum = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
            return;
        }
        const D3DXVECTOR3 push = kForce * t;
        const __m128 step = _mm_set1_ps(t);
        const __m128 pushX = _mm_set1_ps(push.x), pushY = _mm_set1_ps(push.y), pushZ = _mm_set1_ps(push.z);
        // The bounds start at particle 0; starting them at zero would always pull the origin into
        // the box.
        __m128 minX = _mm_set1_ps(px[0]), minY = _mm_set1_ps(py[0]), minZ = _mm_set1_ps(pz[0]);
        __m128 maxX = minX, maxY = minY, maxZ = minZ, maxSize = _mm_setzero_ps();
        unsigned i = 0;
        for (; i + 4 <= mCount; i += 4) {
            // Velocity is updated first and the position then uses the new velocity. Swapping the
            // two would give different positions from the library's.
            const __m128 velocityX = _mm_add_ps(_mm_load_ps(&vx[i]), pushX);
            const __m128 velocityY = _mm_add_ps(_mm_load_ps(&vy[i]), pushY);
            const __m128 velocityZ = _mm_add_ps(_mm_load_ps(&vz[i]), pushZ);
            _mm_store_ps(&vx[i], velocityX);
            _mm_store_ps(&vy[i], velocityY);
            _mm_store_ps(&vz[i], velocityZ);
            const __m128 x = _mm_add_ps(_mm_load_ps(&px[i]), _mm_mul_ps(velocityX, step));
            const __m128 y = _mm_add_ps(_mm_load_ps(&py[i]), _mm_mul_ps(velocityY, step));
            const __m128 z = _mm_add_ps(_mm_load_ps(&pz[i]), _mm_mul_ps(velocityZ, step));
            _mm_store_ps(&px[i], x);
            _mm_store_ps(&py[i], y);
            _mm_store_ps(&pz[i], z);
            uint32_t four;
            // Loads four flag bytes as one word so that a single test can skip animation for the
            // whole group. animate checks kFlagAnimated again for each particle, so the mask has
            // to cover that flag's bit in every byte.
            std::memcpy(&four, &flags[i], 4);
            if (four & 0x02020202u)
                for (unsigned lane = 0; lane < 4; ++lane)
                    animate(i + lane);
            // When an operand is NaN these instructions return the second one, so with the bound
            // in second place a NaN position leaves it as it was. The std::min and std::max calls
            // below behave the same way.
            minX = _mm_min_ps(x, minX);
            minY = _mm_min_ps(y, minY);
            minZ = _mm_min_ps(z, minZ);
            maxX = _mm_max_ps(x, maxX);
            maxY = _mm_max_ps(y, maxY);
            maxZ = _mm_max_ps(z, maxZ);
            maxSize = _mm_max_ps(_mm_load_ps(&size[i]), maxSize);
        }
        // Spills the seven running results, one row each with a column per lane, and folds the
        // columns together. With fewer than four particles, each position lane still holds
        // particle 0, so the fold changes nothing.
        alignas(16) float lanes[7][4];
        const __m128 reduced[7] = {minX, minY, minZ, maxX, maxY, maxZ, maxSize};
        for (int lane = 0; lane < 7; ++lane)
            _mm_store_ps(lanes[lane], reduced[lane]);
        D3DXVECTOR3 minimum(lanes[0][0], lanes[1][0], lanes[2][0]), maximum(lanes[3][0], lanes[4][0], lanes[5][0]);
        float largest = lanes[6][0];
        for (unsigned lane = 1; lane < 4; ++lane) {
            minimum = D3DXVECTOR3(std::min(minimum.x, lanes[0][lane]), std::min(minimum.y, lanes[1][lane]),
                                  std::min(minimum.z, lanes[2][lane]));
            maximum = D3DXVECTOR3(std::max(maximum.x, lanes[3][lane]), std::max(maximum.y, lanes[4][lane]),
                                  std::max(maximum.z, lanes[5][lane]));
            largest = std::max(largest, lanes[6][lane]);
        }
        // The remaining particles go through the same steps one at a time, continuing from the
        // folded bounds.
        for (; i < mCount; ++i) {
            vx[i] += push.x;
            vy[i] += push.y;
            vz[i] += push.z;
            px[i] += vx[i] * t;
            py[i] += vy[i] * t;
            pz[i] += vz[i] * t;
            animate(i);
            minimum = D3DXVECTOR3(std::min(minimum.x, px[i]), std::min(minimum.y, py[i]), std::min(minimum.z, pz[i]));
            maximum = D3DXVECTOR3(std::max(maximum.x, px[i]), std::max(maximum.y, py[i]), std::max(maximum.z, pz[i]));
            largest = std::max(largest, size[i]);
        }
        // Widens the box by the largest size on every side: a furthest x of 3 with a largest size
        // of 1 gives 4.
        const D3DXVECTOR3 margin(largest, largest, largest);
        mMinimum = minimum - margin;
        mMaximum = maximum + margin;
    }

    // Closes the gaps left by expired slots that were not refilled, keeping the survivors in
    // order. With 6 particles and slots 1 and 3 free, slots 2, 4 and 5 move to 1, 2 and 3, and the
    // count becomes 4.
    void compact()
    {
        if (mExpired.size() <= mCursor)
            return;
        // Entries before the cursor hold particles emitted this frame and must stay; only those
        // from the cursor on are gaps.
        size_t next = mCursor;
        unsigned write = mExpired[next];
        for (unsigned read = write; read < mCount; ++read) {
            if (next < mExpired.size() && mExpired[next] == read) {
                ++next;
                continue;
            }
            // write stays below read here, so no particle is overwritten before it has been
            // copied.
            scatter(write++, particle(read));
        }
        mCount = write;
    }

    kelParticleFx::PointEmitterFactory mFactory;
    std::unique_ptr<Kel::ParticleEmitter> mEmitter;
    unsigned mQuota;
    // Live particles fill slots 0 to mCount - 1 without gaps once update returns.
    unsigned mCount = 0;
    float mAge = 0.0f;
    FloatArray px, py, pz, size, vx, vy, vz, ttl, total, rotationSpeed, rotation;
    std::vector<uint32_t> packed;
    std::vector<uint8_t> frame, emitterIndex, flags, brightness;
    std::vector<uint16_t> rotationIndex;
    std::vector<unsigned> mExpired;
    // Entries of mExpired before this index were handed out again this frame.
    size_t mCursor = 0;
    D3DXVECTOR3 mMinimum{0.0f, 0.0f, 0.0f}, mMaximum{0.0f, 0.0f, 0.0f};
};

template <class Particles>
void frames(benchmark::State& state)
{
    // Seeding comes before construction, so draws made while building the particles repeat as
    // well. Building and warm-up stay outside the timed loop.
    Kel::cRand::seed(4357);
    Particles particles(unsigned(state.range(0)));
    for (int i = 0; i < kWarmUpFrames; ++i)
        particles.update(kFrame);
    for (auto _ : state) {
        particles.update(kFrame);
        benchmark::DoNotOptimize(particles.count());
    }
    // The count after the last frame stands for all frames, which is fair because the warm-up has
    // made it steady.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(particles.count()));
}

void kelParticleUpdate(benchmark::State& state)
{
    frames<Library>(state);
}

void soaParticleUpdate(benchmark::State& state)
{
    frames<Soa>(state);
}

// The argument becomes part of the run name, as in kelParticleUpdate/10000. The pairs in main must
// spell it the same way, since the reporter skips a pair whose names it did not see.
BENCHMARK(kelParticleUpdate)->Arg(10000)->Arg(100000);
BENCHMARK(soaParticleUpdate)->Arg(10000)->Arg(100000);

bool sameBits(const Particle& a, const Particle& b)
{
    const float as[] = {a.position.x, a.position.y, a.position.z, a.size, a.velocity.x, a.velocity.y,
                        a.velocity.z, a.timeToLive, a.totalTimeToLive, a.rotationSpeed, a.rotation};
    const float bs[] = {b.position.x, b.position.y, b.position.z, b.size, b.velocity.x, b.velocity.y,
                        b.velocity.z, b.timeToLive, b.totalTimeToLive, b.rotationSpeed, b.rotation};
    // Comparing bit patterns is stricter than ==: it tells 0 from -0, yet accepts two NaNs with
    // the same bits.
    for (size_t i = 0; i < std::size(as); ++i)
        if (std::bit_cast<uint32_t>(as[i]) != std::bit_cast<uint32_t>(bs[i]))
            return false;
    return a.packed == b.packed && a.currentFrame == b.currentFrame && a.emitterIndex == b.emitterIndex &&
           a.flags == b.flags && a.brightness == b.brightness && a.rotationIndex == b.rotationIndex;
}

// The ceiling must do the library's work: the same particles after the warm-up.
bool sameParticles()
{
    const unsigned quota = 10000;
    Kel::cRand::seed(4357);
    Library library(quota);
    for (int i = 0; i < kWarmUpFrames; ++i)
        library.update(kFrame);
    // The first run has advanced the shared generator, so it is seeded again to give the second
    // run the same draws.
    Kel::cRand::seed(4357);
    Soa soa(quota);
    for (int i = 0; i < kWarmUpFrames; ++i)
        soa.update(kFrame);
    // Equal counts are checked first because the loop below uses one count to index both sides.
    if (library.count() != soa.count())
        return false;
    for (unsigned i = 0; i < soa.count(); ++i)
        if (!sameBits(library.particle(i), soa.particle(i)))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!sameParticles()) {
        std::fprintf(stderr, "the structure-of-arrays loop no longer gives the library's particles\n");
        return 1;
    }
    return kelBench::runWithRatios(argc, argv,
                                   {{"kelParticleUpdate/10000", "soaParticleUpdate/10000"},
                                    {"kelParticleUpdate/100000", "soaParticleUpdate/100000"}});
}
