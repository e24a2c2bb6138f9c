/*
 * Checks the text reader and writer for meshes and animations by comparing exact file texts,
 * reading saved files back and feeding in odd, cut or unusable ones. The fixture gives each test a
 * scratch folder and a loader; sample objects are saved there or texts written by hand, and
 * expectSame compares what comes back field by field. Loading updates an existing object: what the
 * text names is replaced and the rest stays, so the state of the target before the call matters. A
 * text that names no section is refused and leaves the target as it was. Derived data, the vertex
 * positions and the animation's time span, is computed by loading, so expected objects need
 * defaultPose or precalc before a comparison.
 */
#include "md5Fixtures.h"
#include "md5Loader.h"
#include "savingDestinations.h"
#include "scratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Kel;
using namespace Kel::md5Fixtures;

namespace {

class MD5Files : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder = kelTest::scratchFolder("kelMD5");
        std::filesystem::create_directories(mFolder);
    }
    // Removing the folder needs its files closed; read and write close theirs when their local
    // streams go out of scope.
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    // Returns a string by value. Calling c_str() on the result is fine within one call expression,
    // but the pointer must not be kept beyond it.
    std::string path(const char* name) const { return (mFolder / name).string(); }

    static std::string read(const std::string& file)
    {
        // Binary mode keeps line ends as they are on disk, so the comparison with the expected
        // text is byte for byte. A file that cannot be opened reads as an empty string.
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void write(const std::string& file, const std::string& text)
    {
        // Opening truncates, so a loop can reuse one path for its cases. Binary mode stops Windows
        // from turning a newline into two bytes.
        std::ofstream out(file, std::ios::binary);
        out << text;
    }

    std::filesystem::path mFolder;
    MD5Loader loader;
};

// Two bones, one vertex on one weight, one triangle: the writer's exact text.
MD5Mesh smallMesh()
{
    MD5Mesh mesh = twoBones();
    mesh.version = 10;
    mesh.commandLine = "cmd";
    mesh.shader = "skin";
    mesh.vertices.resize(1);
    // Fractions such as 0.5 and 0.25 survive the six decimals of the text exactly, which lets the
    // tests compare floats for equality.
    mesh.vertices[0].u = 0.5f;
    mesh.vertices[0].v = 0.25f;
    mesh.vertices[0].weightCount = 1;
    mesh.triangles.resize(1);
    mesh.triangles[0].index = 0;
    mesh.weights.resize(1);
    mesh.weights[0].bias = 1;
    mesh.weights[0].offset = {-1.5f, 0, 2};
    return mesh;
}

// The root has no parent and so gets no parent line; the arm does. A verts line holds number, u,
// v, first weight and weight count, and a weight line holds number, bone, bias and offset. The
// blank after "mesh 0 {" belongs to the format.
const char* const kSmallMeshText =
    "MD5Version 10\n"
    "commandline \"cmd\"\n"
    "numbones 2\n"
    "bone 0 {\n"
    "    name \"root\"\n"
    "    bindpos 1.000000 2.000000 3.000000\n"
    "    bindmat 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000\n"
    "}\n"
    "\n"
    "bone 1 {\n"
    "    name \"arm\"\n"
    "    bindpos 0.000000 1.000000 0.000000\n"
    "    bindmat 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000\n"
    "    parent \"root\"\n"
    "}\n"
    "\n"
    "nummeshes 1\n"
    "mesh 0 { \n"
    "  shader \"skin\"\n"
    "\n"
    "  numverts 1\n"
    "    verts 0 0.500000 0.250000 0 1\n"
    "\n"
    "  numtris 1\n"
    "    tri 0  0 0 0\n"
    "\n"
    "  numweights 1\n"
    "    weight 0 0 1.000000 -1.500000 0.000000 2.000000\n"
    "}\n";

