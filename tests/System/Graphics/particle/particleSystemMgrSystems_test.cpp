// The manager's templates and live systems and its frame advance.
#include "particleSystemMgr.h"

#include "kelException.h"
#include "particleTestTypes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Kel;
using namespace particleTest;

namespace {

// Each test gets a new manager that already holds one working template, "smoke", so the tests can
// create systems from it without further setup. Tests that read the factories' destroyed counters
// rely on that template owning exactly one Point emitter and one Force affector.
class ManagerSystemsTest : public ::testing::Test
{
protected:
    // The factories must be registered before the template is filled, because addEmitter and
    // addAffector look types up by name. The journal is shared between tests, so it is emptied
    // first, or entries from an earlier test would show up in the comparison of step order.
    void SetUp() override
    {
        journal().clear();
        mManager = std::make_unique<ParticleSystemMgr>();
        mManager->addEmitterFactory(&mPoint);
        mManager->addAffectorFactory(&mForce);
        ParticleSystem* smoke = mManager->createTemplate("smoke");
        smoke->setParticleQuota(20);
        smoke->setIgnoreRotation(true);
        smoke->addEmitter("Point")->setParameter("emission_rate", "50");
        smoke->addAffector("Force");
    }
    // The factories outlive the manager, as plug-ins outlive Root's managers.
    TestEmitterFactory mPoint{"Point"};
    TestAffectorFactory mForce{"Force"};
    // Declared last because members are destroyed in reverse order. The manager and the template
    // objects it owns go first, while the factories that must destroy those objects still exist.
    std::unique_ptr<ParticleSystemMgr> mManager;
};

TEST_F(ManagerSystemsTest, SystemFromATemplateCarriesItsOwnName)
{
    // Renaming the template object does not change the key it is registered under. The lookup by
    // "smoke" below still succeeds, and the new system reports "smoke" as its template name rather
    // than "other".
    mManager->getTemplate("smoke")->setName("other");
    ParticleSystem* system = mManager->createSystem("chimney", "smoke");
    EXPECT_EQ(mManager->getSystem("chimney"), system);
    EXPECT_EQ(system->getName(), "chimney");
    EXPECT_EQ(system->getTemplateName(), "smoke");
    EXPECT_EQ(system->getParticleQuota(), 20u);
    EXPECT_TRUE(system->getIgnoreRotation());
    ASSERT_EQ(system->getNumEmitters(), 1);
    // The system owns its own emitter. Sharing the template's would make later changes to one
    // system leak into the template and into its other systems.
    EXPECT_NE(system->getEmitter(0), mManager->getTemplate("smoke")->getEmitter(0));
    EXPECT_EQ(system->getEmitter(0)->getEmissionRate(), 50.0f);

    try {
        // The failed lookup must leave no half-made entry behind, so afterwards "lost" is not
        // found and the count is still 1, for "chimney" alone.
        mManager->createSystem("lost", "missing");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getNumber(), 4);
        EXPECT_NE(e.getFullDescription().find("Cannot find required template'missing'"), std::string::npos);
    }
    EXPECT_EQ(mManager->getSystem("lost"), nullptr);
    EXPECT_EQ(mManager->getParticleSystemCount(), 1);
    mManager->destroySystem(system);
}

TEST_F(ManagerSystemsTest, SecondSystemOfANameIsReturnedButNotRegistered)
{
    ParticleSystem* first = mManager->createSystem("A", 100u);
    ParticleSystem* second = mManager->createSystem("A", 100u);
    EXPECT_NE(first, second);
    EXPECT_EQ(mManager->getSystem("A"), first);
    mManager->destroySystem(second);   // not registered: nothing happens
    EXPECT_EQ(mManager->getSystem("A"), first);
    // The caller owns a system the manager refused to register, so it is deleted by hand here.
    // Going through destroySystem would leave it alive.
    delete second;
    mManager->destroySystem(first);
    EXPECT_EQ(mManager->getSystem("A"), nullptr);
    EXPECT_EQ(mManager->getParticleSystemCount(), 0);
}

