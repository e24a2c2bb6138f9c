// Small meshes and channels made in the tests of the models.
#pragma once

#include "md5Anim.h"
#include "md5Mesh.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kel::md5Fixtures {


inline MD5Mesh::sBone bone(const char* name, const char* parent, D3DXVECTOR3 position)
{
    MD5Mesh::sBone b;
    b.name = name;
    b.parent = parent;
    b.position = position;
    return b;
}

inline MD5Anim::sChannel channel(const char* joint, MD5Anim::eAttribute attribute, float start, float end,
                          std::vector<float> keys)
{
    MD5Anim::sChannel c;
    c.joint = joint;
    c.attribute = attribute;
    c.startTime = start;
    c.endTime = end;
    c.keys = std::move(keys);
    return c;
}

// A root at (1, 2, 3) and an arm at (0, 1, 0) hanging from it.
inline MD5Mesh twoBones()
{
    MD5Mesh mesh;
    mesh.bones = {bone("root", "", {1, 2, 3}), bone("arm", "root", {0, 1, 0})};
    mesh.buildHierarchy();
    return mesh;
}

inline void expectMatrix(const D3DXMATRIX& actual, const float (&expected)[3][3], const char* row)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual.m[r][c], expected[r][c], 1e-6f) << row << " element " << r + 1 << c + 1;
}

} // namespace Kel::md5Fixtures