void expectSame(const MD5Mesh& a, const MD5Mesh& b, const std::string& row)
{
    EXPECT_EQ(a.version, b.version) << row;
    EXPECT_EQ(a.shader, b.shader) << row;
    EXPECT_EQ(a.commandLine, b.commandLine) << row;
    // A size mismatch has to stop here, as the loop indexes both lists. ASSERT leaves this
    // function but not the calling test.
    ASSERT_EQ(a.bones.size(), b.bones.size()) << row;
    for (size_t i = 0; i < a.bones.size(); ++i) {
        EXPECT_EQ(a.bones[i].name, b.bones[i].name) << row;
        EXPECT_EQ(a.bones[i].parent, b.bones[i].parent) << row;
        EXPECT_EQ(a.bones[i].parentIndex, b.bones[i].parentIndex) << row;
        // Comparing bytes is stricter than comparing floats: 0 and -0 differ, and a NaN equals
        // itself.
        EXPECT_EQ(0, std::memcmp(&a.bones[i].matrix, &b.bones[i].matrix, sizeof(D3DXMATRIX))) << row;
        EXPECT_EQ(0, std::memcmp(&a.bones[i].position, &b.bones[i].position, sizeof(D3DXVECTOR3))) << row;
    }
    ASSERT_EQ(a.vertices.size(), b.vertices.size()) << row;
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        EXPECT_EQ(a.vertices[i].u, b.vertices[i].u) << row;
        EXPECT_EQ(a.vertices[i].v, b.vertices[i].v) << row;
        EXPECT_EQ(a.vertices[i].firstWeight, b.vertices[i].firstWeight) << row;
        EXPECT_EQ(a.vertices[i].weightCount, b.vertices[i].weightCount) << row;
        // The position is not in the file but computed on loading, so both meshes must have been
        // posed or both not.
        EXPECT_EQ(0, std::memcmp(&a.vertices[i].position, &b.vertices[i].position, sizeof(D3DXVECTOR3))) << row;
    }
    ASSERT_EQ(a.triangles.size(), b.triangles.size()) << row;
    for (size_t i = 0; i < a.triangles.size(); ++i)
        EXPECT_EQ(0, std::memcmp(a.triangles[i].vertex, b.triangles[i].vertex, sizeof a.triangles[i].vertex)) << row;
    ASSERT_EQ(a.weights.size(), b.weights.size()) << row;
    for (size_t i = 0; i < a.weights.size(); ++i) {
        EXPECT_EQ(a.weights[i].bone, b.weights[i].bone) << row;
        EXPECT_EQ(a.weights[i].bias, b.weights[i].bias) << row;
        EXPECT_EQ(0, std::memcmp(&a.weights[i].offset, &b.weights[i].offset, sizeof(D3DXVECTOR3))) << row;
    }
}

// The bone index and the strings count of a channel are not compared. Start and end time are the
// gathered ones, so both sides need precalc first.
void expectSame(const MD5Anim& a, const MD5Anim& b, const std::string& row)
{
    EXPECT_EQ(a.version, b.version) << row;
    EXPECT_EQ(a.commandLine, b.commandLine) << row;
    EXPECT_EQ(a.getStartTime(), b.getStartTime()) << row;
    EXPECT_EQ(a.getEndTime(), b.getEndTime()) << row;
    ASSERT_EQ(a.channels.size(), b.channels.size()) << row;
    for (size_t i = 0; i < a.channels.size(); ++i) {
        const MD5Anim::sChannel& x = a.channels[i];
        const MD5Anim::sChannel& y = b.channels[i];
        EXPECT_EQ(x.joint, y.joint) << row;
        EXPECT_EQ(x.attribute, y.attribute) << row;
        EXPECT_EQ(x.startTime, y.startTime) << row;
        EXPECT_EQ(x.endTime, y.endTime) << row;
        EXPECT_EQ(x.frameRate, y.frameRate) << row;
        EXPECT_EQ(x.rangeFirst, y.rangeFirst) << row;
        EXPECT_EQ(x.rangeLast, y.rangeLast) << row;
        EXPECT_EQ(x.keys, y.keys) << row;
    }
}

// Keys are written with four decimals, eight to a line, each followed by a blank. Nine keys
// therefore make a full line and a line with one, and a channel without keys has no key line at
// all.
const char* const kSmallAnimText =
    "MD5Version 4\n"
    "commandline \"take 1\"\n"
    "\n"
    "numchannels 2\n"
    "\n"
    "channel 0 {\n"
    "        joint \"root\"\n"
    "        attribute \"x\"\n"
    "        starttime 0.500000\n"
    "        endtime 2.000000\n"
    "        framerate 24.000000\n"
    "\n"
    "        strings 0\n"
    "\n"
    "        range 3 11\n"
    "        keys 9\n"
    "                 1.0000 2.0000 3.0000 4.0000 5.0000 6.0000 7.0000 8.0000 \n"
    "                 -9.2500 \n"
    "}\n"
    "\n"
    "channel 1 {\n"
    "        joint \"arm\"\n"
    "        attribute \"yaw\"\n"
    "        starttime 1.000000\n"
    "        endtime 3.000000\n"
    "        framerate 30.000000\n"
    "\n"
    "        strings 0\n"
    "\n"
    "        range 0 0\n"
    "        keys 0\n"
    "}\n"
    "\n";

} // namespace

TEST_F(MD5Files, MeshIsWrittenLineByLine)
{
    ASSERT_TRUE(loader.saveModel(path("small.md5mesh").c_str(), smallMesh()));
    EXPECT_EQ(read(path("small.md5mesh")), kSmallMeshText);
}

