// The library's particle update against the plain one it replaced: random
// systems of the particleFx point emitters and linear forces, bound and
// unbound, within and beyond their quotas, animated or not, give the same
// particles, count, age and bounds to the bit after every frame.
#include "particleUpdateReference.h"

#include "linearForceAffector.h"
#include "mersenneTwister.h"
#include "particleSystemMgr.h"
#include "pointEmitter.h"
#include "rand.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Kel;

namespace {

// Stricter than == for zeros, as +0 and -0 differ, and looser for NaN, as two NaNs with the same
// bits match.
bool sameBits(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool sameBits(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}

// Field by field: the record's padding holds nothing.
std::string difference(const Particle& ours, const Particle& reference)
{
    // Returns the name of the first group of fields that differs, or an empty string when they all
    // match, so the caller can both test it and print it.
    if (!sameBits(ours.position, reference.position))
        return "position";
    if (!sameBits(ours.size, reference.size))
        return "size";
    if (!sameBits(ours.velocity, reference.velocity))
        return "velocity";
    if (!sameBits(ours.timeToLive, reference.timeToLive) || !sameBits(ours.totalTimeToLive, reference.totalTimeToLive))
        return "time to live";
    if (!sameBits(ours.rotationSpeed, reference.rotationSpeed) || !sameBits(ours.rotation, reference.rotation) ||
        ours.rotationIndex != reference.rotationIndex)
        return "rotation";
    if (ours.packed != reference.packed || ours.currentFrame != reference.currentFrame ||
        ours.emitterIndex != reference.emitterIndex || ours.flags != reference.flags ||
        ours.brightness != reference.brightness)
        return "bytes";
    return {};
}

// The position within the state counts as well as the state itself, so two generators match only
// if they will go on to give the same numbers.
bool sameGenerator(const cMersenneTwister& a, const cMersenneTwister& b)
{
    return a.next == b.next && a.left == b.left && std::memcmp(a.state, b.state, sizeof a.state) == 0;
}

class ParticleUpdateMatchesReference : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mManager.addEmitterFactory(&mPoint);
        mManager.addAffectorFactory(&mForce);
    }

