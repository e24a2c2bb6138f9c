// The binary template file: its exact bytes, the round trip, and truncated or
// hostile files that must load without fault and without losing templates.
#include "particleSystemMgr.h"

#include "kelException.h"
#include "particleTestTypes.h"
#include "savingDestinations.h"
#include "scratchFolder.h"

#include <gtest/gtest.h>


#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Kel;
using namespace particleTest;

namespace {

namespace fs = std::filesystem;

// Little-endian fields appended to a byte string.
struct Bytes
{
    // The fields append to this string and return the object, so calls chain in file order; `data`
    // can be read or extended between calls, as the tests do to add runs of zero bytes.
    std::string data;
    // The four bytes are copied as they lie in memory, so the result is little-endian only on a
    // little-endian host.
    Bytes& u32(uint32_t v)
    {
        data.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& f32(float v)
    {
        data.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& u8(uint8_t v)
    {
        data.push_back(char(v));
        return *this;
    }
    // A 4-byte length, then the characters with no terminator: "t" takes 5 bytes and an empty
    // string 4.
    Bytes& text(const std::string& s)
    {
        u32(uint32_t(s.size()));
        data += s;
        return *this;
    }
};

class TemplateFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The returned path is used as the template file itself; `saved` and `load` both overwrite
        // it.
        path = kelTest::scratchFolder("kelParticleTemplates").string();
        mManager.addEmitterFactory(&mPoint);
        mManager.addAffectorFactory(&mForce);
    }
    // Removing a path that does not exist only returns false, so a test that never wrote the file
    // still ends cleanly.
    void TearDown() override { fs::remove(path); }

    // Writes the manager's templates to `path` and reads the file back whole. Binary mode keeps
    // line-ending translation from changing the bytes that are compared.
    std::string saved()
    {
        mManager.SerializeTemplates(path.c_str());
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool load(const std::string& bytes)
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the manager opens it. Opening it also drops what an earlier call wrote.
        std::ofstream(path, std::ios::binary) << bytes;
        return mManager.DeserializeTemplates(path.c_str());
    }

