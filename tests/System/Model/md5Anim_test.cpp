/*
 * Runs animation channels against a two-bone mesh and checks the key values, the time span and the
 * resulting pose. connectBones ties channels to bones by name and has to come before
 * playAnimation, which writes the current key values into the bone attributes and derives matrices
 * and positions from them. The time span is separate: precalc gathers it from the channels.
 */
#include "md5Fixtures.h"

#include <limits>

using namespace Kel;
using namespace Kel::md5Fixtures;

TEST(MD5Anim, KeyValuesAtTimes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float start, end;
        std::vector<float> keys;
        float time;
        float expected;
    } cases[] = {
        {"at the start", 0, 4, {1, 2, 3, 4}, 0, 0},
        {"at the end", 0, 4, {1, 2, 3, 4}, 4, 0},
        {"before the start", 0, 4, {1, 2, 3, 4}, -1, 0},
        {"index 0.75", 0, 4, {1, 2, 3, 4}, 1, 1},
        {"index 1.75", 0, 4, {1, 2, 3, 4}, 2, 2},
        {"index 3.25", 0, 4, {1, 2, 3, 4}, 3.5f, 4},
        {"one key just after the start", 0, 4, {7}, 0.001f, 7},
        {"one key just before the end", 0, 4, {7}, 3.999f, 7},
        {"no keys", 0, 4, {}, 2, 0},
        {"short channel, index below 0", 0, 0.5f, {10, 20, 30, 40}, 0.1f, 10},
        {"time no number", 0, 4, {1, 2, 3, 4}, nan, 1},
    };
    for (const Case& c : cases) {
        MD5Mesh mesh = twoBones();
        MD5Anim anim;
        anim.channels = {channel("arm", MD5Anim::ATTRIB_Y, c.start, c.end, c.keys)};
        anim.connectBones(mesh);
        anim.playAnimation(mesh, c.time);
        EXPECT_EQ(mesh.bones[1].attrib[MD5Anim::ATTRIB_Y], c.expected) << c.name;
    }
}

TEST(MD5Anim, PrecalcSpansTheChannels)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<float, float>> spans;
        float start, end;
    } cases[] = {
        {"no channels", {}, 0, 0},
        {"two channels", {{1, 5}, {2, 3}}, 1, 5},
        {"starts at 9999.9 or later", {{10000, 20000}}, 9999.9f, 20000},
        {"ends before 0", {{-5, -1}}, -5, 0},
    };
    for (const Case& c : cases) {
        MD5Anim anim;
        for (auto [start, end] : c.spans)
            anim.channels.push_back(channel("j", MD5Anim::ATTRIB_X, start, end, {}));
        anim.precalc();
        EXPECT_EQ(anim.getStartTime(), c.start) << c.name;
        EXPECT_EQ(anim.getEndTime(), c.end) << c.name;
        EXPECT_EQ(anim.getDuration(), c.end - c.start) << c.name;
    }
}

TEST(MD5Anim, PosesTwoBonesAtATime)
{
    const float quarter = 1.5707964f;
    MD5Mesh mesh = twoBones();
    MD5Anim anim;
    anim.channels = {channel("root", MD5Anim::ATTRIB_YAW, 0, 10, {quarter}),
                     channel("arm", MD5Anim::ATTRIB_ROLL, 0, 10, {quarter}),
                     channel("arm", MD5Anim::ATTRIB_X, 0, 10, {50}),
                     channel("nobody", MD5Anim::ATTRIB_PITCH, 0, 10, {quarter}),
                     channel("arm", MD5Anim::ATTRIB_UNKNOWN, 0, 10, {quarter})};
    anim.connectBones(mesh);
    // No bone is called "nobody", so the index is the bone count, one past the last bone.
    EXPECT_EQ(anim.channels[3].bone, 2);

    // Root: RotationZ(90°) × RotationX(-90°), element 33 negated. Arm: the
    // root's matrix × RotationX(90°). Worked out by hand on the row vectors.
    const float rootPosed[3][3] = {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}};
    const float armPosed[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    // With the angles at 0, the fixed -90° turn about x remains, and the arm takes over the root's
    // matrix.
    const float rootAtRest[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    const float armAtRest[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    struct Case
    {
        const char* name;
        float time;
        const float (&root)[3][3];
        const float (&arm)[3][3];
    } cases[] = {
        {"inside the channels", 5, rootPosed, armPosed},
        {"posed again", 5, rootPosed, armPosed},
        {"after the channels", 10, rootAtRest, armAtRest},
    };
    for (const Case& c : cases) {
        anim.playAnimation(mesh, c.time);
        expectMatrix(mesh.bones[0].matrix, c.root, c.name);
        expectMatrix(mesh.bones[1].matrix, c.arm, c.name);
        const D3DXVECTOR3& root = mesh.bones[0].posedPosition;
        const D3DXVECTOR3& arm = mesh.bones[1].posedPosition;
        EXPECT_EQ(root.x, 1) << c.name;
        EXPECT_EQ(root.y, 2) << c.name;
        EXPECT_EQ(root.z, 3) << c.name;
        // (1, 2, 3) + (0, 1, 0): neither the root's turn nor the arm's x key of 50 enters the
        // position.
        EXPECT_EQ(arm.x, 1) << c.name;
        EXPECT_EQ(arm.y, 3) << c.name;
        EXPECT_EQ(arm.z, 3) << c.name;
        EXPECT_EQ(mesh.bones[1].position.y, 1) << c.name << ": the bind position stays";
        // The root's pitch staying 0 also shows that the unmatched channel reached no bone.
        for (int a = 0; a < 6; ++a)
            EXPECT_EQ(mesh.bones[0].attrib[a], a == MD5Anim::ATTRIB_YAW && c.time < 10 ? quarter : 0)
                << c.name << " attribute " << a;
    }
    EXPECT_EQ(mesh.bones[0].matrix._44, 1);
}