TEST_F(MD5Files, MeshReadsBackAsWritten)
{
    MD5Mesh written = smallMesh();
    // The file stores nine matrix numbers, the upper 3x3 part. The fourth row and column must be
    // those of an identity matrix here, or the byte comparison after reading would fail.
    written.bones[0].matrix = {0.25f, -0.5f, 0.75f, 0, 1, 2, 3, 0, -4, 5, -6, 0, 0, 0, 0, 1};
    written.vertices.resize(2);
    written.vertices[1] = {0.125f, 1, 0, 2, {}};
    written.weights.resize(2);
    written.weights[1] = {1, 1, 0.5f, {7, 8, 9}};
    // Both weights of the second vertex now have bias 0.5, so its shares add up to 1.
    written.weights[0].bias = 0.5f;
    written.triangles[0].vertex[2] = 1;
    // Loading poses the vertices, so the written mesh needs the same step before its positions can
    // match.
    written.defaultPose();
    ASSERT_TRUE(loader.saveModel(path("a.md5mesh").c_str(), written));

    MD5Mesh read;
    ASSERT_TRUE(loader.loadModel(path("a.md5mesh").c_str(), read));
    expectSame(read, written, "round trip");
    EXPECT_EQ(read.bones[1].parentIndex, 0);
    // A bone without a parent gets the bone count as its parent index, here 2.
    EXPECT_EQ(read.bones[0].parentIndex, 2);
    EXPECT_EQ(read.vertices[1].position.y, 1.5f) << "posed by defaultPose on reading";
}

TEST_F(MD5Files, MeshReadingSkipsWhatIsNoKeyword)
{
    // Mesh number and count are ignored; unknown words between blocks too.
    write(path("m.md5mesh"), "stray MD5Version 3 numbones 1 bone 0 { name \"b\" bindpos 1 2 3 bindmat 1 0 0 0 1 0 0 0 1 }\n"
                             "nummeshes 7 mesh 5 { shader \"s\" numverts 0 numtris 0 numweights 0 } MD5version 9");
    // Starts from a filled mesh, so that what stays and what is replaced can be told apart.
    MD5Mesh mesh = smallMesh();
    ASSERT_TRUE(loader.loadModel(path("m.md5mesh").c_str(), mesh));
    // Keywords are case-sensitive: "MD5version 9" at the end is no keyword and does not override
    // the 3.
    EXPECT_EQ(mesh.version, 3);
    EXPECT_EQ(mesh.commandLine, "cmd") << "what the file does not name stays";
    ASSERT_EQ(mesh.bones.size(), 1u);
    EXPECT_EQ(mesh.bones[0].name, "b");
    EXPECT_EQ(mesh.bones[0].position.z, 3);
    EXPECT_EQ(mesh.shader, "s");
    // "numverts 0" empties the list that held one vertex before.
    EXPECT_TRUE(mesh.vertices.empty());

    // A bone block without a parent line keeps the parent the bone had.
    write(path("r.md5mesh"), "bone 1 { name \"arm\" bindpos 0 0 0 bindmat 1 0 0 0 1 0 0 0 1 }");
    MD5Mesh replaced = twoBones();
    replaced.bones[1].position = {5, 5, 5};
    ASSERT_TRUE(loader.loadModel(path("r.md5mesh").c_str(), replaced));
    EXPECT_EQ(replaced.bones[1].parent, "root");
    EXPECT_EQ(replaced.bones[1].parentIndex, 0);
    EXPECT_EQ(replaced.bones[1].position.x, 0) << "what the block names is replaced";
}

TEST_F(MD5Files, MeshWithoutBonesHasNoBoneBlocks)
{
    MD5Mesh mesh;
    ASSERT_TRUE(loader.saveModel(path("e.md5mesh").c_str(), mesh));
    const std::string text = read(path("e.md5mesh"));
    // rfind with position 0 can match at the very beginning alone, which makes this a test for a
    // prefix.
    EXPECT_EQ(text.rfind("MD5Version 0\ncommandline \"\"\nnumbones 0\nnummeshes 1\nmesh 0 { \n", 0), 0u) << text;
    MD5Mesh back;
    // "numbones 0" counts as a section, so even a mesh without bones is accepted on reading.
    EXPECT_TRUE(loader.loadModel(path("e.md5mesh").c_str(), back));
    EXPECT_TRUE(back.bones.empty());
}

