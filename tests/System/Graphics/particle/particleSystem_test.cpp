// Particle systems as templates and copies: parameters, emitters and affectors,
// the quota. Each case has its own manager holding the test factories.
#include "particleSystem.h"

#include "kelException.h"
#include "particleSystemMgr.h"
#include "particleTestTypes.h"
#include "rand.h"

#include <gtest/gtest.h>

using namespace Kel;
using namespace particleTest;

namespace {

// Two emitter types are registered so that removal by name and the destroyed counters can tell
// them apart. Systems look their types up through the manager singleton, which is the fixture's
// unless a test creates another.
class ParticleSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mManager.addEmitterFactory(&mPoint);
        mManager.addEmitterFactory(&mBox);
        mManager.addAffectorFactory(&mForce);
    }
    ParticleSystemMgr mManager;
    TestEmitterFactory mPoint{"Point"};
    TestEmitterFactory mBox{"Box"};
    TestAffectorFactory mForce{"Force"};
};

TEST_F(ParticleSystemTest, NewSystemHasTheDefaultsAndItsFiveParameters)
{
    ParticleSystem system("fire", "flames");
    EXPECT_EQ(system.getName(), "fire");
    EXPECT_EQ(system.getTemplateName(), "flames");
    EXPECT_EQ(system.getParticleQuota(), 0u);
    EXPECT_TRUE(system.isBound());
    EXPECT_TRUE(system.isEmitting());
    EXPECT_TRUE(system.isAffecting());
    EXPECT_FALSE(system.isAlive());
    EXPECT_EQ(system.getTimeClampMin(), 0.0f);
    EXPECT_EQ(system.getTimeClampMax(), 0.08f);
    EXPECT_EQ(system.getParticles(), nullptr);
    EXPECT_EQ(system.getBoundingBox().getMinimum(), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(system.getBoundingBox().getMaximum(), D3DXVECTOR3(0, 0, 0));

    // The order of the parameters is compared as well as their names, and they are copied to
    // std::string for that.
    std::vector<std::string> names;
    for (const ParameterDef& definition : system.getParameters())
        names.push_back(definition.name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"quota", "bound", "bound_expo", "ignorerotation", "soft"}));

    // Text that is not a number is accepted and stored as 0, so "x" reads back as "0" while
    // setParameter still returns true. Booleans read back in words, so "1" becomes "true".
    const struct
    {
        const char* name;
        const char* value;
        const char* readBack;
    } cases[] = {
        {"quota", "500", "500"},         {"bound", "false", "false"},        {"bound_expo", "1.5", "1.5"},
        {"ignorerotation", "1", "true"}, {"soft", "true", "true"},           {"quota", "x", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(system.setParameter(c.name, c.value)) << c.name;
        EXPECT_EQ(system.getParameter(c.name), c.readBack) << c.name << " " << c.value;
    }
    // Parameter names are case-sensitive, and an unknown one is reported by returning false, not
    // by an exception.
    EXPECT_FALSE(system.setParameter("Quota", "5"));
    EXPECT_EQ(system.getParticles(), nullptr);
}