    // Every draw comes from `random`, none from the library's generator but
    // those the setters take themselves, so two builds from one state match.
    static void build(ParticleSystem& system, std::mt19937 random)
    {
        // `random` was passed by value, so each call of `build` replays the same draws from its
        // own copy. A draw added or removed here changes the settings that follow in every round.
        auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        // Covers no room at all, a single particle, both sides of 64, and sizes that the rates
        // below can overrun or leave partly empty.
        const unsigned quotas[] = {0, 1, 7, 64, 65, 300, 2000};
        system.setParticleQuota(quotas[pick(0, 6)]);
        system.setBound(pick(0, 2) != 0);
        const float exponents[] = {0.0f, 0.5f, 1.0f, 2.5f};
        system.setBoundExpo(exponents[pick(0, 3)]);
        const int emitters = pick(1, 3);
        for (int i = 0; i < emitters; ++i) {
            ParticleEmitter* emitter = system.addEmitter("Point");
            emitter->setPosition(D3DXVECTOR3(uniform(-5, 5), uniform(-5, 5), uniform(-5, 5)));
            emitter->setDirection(D3DXVECTOR3(uniform(-1, 1), uniform(0.1f, 1), uniform(-1, 1)));
            emitter->setEmissionAngle(pick(0, 1) ? uniform(0, 60) : 0.0f);
            // One emitter in four gets a rate of 0 and so has nothing to emit at a constant rate.
            emitter->setEmissionRate(pick(0, 3) ? uniform(0, 3000) : 0.0f);
            emitter->setParticleVelocity(uniform(0, 3), uniform(3, 6));
            const float ttl = uniform(0.01f, 2.0f);
            // Half of the emitters get a fixed lifetime, with minimum equal to maximum; the others
            // get a range up to 2 seconds wide.
            emitter->setTimeToLive(ttl, pick(0, 1) ? ttl : ttl + uniform(0, 2));
            emitter->setSize(uniform(0.1f, 2));
            emitter->setSizeMax(uniform(2, 4));
            emitter->setAngle(uniform(-180, 180));
            emitter->setAngleMax(uniform(0, 360));
            emitter->setBrightness(uniform(0, 1));
            emitter->setIntense(pick(0, 1) != 0);
            // Two in three get a single frame. The others get 0 to 8, and 0 is wanted too: the
            // reference takes a remainder by this number, which for 0 is NaN.
            emitter->setAnimFrames(static_cast<unsigned char>(pick(0, 2) ? 1 : pick(0, 8)));
            // Speeds of zero or below are drawn as well, for which the reference leaves the
            // current frame untouched.
            emitter->setAnimSpeed(uniform(-1, 6));
            if (pick(0, 3) == 0) {
                emitter->setDuration(uniform(0.1f, 0.5f), uniform(0.5f, 1));
                emitter->setRepeatDelay(uniform(0.1f, 0.3f), uniform(0.3f, 0.6f));
            }
            emitter->setEmitAndDisable(pick(0, 7) == 0);
            emitter->setStartDelay(pick(0, 3) == 0 ? uniform(0, 0.3f) : 0.0f);
        }
        const int affectors = pick(0, 3);
        for (int i = 0; i < affectors; ++i) {
            auto* force = static_cast<kelParticleFx::LinearForceAffector*>(system.addAffector("LinearForce"));
            force->setForce(D3DXVECTOR3(uniform(-10, 10), uniform(-10, 10), uniform(-10, 10)));
            // With 2 emitters this draws -1 to 2: -1 means all emitters, 0 and 1 name one, and 2
            // is past the last and names none.
            const int on = pick(-1, emitters);
            force->setOnEmitter(on < 0 ? ParticleAffector::kAllEmitters : static_cast<unsigned char>(on));
        }
    }

    ParticleSystemMgr mManager;
    kelParticleFx::PointEmitterFactory mPoint;
    kelParticleFx::LinearForceAffectorFactory mForce;
};

TEST_F(ParticleUpdateMatchesReference, RandomSystemsGiveTheSameParticlesToTheBit)
{
    // A fixed seed, so a failing round and frame come back on the next run.
    std::mt19937 random(20261219);
    for (int round = 0; round < 60; ++round) {
        // One generator state per round, copied into both builds, so the two systems get the same
        // settings.
        const std::mt19937 setup(random());
        ParticleSystem ours("ours");
        ParticleSystem borrowed("reference");
        // Seeded again before the second build because the setters draw from the library's
        // generator; without it the two systems could start with different values.
        cRand::seed(unsigned(round));
        build(ours, setup);
        cRand::seed(unsigned(round));
        build(borrowed, setup);
        particleTest::ReferenceUpdate reference(borrowed);

        for (int frame = 0; frame < 150; ++frame) {
            // The range reaches below zero, so the clamping of the frame time takes part as well.
            const float elapsed = std::uniform_real_distribution<float>(-0.01f, 0.1f)(random);
            const D3DXVECTOR3 move(std::uniform_real_distribution<float>(-1, 1)(random), 0.5f, 0.0f);
            const bool toggle = random() % 16 == 0;
            if (toggle) {
                // Flipped on one system and copied to the other, so the two switches cannot drift
                // apart. The same holds for affecting below.
                ours.setEmitting(!ours.isEmitting());
                borrowed.setEmitting(ours.isEmitting());
            }
            if (random() % 16 == 0) {
                ours.setAffecting(!ours.isAffecting());
                borrowed.setAffecting(ours.isAffecting());
            }
            ours.moveParticleSystem(move);
            reference.moveParticleSystem(move);

            // Both updates draw from the one global generator. Its state is saved, our update
            // runs, the state is put back and the reference runs from the same point. Comparing
            // the end states then shows whether both drew equally, even where the particles agree.
            const cMersenneTwister before = cRand::mt;
            ours.update(elapsed);
            const cMersenneTwister after = cRand::mt;
            cRand::mt = before;
            reference.update(elapsed);
            const std::string where = "round " + std::to_string(round) + " frame " + std::to_string(frame);
            ASSERT_TRUE(sameGenerator(cRand::mt, after)) << where << ": other draws";
            // The counts must match before the loop below, which indexes both arrays up to the
            // reference's count. ASSERT ends the test at the first difference, since later frames
            // would only carry it on.
            ASSERT_EQ(ours.getParticleCount(), reference.count()) << where;
            ASSERT_TRUE(sameBits(ours.getAge(), reference.age())) << where;
            ASSERT_EQ(ours.isAlive(), reference.alive()) << where;
            ASSERT_TRUE(sameBits(ours.getBoundingBox().getMinimum(), reference.bounds().getMinimum())) << where;
            ASSERT_TRUE(sameBits(ours.getBoundingBox().getMaximum(), reference.bounds().getMaximum())) << where;
            for (unsigned i = 0; i < reference.count(); ++i) {
                // Compared index by index, so the order in which particles are stored has to match
                // as well as their values.
                const std::string field = difference(ours.getParticles()[i], reference.particles()[i]);
                ASSERT_TRUE(field.empty()) << where << " particle " << i << ": " << field;
            }
        }
    }
}