TEST_F(MD5Files, AnimationIsWrittenLineByLine)
{
    MD5Anim anim;
    anim.version = 4;
    anim.commandLine = "take 1";
    anim.channels = {channel("root", MD5Anim::ATTRIB_X, 0.5f, 2, {1, 2, 3, 4, 5, 6, 7, 8, -9.25f}),
                     channel("arm", MD5Anim::ATTRIB_YAW, 1, 3, {})};
    anim.channels[0].frameRate = 24;
    anim.channels[0].rangeFirst = 3;
    anim.channels[0].rangeLast = 11;
    anim.channels[1].frameRate = 30;
    ASSERT_TRUE(loader.saveAnim(path("small.md5anim").c_str(), anim));
    EXPECT_EQ(read(path("small.md5anim")), kSmallAnimText);

    MD5Anim back;
    ASSERT_TRUE(loader.loadAnim(path("small.md5anim").c_str(), back));
    // The loader has already gathered the time span of the animation it read; the original needs
    // the same call before the two are compared.
    anim.precalc();
    expectSame(back, anim, "round trip");
    // The smallest start of 0.5 and 1, and the largest end of 2 and 3.
    EXPECT_EQ(back.getStartTime(), 0.5f);
    EXPECT_EQ(back.getEndTime(), 3);
}

TEST_F(MD5Files, AnimationWithoutChannelsEndsAfterItsCount)
{
    MD5Anim anim;
    ASSERT_TRUE(loader.saveAnim(path("e.md5anim").c_str(), anim));
    EXPECT_EQ(read(path("e.md5anim")), "MD5Version 0\ncommandline \"\"\n\nnumchannels 0\n\n");
}

TEST_F(MD5Files, RotationKeysAreDegreesInTheFile)
{
    // The two quoted strings have to be consumed, or "range" and "keys" would not be found where
    // they are expected.
    write(path("yaw.md5anim"),
          "numchannels 1 channel 0 { joint \"j\" attribute \"yaw\" starttime 0 endtime 1 framerate 24 "
          "strings 2 \"a\" \"b\" range 0 1 keys 2 90 -180 }");
    MD5Anim anim;
    ASSERT_TRUE(loader.loadAnim(path("yaw.md5anim").c_str(), anim));
    ASSERT_EQ(anim.channels.size(), 1u);
    EXPECT_EQ(anim.channels[0].stringsCount, 2);
    ASSERT_EQ(anim.channels[0].keys.size(), 2u);
    // Degrees become radians and a full turn is added: 90 gives 1.5707963 + 6.2831855, about
    // 7.853982. The expected value repeats the same float arithmetic, so equality is exact.
    EXPECT_EQ(anim.channels[0].keys[0], 90.0f * 0.017453292f + 6.2831855f);
    EXPECT_NEAR(anim.channels[0].keys[0], 1.5707963f + 6.2831855f, 1e-6f);
    EXPECT_EQ(anim.channels[0].keys[1], -180.0f * 0.017453292f + 6.2831855f);

    ASSERT_TRUE(loader.saveAnim(path("again.md5anim").c_str(), anim));
    const std::string text = read(path("again.md5anim"));
    // Saving converts back to degrees but keeps the added turn: 90 becomes 450 and -180 becomes
    // 180, the same angles one turn further on.
    EXPECT_NE(text.find("\n                 450.0000 180.0000 \n}"), std::string::npos) << text;
}

TEST_F(MD5Files, AttributeTexts)
{
    struct Case
    {
        const char* text;
        MD5Anim::eAttribute attribute;
    } cases[] = {
        {"x", MD5Anim::ATTRIB_X},         {"X", MD5Anim::ATTRIB_X},         {"y", MD5Anim::ATTRIB_Y},
        {"Y", MD5Anim::ATTRIB_Y},         {"z", MD5Anim::ATTRIB_Z},         {"Z", MD5Anim::ATTRIB_Z},
        {"yaw", MD5Anim::ATTRIB_YAW},     {"YAW", MD5Anim::ATTRIB_YAW},     {"pitch", MD5Anim::ATTRIB_PITCH},
        {"PITCH", MD5Anim::ATTRIB_PITCH}, {"roll", MD5Anim::ATTRIB_ROLL},   {"ROLL", MD5Anim::ATTRIB_ROLL},
        {"Yaw", MD5Anim::ATTRIB_UNKNOWN}, {"Pitch", MD5Anim::ATTRIB_UNKNOWN}, {"w", MD5Anim::ATTRIB_UNKNOWN},
        {"", MD5Anim::ATTRIB_UNKNOWN},
    };
    for (const Case& c : cases) {
        write(path("a.md5anim"), std::string("numchannels 1 channel 0 { joint \"j\" attribute \"") + c.text +
                                     "\" starttime 0 endtime 1 framerate 24 strings 0 range 0 1 keys 1 10 }");
        MD5Anim anim;
        ASSERT_TRUE(loader.loadAnim(path("a.md5anim").c_str(), anim)) << c.text;
        EXPECT_EQ(anim.channels[0].attribute, c.attribute) << c.text;
    }

    // An unknown attribute still writes a line, so the file reads back by position.
    MD5Anim unknown;
    unknown.channels = {channel("j", MD5Anim::ATTRIB_UNKNOWN, 0, 1, {5})};
    ASSERT_TRUE(loader.saveAnim(path("u.md5anim").c_str(), unknown));
    MD5Anim back;
    ASSERT_TRUE(loader.loadAnim(path("u.md5anim").c_str(), back));
    unknown.precalc();
    // The key 5 must come back as 5: an unknown attribute gets no conversion from degrees and no
    // added turn.
    expectSame(back, unknown, "unknown attribute");
}

