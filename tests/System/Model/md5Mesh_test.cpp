/*
 * Checks how a mesh resolves bone names to indices and weighs its default vertex positions. A
 * lookup that finds nothing returns the bone count, which is also what a root stores as its
 * parent, so telling a real bone from a miss is a matter of range.
 */
#include "md5Fixtures.h"

using namespace Kel;
using namespace Kel::md5Fixtures;

TEST(MD5Mesh, BoneLookupByExactName)
{
    const MD5Mesh mesh = twoBones();
    EXPECT_EQ(mesh.getBoneCount(), 2);
    EXPECT_EQ(mesh.getBoneIndex("arm"), 1);
    EXPECT_EQ(mesh.getBoneIndex("Arm"), 2);
    EXPECT_EQ(mesh.getBoneIndex("hand"), 2);
    EXPECT_EQ(mesh.isValidBoneIndex(mesh.getBoneIndex("hand")), 0);
    EXPECT_EQ(mesh.isValidBoneIndex(1), 1);
    EXPECT_EQ(mesh.bones[0].parentIndex, 2) << "a root's parent index is the bone count";
    EXPECT_EQ(mesh.bones[1].parentIndex, 0);
}

TEST(MD5Mesh, HierarchyTakesTheFirstBoneOfEachName)
{
    MD5Mesh mesh;
    mesh.bones = {bone("root", "", {}), bone("arm", "root", {}), bone("arm", "arm", {}), bone("", "missing", {}),
                  bone("leaf", "", {})};
    mesh.buildHierarchy();
    // An empty parent name is looked up like any other, so bones 0 and 4 get bone 3, whose name is
    // empty. The second arm finds the first at 1, and "missing" gives the count, 5.
    const uint16_t expected[] = {3, 0, 1, 5, 3};
    for (size_t i = 0; i < mesh.bones.size(); ++i) {
        EXPECT_EQ(mesh.bones[i].parentIndex, expected[i]) << "bone " << i;
        EXPECT_EQ(mesh.bones[i].parentIndex, mesh.getBoneIndex(mesh.bones[i].parent)) << "bone " << i;
    }
}

TEST(MD5Mesh, DefaultPoseWeighsBonePositions)
{
    MD5Mesh mesh;
    mesh.bones = {bone("a", "", {0, 0, 0}), bone("b", "", {2, 4, 6})};
    mesh.weights.resize(2);
    mesh.weights[0].bone = 0;
    mesh.weights[0].bias = 0.5f;
    mesh.weights[0].offset = {100, 100, 100};
    mesh.weights[1].bone = 1;
    mesh.weights[1].bias = 0.5f;
    mesh.vertices.resize(2);
    mesh.vertices[0].weightCount = 2;
    // Points past the weights: only the weight that exists counts.
    mesh.vertices[1].firstWeight = 1;
    mesh.vertices[1].weightCount = 5;
    mesh.defaultPose();
    // 0.5 * (0, 0, 0) + 0.5 * (2, 4, 6) = (1, 2, 3); the offset of 100 plays no part.
    EXPECT_EQ(mesh.vertices[0].position.x, 1);
    EXPECT_EQ(mesh.vertices[0].position.y, 2);
    EXPECT_EQ(mesh.vertices[0].position.z, 3);
    EXPECT_EQ(mesh.vertices[1].position.z, 3);
}
