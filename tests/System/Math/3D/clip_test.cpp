// Clipping closed polygon objects by boxes and frustums: what is kept, the cap
// that closes each cut, its facing, and that the result stays closed.
#include "boundingBox.h"
#include "boundingBoxAA.h"
#include "frustum.h"
#include "kelException.h"
#include "kelMath.h"
#include "polygonObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using Kel::cBoundingBoxAA;
using Kel::cMath;
using Polygon = PolygonObject::Polygon;

// The unit cube, each face wound so that its plane from the first three
// corners faces outwards.
PolygonObject unitCube()
{
    PolygonObject cube;
    cube.polygons = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, // bottom
        {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, // top
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, // front
        {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, // back
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, // left
        {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, // right
    };
    return cube;
}

// Compares component by component with a strict tolerance of 1e-5, because corners made by a cut
// are interpolated. A NaN component makes the result false.
bool near(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

// Every edge a -> b of one face is matched by exactly one edge b -> a of another.
void expectClosed(const PolygonObject& object, const char* what)
{
    // Neighbours are found by position, since the faces share no vertex indices. A missing or
    // wrongly wound neighbour leaves the count at 0, a duplicated one raises it to 2. An object
    // without polygons passes with no check at all, so callers test the number of faces first.
    for (size_t f = 0; f < object.polygons.size(); ++f) {
        const Polygon& face = object.polygons[f];
        for (size_t i = 0; i < face.size(); ++i) {
            const D3DXVECTOR3 &a = face[i], &b = face[(i + 1) % face.size()];
            int opposite = 0;
            for (size_t g = 0; g < object.polygons.size(); ++g) {
                const Polygon& other = object.polygons[g];
                for (size_t j = 0; j < other.size(); ++j)
                    if (g != f && near(other[j], b) && near(other[(j + 1) % other.size()], a))
                        ++opposite;
            }
            EXPECT_EQ(opposite, 1) << what << ": face " << f << " edge " << i;
        }
    }
}

D3DXVECTOR3 facing(const Polygon& polygon)
{
    D3DXPLANE plane;
    // The normal is the normalised cross product of the edges from corner 0 to corners 1 and 2, so
    // the first three corners must exist and not lie on one line. For the top face (1, 0, 0) x (1,
    // 1, 0) gives (0, 0, 1), upwards.
    D3DXPlaneFromPoints(&plane, &polygon[0], &polygon[1], &polygon[2]);
    return {plane.a, plane.b, plane.c};
}

TEST(cMathClip, BoxAroundTheCubeChangesNothing)
{
    PolygonObject cube = unitCube();
    cMath::clip(cBoundingBoxAA(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(2, 2, 2)), cube);
    ASSERT_EQ(cube.polygons.size(), 6u);
    const PolygonObject original = unitCube();
    for (size_t f = 0; f < 6; ++f) {
        ASSERT_EQ(cube.polygons[f].size(), 4u) << f;
        // Corners are compared as a set, which lets a clipped face start at another corner than
        // the original. The order ignored here is covered by the facing check below, which flips
        // if the winding does.
        for (const D3DXVECTOR3& corner : cube.polygons[f]) {
            bool found = false;
            for (const D3DXVECTOR3& o : original.polygons[f])
                found = found || near(corner, o);
            EXPECT_TRUE(found) << "face " << f;
        }
        EXPECT_TRUE(near(facing(cube.polygons[f]), facing(original.polygons[f]))) << "winding of face " << f;
    }
    expectClosed(cube, "unchanged cube");
}

TEST(cMathClip, LowerHalfBoxGivesFiveFacesAndAnOutwardCap)
{
    PolygonObject cube = unitCube();
    cMath::clip(cBoundingBoxAA(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(2, 2, 0.5f)), cube);
    // The cut at z = 0.5 removes the top, shortens the four sides and leaves the bottom alone;
    // with the cap that is 5 + 1 = 6 faces.
    ASSERT_EQ(cube.polygons.size(), 6u);
    for (size_t f = 0; f + 1 < cube.polygons.size(); ++f)
        for (const D3DXVECTOR3& corner : cube.polygons[f])
            EXPECT_LE(corner.z, 0.5f) << "face " << f;
    // Relies on the cap being appended after the surviving faces.
    const Polygon& cap = cube.polygons.back();
    ASSERT_EQ(cap.size(), 4u);
    for (const D3DXVECTOR3& corner : cap)
        EXPECT_NEAR(corner.z, 0.5f, 1e-6f);
    EXPECT_TRUE(near(facing(cap), D3DXVECTOR3(0, 0, 1))) << "the cap faces out of the kept part";
    expectClosed(cube, "halved cube");
}

TEST(cMathClip, TwoCutsGiveTwoCaps)
{
    PolygonObject cube = unitCube();
    cMath::clip(cBoundingBoxAA(D3DXVECTOR3(0.25f, -1, -1), D3DXVECTOR3(2, 2, 0.5f)), cube);
    // The planes x = 0.25 and z = 0.5 remove the left and top faces and add a cap each: 6 - 2 + 2
    // = 6. The object is closed only if the two caps also meet along the edge where both planes
    // cross.
    EXPECT_EQ(cube.polygons.size(), 6u);
    expectClosed(cube, "cube cut twice");
}

TEST(cMathClip, SinglePolygons)
{
    const cBoundingBoxAA box(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
    struct Case
    {
        const char* name;
        Polygon polygon;
        size_t polygons, corners;
    } cases[] = {
        {"triangle with one corner outside", {{0, 0, 0}, {2, 0, 0}, {0, 0.5f, 0}}, 1, 4},
        {"triangle wholly inside", {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}}, 1, 3},
        {"polygon wholly outside", {{3, 0, 0}, {4, 0, 0}, {4, 1, 0}}, 0, 0},
        {"two corners only", {{0, 0, 0}, {0.5f, 0, 0}}, 0, 0},
    };
    // The first triangle is cut by x = 1 at (1, 0, 0) and (1, 0.25, 0), giving four corners. The
    // cut meets a lone polygon in one segment, which spans no area, so no cap is added. Two
    // corners are dropped even though both lie inside the box.
    for (const Case& c : cases) {
        PolygonObject object;
        object.polygons = {c.polygon};
        cMath::clip(box, object);
        ASSERT_EQ(object.polygons.size(), c.polygons) << c.name;
        if (c.polygons) {
            EXPECT_EQ(object.polygons[0].size(), c.corners) << c.name;
        }
    }
    PolygonObject empty;
    cMath::clip(box, empty);
    EXPECT_TRUE(empty.polygons.empty());
}

Frustum frustumOf(const Kel::cBoundingBox& box, size_t planes, uint32_t mask)
{
    Frustum frustum;
    // The planes are copied in index order and the mask is set independently, so a caller can ask
    // for more planes than were copied.
    for (unsigned short i = 0; i < planes; ++i)
        frustum.planes.push_back(box.getPlane(i));
    frustum.activeMask = mask;
    return frustum;
}

TEST(cMathClip, FrustumKeepsItsInnerSide)
{
    const Kel::cBoundingBox box(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(2, 2, 0.5f));
    PolygonObject byFrustum = unitCube(), byBox = unitCube();
    cMath::clip(frustumOf(box, 6, 0x3F), byFrustum);
    cMath::clip(cBoundingBoxAA(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(2, 2, 0.5f)), byBox);
    ASSERT_EQ(byFrustum.polygons.size(), 6u);
    const Polygon& cap = byFrustum.polygons.back();
    for (const D3DXVECTOR3& corner : cap)
        EXPECT_NEAR(corner.z, 0.5f, 1e-6f);
    EXPECT_TRUE(near(facing(cap), D3DXVECTOR3(0, 0, 1)));
    expectClosed(byFrustum, "cube cut by a frustum");

    // Plane 0 is the z minimum: only bit count matters, not which bits.
    PolygonObject first = unitCube();
    cMath::clip(frustumOf(box, 6, 0x20), first);
    EXPECT_EQ(first.polygons.size(), 6u);
    PolygonObject none = unitCube();
    cMath::clip(frustumOf(box, 6, 0), none);
    EXPECT_EQ(none.polygons.size(), 6u);
}

TEST(cMathClip, MorePlanesInTheMaskThanTheFrustumHasThrows)
{
    const Kel::cBoundingBox box(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(2, 2, 0.5f));
    // Plane 4 of the box is its z maximum, the only one that cuts the cube.
    const Frustum frustum = frustumOf(box, 5, 0x3F);
    PolygonObject cube = unitCube();
    try {
        // Six mask bits meet five planes: planes 0 to 4 are applied first, then the request for a
        // sixth throws.
        cMath::clip(frustum, cube);
        FAIL() << "no exception";
    } catch (const Kel::Exception& e) {
        EXPECT_EQ(e.getNumber(), 0);
        const std::string text(e.getFullDescription().c_str());
        EXPECT_NE(text.find("Invalid Plane"), std::string::npos) << text;
        EXPECT_NE(text.find("Frustum::isActive"), std::string::npos) << text;
        // Ties the test to the position of the throw in frustum.h: adding or removing lines above
        // it there changes the number expected here.
        EXPECT_NE(text.find("\nLine: 83"), std::string::npos) << text;
        EXPECT_NE(text.find("frustum.h"), std::string::npos) << text;
    }
    // Clipping works in place without rollback. Plane 4 has already cut at z = 0.5, so five faces
    // and a cap remain; on an untouched cube the top face at z = 1 would fail the loop below.
    EXPECT_EQ(cube.polygons.size(), 6u) << "the planes already applied stay applied";
    for (size_t f = 0; f + 1 < cube.polygons.size(); ++f)
        for (const D3DXVECTOR3& corner : cube.polygons[f])
            EXPECT_LE(corner.z, 0.5f);
}

} // namespace
