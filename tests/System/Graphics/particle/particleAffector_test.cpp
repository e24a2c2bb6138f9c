/*
 * Checks what ParticleAffector supplies to the affectors built on it: the emitter index as number
 * and text, copying, the serialized body, and creation and destruction through a factory.
 * TestAffector's overrides forward to the base class or do nothing, so the results come from base
 * code. TestFactory hands itself to the affectors it makes, which is where their type name comes
 * from, and fills one from a stream by deserializing right after construction.
 */
#include "particleAffector.h"
#include "particleAffectorFactory.h"

#include "fileMem.h"
#include "particle.h"

#include <gtest/gtest.h>

using namespace Kel;

namespace {

class TestAffector : public ParticleAffector
{
public:
    explicit TestAffector(ParticleAffectorFactory* factory) : ParticleAffector(factory)
    {
        // The dictionary belongs to the name, not to the instance, so parameters are added only on
        // the call that creates it. Defaults relies on this when it expects exactly one.
        if (createParamDictionary("TestAffector"))
            addBaseParameters();
    }
    void _initAffector() override { ParticleAffector::_initAffector(); }
    void _deserialize(cFile& stream) override { ParticleAffector::_deserialize(stream); }
    void _serialize(cFile& stream) const override { ParticleAffector::_serialize(stream); }
    void _affect(ParticleSystem*, float) override {}
};

class TestFactory : public ParticleAffectorFactory
{
public:
    int destroyed = 0;
    // Differs from the dictionary name "TestAffector", so a type of "Gravity" can only have come
    // from the factory.
    const char* getName() const override { return "Gravity"; }
    ParticleAffector* createAffector() override { return new TestAffector(this); }
    ParticleAffector* createAffector(cFile& stream) override
    {
        auto* a = new TestAffector(this);
        a->_deserialize(stream);
        return a;
    }
    void destroyAffector(ParticleAffector* affector) override
    {
        ++destroyed;
        ParticleAffectorFactory::destroyAffector(affector);
    }
};

} // namespace

TEST(ParticleAffector, Defaults)
{
    TestFactory factory;
    TestAffector a(&factory);
    EXPECT_EQ(a.getOnEmitter(), 255);
    EXPECT_EQ(a.getParameter("onemitter"), "255");
    EXPECT_STREQ(a.getType(), factory.getName());
    EXPECT_EQ(a.getFactory(), &factory);
    ASSERT_EQ(a.getParameters().size(), 1u);
    EXPECT_EQ(a.getParameters()[0].name, "onemitter");
    EXPECT_STREQ(a.getParameters()[0].getParamType(), "int");
}

TEST(ParticleAffector, OnEmitterFromText)
{
    // The index is kept in one byte: 260 - 256 = 4, and -1 becomes 255. The last entry ends in the
    // byte 0xFF, as the largest int does, so 255 fits clamping and plain truncation alike.
    const struct
    {
        const char* text;
        int stored;
    } cases[] = {{"2", 2}, {"260", 4}, {"255", 255}, {"-1", 255}, {"junk", 0}, {"", 0}, {"3x", 3},
                 {"99999999999", 255}};
    for (const auto& c : cases) {
        TestAffector a(nullptr);
        ASSERT_TRUE(a.setParameter("onemitter", c.text)) << c.text;
        EXPECT_EQ(a.getOnEmitter(), c.stored) << c.text;
        EXPECT_EQ(a.getParameter("onemitter"), String(c.stored)) << c.text;
    }
    TestAffector a(nullptr);
    a.setParameter("onemitter", "2");
    EXPECT_TRUE(a.isOnEmitter(2));
    EXPECT_FALSE(a.isOnEmitter(255));
    a.setOnEmitter(255);
    EXPECT_FALSE(a.isOnEmitter(2));   // no wildcard here
}

TEST(ParticleAffector, CopyToBinary)
{
    TestFactory factory;
    TestAffector source(&factory), target(nullptr);
    source.setOnEmitter(6);
    source.copyParametersToBinary(&target);
    EXPECT_EQ(target.getOnEmitter(), 6);
    EXPECT_EQ(target.getFactory(), &factory);
    TestAffector copy = target;
    EXPECT_EQ(copy.getOnEmitter(), 6);
    EXPECT_EQ(copy.getParameter("onemitter"), "6");
}

TEST(ParticleAffector, BaseBodyIsOneByte)
{
    TestFactory factory;
    TestAffector source(&factory);
    source.setOnEmitter(9);
    cFileMem stream;
    source._serialize(stream);
    ASSERT_EQ(stream.size(), 1u);
    stream.seek(0);
    ParticleAffector* copy = factory.createAffector(stream);
    EXPECT_EQ(copy->getOnEmitter(), 9);
    factory.destroyAffector(copy);
    cFileMem empty;
    TestAffector untouched(&factory);
    // Nothing can be read here, so the index must keep its default.
    untouched._deserialize(empty);
    EXPECT_EQ(untouched.getOnEmitter(), 255);
}

TEST(ParticleAffectorFactory, DestroyIgnoresNull)
{
    TestFactory factory;
    factory.destroyAffector(nullptr);
    // The override counts before it calls the base, so 1 proves that the null pointer got as far
    // as the base method.
    EXPECT_EQ(factory.destroyed, 1);
}

TEST(ParticleAffector, InitParticleDoesNothing)
{
    TestAffector a(nullptr);
    Particle p;
    p.emitterIndex = 1;
    p.brightness = 2;
    a._initParticle(&p, D3DXVECTOR3(1, 1, 1));
    EXPECT_EQ(p.size, 1.0f);
    EXPECT_EQ(p.packed, 0xFFFFFFFFu);
    EXPECT_TRUE(p.isExpired());
}
