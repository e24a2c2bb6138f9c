// Draws come from the process-wide generator: each case reseeds it and checks
// against a private generator with the same seed.
#include "particleEmitter.h"
#include "particleEmitterCallback.h"
#include "particleEmitterFactory.h"

#include "fileMem.h"
#include "particle.h"
#include "rand.h"
#include "stringConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Kel;

namespace {

// Opens the protected generators and counters of ParticleEmitter to the tests. _countEmissions
// goes straight to genConstantEmissionCount, so the tests of counts, durations and delays below
// exercise the base class's timing and nothing of their own.
class TestEmitter : public ParticleEmitter
{
public:
    explicit TestEmitter(ParticleEmitterFactory* factory) : ParticleEmitter(factory)
    {
        if (createParamDictionary("TestEmitter"))
            addBaseParameters();
    }
    void _initEmitter() override {}
    void _deserialize(cFile& stream) override { ParticleEmitter::_deserialize(stream); }
    void _serialize(cFile& stream) const override { ParticleEmitter::_serialize(stream); }
    unsigned short _countEmissions(float elapsed) override { return genConstantEmissionCount(elapsed); }

    using ParticleEmitter::genConstantEmissionCount;
    using ParticleEmitter::genEmissionDirection;
    using ParticleEmitter::genEmissionTTL;
    using ParticleEmitter::genEmissionVelocity;
    using ParticleEmitter::genRotationAngle;
    const D3DXVECTOR3& up() const { return mUp; }
    float remainingDuration() const { return mDurationRemaining; }
    float remainingRepeatDelay() const { return mRepeatDelayRemaining; }
};

class TestFactory : public ParticleEmitterFactory
{
public:
    const char* getName() const override { return "Test"; }
    ParticleEmitter* createEmitter() override { return new TestEmitter(this); }
    ParticleEmitter* createEmitter(cFile& stream) override
    {
        auto* e = new TestEmitter(this);
        e->_deserialize(stream);
        return e;
    }
};

constexpr unsigned kSeed = 20261218;

// Compares component by component with an inclusive bound, so an eps of 0 demands equal values. A
// NaN in either vector makes a comparison false, and the vectors then count as different.
bool near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = 1e-6f)
{
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

} // namespace

TEST(ParticleEmitter, Defaults)
{
    TestFactory factory;
    TestEmitter e(&factory);
    EXPECT_TRUE(e.getEnabled());
    EXPECT_EQ(e.getEmissionRate(), 10.0f);
    EXPECT_TRUE(near(e.getDirection(), D3DXVECTOR3(1, 0, 0), 0));
    EXPECT_TRUE(near(e.up(), D3DXVECTOR3(0, 0, 1), 0));
    EXPECT_EQ(e.getMinTimeToLive(), 5.0f);
    EXPECT_EQ(e.getMaxTimeToLive(), 5.0f);
    EXPECT_EQ(e.getMinParticleVelocity(), 1.0f);
    EXPECT_EQ(e.getMaxParticleVelocity(), 1.0f);
    EXPECT_EQ(e.getSize(), 1.0f);
    EXPECT_EQ(e.getAnimFrames(), 1);
    EXPECT_EQ(e.getBrightness(), 0.0f);
    EXPECT_TRUE(e.isCentered());
    EXPECT_FALSE(e.isIntense());
    EXPECT_EQ(e.getStreakSize(), 1.0f);
    EXPECT_FALSE(e.isMaterialModified());
    EXPECT_STREQ(e.getType(), factory.getName());
    EXPECT_EQ(e.getFactory(), &factory);
}