TEST_F(ManagerSystemsTest, ListsAreInNameOrder)
{
    // B is created before A so that a list kept in creation order would fail. Each name in the
    // returned text ends in a newline, including the last one.
    ParticleSystem* b = mManager->createSystem("B", 1u);
    ParticleSystem* a = mManager->createSystem("A", 1u);
    mManager->createTemplate("fire");
    EXPECT_EQ(mManager->getParticleSystemList(), "A\nB\n");
    EXPECT_EQ(mManager->getParticleTemplateList(), "fire\nsmoke\n");
    EXPECT_EQ(mManager->getParticleTemplateCount(), 2);
    mManager->destroySystem(a);
    mManager->destroySystem(b);
}

TEST_F(ManagerSystemsTest, TemplatesAreReplacedAndDestroyedWithTheirEmitters)
{
    // Creating a template under a name already in use destroys the old one. The emitter and the
    // affector from SetUp go with it, so both counters stand at 1 and the new template starts
    // without emitters.
    ParticleSystem* replaced = mManager->createTemplate("smoke");
    EXPECT_EQ(replaced->getNumEmitters(), 0);
    EXPECT_EQ(mPoint.destroyed, 1);
    EXPECT_EQ(mForce.destroyed, 1);

    ParticleSystem custom("custom");
    custom.addEmitter("Point");
    // The manager stores a copy under the key "copy", while the object itself keeps the name
    // "custom". The local original lives until the end of the test, so the second destroyed Point
    // emitter counted below is the copy's.
    mManager->addTemplate("copy", custom);
    EXPECT_EQ(mManager->getTemplate("copy")->getName(), "custom");
    EXPECT_EQ(mManager->getTemplate("copy")->getNumEmitters(), 1);
    mManager->destroyTemplate("absent");
    EXPECT_EQ(mManager->getParticleTemplateCount(), 2);
    mManager->destroyTemplate("copy");
    EXPECT_EQ(mManager->getTemplate("copy"), nullptr);
    EXPECT_EQ(mPoint.destroyed, 2);
}

TEST_F(ManagerSystemsTest, FrameAdvancesEveryLiveSystemInNameOrderUnscaled)
{
    ParticleSystem* second = mManager->createSystem("b-second", "smoke");
    ParticleSystem* first = mManager->createSystem("a-first", "smoke");
    // A negative factor falls back to 1, while 0 is accepted as it is. The loop ends on 0 on
    // purpose: if the frame advance used the factor, both ages below would stay 0 instead of
    // reaching 0.05.
    for (const float factor : {-1.0f, 0.0f}) {
        mManager->setTimeFactor(factor);
        EXPECT_EQ(mManager->getTimeFactor(), factor < 0.0f ? 1.0f : 0.0f) << factor;
    }
    FrameEvent event{0.05f, 0.05f, 0.0f, 1};
    EXPECT_TRUE(mManager->frameStarted(event));
    EXPECT_FLOAT_EQ(first->getAge(), 0.05f);
    EXPECT_FLOAT_EQ(second->getAge(), 0.05f);
    EXPECT_EQ(first->getParticleCount(), 2u) << "50 per second for 0.05 s";
    // "b-second" was created first but runs second, because the order follows the names. Each
    // system finishes its whole frame, from counting and two emissions to its affector, before the
    // next one starts.
    EXPECT_EQ(journal(), (std::vector<std::string>{"count", "emit", "init Force", "emit", "init Force",
                                                   "affect Force a-first", "count", "emit", "init Force", "emit",
                                                   "init Force", "affect Force b-second"}));
    EXPECT_TRUE(mManager->frameEnded(event));
    mManager->destroySystem(first);
    mManager->destroySystem(second);
}

TEST_F(ManagerSystemsTest, DestroyingTheManagerDestroysTemplatesButNotLiveSystems)
{
    ParticleSystem* live = mManager->createSystem("live", "smoke");
    // Only the template's emitter goes with the manager. The live system's emitter survives until
    // the delete below, which takes the counter from 1 to 2 with no manager left to help.
    mManager.reset();
    EXPECT_FALSE(ParticleSystemMgr::InstanceActive());
    EXPECT_EQ(mPoint.destroyed, 1) << "the template's emitter only";
    delete live;   // the host's business; its factories still destroy its objects
    EXPECT_EQ(mPoint.destroyed, 2);
}

} // namespace