TEST_F(MD5Files, PathsThatCannotBeUsed)
{
    MD5Mesh mesh = smallMesh();
    MD5Anim anim;
    anim.version = 5;
    EXPECT_FALSE(loader.loadModel(path("missing.md5mesh").c_str(), mesh));
    EXPECT_FALSE(loader.loadAnim(path("missing.md5anim").c_str(), anim));
    // A folder exists as a path but cannot be read as a file, so it must fail like a missing one.
    EXPECT_FALSE(loader.loadModel(mFolder.string().c_str(), mesh));
    // After three failed loads the targets still hold their old content.
    expectSame(mesh, smallMesh(), "missing file");
    EXPECT_EQ(anim.version, 5);
    // Saving does not create missing folders; it reports the failure.
    EXPECT_FALSE(loader.saveModel(path("no/such/folder.md5mesh").c_str(), mesh));
    EXPECT_FALSE(loader.saveAnim(path("no/such/folder.md5anim").c_str(), anim));
}

TEST_F(MD5Files, SavingDestinations)
{
    const MD5Mesh mesh = smallMesh();
    MD5Anim anim;
    anim.version = 10;
    // The lambdas fix the object to save and leave the path open, so both formats go through the
    // same helper.
    kelTest::expectSavingDestinations(
        [&](const std::string& file) { return loader.saveModel(file.c_str(), mesh); }, "small.md5mesh");
    kelTest::expectSavingDestinations(
        [&](const std::string& file) { return loader.saveAnim(file.c_str(), anim); }, "small.md5anim");
}