TEST_F(ParticleSystemTest, CopyMakesFreshEmittersWithTheTemplatesParametersAndOwnStartDelays)
{
    ParticleSystem source("template");
    source.setParticleQuota(40);
    // The two emitters get different rates, 3 and 7, so a copy that mixed up their order would be
    // noticed. The delay range of 1 to 2 makes each copied emitter draw a start delay of its own.
    for (int i = 0; i < 2; ++i) {
        ParticleEmitter* emitter = source.addEmitter("Point");
        emitter->setParameter("emission_rate", i ? "7" : "3");
        emitter->setMinStartDelay(1.0f);
        emitter->setMaxStartDelay(2.0f);
    }
    source.addAffector("Force")->setParameter("force", "0 -9 0");
    source.setTimeClamp(0.01f, 0.5f);

    // A fixed seed makes the random start delays repeatable, so the check that the two differ
    // cannot fail by chance.
    cRand::mt.Init(7);
    ParticleSystem copy(source);
    ASSERT_EQ(copy.getNumEmitters(), 2);
    ASSERT_EQ(copy.getNumAffectors(), 1);
    EXPECT_EQ(copy.getParticleQuota(), 40u);
    for (unsigned short i = 0; i < 2; ++i) {
        EXPECT_NE(copy.getEmitter(i), source.getEmitter(i));
        EXPECT_STREQ(copy.getEmitter(i)->getType(), "Point");
        EXPECT_EQ(copy.getEmitter(i)->getEmissionRate(), source.getEmitter(i)->getEmissionRate());
        EXPECT_GE(copy.getEmitter(i)->getStartDelay(), 1.0f);
        EXPECT_LE(copy.getEmitter(i)->getStartDelay(), 2.0f);
    }
    EXPECT_NE(copy.getEmitter(0)->getStartDelay(), copy.getEmitter(1)->getStartDelay());
    EXPECT_EQ(testAffector(copy, 0)->force, D3DXVECTOR3(0, -9, 0));
    EXPECT_EQ(copy.getTimeClampMax(), 0.08f) << "the copy constructor keeps the default clamp";
    // Asking clears the flag: the first call returns true and the second one false.
    EXPECT_TRUE(copy.isMaterialModified()) << "copies count their material as modified";
    EXPECT_FALSE(copy.isMaterialModified());

    // Assignment takes over the time clamp, which the copy constructor does not. It also takes the
    // source's name.
    ParticleSystem assigned;
    assigned = source;
    EXPECT_EQ(assigned.getTimeClampMin(), 0.01f);
    EXPECT_EQ(assigned.getTimeClampMax(), 0.5f);
    EXPECT_EQ(assigned.getNumEmitters(), 2);
    EXPECT_EQ(assigned.getName(), "template");

    // Assigning a system without emitters or affectors also turns emitting and affecting off,
    // although a newly made system reports both as on. The two Point emitters counted as destroyed
    // are those assigned held before; source and copy still own theirs.
    ParticleSystem empty;
    assigned = empty;
    EXPECT_EQ(assigned.getNumEmitters(), 0);
    EXPECT_FALSE(assigned.isEmitting());
    EXPECT_FALSE(assigned.isAffecting());
    EXPECT_EQ(mPoint.destroyed, 2) << "assignment destroys the emitters it replaces";
}

TEST_F(ParticleSystemTest, CopyBrokenOffByAnUnknownTypeLeavesNothingBehind)
{
    TestEmitterFactory gone("Gone");
    mManager.addEmitterFactory(&gone);
    // On the heap so that it can be deleted after the inner manager is gone. "Point" comes before
    // "Gone" so that the copy already owns one emitter when the second type is not found, and that
    // one must be cleaned up as the constructor fails.
    ParticleSystem* source = new ParticleSystem("mixed");
    source->addEmitter("Point");
    source->addEmitter("Gone");
    {
        ParticleSystemMgr without;   // now the singleton: a registry that lacks "Gone"
        without.addEmitterFactory(&mPoint);
        try {
            ParticleSystem copy(*source);
            FAIL() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.getNumber(), 4);
        }
    }
    EXPECT_EQ(mPoint.destroyed, 1) << "the emitter made before the failure is destroyed";
    delete source;   // no manager now: the factories destroy the emitters themselves
    EXPECT_EQ(mPoint.destroyed, 2);
    EXPECT_EQ(gone.destroyed, 1);
}

