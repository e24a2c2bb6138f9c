// The manager and the log manager are singletons: each case makes its own and
// lets it go before the next.
#include "particleSystemMgr.h"

#include "fileMem.h"
#include "kelException.h"
#include "logManager.h"
#include "particleAffector.h"
#include "particleAffectorFactory.h"
#include "particleEmitter.h"
#include "particleEmitterFactory.h"
#include "particleTestTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kel;

namespace {

using particleTest::logged;

// The smallest concrete emitter the manager can create. The stream overrides only pass on to the
// base class, so nothing beyond the base fields is read or written, and tag never reaches a
// stream.
class PlainEmitter : public ParticleEmitter
{
public:
    using ParticleEmitter::ParticleEmitter;
    int tag = 0;
    void _initEmitter() override {}
    void _deserialize(cFile& stream) override { ParticleEmitter::_deserialize(stream); }
    void _serialize(cFile& stream) const override { ParticleEmitter::_serialize(stream); }
    unsigned short _countEmissions(float elapsed) override { return genConstantEmissionCount(elapsed); }
};

// Tags its plain emitters to tell factories of one name apart.
class EmitterFactory : public particleTest::TestEmitterFactory
{
public:
    EmitterFactory(const char* name, int tag) : TestEmitterFactory(name), mTag(tag) {}
    ParticleEmitter* createEmitter() override
    {
        // Passing this ties the emitter to its factory. The manager's destroy call goes back
        // through that link, so the right factory's counter goes up.
        auto* e = new PlainEmitter(this);
        e->tag = mTag;
        return e;
    }

private:
    int mTag;
};

// An affector without behaviour of its own: it only carries the base class fields, so a test can
// see what came from a stream.
class PlainAffector : public ParticleAffector
{
public:
    using ParticleAffector::ParticleAffector;
    void _initAffector() override {}
    void _deserialize(cFile& stream) override { ParticleAffector::_deserialize(stream); }
    void _serialize(cFile& stream) const override { ParticleAffector::_serialize(stream); }
    void _affect(ParticleSystem*, float) override {}
};

class AffectorFactory : public particleTest::TestAffectorFactory
{
public:
    AffectorFactory() : TestAffectorFactory("Fader") {}
    ParticleAffector* createAffector() override { return new PlainAffector(this); }
};

// mLogs is declared before mManager, so the log manager exists when the manager is built and is
// still there when it is destroyed. The tests check log text through the recorded lines, which
// SetUp empties before it installs the recording callback.
class ParticleSystemMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        particleTest::logLines().clear();
        mLogs.createLog("particles", true, false, false);
        mLogs.setDefaultCallback(particleTest::recordLog);
    }
    LogManager mLogs;
    ParticleSystemMgr mManager;
};

} // namespace

TEST_F(ParticleSystemMgrTest, LaterFactoryOfANameReplacesTheEarlier)
{
    // The tags show which factory built an emitter, since two of these share the name "Point".
    // "Box" is registered between them to check that replacing one entry leaves the others alone
    // and that the list comes back sorted.
    EmitterFactory first("Point", 1), second("Point", 2), box("Box", 3);
    mManager.addEmitterFactory(&first);
    mManager.addEmitterFactory(&box);
    mManager.addEmitterFactory(&second);
    EXPECT_EQ(mManager.getEmitterFactories(), (std::vector<String>{"Box", "Point"}));
    EXPECT_TRUE(logged("Particle Emitter Type 'Point' registered\n"));
    EXPECT_TRUE(logged("Particle Emitter Type 'Box' registered\n"));
    auto* made = static_cast<PlainEmitter*>(mManager._createEmitter("Point"));
    EXPECT_EQ(made->tag, 2);
    EXPECT_EQ(made->getFactory(), &second);
    // Destruction follows the factory stored in the emitter, so second counts it and the replaced
    // first stays at 0.
    mManager._destroyEmitter(made);
    EXPECT_EQ(second.destroyed, 1);
    EXPECT_EQ(first.destroyed, 0);
}

TEST_F(ParticleSystemMgrTest, AffectorsRegisterAndComeFromStreams)
{
    AffectorFactory fader;
    mManager.addAffectorFactory(&fader);
    EXPECT_EQ(mManager.getAffectorFactories(), (std::vector<String>{"Fader"}));
    EXPECT_TRUE(logged("Particle Affector Type 'Fader' registered\n"));
    // One byte is enough for the base class's fields, and its value 7 must come back from
    // getOnEmitter. This shows that the stream variant really loads the object and does not merely
    // create it.
    const char body[] = {7};
    cFileMem stream(1, body);
    ParticleAffector* a = mManager._createAffector("Fader", stream);
    EXPECT_EQ(a->getOnEmitter(), 7);
    EXPECT_STREQ(a->getType(), "Fader");
    mManager._destroyAffector(a);
    EXPECT_EQ(fader.destroyed, 1);
}