TEST_F(MD5Files, OddMeshesAreReadAsTheFileGivesThem)
{
    // Complete building blocks, so that a case differs from a good file in just the one thing it
    // is about.
    const std::string bone0 = "bone 0 { name \"a\" bindpos 1 2 3 bindmat 1 0 0 0 1 0 0 0 1 }\n";
    const std::string mesh1 = "mesh 0 { shader \"s\" numverts 1 verts 0 0 0 0 1 numtris 1 tri 0 0 0 0 "
                              "numweights 1 weight 0 0 1 0 0 0 }";
    struct Case
    {
        const char* name;
        std::string text;
        size_t bones, vertices, triangles, weights;
        // Takes plain functions, which works because the lambdas capture nothing. nullptr marks
        // cases where the counts say enough.
        void (*check)(const MD5Mesh& mesh, const char* name);
    } cases[] = {
        {"bone count taken as 16 bits", "numbones 65537 " + bone0 + mesh1, 1, 1, 1, 1, nullptr},
        {"negative bone count", "numbones -1 " + bone0 + mesh1, 65535, 1, 1, 1, nullptr},
        {"more bones than blocks", "numbones 50 " + bone0 + mesh1, 50, 1, 1, 1,
         [](const MD5Mesh& mesh, const char* name) {
             EXPECT_EQ(mesh.bones[0].name, "a") << name;
             // The count alone sizes the list, so bones without a block exist with an empty name.
             EXPECT_EQ(mesh.bones[49].name, "") << name;
         }},
        {"bone block beyond the count dropped",
         "numbones 1 bone 1 { name \"x\" bindpos 7 7 7 bindmat 1 0 0 0 1 0 0 0 1 parent \"a\" } " + bone0 + mesh1, 1,
         1, 1, 1,
         [](const MD5Mesh& mesh, const char* name) {
             // The dropped block still has to be read to its end, or the bone 0 block behind it
             // would be missed.
             EXPECT_EQ(mesh.bones[0].name, "a") << name;
             EXPECT_EQ(mesh.bones[0].position.x, 1) << name;
         }},
        {"bone index taken as 16 bits", "numbones 1 bone 65536 { name \"b\" bindpos 4 5 6 bindmat 1 0 0 0 1 0 0 0 1 }"
                                        + mesh1, 1, 1, 1, 1,
         [](const MD5Mesh& mesh, const char* name) { EXPECT_EQ(mesh.bones[0].name, "b") << name; }},
        {"vertex weights past the weights",
         "numbones 1 " + bone0 + "mesh 0 { shader \"s\" numverts 1 verts 0 0 0 0 2 numtris 0 numweights 1 "
                                 "weight 0 0 0.5 0 0 0 }", 1, 1, 0, 1,
         [](const MD5Mesh& mesh, const char* name) {
             // The count stays as the file gave it, though there is one weight. Posing must stop
             // at the end of the weight list.
             EXPECT_EQ(mesh.vertices[0].weightCount, 2) << name;
             // Bone z 3 with a zero offset and bias 0.5 gives 1.5.
             EXPECT_EQ(mesh.vertices[0].position.z, 1.5f) << name << ": posed from the weight there is";
         }},
        {"negative first weight",
         "numbones 1 " + bone0 + "mesh 0 { shader \"s\" numverts 1 verts 0 0 0 -1 1 numtris 0 numweights 1 "
                                 "weight 0 0 1 0 0 0 }", 1, 1, 0, 1,
         [](const MD5Mesh& mesh, const char* name) { EXPECT_EQ(mesh.vertices[0].firstWeight, 65535) << name; }},
        {"weight on a bone that is not there",
         "numbones 1 " + bone0 + "mesh 0 { shader \"s\" numverts 1 verts 0 0 0 0 1 numtris 0 numweights 1 "
                                 "weight 0 1 1 0 0 0 }", 1, 1, 0, 1,
         [](const MD5Mesh& mesh, const char* name) { EXPECT_EQ(mesh.vertices[0].position.x, 0) << name; }},
        {"triangle on a vertex that is not there",
         "numbones 1 " + bone0 + "mesh 0 { shader \"s\" numverts 1 verts 0 0 0 0 1 numtris 1 tri 0 0 1 70000 "
                                 "numweights 1 weight 0 0 1 0 0 0 }", 1, 1, 1, 1,
         [](const MD5Mesh& mesh, const char* name) {
             EXPECT_EQ(mesh.triangles[0].vertex[1], 1) << name;
             // 70000 - 65536 = 4464. Indices past the vertex list are kept as read and not
             // corrected, so code that uses triangles has to check them.
             EXPECT_EQ(mesh.triangles[0].vertex[2], 4464) << name;
         }},
        {"mesh without its closing brace", "numbones 1 " + bone0 + mesh1.substr(0, mesh1.size() - 2), 1, 1, 1, 1,
         [](const MD5Mesh& mesh, const char* name) { EXPECT_EQ(mesh.weights[0].bias, 1) << name; }},
        {"more vertices than the text holds", "numbones 1 " + bone0 + "mesh 0 { shader \"s\" numverts 9000 verts 0 "
                                              "0.5", 1, 9000, 0, 0,
         [](const MD5Mesh& mesh, const char* name) { EXPECT_EQ(mesh.vertices[0].u, 0.5f) << name; }},
        {"a byte that starts no token is a value", "numbones 1 bone 0 { name \"a\" bindpos \x80 2 3 bindmat 1 0 0 0 1 0 "
                                                   "0 0 1 }" + mesh1, 1, 1, 1, 1,
         [](const MD5Mesh& mesh, const char* name) {
             // The odd byte uses up the x value and reads as 0, so the 2 behind it still lands in
             // y. The blank after \x80 in the literal also ends the hex escape.
             EXPECT_EQ(mesh.bones[0].position.x, 0) << name;
             EXPECT_EQ(mesh.bones[0].position.y, 2) << name;
         }},
        {"bones dropped under the weights", "numbones 1 " + bone0 + mesh1 + " numbones 0", 0, 1, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        write(path("odd.md5mesh"), c.text);
        MD5Mesh mesh;
        ASSERT_TRUE(loader.loadModel(path("odd.md5mesh").c_str(), mesh)) << c.name;
        EXPECT_EQ(mesh.bones.size(), c.bones) << c.name;
        EXPECT_EQ(mesh.vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(mesh.triangles.size(), c.triangles) << c.name;
        EXPECT_EQ(mesh.weights.size(), c.weights) << c.name;
        if (c.check && !HasFatalFailure())
            c.check(mesh, c.name);
    }
}

TEST_F(MD5Files, TextsThatNameNoMeshOrAnimationAreRefused)
{
    // At least 1 MiB of unbalanced braces and quotes without a section: the reader has to get
    // through it without nesting deeper for each brace.
    std::string braces = "MD5Version 10\n";
    while (braces.size() < (1u << 20))
        braces += "{ } \"{\" } {{ \"\" ";
    // Twenty rounds ask for 1,310,700 bones and as many channels in total. The text is refused
    // although its last counts are 0, while a single "numbones 0" is accepted below.
    std::string toggles;
    for (int i = 0; i < 20; ++i)
        toggles += "numbones 65535 numbones 0 numchannels 65535 numchannels 0 ";
    struct Case
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"a version and then braces and quotes", braces},
        {"words that are no sections", "stray MD5Version 3 commandline \"x\" nummeshes 1 joints { }"},
        {"a version without a value", "MD5Version"},
        {"count lines that grow the arrays again and again", toggles},
    };
    for (const Case& c : cases) {
        write(path("none.md5mesh"), c.text);
        MD5Mesh mesh = smallMesh();
        // Some of these texts do name a version or a command line, yet a refusal must leave even
        // those untouched.
        const MD5Mesh before = mesh;
        EXPECT_FALSE(loader.loadModel(path("none.md5mesh").c_str(), mesh)) << c.name;
        expectSame(mesh, before, c.name);

        MD5Anim anim;
        anim.version = 2;
        anim.channels = {channel("keep", MD5Anim::ATTRIB_Z, 0, 1, {1, 2})};
        // Gives the animation a time span of 0 to 1, so that a refused load that reset it would
        // show.
        anim.precalc();
        const MD5Anim animBefore = anim;
        // The same file is offered to the animation reader: the keywords in the text decide, not
        // the file extension.
        EXPECT_FALSE(loader.loadAnim(path("none.md5mesh").c_str(), anim)) << c.name;
        expectSame(anim, animBefore, c.name);
    }
    // A count line alone names the model: an empty one is read as empty.
    write(path("empty.md5mesh"), "MD5Version 10 numbones 0");
    MD5Mesh mesh = smallMesh();
    EXPECT_TRUE(loader.loadModel(path("empty.md5mesh").c_str(), mesh));
    EXPECT_TRUE(mesh.bones.empty());
}