// Ties of +0 and -0 and positions or sizes that are no number: the bounds
// keep what the plain update's comparisons kept.
TEST_F(ParticleUpdateMatchesReference, ZerosAndNansTakeTheBoundsAsThePlainUpdateDid)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        // Also names both systems and labels a failed check, so each case needs its own text.
        const char* name;
        std::vector<D3DXVECTOR3> positions;
        std::vector<float> sizes;
    } cases[] = {
        {"-0 before +0", {{5, 5, 5}, {-0.0f, -0.0f, -0.0f}, {0, 0, 0}}, {1, 1, 1}},
        {"+0 before -0", {{-5, -5, -5}, {0, 0, 0}, {-0.0f, -0.0f, -0.0f}}, {0, -0.0f, 0}},
        {"a number after none", {{nan, 1, 2}, {3, nan, 4}, {-1, -2, nan}}, {nan, 2, 0}},
        {"none after a number", {{1, 1, 1}, {nan, nan, nan}, {2, 2, 2}}, {-0.0f, nan, 0.5f}},
    };
    for (const auto& c : cases) {
        ParticleSystem ours(c.name);
        ParticleSystem borrowed(c.name);
        // The quota of 8 leaves room for all three particles of a case, so addParticle finds a
        // free slot each time.
        for (ParticleSystem* system : {&ours, &borrowed})
            system->setParticleQuota(8);
        particleTest::ReferenceUpdate reference(borrowed);
        for (size_t i = 0; i < c.positions.size(); ++i)
            for (Particle* particle : {ours.addParticle(), reference.addParticle()}) {
                // Both systems get the same particle at the same index, placed directly and
                // without emitters, so no random draw is involved.
                particle->position = c.positions[i];
                // Moved by -0 in a frame of 0 seconds: the zeros keep their signs.
                particle->velocity = D3DXVECTOR3(-1, -1, -1);
                // Well above zero after a frame of 0 seconds, so no particle expires and the
                // bounds see all of them with the sizes given.
                particle->timeToLive = particle->totalTimeToLive = 5.0f;
                particle->size = c.sizes[i];
            }
        ours.update(0.0f);
        reference.update(0.0f);
        EXPECT_TRUE(sameBits(ours.getBoundingBox().getMinimum(), reference.bounds().getMinimum())) << c.name;
        EXPECT_TRUE(sameBits(ours.getBoundingBox().getMaximum(), reference.bounds().getMaximum())) << c.name;
    }
}

} // namespace