TEST(ParticleEmitter, DirectionKeepsAnUpVector)
{
    // The expected up vectors equal the normalized cross product of the direction with the x axis:
    // (0,0,1) x (1,0,0) = (0,1,0). Along x that product vanishes, so the y axis takes its place:
    // (1,0,0) x (0,1,0) = (0,0,1). The zero vector has no direction to normalize and must come
    // back as zeros, not as NaN.
    const struct
    {
        const char* name;
        D3DXVECTOR3 in, direction, up;
    } cases[] = {
        {"z axis scaled", {0, 0, 2}, {0, 0, 1}, {0, 1, 0}},
        {"x axis falls back to y", {1, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {"negative x", {-3, 0, 0}, {-1, 0, 0}, {0, 0, -1}},
        {"y axis", {0, 5, 0}, {0, 1, 0}, {0, 0, -1}},
        {"zero stays zero", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    TestEmitter e(nullptr);
    for (const auto& c : cases) {
        e.setDirection(c.in);
        EXPECT_TRUE(near(e.getDirection(), c.direction)) << c.name;
        EXPECT_TRUE(near(e.up(), c.up)) << c.name;
    }
}

TEST(ParticleEmitter, AngleRaisesItsMaximumButNotTheOtherWay)
{
    TestEmitter e(nullptr);
    e.setAngleMax(10);
    e.setAngle(30);
    EXPECT_NEAR(e.getAngle(), 30.0f, 1e-4f);
    EXPECT_NEAR(e.getAngleMax(), 30.0f, 1e-4f);
    // Lowering the maximum leaves the angle alone, so a maximum below the minimum (5 against 30)
    // is a state the emitter can hold. Code that draws from the range has to expect it. The size
    // pair follows the same rule.
    e.setAngleMax(5);
    EXPECT_NEAR(e.getAngle(), 30.0f, 1e-4f);
    EXPECT_NEAR(e.getAngleMax(), 5.0f, 1e-4f);
    e.setSize(3);
    EXPECT_EQ(e.getSizeMax(), 3.0f);
    e.setSizeMax(2);
    EXPECT_EQ(e.getSize(), 3.0f);
}

TEST(ParticleEmitter, CountsWithDurationAndRepeatDelay)
{
    TestEmitter e(nullptr);
    e.setMinDuration(2);
    e.setMaxDuration(2);
    e.setRepeatDelay(1);
    e.setEnabled(true);
    // At the default rate of 10 a step of 0.5 s gives 5 particles. Four steps use up the 2 s
    // duration, and the fourth still emits but leaves the emitter disabled. Two empty steps then
    // use up the 1 s delay. The second of them enables the emitter again yet returns 0, so
    // emission resumes one call later.
    const unsigned short expected[] = {5, 5, 5, 5, 0, 0, 5, 5, 5, 5, 0, 0, 5};
    const bool enabledAfter[] = {true, true, true, false, false, true, true, true, true, false, false, true, true};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(e._countEmissions(0.5f), expected[i]) << "call " << i;
        EXPECT_EQ(e.getEnabled(), enabledAfter[i]) << "call " << i;
    }
}

TEST(ParticleEmitter, RemainderCarriesFractions)
{
    TestEmitter e(nullptr);
    e.setEmissionRate(2.5f);
    // 2.5 particles are due per frame. The first frame emits 2 and keeps 0.5; the second has 0.5 +
    // 2.5 = 3 and keeps nothing, so the pattern repeats every two frames.
    const unsigned short expected[] = {2, 3, 2, 3, 2, 3};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(e._countEmissions(1.0f), expected[i]) << "frame " << i;
}

TEST(ParticleEmitter, EmitAndDisableBursts)
{
    TestEmitter e(nullptr);
    e.setEmissionRate(50);
    e.setEmitAndDisable(true);
    // The whole rate comes out at once, whatever the elapsed time: 50 * 0.01 s would be just half
    // a particle.
    EXPECT_EQ(e._countEmissions(0.01f), 50);
    EXPECT_FALSE(e.getEnabled());
    EXPECT_EQ(e._countEmissions(0.01f), 0);
}

TEST(ParticleEmitter, DrawnDurationFollowsTheGenerator)
{
    TestEmitter e(nullptr);
    e.setMinDuration(1);
    e.setMaxDuration(1);   // equal ends: no draw
    // Both generators start from the same seed after the setup calls, so a draw made earlier
    // cannot shift the sequence.
    cRand::seed(kSeed);
    cMersenneTwister oracle(kSeed);
    // Changing an end of the range draws a new remaining duration at once. The oracle must
    // therefore take a number here, before the loop, or every later comparison would be one draw
    // behind.
    e.setMaxDuration(3);
    const float first = 1.0f + 2.0f * oracle.Random01();
    EXPECT_EQ(e.remainingDuration(), first);
    for (int i = 0; i < 1000; ++i) {
        e.setEnabled(true);
        // Compared for exact equality, so the expression must follow the emitter's own arithmetic,
        // min + (max - min) * r; a rearranged form could round differently.
        const float expected = 1.0f + 2.0f * oracle.Random01();
        ASSERT_EQ(e.remainingDuration(), expected) << "draw " << i;
        ASSERT_GE(e.remainingDuration(), 1.0f);
        ASSERT_LE(e.remainingDuration(), 3.0f);
    }
}

TEST(ParticleEmitter, OvershootCarriesIntoTheNextPeriod)
{
    TestEmitter e(nullptr);
    e.setDuration(1);
    e.setRepeatDelay(2);
    e.setEnabled(true);
    e._countEmissions(1.25f);   // 0.25 s past the end
    EXPECT_FALSE(e.getEnabled());
    // The 0.25 s beyond the end of the duration already counts towards the delay: 2 - 0.25 = 1.75.
    // Without this carry, the cycle would drift by the overshoot of each frame.
    EXPECT_FLOAT_EQ(e.remainingRepeatDelay(), 1.75f);
}

TEST(ParticleEmitter, EqualRangesTakeNoDraw)
{
    TestEmitter e(nullptr);
    cRand::seed(kSeed);
    EXPECT_EQ(e.genEmissionTTL(), 5.0f);
    EXPECT_EQ(e.genRotationAngle(), 0.0f);
    D3DXVECTOR3 v(1, 2, 3);
    e.genEmissionVelocity(v);
    EXPECT_TRUE(near(v, D3DXVECTOR3(1, 2, 3), 0));
    D3DXVECTOR3 d;
    e.genEmissionDirection(d);   // angle 0: the direction as stored
    EXPECT_TRUE(near(d, D3DXVECTOR3(1, 0, 0), 0));
    cMersenneTwister oracle(kSeed);
    // Equal next numbers show that none of the four calls above touched the shared generator. A
    // draw for an empty range would shift the sequence for whatever draws next.
    EXPECT_EQ(cRand::mt.Random(), oracle.Random());
}

TEST(ParticleEmitter, RangesDrawFromTheGenerator)
{
    TestEmitter e(nullptr);
    e.setTimeToLive(2, 4);
    e.setParticleVelocity(10, 20);
    e.setAngle(0);
    // Set after the angle, because setAngle can raise the maximum.
    e.setAngleMax(90);
    cRand::seed(kSeed);
    cMersenneTwister oracle(kSeed);
    // The calls share one sequence, so the oracle must draw in the same order: lifetime, velocity,
    // rotation. An extra draw in any of them would break the comparisons after it.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(e.genEmissionTTL(), 2.0f + 2.0f * oracle.Random01());
        D3DXVECTOR3 v(0, 1, 0);
        e.genEmissionVelocity(v);
        ASSERT_EQ(v.y, 10.0f + 10.0f * oracle.Random01());
        const float maxRadians = 90.0f * 0.017453292f;
        ASSERT_EQ(e.genRotationAngle(), 0.0f + maxRadians * oracle.Random01());
    }
}

TEST(ParticleEmitter, EmissionDirectionsLieOnTheCone)
{
    TestEmitter e(nullptr);
    e.setDirection(D3DXVECTOR3(0, 3, 4));
    e.setEmissionAngleMin(10);
    e.setEmissionAngle(30);
    // (0, 3, 4) has length 5, so this is the direction the emitter stores after normalizing.
    const D3DXVECTOR3 base(0, 0.6f, 0.8f);
    cRand::seed(kSeed);
    cMersenneTwister oracle(kSeed);
    for (int i = 0; i < 500; ++i) {
        D3DXVECTOR3 d;
        e.genEmissionDirection(d);
        const float minR = 10.0f * 0.017453292f, maxR = 30.0f * 0.017453292f;
        // The first draw picks the tilt away from the base direction, between 10 and 30 degrees. A
        // draw of 0.5, for instance, gives 20 degrees.
        const float tilt = minR + (maxR - minR) * oracle.Random01();
        oracle.Random01();   // the spin
        ASSERT_NEAR(std::sqrt(D3DXVec3Dot(&d, &d)), 1.0f, 1e-5f) << i;
        // The dot product of two unit vectors is the cosine of the angle between them. Rounding
        // can push it slightly above 1, where acos would return NaN, hence the fmin.
        ASSERT_NEAR(std::acos(std::fmin(1.0f, D3DXVec3Dot(&d, &base))), tilt, 2e-3f) << i;
    }
    EXPECT_EQ(cRand::mt.Random(), oracle.Random());   // exactly two draws per direction
}

TEST(ParticleEmitter, InitParticleSetsTheCommonPart)
{
    // Moves the position it is given by one unit on each call. Since the emitter's own position
    // reads 50 after 50 particles, the pointer must lead to the emitter's position, and the shifts
    // add up from particle to particle.
    struct Moves : ParticleEmitterCallback
    {
        int calls = 0;
        void onInitParticle(D3DXVECTOR3* position) override
        {
            ++calls;
            position->x += 1.0f;
        }
    } callback;
    TestEmitter e(nullptr);
    e.setIntense(true);
    e.setBrightness(0.5f);
    e.setSize(1);
    e.setSizeMax(3);
    e.setAnimFrames(8);
    e.setParticleEmitterCallback(&callback);
    cRand::seed(kSeed);
    cMersenneTwister oracle(kSeed);
    for (int i = 0; i < 50; ++i) {
        Particle p;
        // A value other than the expected one, so the check below proves that _initParticle writes
        // this field.
        p.packed = 7;
        e._initParticle(&p, D3DXVECTOR3(0, 0, 0));
        ASSERT_EQ(p.packed, 0xFFFFFFFFu);
        ASSERT_EQ(p.flags, Particle::kFlagIntense | Particle::kFlagAnimated);
        // 0.5 * 255 = 127.5, and the fraction is dropped.
        ASSERT_EQ(p.brightness, 127);
        // Size takes the first draw and the start frame the second. With eight frames, the frame
        // numbers run from 0 to 7.
        ASSERT_EQ(p.getSize(), 1.0f + 2.0f * oracle.Random01());
        ASSERT_EQ(p.getCurrentFrame(), oracle.random(0, 7));
    }
    EXPECT_EQ(callback.calls, 50);
    EXPECT_EQ(e.getPosition().x, 50.0f);

    e.setAnimFrames(1);
    e.setIntense(false);
    // With a single frame the animated flag stays off and the start frame is 0. Together with
    // intense switched off, this leaves no flag set.
    Particle still;
    e._initParticle(&still, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(still.flags, 0);
    EXPECT_EQ(still.getCurrentFrame(), 0);
}

TEST(ParticleEmitter, BaseParametersInOrder)
{
    TestEmitter e(nullptr);
    const struct
    {
        const char* name;
        const char* type;
    } expected[] = {
        {"size", "float"},           {"size_max", "float"},         {"emissionangle", "float"},
        {"emissionanglemin", "float"}, {"angle", "float"},          {"angle_max", "float"},
        {"direction", "vec3"},       {"emission_rate", "float"},    {"velocity_min", "float"},
        {"velocity_max", "float"},   {"time_to_live_min", "float"}, {"time_to_live_max", "float"},
        {"position", "vec3"},        {"duration_min", "float"},     {"duration_max", "float"},
        {"repeat_delay", "float"},   {"repeat_delay_min", "float"}, {"repeat_delay_max", "float"},
        {"start_delay_min", "float"}, {"start_delay_max", "float"}, {"intense", "bool"},
        {"material", "material"},    {"animSpeed", "float"},        {"animFrames", "int"},
        {"brightness", "float"},     {"centered", "bool"},          {"perspective", "bool"},
        {"emit_and_disable", "bool"}, {"streak_length", "float"},   {"streak_size", "float"},
    };
    // The order is part of the contract. Setting size can raise size_max, so a reader has to meet
    // size first: size 3 followed by size_max 2 keeps both values, while the reverse order would
    // lift the maximum to 3. A new parameter needs its place in this table too.
    const ParameterList& list = e.getParameters();
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, expected[i].name) << i;
        EXPECT_STREQ(list[i].getParamType(), expected[i].type) << expected[i].name;
        EXPECT_FALSE(list[i].description.empty()) << expected[i].name;
    }
}

TEST(ParticleEmitter, ParametersRoundTripAsText)
{
    const struct
    {
        const char* name;
        const char* value;
        const char* readBack;   // null: the value itself
    } cases[] = {
        {"size", "2.5", nullptr},
        {"size_max", "4", nullptr},
        {"emissionangle", "45", nullptr},
        {"emissionanglemin", "15", nullptr},
        {"angle", "45", nullptr},
        {"angle_max", "60", nullptr},
        {"direction", "0 2 0", "0 1 0"},
        {"emission_rate", "12.25", nullptr},
        {"velocity_min", "0.5", nullptr},
        {"velocity_max", "7", nullptr},
        {"time_to_live_min", "1.5", nullptr},
        {"time_to_live_max", "3", nullptr},
        {"position", "1 -2 3.5", nullptr},
        {"duration_min", "2", nullptr},
        {"duration_max", "4", nullptr},
        {"repeat_delay", "1.25", nullptr},
        {"repeat_delay_min", "0.5", nullptr},
        {"repeat_delay_max", "6", nullptr},
        {"start_delay_min", "0.25", nullptr},
        {"start_delay_max", "0.75", nullptr},
        {"intense", "true", nullptr},
        {"intense", "1", "true"},
        {"intense", "yes", "false"},
        {"material", "Smoke/Grey", nullptr},
        {"animSpeed", "24", nullptr},
        {"animFrames", "16", nullptr},
        {"animFrames", "300", "44"},
        {"animFrames", "-1", "255"},
        {"brightness", "0.75", nullptr},
        {"centered", "false", nullptr},
        {"perspective", "true", nullptr},
        {"emit_and_disable", "true", nullptr},
        {"streak_length", "0.125", nullptr},
        {"streak_size", "3", nullptr},
        {"size", "junk", "0"},
        {"position", "1 2", "0 0 0"},
    };
    // One emitter serves all the cases, so earlier values persist, and the checks after the loop
    // depend on the order of the table.
    TestEmitter e(nullptr);
    for (const auto& c : cases) {
        // Succeeds for every known name, even when the value is unusable: "junk" is accepted and
        // reads back as 0, and a vector with two numbers as 0 0 0. The frame count keeps one byte,
        // so 300 becomes 300 - 256 = 44.
        ASSERT_TRUE(e.setParameter(c.name, c.value)) << c.name;
        const String got = e.getParameter(c.name);
        const String want = c.readBack ? c.readBack : c.value;
        // Numbers compare as numbers: the degree round trip may lose the last digit.
        const D3DXVECTOR3 gv = StringConverter::parseVector3d(got), wv = StringConverter::parseVector3d(want);
        if (String(c.name) == "direction" || String(c.name) == "position") {
            EXPECT_TRUE(near(gv, wv, 1e-5f)) << c.name << " " << c.value << " gave " << got;
        } else if (std::isdigit(static_cast<unsigned char>(want[0u])) || want[0u] == '-') {
            EXPECT_NEAR(StringConverter::parseReal(got), StringConverter::parseReal(want), 1e-4f)
                << c.name << " " << c.value << " gave " << got;
        } else {
            EXPECT_EQ(got, want) << c.name << " " << c.value;
        }
    }
    EXPECT_EQ(e.getRepeatDelay(), 0.5f);   // repeat_delay_min came after repeat_delay
    EXPECT_EQ(e.getMaxRepeatDelay(), 6.0f);
    EXPECT_TRUE(e.isMaterialModified());
    // Asking clears the mark: the first call reports the change made by the "material" case, the
    // second finds nothing new. Whoever calls it first consumes the news.
    EXPECT_FALSE(e.isMaterialModified());
}

TEST(ParticleEmitter, AnyTextIsSafe)
{
    // The entries aim at different limits: 1e39 is beyond the float range, -2147483649 is one
    // below the smallest 32-bit int, and 1e38 fits a float although its square, needed for a
    // vector's length, does not.
    const char* const texts[] = {"", " ", "nan", "-nan", "inf", "-inf", "1e39", "-1e39", "99999999999999999999",
                                 "-2147483649", "0x10", "1 2 3 4", "nan nan nan", "1e38 1e38 1e38", "\xFF\xFE",
                                 "12abc"};
    TestFactory factory;
    TestEmitter e(&factory);
    cRand::seed(kSeed);
    for (const char* text : texts) {
        // Every text is tried on every parameter, numeric or not. The results are not compared;
        // the point is that parsing, formatting and emitting run to their end. The emitter e
        // merely supplies the parameter list, while a fresh one per pair keeps bad values from
        // mixing.
        for (const ParameterDef& def : e.getParameters()) {
            TestEmitter fresh(&factory);
            ASSERT_TRUE(fresh.setParameter(def.name, text)) << def.name;
            fresh.getParameter(def.name);
            // Several frames, because the emission remainder and the time left carry over from one
            // count to the next.
            for (int frame = 0; frame < 3; ++frame) {
                const unsigned short count = fresh._countEmissions(0.25f);
                // A huge rate can yield a count in the tens of thousands, so a few particles per
                // frame stand for the rest.
                for (unsigned short i = 0; i < count && i < 4; ++i) {
                    Particle p;
                    fresh._initParticle(&p, D3DXVECTOR3(0, 0, 0));
                    D3DXVECTOR3 d;
                    fresh.genEmissionDirection(d);
                    fresh.genEmissionVelocity(d);
                    p.setRotation(fresh.genRotationAngle());
                    p.timeToLive = fresh.genEmissionTTL();
                }
            }
        }
    }
}

TEST(ParticleEmitter, CopyToBinaryMarksTheMaterial)
{
    TestFactory factory;
    TestEmitter source(&factory), target(nullptr);
    source.setEmissionRate(33);
    source.setPosition(D3DXVECTOR3(1, 2, 3));
    source.setStartDelay(0.5f);
    EXPECT_FALSE(source.isMaterialModified());
    source.copyParametersToBinary(&target);
    // The source reports no change, so the mark is set by the copy itself: the target has a
    // material it has not seen before.
    EXPECT_TRUE(target.isMaterialModified());
    EXPECT_EQ(target.getEmissionRate(), 33.0f);
    EXPECT_EQ(target.getStartDelay(), 0.5f);
    EXPECT_EQ(target.getFactory(), &factory);
    EXPECT_TRUE(target.setParameter("size", "2"));   // the dictionary name came along
}

TEST(ParticleEmitter, BaseBodyRoundTrips)
{
    TestFactory factory;
    TestEmitter source(&factory);
    {
        cFileMem empty;
        source._serialize(empty);
        // Four bytes for the length of the material name plus 147 for the fixed fields. The name
        // "Fire" adds its four characters, which gives the 155 below. A changed size means that
        // the stored format has changed.
        EXPECT_EQ(empty.size(), 151u);
    }
    source.setMaterialName("Fire");
    source.setDirection(D3DXVECTOR3(0, 0, 1));
    source.setEmissionRate(7);
    source.setIntense(true);
    source.setAnimFrames(9);
    source.setStreakSize(2);
    source.setStartDelay(0.25f);
    source.setPerspective(true);
    cFileMem stream;
    source._serialize(stream);
    ASSERT_EQ(stream.size(), 155u);
    stream.seek(0);
    ParticleEmitter* copy = factory.createEmitter(stream);
    // The reader has to end exactly behind the body, or data following it in the same stream would
    // be read from the wrong place.
    EXPECT_EQ(stream.tell(), stream.size());
    EXPECT_EQ(copy->getMaterialName(), "Fire");
    EXPECT_TRUE(near(copy->getDirection(), D3DXVECTOR3(0, 0, 1), 0));
    EXPECT_EQ(copy->getEmissionRate(), 7.0f);
    EXPECT_TRUE(copy->isIntense());
    EXPECT_EQ(copy->getAnimFrames(), 9);
    EXPECT_EQ(copy->getStreakSize(), 2.0f);
    EXPECT_EQ(copy->getStartDelay(), 0.25f);
    EXPECT_TRUE(copy->getPerspective());
    EXPECT_TRUE(copy->isMaterialModified());
    factory.destroyEmitter(copy);
}

TEST(ParticleEmitter, ShortOrOddBodiesAreSafe)
{
    TestFactory factory;
    TestEmitter source(&factory);
    source.setEmissionRate(7);
    source.setStreakSize(2);
    cFileMem full;
    source._serialize(full);
    std::vector<uint8_t> bytes(full.getData(), full.getData() + full.size());
    // Cuts the body at every length short of the full one. Streak size is stored last and the
    // source holds 2, so a default of 1 in each round shows that the incomplete field was not
    // taken over.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        cFileMem shortStream(unsigned(cut), bytes.data());
        TestEmitter e(&factory);
        e._deserialize(shortStream);
        ASSERT_LE(shortStream.tell(), cut);
        // The last field is read only when all of it is there.
        ASSERT_EQ(e.getStreakSize(), 1.0f) << cut;
    }
    // A count far beyond the stream, and flag bytes other than 0 and 1.
    std::vector<uint8_t> odd = bytes;
    // The first four bytes hold the length of the name. As 0xFFFFFFFF it exceeds what the stream
    // has, and the name must stay empty.
    odd[0] = odd[1] = odd[2] = odd[3] = 0xFF;
    cFileMem hostile(unsigned(odd.size()), odd.data());
    TestEmitter e(&factory);
    e._deserialize(hostile);
    EXPECT_EQ(e.getMaterialName(), "");
    odd = bytes;
    // Offsets count from the end of the name length, as the source has no name characters. Any
    // byte other than 0 means true, and neither 2 nor 0x80 has its lowest bit set, so testing that
    // bit alone would fail here.
    odd[4 + 104] = 2;   // enabled
    odd[4 + 123] = 0x80; // perspective
    cFileMem flags(unsigned(odd.size()), odd.data());
    TestEmitter f(&factory);
    // Emitters start enabled, so it is switched off first; otherwise the check could pass without
    // the byte being read.
    f.setEnabled(false);
    f._deserialize(flags);
    EXPECT_TRUE(f.getEnabled());
    EXPECT_TRUE(f.getPerspective());
}

TEST(ParticleEmitterFactory, DestroyIgnoresNull)
{
    TestFactory factory;
    factory.destroyEmitter(nullptr);
    ParticleEmitter* e = factory.createEmitter();
    EXPECT_STREQ(e->getType(), "Test");
    factory.destroyEmitter(e);
}