TEST_F(MD5Files, OddAnimationsAreReadAsTheFileGivesThem)
{
    // A channel up to its frame rate, so that a case can continue with its own strings, range and
    // keys.
    const std::string body = " { joint \"j\" attribute \"x\" starttime 0 endtime 1 framerate 24 ";
    const std::string channel0 = "channel 0" + body + "strings 0 range 0 0 keys 1 5 }";
    struct Case
    {
        const char* name;
        std::string text;
        size_t channels;
        void (*check)(const MD5Anim& anim, const char* name);
    } cases[] = {
        {"channel count taken as 16 bits", "numchannels 65537 " + channel0, 1, nullptr},
        {"more channels than blocks", "numchannels 50 " + channel0, 50,
         [](const MD5Anim& anim, const char* name) { EXPECT_EQ(anim.channels[49].joint, "") << name; }},
        {"channel block beyond the count dropped",
         "numchannels 1 channel 1 { joint \"x\" attribute \"y\" starttime 0 endtime 1 framerate 24 strings 0 "
         "range 0 0 keys 2 1 2 } " + channel0, 1,
         [](const MD5Anim& anim, const char* name) {
             EXPECT_EQ(anim.channels[0].joint, "j") << name;
             // The dropped channel has two keys of its own, which must not end up in channel 0.
             EXPECT_EQ(anim.channels[0].keys, std::vector<float>{5}) << name;
         }},
        {"strings beyond the text", "numchannels 1 channel 0" + body + "strings 60000 range 0 0 keys 0 }", 1,
         [](const MD5Anim& anim, const char* name) {
             EXPECT_EQ(anim.channels[0].joint, "j") << name;
             EXPECT_EQ(anim.channels[0].frameRate, 24) << name;
             // The text ends long before 60000 strings. The count is kept as read, and so are the
             // fields that came before it.
             EXPECT_EQ(anim.channels[0].stringsCount, 60000) << name;
         }},
        {"negative strings count", "numchannels 1 channel 0" + body + "strings -1 range 0 0 keys 0 }", 1,
         [](const MD5Anim& anim, const char* name) { EXPECT_EQ(anim.channels[0].stringsCount, 65535) << name; }},
        {"keys beyond the text", "numchannels 1 channel 0" + body + "strings 0 range 0 0 keys 40000 1 2 3 }", 1,
         [](const MD5Anim& anim, const char* name) {
             // The count sizes the key list even when the text holds three numbers. ASSERT
             // protects the index below; it leaves just this lambda.
             ASSERT_EQ(anim.channels[0].keys.size(), 40000u) << name;
             EXPECT_EQ(anim.channels[0].keys[2], 3) << name;
         }},
        {"last channel without its closing brace", "numchannels 1 channel 0" + body + "strings 0 range 0 0 keys 3 1 2 3",
         1,
         [](const MD5Anim& anim, const char* name) {
             EXPECT_EQ(anim.channels[0].keys, (std::vector<float>{1, 2, 3})) << name;
             // The time span is gathered even when the text ends inside the channel.
             EXPECT_EQ(anim.getEndTime(), 1) << name;
         }},
        {"channel cut short", "numchannels 1 channel 0" + body + "strings", 1,
         [](const MD5Anim& anim, const char* name) { EXPECT_EQ(anim.channels[0].frameRate, 24) << name; }},
    };
    for (const Case& c : cases) {
        write(path("odd.md5anim"), c.text);
        MD5Anim anim;
        ASSERT_TRUE(loader.loadAnim(path("odd.md5anim").c_str(), anim)) << c.name;
        ASSERT_EQ(anim.channels.size(), c.channels) << c.name;
        if (c.check)
            c.check(anim, c.name);
    }
}