    std::string path;
    // Members are destroyed in reverse order, so the manager goes first, while the factories
    // registered with it still exist.
    TestEmitterFactory mPoint{"Point"};
    TestAffectorFactory mForce{"Force"};
    ParticleSystemMgr mManager;
};

TEST_F(TemplateFileTest, SmallTemplateHasItsExactBytes)
{
    // With no templates the file is just the count, a zero of 4 bytes.
    EXPECT_EQ(saved(), std::string(4, '\0'));

    ParticleSystem* t = mManager.createTemplate("t");
    t->setParticleQuota(7);
    // Four different bytes, so a swapped byte order would show in the comparison.
    t->setUserData(0xA1B2C3D4u);
    t->addAffector("Force")->setParameter("force", "1 2 3");
    Bytes expected;
    // The count, then the name the template is stored under, then the two strings that open its
    // record. All three strings are "t" here.
    expected.u32(1).text("t").text("t").text("t");
    for (int i = 0; i < 6; ++i)
        expected.f32(0.0f);
    expected.u32(0xA1B2C3D4u).u8(1).f32(0.0f).u8(0).u8(0).u8(0).u8(0).f32(0.0f).f32(0.08f).u8(0).u8(0).u8(0);
    expected.u32(0);                                                              // emitters
    expected.u32(1).text("Force").u8(255).f32(1.0f).f32(2.0f).f32(3.0f);         // affectors
    expected.u32(7).f32(0.0f).f32(0.0f).f32(0.0f).f32(0.0f);                      // quota, pending move, age
    EXPECT_EQ(saved(), expected.data);

    mManager.destroyTemplate("t");
    mManager.createTemplate("");
    // The 84 bytes are two empty strings (8), the fixed fields with the emitter count (52), the
    // affector count (4), and the quota with its four floats (20). The 4 + 4 before them are the
    // template count and the empty name.
    EXPECT_EQ(saved().size(), 4u + 4u + 84u) << "an empty record is 84 bytes";
    mManager.destroyTemplate("");
    mManager.createTemplate("e")->addEmitter("Point");
    // The inner 4 + 5 is the type name "Point" with its length, written ahead of the 151-byte
    // body. A new field in the base emitter changes this sum and the zero-filled body in
    // UnreadableFileOrUnknownTypeKeepsTheTemplates.
    EXPECT_EQ(saved().size(), 4u + 5u + (5u + 5u + 52u + (4u + 5u + 151u) + 4u + 20u)) << "an emitter's base body is 151 bytes";
}

TEST_F(TemplateFileTest, RoundTripKeepsTemplatesAndSettlesAfterOneLoad)
{
    ParticleSystem* a = mManager.createTemplate("a");
    a->setParticleQuota(30);
    a->setSoftParticles(true);
    ParticleEmitter* e = a->addEmitter("Point");
    e->setParameter("material", "spark");
    e->setParameter("emission_rate", "12");
    a->addAffector("Force")->setParameter("force", "0 -9 0");
    mManager.createTemplate("b")->setParticleQuota(3);
    const std::string first = saved();

    // Exists only in the manager, not in `first`; the load must drop it, since a load replaces the
    // list and does not merge into it.
    mManager.createTemplate("stale");
    ASSERT_TRUE(load(first));
    EXPECT_EQ(mManager.getParticleTemplateList(), "a\nb\n");
    ParticleSystem* back = mManager.getTemplate("a");
    EXPECT_EQ(back->getParticleQuota(), 30u);
    EXPECT_TRUE(back->getSoftParticles());
    ASSERT_EQ(back->getNumEmitters(), 1);
    EXPECT_EQ(back->getEmitter(0)->getMaterialName(), "spark");
    EXPECT_EQ(back->getEmitter(0)->getEmissionRate(), 12.0f);
    EXPECT_EQ(testAffector(*back, 0)->force, D3DXVECTOR3(0, -9, 0));
    const std::string second = saved();
    // Only the sizes are compared here, so a first load may still change values. The save after
    // the second load must then equal `second` byte for byte.
    EXPECT_EQ(second.size(), first.size());
    ASSERT_TRUE(load(second));
    EXPECT_EQ(saved(), second);
}

TEST_F(TemplateFileTest, FirstOfTwoEqualNamesStays)
{
    Bytes file;
    file.u32(2);
    // Two records under one name that differ only in quota, 5 then 9, so the quota found
    // afterwards tells which record was kept.
    for (uint32_t quota : {5u, 9u}) {
        file.text("dup").text("dup").text("dup");
        for (int i = 0; i < 6; ++i)
            file.f32(0.0f);
        file.u32(0).u8(1).f32(0).u8(1).u8(1).u8(0).u8(0).f32(0).f32(0.08f).u8(0).u8(0).u8(0).u32(0).u32(0);
        file.u32(quota).f32(0).f32(0).f32(0).f32(0);
    }
    ASSERT_TRUE(load(file.data));
    EXPECT_EQ(mManager.getParticleTemplateCount(), 1);
    EXPECT_EQ(mManager.getTemplate("dup")->getParticleQuota(), 5u);
}

TEST_F(TemplateFileTest, TruncatedAndHostileFilesLoadCleanly)
{
    ParticleSystem* t = mManager.createTemplate("t");
    t->addEmitter("Point");
    t->addAffector("Force");
    t->setParticleQuota(4);
    const std::string good = saved();
    // The count and the first name (4 + 4 + 1 bytes) must be whole; a record
    // cut short loads with what it has.
    for (size_t length = 0; length < good.size(); ++length) {
        // Created anew in each pass because a successful load removes it. Its presence afterwards
        // shows whether the load replaced the list.
        mManager.createTemplate("kept");
        const bool loaded = load(good.substr(0, length));
        EXPECT_EQ(loaded, length >= 9) << length;
        EXPECT_EQ(mManager.getTemplate("kept") != nullptr, !loaded) << length;
        // After a load the list holds at most the one template of the file. After a refusal it
        // holds at most "t" and "kept", as before the call.
        EXPECT_LE(mManager.getParticleTemplateCount(), loaded ? 1 : 2) << length;
    }

    // `loads` is the expected result. A bad count or first name refuses the file, while a bad
    // length inside a record still loads what came before it.
    const struct
    {
        const char* name;
        std::string bytes;
        bool loads;
    } hostile[] = {
        {"huge count", Bytes().u32(0xFFFFFFFFu).text("x").data, false},
        {"name longer than the file", Bytes().u32(1).u32(0x7FFFFFF0u).data, false},
        {"huge emitter count",
         Bytes().u32(1).text("x").text("x").text("x").data + std::string(52 - 4, '\0') +
             Bytes().u32(0xFFFFFFFFu).text("Point").data,
         true},
        {"type longer than the file",
         Bytes().u32(1).text("x").text("x").text("x").data + std::string(52 - 4, '\0') +
             Bytes().u32(1).u32(0xFFFFFF00u).data,
         true},
    };
    // The last cut file above loaded and left at most one template, so the limit of 1 also holds
    // for the cases that are refused.
    for (const auto& h : hostile) {
        EXPECT_EQ(load(h.bytes), h.loads) << h.name;
        EXPECT_LE(mManager.getParticleTemplateCount(), 1) << h.name;
    }
}

TEST_F(TemplateFileTest, UnreadableFileOrUnknownTypeKeepsTheTemplates)
{
    // The quota of 11 marks this template, so a new one under the same name would not pass for it.
    mManager.createTemplate("kept")->setParticleQuota(11);
    EXPECT_FALSE(mManager.DeserializeTemplates((path + ".missing").c_str()));
    EXPECT_EQ(mManager.getTemplate("kept")->getParticleQuota(), 11u);
    // An empty file is no template file with no templates: it has no count.
    EXPECT_FALSE(load(""));
    EXPECT_EQ(mManager.getTemplate("kept")->getParticleQuota(), 11u);

    Bytes file;
    file.u32(1).text("new").text("new").text("new");
    for (int i = 0; i < 6; ++i)
        file.f32(0.0f);
    file.u32(0).u8(1).f32(0).u8(1).u8(1).u8(0).u8(0).f32(0).f32(0.08f).u8(0).u8(0).u8(0);
    // Two emitters are announced. The first is whole, with a body of 151 zero bytes, so the
    // failure comes at the second, after an emitter has already been created.
    file.u32(2).text("Point").data += std::string(151, '\0');
    file.text("Laser");
    try {
        load(file.data);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getNumber(), 4);
    }
    // The exception must leave the old list in place: "new" was only partly read and must not
    // appear.
    EXPECT_EQ(mManager.getParticleTemplateList(), "kept\n");
    // The template "kept" has no emitters, so the single destruction counted here can only be that
    // of the emitter from the abandoned record.
    EXPECT_EQ(mPoint.destroyed, 1) << "the emitter read before the failure";
}

TEST_F(TemplateFileTest, SavingDestinations)
{
    // The emitter makes the saved file carry a nested record as well as the fixed fields.
    mManager.createTemplate("t")->addEmitter("Point");
    kelTest::expectSavingDestinations(
        [&](const std::string& file) { return mManager.SerializeTemplates(file.c_str()); }, "templates.bin");
}

} // namespace