TEST_F(ParticleSystemTest, RemovingAnEmitterRebindsTheAffectorsBehindIt)
{
    ParticleSystem system;
    system.addEmitter("Point");
    system.addEmitter("Box");
    system.addEmitter("Point");
    // One affector is bound to each emitter index, and a fourth has 255. Removing emitter 1 must
    // destroy its affector and move the binding 2 down to 1, while 0 and 255 stay as they are.
    for (const char* on : {"0", "1", "2", "255"})
        system.addAffector("Force")->setParameter("onemitter", on);

    EXPECT_EQ(system.findEmitter("Box"), system.getEmitter(1));
    EXPECT_EQ(system.getEmitter(5), nullptr);
    EXPECT_EQ(system.getMaterialName(5), "");
    // Kept because removal by index hands the emitter over to the caller. Without the later
    // destroyEmitter call nobody would free it.
    ParticleEmitter* taken = system.getEmitter(1);
    EXPECT_TRUE(system.removeEmitter(1u));
    EXPECT_EQ(system.getNumEmitters(), 2);
    ASSERT_EQ(system.getNumAffectors(), 3);
    EXPECT_EQ(system.getAffector(0)->getOnEmitter(), 0);
    EXPECT_EQ(system.getAffector(1)->getOnEmitter(), 1);
    EXPECT_EQ(system.getAffector(2)->getOnEmitter(), 255);
    EXPECT_EQ(mForce.destroyed, 1) << "the affector of the removed emitter is not left to leak";
    EXPECT_EQ(mBox.destroyed, 0) << "by index the emitter is only taken out";
    mBox.destroyEmitter(taken);

    EXPECT_FALSE(system.removeEmitter(7u));
    EXPECT_FALSE(system.removeEmitter("Box"));
    // Removal by name, unlike removal by index, also destroys the emitter. Its affector goes too,
    // which leaves two, and removeAffector then takes one of those.
    EXPECT_TRUE(system.removeEmitter("Point"));
    EXPECT_EQ(mPoint.destroyed, 1);
    EXPECT_EQ(mForce.destroyed, 2) << "with it went the affector bound to it";
    EXPECT_TRUE(system.removeAffector("Force"));
    EXPECT_EQ(mForce.destroyed, 3);
    EXPECT_FALSE(system.removeAffector("Box"));
}

TEST_F(ParticleSystemTest, StreaksAndPlainEmittersAreRecheckedOnRemoval)
{
    ParticleSystem system;
    ParticleEmitter* streaky = system.addEmitter("Point");
    streaky->setIntense(true);
    streaky->setStreakLength(2.0f);
    system.recheck();
    EXPECT_TRUE(system.hasStreaks());
    system.addEmitter("Box");
    // recheck() is not called again here, so the removal itself has to work out anew whether any
    // remaining emitter has streaks.
    EXPECT_TRUE(system.removeEmitter("Point"));
    EXPECT_FALSE(system.hasStreaks());
}

TEST_F(ParticleSystemTest, QuotaChangeWithLiveParticlesDropsThem)
{
    ParticleSystem system;
    system.setParticleQuota(4);
    for (int i = 0; i < 3; ++i)
        system.addParticle()->timeToLive = 5.0f;
    // Cutting the quota from 4 to 2 with three live particles leaves a count of 2, but the slots
    // no longer hold the old ones: they read as expired despite the 5 s given above. The next
    // update removes them and releases the array.
    system.setParticleQuota(2);
    EXPECT_EQ(system.getParticleCount(), 2u);
    ASSERT_NE(system.getParticles(), nullptr);
    EXPECT_TRUE(system.getParticles()[0].isExpired());
    system.update(0.01f);
    EXPECT_EQ(system.getParticleCount(), 0u);
    EXPECT_EQ(system.getParticles(), nullptr);
}

TEST_F(ParticleSystemTest, ResetReleasesTheArrayAndKeepsTheEmitters)
{
    ParticleSystem system("kept");
    system.addEmitter("Point");
    system.setParticleQuota(8);
    system.addParticle();
    system.setBound(false);
    // Settings such as the quota and the binding return to their defaults and the particles are
    // dropped. The name and the emitters stay, so the system needs a new quota before it can hold
    // particles again.
    system.reset();
    EXPECT_EQ(system.getParticleQuota(), 0u);
    EXPECT_EQ(system.getParticles(), nullptr);
    EXPECT_EQ(system.getParticleCount(), 0u);
    EXPECT_TRUE(system.isBound());
    EXPECT_EQ(system.getNumEmitters(), 1);
    EXPECT_EQ(system.getName(), "kept");
}

} // namespace
