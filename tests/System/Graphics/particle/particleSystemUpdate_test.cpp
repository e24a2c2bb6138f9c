// One frame of a particle system: clamping, expiry, emission within the quota,
// unbound movement, animation, bounds, compaction and the order of the steps.
#include "particleSystem.h"

#include "particleSystemMgr.h"
#include "particleTestTypes.h"

#include "MemMgr.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Kel;
using namespace particleTest;

namespace {

// Gives each test a manager with one emitter type and one affector type. The particle systems are
// locals of the test bodies, so they are gone before the factories they depend on. The journal is
// emptied in SetUp because one test compares its full contents.
class ParticleUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        journal().clear();
        mManager.addEmitterFactory(&mPoint);
        mManager.addAffectorFactory(&mForce);
    }

    // An emitter asking for perFrame particles that live ttl seconds.
    TestEmitter* addEmitter(ParticleSystem& system, int perFrame, float ttl = 5.0f)
    {
        // The cast holds because the factory registered as "Point" makes TestEmitter objects.
        // Velocity is set to 0 so that emitted particles do not drift and tests can compare exact
        // positions.
        auto* emitter = static_cast<TestEmitter*>(system.addEmitter("Point"));
        emitter->perFrame = perFrame;
        emitter->setTimeToLive(ttl);
        emitter->setParticleVelocity(0.0f);
        return emitter;
    }

    // Puts a particle into the system directly, without an emitter. The result of addParticle is
    // used unchecked, so callers must set a quota with room for it first. Both lifetimes are set
    // to ttl, which makes the particle start at age 0.
    static Particle* place(ParticleSystem& system, D3DXVECTOR3 position, float ttl, float size = 1.0f)
    {
        Particle* particle = system.addParticle();
        particle->position = position;
        particle->velocity = D3DXVECTOR3(0, 0, 0);
        particle->timeToLive = particle->totalTimeToLive = ttl;
        particle->size = size;
        return particle;
    }

    ParticleSystemMgr mManager;
    TestEmitterFactory mPoint{"Point"};
    TestAffectorFactory mForce{"Force"};
};

TEST_F(ParticleUpdateTest, ElapsedTimeIsClampedBeforeItCounts)
{
    // The default clamp runs from 0 to 0.08. A long frame of 1 s therefore ages the system by only
    // 0.08, and a negative one by nothing, while 0.05 passes unchanged.
    const struct
    {
        float elapsed;
        float age;
    } cases[] = {{1.0f, 0.08f}, {-1.0f, 0.0f}, {0.05f, 0.05f}};
    for (const auto& c : cases) {
        ParticleSystem system;
        system.update(c.elapsed);
        EXPECT_FLOAT_EQ(system.getAge(), c.age) << c.elapsed;
    }
}

TEST_F(ParticleUpdateTest, EmittersShareTheQuotaInProportion)
{
    // When the emitters ask for more than there is room for, each gets its share of the quota. Two
    // asking for 4 with a quota of 6 get 4 × 6 / 8 = 3 each. In the second frame that system is
    // full and stays at 6, while the first case has room for five more and reaches 10.
    const struct
    {
        const char* name;
        std::vector<int> asks;
        unsigned quota;
        std::vector<unsigned> firstFrame;
        unsigned secondFrame;   // particles after the second frame
    } cases[] = {
        {"within", {2, 3}, 10, {2, 3}, 10},
        {"two ask 4 with quota 6", {4, 4}, 6, {3, 3}, 6},
        {"one asks 5 with quota 3", {5}, 3, {3}, 3},
    };
    for (const auto& c : cases) {
        ParticleSystem system(c.name);
        system.setParticleQuota(c.quota);
        for (int ask : c.asks)
            addEmitter(system, ask);
        system.update(0.02f);
        std::vector<unsigned> perEmitter(c.asks.size(), 0);
        // Each particle records the index of the emitter it came from, so counting those indices
        // gives the share of each emitter.
        for (unsigned i = 0; i < system.getParticleCount(); ++i)
            ++perEmitter[system.getParticles()[i].emitterIndex];
        EXPECT_EQ(perEmitter, c.firstFrame) << c.name;
        system.update(0.02f);
        EXPECT_EQ(system.getParticleCount(), c.secondFrame) << c.name;
        EXPECT_TRUE(system.isAlive()) << c.name;
    }
}