TEST_F(ParticleSystemMgrTest, UnknownTypesThrowNumberFour)
{
    // Both overloads report the same function name, so only the line number tells them apart: 97
    // against 123 for emitters, 163 against 178 for affectors. The numbers are part of the
    // expected text and have to match exactly.
    const struct
    {
        const char* name;
        bool emitter;
        bool stream;
        const char* description;
        const char* source;
        int line;
    } cases[] = {
        {"emitter", true, false, "Cannot find requested emitter type: Nope", "ParticleSystemManager::_createEmitter", 97},
        {"emitter from stream", true, true, "Cannot find requested emitter type: Nope",
         "ParticleSystemManager::_createEmitter", 123},
        {"affector", false, false, "Cannot find requested affector type: Nope",
         "ParticleSystemManager::_createAffector", 163},
        {"affector from stream", false, true, "Cannot find requested affector type: Nope",
         "ParticleSystemManager::_createAffector", 178},
    };
    EmitterFactory point("point", 0);   // names compare exactly: no case folding
    mManager.addEmitterFactory(&point);
    mLogs.setLogDetail(2);
    for (const auto& c : cases) {
        // Cleared for each case because the emitter cases log a warning that the affector cases
        // require to be absent. Old lines would make those later checks fail.
        particleTest::logLines().clear();
        cFileMem stream;
        try {
            if (c.emitter)
                c.stream ? mManager._createEmitter("Nope", stream) : mManager._createEmitter("Nope");
            else
                c.stream ? mManager._createAffector("Nope", stream) : mManager._createAffector("Nope");
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const Exception& e) {
            EXPECT_EQ(e.getNumber(), 4) << c.name;
            const std::string text = e.getFullDescription().c_str();
            // Only this fragment is searched for, so text before or after it in the full
            // description does not matter. Its line breaks and the space before the full stop do.
            const std::string expected = std::string("\nFunction: ") + c.source + "\nDescription: " + c.description +
                                         ". \nFile: System/Graphics/particle/particleSystemMgr\nLine: " +
                                         std::to_string(c.line) + "\n";
            EXPECT_NE(text.find(expected), std::string::npos) << c.name << "\n" << text;
        }
        // The exception reports itself; only the emitter adds a warning of its own.
        EXPECT_EQ(logged("ParticleSystemMgr::_createEmitter() Cannot find requested emitter type: Nope\n"), c.emitter)
            << c.name;
        EXPECT_FALSE(logged("ParticleSystemMgr::_createAffector")) << c.name;
    }
    // "point" is registered but "Point" is not, so the lookup must still throw.
    EXPECT_THROW(mManager._createEmitter("Point"), Exception);
}

TEST_F(ParticleSystemMgrTest, VerboseLinesForCreateAndDestroy)
{
    EmitterFactory point("Point", 0);
    mManager.addEmitterFactory(&point);
    // The lines for creating and destroying an emitter appear at detail 3 and vanish at detail 2.
    // The recorded lines are cleared after each change of level, so the registration message and
    // the first half's output cannot disturb the checks.
    mLogs.setLogDetail(3);
    particleTest::logLines().clear();
    ParticleEmitter* e = mManager._createEmitter("Point");
    EXPECT_TRUE(logged("ParticleSystemMgr::_createEmitter() 'Point'\n"));
    mManager._destroyEmitter(e);
    EXPECT_TRUE(logged("ParticleSystemMgr::_destroyEmitter() 'Point'\n"));
    mLogs.setLogDetail(2);
    particleTest::logLines().clear();
    mManager._destroyEmitter(mManager._createEmitter("Point"));
    EXPECT_TRUE(particleTest::logLines().empty());
    EXPECT_EQ(point.destroyed, 2);
}

TEST_F(ParticleSystemMgrTest, ObjectsWithoutAFactoryAreLeftAlone)
{
    // Both objects live on the stack and have no factory. If the manager tried to delete them
    // itself, it would free memory that did not come from the heap, so getting past these calls is
    // the actual test. Null pointers must be accepted too.
    PlainEmitter orphan(nullptr);
    PlainAffector stray(nullptr);
    mManager._destroyEmitter(&orphan);
    mManager._destroyAffector(&stray);
    mManager._destroyEmitter(nullptr);
    mManager._destroyAffector(nullptr);
    // Without a factory there is no type name to return, so the result is an empty string and not
    // a null pointer.
    EXPECT_STREQ(orphan.getType(), "");
    SUCCEED();
}

// A plain TEST, because the fixture would create a LogManager. Registration must skip its log
// message when there is none to write to.
TEST(ParticleSystemMgr, RegistersWithoutALogManager)
{
    ParticleSystemMgr manager;
    EXPECT_EQ(&ParticleSystemMgr::Instance(), &manager);
    EmitterFactory point("Point", 0);
    manager.addEmitterFactory(&point);
    // A null factory is ignored, so the list still holds just the one for "Point".
    manager.addEmitterFactory(nullptr);
    EXPECT_EQ(manager.getEmitterFactories().size(), 1u);
}