// Cut after a whole token, a file reads into the object it was read into
// before as that object: what the cut text names is the same, and what it no
// longer names stays. Before its first section a cut file is refused.
TEST_F(MD5Files, AFileCutShortKeepsWhatItGave)
{
    // Tells whether a cut falls between tokens. In "MD5Version 10", length 10 and 11 are fine, but
    // 12 would leave "1" and change the value. An odd number of quotes before the cut means it
    // lies inside a string.
    const auto wholeTokenCut = [](const std::string& text, size_t length) {
        const auto blank = [](char c) { return c == ' ' || c == '\n'; };
        const bool inQuotes = std::count(text.begin(), text.begin() + length, '"') % 2 == 1;
        // The length checks come first, so length - 1 is not evaluated for an empty cut.
        return !inQuotes && (length == 0 || length == text.size() || blank(text[length]) || blank(text[length - 1]));
    };
    ASSERT_TRUE(loader.saveModel(path("m.md5mesh").c_str(), smallMesh()));
    const std::string meshText = read(path("m.md5mesh"));
    // The reference is the loaded mesh and not smallMesh(), because loading also poses the
    // vertices.
    MD5Mesh whole;
    ASSERT_TRUE(loader.loadModel(path("m.md5mesh").c_str(), whole));
    // From the end of the word "numbones" on, the text counts as a mesh, even with the number
    // itself cut off; the bones then stay as they were.
    const size_t firstMeshSection = meshText.find("numbones") + std::strlen("numbones");
    for (size_t length = 0; length <= meshText.size(); ++length) {
        if (!wholeTokenCut(meshText, length))
            continue;
        const std::string row = "mesh cut at " + std::to_string(length);
        write(path("cut.md5mesh"), meshText.substr(0, length));
        // Each cut starts from a full copy. If the text ends after "bindpos 1.000000", y and z
        // keep their 2 and 3 from that copy.
        MD5Mesh mesh = whole;
        EXPECT_EQ(loader.loadModel(path("cut.md5mesh").c_str(), mesh), length >= firstMeshSection) << row;
        expectSame(mesh, whole, row);
    }
    const std::string animText = kSmallAnimText;
    write(path("a.md5anim"), animText);
    MD5Anim wholeAnim;
    ASSERT_TRUE(loader.loadAnim(path("a.md5anim").c_str(), wholeAnim));
    // The same threshold for animations, at the end of the word "numchannels".
    const size_t firstAnimSection = animText.find("numchannels") + std::strlen("numchannels");
    for (size_t length = 0; length <= animText.size(); ++length) {
        if (!wholeTokenCut(animText, length))
            continue;
        const std::string row = "animation cut at " + std::to_string(length);
        write(path("cut.md5anim"), animText.substr(0, length));
        MD5Anim anim = wholeAnim;
        EXPECT_EQ(loader.loadAnim(path("cut.md5anim").c_str(), anim), length >= firstAnimSection) << row;
        expectSame(anim, wholeAnim, row);
    }

    // Into a new object, the file without its last brace is the whole file.
    write(path("cut.md5mesh"), meshText.substr(0, meshText.rfind('}')));
    MD5Mesh mesh;
    ASSERT_TRUE(loader.loadModel(path("cut.md5mesh").c_str(), mesh));
    expectSame(mesh, whole, "mesh without its last brace");
    write(path("cut.md5anim"), animText.substr(0, animText.rfind('}')));
    MD5Anim anim;
    ASSERT_TRUE(loader.loadAnim(path("cut.md5anim").c_str(), anim));
    expectSame(anim, wholeAnim, "animation without its last brace");
}