TEST_F(ParticleUpdateTest, ExpiredParticlesArePackedAwayAndTheLastOneReleasesTheArray)
{
    ParticleSystem system;
    system.setParticleQuota(4);
    // Lifetimes of 0.05 and 0 run out in a frame of 0.08, and 0.5 drops to 0.42. The survivor sits
    // between the two that expire, so it must move to slot 0.
    place(system, D3DXVECTOR3(1, 0, 0), 0.05f);
    place(system, D3DXVECTOR3(2, 0, 0), 0.5f);
    place(system, D3DXVECTOR3(3, 0, 0), 0.0f);
    system.update(0.08f);
    ASSERT_EQ(system.getParticleCount(), 1u);
    EXPECT_EQ(system.getParticles()[0].position, D3DXVECTOR3(2, 0, 0));
    EXPECT_FLOAT_EQ(system.getParticles()[0].timeToLive, 0.42f);
    EXPECT_EQ(system.getBoundingBox().getMinimum(), D3DXVECTOR3(0, -1, -1)) << "expired ones still count this frame";
    EXPECT_EQ(system.getBoundingBox().getMaximum(), D3DXVECTOR3(4, 1, 1));

    // Five of these updates bring the remaining 0.42 down to 0.02 and the sixth ends it. With no
    // particle left the array must be released, not just emptied.
    for (int i = 0; i < 6; ++i)
        system.update(0.08f);
    EXPECT_EQ(system.getParticleCount(), 0u);
    EXPECT_EQ(system.getParticles(), nullptr);
    // The expired particle still contributes its position, but no size is added around it: the
    // maximum is 2, not 3. One update later there is nothing to enclose and the box returns to the
    // origin.
    EXPECT_EQ(system.getBoundingBox().getMaximum(), D3DXVECTOR3(2, 0, 0)) << "the frame it expired in";
    system.update(0.08f);
    EXPECT_EQ(system.getBoundingBox().getMinimum(), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(system.getBoundingBox().getMaximum(), D3DXVECTOR3(0, 0, 0));
}

TEST_F(ParticleUpdateTest, ReusedSlotsStayAndTheRestAreCompactedInOrder)
{
    ParticleSystem system;
    system.setParticleQuota(7);
    // Slots 2 and 5 live 0.01 s and expire in the update of 0.05 s. Each particle's x is its slot
    // number, so the final order can be read from the positions.
    for (int i = 0; i < 7; ++i)
        place(system, D3DXVECTOR3(float(i), 0, 0), (i == 2 || i == 5) ? 0.01f : 5.0f)->rotationSpeed = float(i);
    TestEmitter* emitter = addEmitter(system, 1);
    emitter->setPosition(D3DXVECTOR3(100, 0, 0));
    system.update(0.05f);
    ASSERT_EQ(system.getParticleCount(), 6u);
    // The emitted particle at x = 100 takes the freed slot 2 at once. Slot 5 finds no replacement
    // and is closed by moving the particle from slot 6 down, so the others keep their relative
    // order.
    const float expected[] = {0, 1, 100, 3, 4, 6};
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(system.getParticles()[i].position.x, expected[i]) << i;
}

TEST_F(ParticleUpdateTest, AQuotaChangedDuringTheUpdateKeepsTheCountWithinIt)
{
    // An affector can change the system while the update is still running on it. By then expired
    // slots have been noted and new particles emitted, so the remaining steps must work with the
    // new quota and array and not with values taken earlier.
    const struct
    {
        const char* name;
        std::function<void(ParticleSystem&)> change;
        unsigned quotaAfter;
    } cases[] = {
        {"lowered below expired slots", [](ParticleSystem& system) { system.setParticleQuota(4); }, 4},
        {"lowered to 0", [](ParticleSystem& system) { system.setParticleQuota(0); }, 0},
        {"reset", [](ParticleSystem& system) { system.reset(); }, 0},
        {"raised", [](ParticleSystem& system) { system.setParticleQuota(16); }, 16},
    };
    for (const auto& c : cases) {
        ParticleSystem system(c.name);
        system.setParticleQuota(8);
        // Slots 6 and 7 expire in the update, beyond the lowered quota.
        for (int i = 0; i < 8; ++i)
            place(system, D3DXVECTOR3(float(i), 0, 0), i >= 6 ? 0.01f : 5.0f);
        auto* affector = static_cast<TestAffector*>(system.addAffector("Force"));
        affector->duringAffect = [&](ParticleSystem& changed) {
            affector->duringAffect = nullptr;
            c.change(changed);
        };
        system.update(0.05f);
        EXPECT_EQ(system.getParticleQuota(), c.quotaAfter) << c.name;
        EXPECT_LE(system.getParticleCount(), c.quotaAfter) << c.name;
        // The particles the change lost vanish in the next update.
        system.update(0.05f);
        system.update(0.05f);
        EXPECT_LE(system.getParticleCount(), c.quotaAfter) << c.name;
        // The array must be null exactly when no particle is left. This also covers the cases that
        // end with a quota of 0.
        EXPECT_EQ(system.getParticles() == nullptr, system.getParticleCount() == 0) << c.name;
    }
}

// Memory of the particle arrays (and whatever else the library allocates meanwhile).
uint64_t liveLibraryBytes()
{
    // This is a running total, so it only means something as the difference between two readings.
    return MemMgr::context_stats(0).liveBytes;
}

TEST_F(ParticleUpdateTest, TheArrayGrowsWithTheLiveParticlesUpToTheQuota)
{
    // The first case shows that memory follows the live count: 3 × 100 particles against a quota
    // of 20 million. In the second, 12 × 100 = 1200 requests stop at 1000. No particle expires
    // meanwhile, because they live 5 s and the longest run takes 12 × 0.02 = 0.24 s.
    const struct
    {
        const char* name;
        unsigned quota;
        int frames;
        unsigned count;   // particles after the frames, 100 emitted in each
    } cases[] = {
        {"a large quota costs what lives", 20000000, 3, 300},
        {"the quota stays the limit", 1000, 12, 1000},
        {"a small quota", 5, 2, 5},
    };
    for (const auto& c : cases) {
        ParticleSystem system(c.name);
        system.setParticleQuota(c.quota);
        addEmitter(system, 100);
        // Read after the emitter has been added, so that only what the updates allocate is
        // counted.
        const uint64_t before = liveLibraryBytes();
        for (int frame = 0; frame < c.frames; ++frame)
            system.update(0.02f);
        ASSERT_EQ(system.getParticleCount(), c.count) << c.name;
        const uint64_t grown = liveLibraryBytes() - before;
        // Twice the live count leaves room for an array that grows in steps larger than needed,
        // and the extra 64 KB covers other allocations. For 300 particles that is space for 600
        // plus the margin, far below the full quota.
        EXPECT_LE(grown, 2 * c.count * sizeof(Particle) + 64 * 1024) << c.name;
        for (unsigned i = 0; i < c.count; ++i)
            ASSERT_FALSE(system.getParticles()[i].isExpired()) << c.name << " " << i;
    }
}

TEST_F(ParticleUpdateTest, AFailedGrowthKeepsTheParticlesAndTriesAgain)
{
    ParticleSystem system;
    system.setParticleQuota(1000);
    unsigned placed = 0;
    // The array has to be exactly full at 64 for the next particle to need memory. If the growth
    // steps change, this number must change with them, or the forced failure will not hit
    // addParticle.
    for (; placed < 64; ++placed)
        place(system, D3DXVECTOR3(float(placed), 0, 0), 5.0f);
    MemMgr::fail_next_allocations(1);
    EXPECT_EQ(system.addParticle(), nullptr) << "no room and no memory";
    EXPECT_EQ(system.getParticleCount(), 64u);
    // The failure must not be remembered: later calls allocate again and reach 200. Checking each
    // x then shows that growing kept the first 64 particles in place and in order.
    for (; placed < 200; ++placed)
        place(system, D3DXVECTOR3(float(placed), 0, 0), 5.0f);
    ASSERT_EQ(system.getParticleCount(), 200u);
    for (unsigned i = 0; i < 200; ++i)
        ASSERT_EQ(system.getParticles()[i].position.x, float(i)) << i;
}

TEST_F(ParticleUpdateTest, UnboundSystemsLeaveTheirParticlesBehindByAge)
{
    // An unbound particle is shifted against the system's movement by a part that depends on its
    // age and the exponent. With half its life gone and a move of 10 this gives -10 × 0.5^0 = -10
    // and -10 × 0.5^1 = -5. A bound particle keeps its position relative to the system.
    const struct
    {
        bool bound;
        float exponent;
        float x;
    } cases[] = {{false, 0.0f, -10.0f}, {false, 1.0f, -5.0f}, {true, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        ParticleSystem system;
        system.setBound(c.bound);
        system.setBoundExpo(c.exponent);
        system.setParticleQuota(1);
        place(system, D3DXVECTOR3(0, 0, 0), 1.0f)->totalTimeToLive = 2.0f;   // half its life gone
        system.moveParticleSystem(D3DXVECTOR3(10, 0, 0));
        // An elapsed time of 0 leaves age and velocity out of it, so the change in position comes
        // from the system's move alone.
        system.update(0.0f);
        EXPECT_FLOAT_EQ(system.getParticles()[0].position.x, c.x) << c.bound << " " << c.exponent;
    }
}

TEST_F(ParticleUpdateTest, ABurstIsSpreadAlongTheFramesMovement)
{
    ParticleSystem system;
    system.setBound(false);
    system.setParticleQuota(10);
    TestEmitter* emitter = addEmitter(system, 4);
    // Four particles emitted in a frame that moves the system by 8 are spaced 8 / 4 = 2 apart. The
    // offsets are 0, 2, 4 and 6, so the burst starts at one end of the path and stops one step
    // short of the other.
    system.moveParticleSystem(D3DXVECTOR3(8, 0, 0));
    system.update(0.02f);
    ASSERT_EQ(emitter->offsets.size(), 4u);
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_EQ(emitter->offsets[k], D3DXVECTOR3(2.0f * float(k), 0, 0)) << k;
}

TEST_F(ParticleUpdateTest, StartDelayHoldsTheEmitterBack)
{
    ParticleSystem system;
    system.setParticleQuota(10);
    TestEmitter* emitter = addEmitter(system, 1);
    // The first frame leaves 0.1 - 0.08 = 0.02 of the delay. The second uses it up and stops at 0
    // rather than going negative, but still emits nothing. Emission starts in the third frame.
    emitter->setStartDelay(0.1f);
    system.update(0.08f);
    EXPECT_EQ(system.getParticleCount(), 0u);
    system.update(0.08f);
    EXPECT_EQ(system.getParticleCount(), 0u) << "the delay reached 0 in this frame";
    EXPECT_EQ(emitter->getStartDelay(), 0.0f);
    system.update(0.08f);
    EXPECT_EQ(system.getParticleCount(), 1u);
}

TEST_F(ParticleUpdateTest, AnimatedParticlesShowTheFrameOfTheirAge)
{
    ParticleSystem system;
    system.setParticleQuota(1);
    // This emitter asks for no particles. It is there because the placed particle refers to it by
    // index 0 for its frame count and animation speed.
    TestEmitter* emitter = addEmitter(system, 0);
    emitter->setAnimFrames(4);
    emitter->setAnimSpeed(2.0f);
    Particle* particle = place(system, D3DXVECTOR3(0, 0, 0), 10.0f);
    // After the update of 0.05 s the particle has 8.75 of its 10 s left, so its age is 1.25 s. At
    // speed 2 that is 2.5, which shows frame 2 of the 4.
    particle->timeToLive = 10.0f - 1.25f + 0.05f;
    particle->flags = Particle::kFlagAnimated;
    particle->emitterIndex = 0;
    system.update(0.05f);
    EXPECT_EQ(system.getParticles()[0].currentFrame, 2);

    // With a count of 0 there is no frame to choose from, so the particle must fall back to frame
    // 0 instead of keeping its old one.
    emitter->setAnimFrames(0);   // a count changed under live particles
    system.update(0.05f);
    EXPECT_EQ(system.getParticles()[0].currentFrame, 0);
}

TEST_F(ParticleUpdateTest, BoundsHoldEveryParticleWithTheLargestSize)
{
    ParticleSystem system;
    system.setParticleQuota(2);
    // The largest size pads the whole box, not just its own particle. The minimum x is 0 - 3 = -3,
    // where padding each particle by its own size would give only -1. The maximum x is 2 + 3 = 5.
    place(system, D3DXVECTOR3(0, 0, 0), 5.0f, 1.0f);
    place(system, D3DXVECTOR3(2, 0, 0), 5.0f, 3.0f);
    system.update(0.0f);
    EXPECT_EQ(system.getBoundingBox().getMinimum(), D3DXVECTOR3(-3, -3, -3));
    EXPECT_EQ(system.getBoundingBox().getMaximum(), D3DXVECTOR3(5, 3, 3));
}

TEST_F(ParticleUpdateTest, StepsRunInOrderExpireEmitAffectMove)
{
    ParticleSystem system("fire");
    system.setParticleQuota(4);
    addEmitter(system, 1)->setParticleVelocity(0.0f);
    ParticleAffector* force = system.addAffector("Force");
    force->setParameter("force", "10 0 0");
    // Placed before the update, so it holds slot 0 and the emitted particle comes after it. The
    // position checks below refer to this one.
    Particle* old = place(system, D3DXVECTOR3(0, 0, 0), 1.0f);
    old->velocity = D3DXVECTOR3(1, 0, 0);
    system.update(0.05f);
    EXPECT_EQ(journal(), (std::vector<std::string>{"count", "emit", "init Force", "affect Force fire"}));
    // The affector's push came before the move: 0.05 × (1 + 10 × 0.05).
    EXPECT_FLOAT_EQ(system.getParticles()[0].position.x, 0.075f);
    EXPECT_FLOAT_EQ(system.getParticles()[0].timeToLive, 0.95f);
    // The box is computed after the move: 0.075 plus the size of 1.
    EXPECT_FLOAT_EQ(system.getBoundingBox().getMaximum().x, 1.075f);
}

TEST_F(ParticleUpdateTest, FastForwardRunsWholeIntervalsAndRefusesEmptyOnes)
{
    // Each interval goes through the normal update and its clamp. A time of 1 in steps of 0.25
    // makes four updates of 0.08 each, 0.32 in total. A time shorter than the interval still runs
    // one. Intervals of 0 or less would never get to the end, so they must run none.
    const struct
    {
        float time;
        float interval;
        float age;
    } cases[] = {{1.0f, 0.25f, 0.32f}, {0.1f, 0.25f, 0.08f}, {1.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 0.0f}};
    for (const auto& c : cases) {
        ParticleSystem system;
        system.fastForward(c.time, c.interval);
        EXPECT_FLOAT_EQ(system.getAge(), c.age) << c.time << " " << c.interval;
    }
}

} // namespace
