// The intersection tests over tables of edge cases: touching, containment in
// one direction only, hits behind the origin, and degenerate shapes.
#include "boundingBox.h"
#include "boundingBoxAA.h"
#include "boundingCylinder.h"
#include "boundingSphere.h"
#include "boxRay.h"
#include "intersection.h"
#include "kelMath.h"
#include "obb.h"
#include "ray.h"
#include "rectRay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Kel;

struct Case
{
    const char* name;
    bool got, want;
};

// Taking the array by reference lets N be deduced, so rows can be added without keeping a count.
// EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
template <size_t N>
void expectCases(const Case (&cases)[N])
{
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

cOBB obbOf(D3DXVECTOR3 x, D3DXVECTOR3 y, D3DXVECTOR3 z, D3DXVECTOR3 centre)
{
    // The axes carry the half extents as their length: unit axes around (1, 1, 1) give a box from
    // 0 to 2. The fourth component is 0 for the axes, which are directions, and 1 for the centre,
    // a point.
    cOBB box;
    box.xaxis4() = D3DXVECTOR4(x, 0);
    box.yaxis4() = D3DXVECTOR4(y, 0);
    box.zaxis4() = D3DXVECTOR4(z, 0);
    box.origin4() = D3DXVECTOR4(centre, 1);
    return box;
}

float distanceOf(const cRay& ray, const D3DXPLANE& plane)
{
    sIntersection hit;
    // No caller expects this value, so a query that left the distance unwritten would show up. The
    // return value is dropped because the distance is checked for misses too.
    hit.distance = 99;
    cMath::intersects(ray, plane, &hit);
    return hit.distance;
}

TEST(cMathIntersects, RayAgainstPlaneSphereAndBox)
{
    cMath::init(true, true);
    const D3DXPLANE ground(0, 1, 0, 0);
    const cRay down(D3DXVECTOR3(0, 4, 0), D3DXVECTOR3(0, -2, 0));
    const cRay up(D3DXVECTOR3(0, 4, 0), D3DXVECTOR3(0, 2, 0));
    const cRay along(D3DXVECTOR3(0, 4, 0), D3DXVECTOR3(1, 0, 0));
    const cBoundingSphere sphere(D3DXVECTOR3(10, 0, 0), 2);
    const cBoundingBoxAA box(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
    // Sphere and box treat the direction differently. The sphere, spanning x = 8 to 12, is tested
    // against the whole line, so an origin at x = 20 pointing away still hits, while a box behind
    // the origin is a miss. A ray running exactly along a box edge counts, but one starting on the
    // near face does not.
    const Case cases[] = {
        {"ray down meets the ground", cMath::intersects(down, ground), true},
        {"ray pointing away", cMath::intersects(up, ground), false},
        {"ray parallel", cMath::intersects(along, ground), false},
        {"ray towards the sphere", cMath::intersects(cRay(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0)), sphere), true},
        {"sphere behind the origin still hit",
         cMath::intersects(cRay(D3DXVECTOR3(20, 0, 0), D3DXVECTOR3(1, 0, 0)), sphere), true},
        {"ray passing the sphere", cMath::intersects(cRay(D3DXVECTOR3(0, 3, 0), D3DXVECTOR3(1, 0, 0)), sphere), false},
        {"zero direction outside", cMath::intersects(cRay(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0)), sphere), false},
        {"ray into the box", cMath::intersects(cRay(D3DXVECTOR3(-5, 0, 0), D3DXVECTOR3(1, 0, 0)), box), true},
        {"box behind the origin", cMath::intersects(cRay(D3DXVECTOR3(5, 0, 0), D3DXVECTOR3(1, 0, 0)), box), false},
        {"ray grazing an edge", cMath::intersects(cRay(D3DXVECTOR3(-5, 1, 1), D3DXVECTOR3(1, 0, 0)), box), true},
        {"ray missing the box", cMath::intersects(cRay(D3DXVECTOR3(-5, 1.1f, 0), D3DXVECTOR3(1, 0, 0)), box), false},
        {"origin on a face is not inside",
         cMath::intersects(cRay(D3DXVECTOR3(-1, 0, 0), D3DXVECTOR3(1, 0, 0)), box), false},
    };
    expectCases(cases);

    // 4 + t * -2 = 0 gives t = 2, a multiple of the direction vector and not a length. A parallel
    // ray reports 0, so a distance of 0 alone does not tell contact from a miss.
    EXPECT_EQ(distanceOf(down, ground), 2.0f) << "in units of the direction";
    EXPECT_EQ(distanceOf(up, ground), -2.0f) << "pointing away reports a negative distance";
    EXPECT_EQ(distanceOf(along, ground), 0.0f);

    sIntersection hit;
    EXPECT_TRUE(cMath::intersects(cRay(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 0, 0)), sphere, &hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-5f);
    EXPECT_TRUE(cMath::intersects(cRay(D3DXVECTOR3(10.5f, 0, 0), D3DXVECTOR3(1, 0, 0)), sphere, &hit));
    EXPECT_EQ(hit.distance, 0.0f) << "origin inside the sphere";
    // From x = 20 the line meets the surface at -8 (x = 12) and at -12 (x = 8). The smaller
    // parameter is reported, which here is the point farther from the origin.
    EXPECT_TRUE(cMath::intersects(cRay(D3DXVECTOR3(20, 0, 0), D3DXVECTOR3(1, 0, 0)), sphere, &hit));
    EXPECT_NEAR(hit.distance, -12.0f, 1e-4f);

    EXPECT_TRUE(cMath::intersects(cRay(D3DXVECTOR3(0.5f, 0, 0), D3DXVECTOR3(1, 0, 0)), box, &hit));
    EXPECT_EQ(hit.distance, 0.0f) << "origin strictly inside the box";
    // The ray reaches x = -1 and y = -1 together after four steps, at the box edge through (-1,
    // -1, 0).
    EXPECT_TRUE(cMath::intersects(cRay(D3DXVECTOR3(-5, -5, 0), D3DXVECTOR3(1, 1, 0)), box, &hit));
    EXPECT_EQ(hit.distance, 4.0f) << "the nearest of two faces";
}

TEST(cMathIntersects, RayAgainstTriangle)
{
    const D3DXVECTOR3 k0(0, 0, 0), k1(1, 0, 0), k2(0, 1, 0);
    sTriangleIntersection hit;
    // The ray meets the triangle at (0.25, 0.5, 0), which is k0 + u * (k1 - k0) + v * (k2 - k0),
    // so u weighs k1 and v weighs k2. Seen from +z the corners run anticlockwise, and that is the
    // front side.
    EXPECT_TRUE(cMath::intersects(cRay(D3DXVECTOR3(0.25f, 0.5f, 1), D3DXVECTOR3(0, 0, -1)), k0, k1, k2, &hit));
    EXPECT_EQ(hit.t, 1.0f);
    EXPECT_EQ(hit.u, 0.25f);
    EXPECT_EQ(hit.v, 0.5f);
    EXPECT_EQ(hit.backFace, 0);
    // The ray still faces the front side, but its start has already passed the triangle. A caller
    // that wants hits ahead of the origin has to check t itself.
    EXPECT_TRUE(cMath::intersects(cRay(D3DXVECTOR3(0.25f, 0.25f, -1), D3DXVECTOR3(0, 0, -1)), k0, k1, k2, &hit));
    EXPECT_EQ(hit.t, -1.0f) << "a triangle behind the origin still counts";
    // The ray from behind is rejected for its direction although it passes through the inside. At
    // (0.75, 0.75) u and v are each below 1 but add up to 1.5, beyond the long edge.
    const Case cases[] = {
        {"seen from behind", cMath::intersects(cRay(D3DXVECTOR3(0.25f, 0.25f, -1), D3DXVECTOR3(0, 0, 1)), k0, k1, k2),
         false},
        {"outside the edge", cMath::intersects(cRay(D3DXVECTOR3(0.75f, 0.75f, 1), D3DXVECTOR3(0, 0, -1)), k0, k1, k2),
         false},
        {"parallel", cMath::intersects(cRay(D3DXVECTOR3(0.25f, 0.25f, 0), D3DXVECTOR3(1, 0, 0)), k0, k1, k2), false},
    };
    expectCases(cases);
}

TEST(cMathIntersects, PlanesAndLines)
{
    const cBoundingBoxAA box(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    D3DXVECTOR3 meeting(9, 9, 9);
    // Contact with a plane is one-sided. For x = 1 the box lies on the plane's negative side and
    // touching counts; for x = 0 it lies on the positive side and touching does not.
    const Case cases[] = {
        {"plane through the box", cMath::intersects(D3DXPLANE(1, 0, 0, -0.5f), box), true},
        {"plane touching a face", cMath::intersects(D3DXPLANE(1, 0, 0, -1), box), true},
        {"touching from outside the other way", cMath::intersects(D3DXPLANE(1, 0, 0, 0), box), false},
        {"plane beside the box", cMath::intersects(D3DXPLANE(1, 0, 0, 2), box), false},
        {"line across", cMath::intersects(D3DXPLANE(0, 0, 1, -2), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1), &meeting),
         true},
        {"line parallel", cMath::intersects(D3DXPLANE(0, 0, 1, -2), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 0)), false},
    };
    expectCases(cases);
    // z = 2 is reached at twice (1, 1, 1), past the second vector, so the search is not limited to
    // the stretch between the two. The starting 9s would expose an output left unwritten.
    EXPECT_EQ(meeting, D3DXVECTOR3(2, 2, 2));
}

TEST(cMathIntersects, SpheresAgainstVolumes)
{
    const cBoundingBoxAA aa(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 2, 2));
    const cBoundingBox general(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 2, 2));
    const cOBB obb = obbOf({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1});
    // The zero y axis makes this a rectangle in the xz plane. Dividing that axis by its length
    // yields no direction, so the rows with spheres over, above and beside it cover a special
    // case.
    const cOBB flat = obbOf({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0});
    const D3DXVECTOR3 triangle[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    // Corners on one line give a zero normal, so no plane is defined and the edges and corners
    // have to decide.
    const D3DXVECTOR3 collinear[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    auto s = [](float x, float y, float z, float r) { return cBoundingSphere(D3DXVECTOR3(x, y, z), r); };
    // Many rows sit close to a limit. A sphere at (3, 3, 3) is sqrt(3) = 1.73 from the corner (2,
    // 2, 2), so radius 1.7 misses. The triangle's long edge is x + y = 4: (2.5, 2.5) is 0.71
    // beyond it and hits with radius 1, (3, 3) is 1.41 beyond and misses. Exact contact counts
    // against a plane, another sphere or a point, but not against the general box.
    const Case cases[] = {
        {"sphere touching a plane", cMath::intersects(s(0, 2, 0, 2), D3DXPLANE(0, 1, 0, 0)), true},
        {"sphere above a plane", cMath::intersects(s(0, 2.1f, 0, 2), D3DXPLANE(0, 1, 0, 0)), false},
        {"sphere below a plane", cMath::intersects(s(0, -1, 0, 2), D3DXPLANE(0, 1, 0, 0)), true},
        {"sphere near a box corner", cMath::intersects(s(3, 3, 1, 1.5f), aa), true},
        {"sphere off a box corner", cMath::intersects(s(3, 3, 3, 1.7f), aa), false},
        {"sphere inside the box", cMath::intersects(s(1, 1, 1, 0.1f), aa), true},
        {"general box, touching a face does not meet", cMath::intersects(s(3, 1, 1, 1), general), false},
        {"general box, reaching into a face", cMath::intersects(s(2.9f, 1, 1, 1), general), true},
        {"general box, beyond a face", cMath::intersects(s(3.5f, 1, 1, 1), general), false},
        {"general box first", cMath::intersects(general, s(3.5f, 1, 1, 1)), false},
        {"oriented box, near a face", cMath::intersects(s(2.5f, 1, 1, 0.6f), obb), true},
        {"oriented box, beyond a face", cMath::intersects(s(2.5f, 1, 1, 0.4f), obb), false},
        {"flat oriented box, sphere over it", cMath::intersects(s(0, 0.5f, 0, 1), flat), true},
        {"flat oriented box, sphere above it", cMath::intersects(s(0, 1.5f, 0, 1), flat), false},
        {"flat oriented box, sphere beside it", cMath::intersects(s(3, 0, 0, 1), flat), false},
        {"spheres touching", cMath::intersects(s(0, 0, 0, 1), s(3, 0, 0, 2)), true},
        {"spheres apart", cMath::intersects(s(0, 0, 0, 1), s(3.01f, 0, 0, 2)), false},
        {"point on the sphere", cMath::intersects(s(0, 0, 0, 1), D3DXVECTOR3(0, 1, 0)), true},
        {"point off the sphere", cMath::intersects(s(0, 0, 0, 1), D3DXVECTOR3(0, 1.01f, 0)), false},
        {"triangle: over its inside", cMath::intersects(s(1, 1, 0.5f, 1), triangle), true},
        {"triangle: above its inside", cMath::intersects(s(1, 1, 1.5f, 1), triangle), false},
        {"triangle: around a corner", cMath::intersects(s(4.5f, 0, 0, 1), triangle), true},
        {"triangle: beside the long edge", cMath::intersects(s(2.5f, 2.5f, 0, 1), triangle), true},
        {"triangle: beyond the long edge", cMath::intersects(s(3, 3, 0, 1), triangle), false},
        {"triangle: beyond a corner in plane", cMath::intersects(s(-2, -2, 0, 1), triangle), false},
        {"collinear: sphere far off the line", cMath::intersects(s(1, 5, 0, 1), collinear), false},
        {"collinear: sphere on an edge", cMath::intersects(s(0.5f, 0.5f, 0, 1), collinear), true},
        {"collinear: sphere at a corner", cMath::intersects(s(2.5f, 0, 0, 1), collinear), true},
    };
    expectCases(cases);
}

TEST(cMathIntersects, BoxesAndPoints)
{
    const cBoundingBoxAA a(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    const cBoundingBox small(D3DXVECTOR3(0.4f, 0.4f, 0.4f), D3DXVECTOR3(0.6f, 0.6f, 0.6f));
    const cBoundingBox large(D3DXVECTOR3(-5, -5, -5), D3DXVECTOR3(5, 5, 5));
    const cBoundingBox overlapping(D3DXVECTOR3(0.5f, 0.5f, 0.5f), D3DXVECTOR3(2, 2, 2));
    // Where a general box takes part, a hit means that some corner of the second box lies inside
    // the first. Order therefore matters: large holds the corners of small, small holds none of
    // large. Aligned boxes that merely share a face do not meet, while a point on a face counts as
    // inside.
    const Case cases[] = {
        {"boxes sharing a face", cMath::intersects(a, cBoundingBoxAA(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(2, 1, 1))),
         false},
        {"boxes overlapping", cMath::intersects(a, cBoundingBoxAA(D3DXVECTOR3(0.9f, 0, 0), D3DXVECTOR3(2, 1, 1))),
         true},
        {"box inside box", cMath::intersects(a, cBoundingBoxAA(D3DXVECTOR3(0.2f, 0.2f, 0.2f), D3DXVECTOR3(0.3f, 0.3f, 0.3f))),
         true},
        {"small in large: corners of the small inside", cMath::intersects(large, small), true},
        {"small against large: no corner of the large inside", cMath::intersects(small, large), false},
        {"aligned box against a general one inside it", cMath::intersects(a, small), true},
        {"aligned box against a general one around it", cMath::intersects(a, large), false},
        {"general box against an aligned one inside it", cMath::intersects(large, a), true},
        {"point inside the general box", cMath::intersects(large, D3DXVECTOR3(5, 0, 0)), true},
        {"point outside the general box", cMath::intersects(large, D3DXVECTOR3(5.1f, 0, 0)), false},
        {"point on the aligned box", cMath::intersects(a, D3DXVECTOR3(1, 1, 0)), true},
        {"point off the aligned box", cMath::intersects(a, D3DXVECTOR3(1, 1.01f, 0)), false},
    };
    expectCases(cases);

    sIntersection hit;
    hit.distance = 5;
    EXPECT_TRUE(cMath::intersects(cBoundingBox(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1)), overlapping, &hit));
    EXPECT_EQ(hit.cornerMask, 1u << 6) << "only corner 6 (the minimum) of the second box is inside";
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_TRUE(cMath::intersects(a, overlapping, &hit));
    EXPECT_EQ(hit.cornerMask, 1u << 6);
    // Swapping the arguments makes the mask describe the aligned box, as it refers to corners of
    // the second one. Its maximum (1, 1, 1) lies within 0.5 to 2.
    EXPECT_TRUE(cMath::intersects(overlapping, a, &hit));
    EXPECT_EQ(hit.cornerMask, 1u << 4) << "corner 4 of an aligned box is its maximum";
    // hit still holds bit 4 from the call before, so the 0 shows that a miss clears the mask.
    EXPECT_FALSE(cMath::intersects(small, large, &hit));
    EXPECT_EQ(hit.cornerMask, 0);
}

TEST(cMathIntersects, Cylinders)
{
    const cBoundingCylinder c(D3DXVECTOR3(0, 0, 0), 2, 1);
    // The cylinder stands on y = 0 with height 2 and radius 1. Its base is included and its top is
    // not, so y = 0 is inside and y = 2 outside. For the near pair the distance of 2.9 is less
    // than the sum of the radii, 1 + 2.
    const Case cases[] = {
        {"inside", cMath::intersects(c, D3DXVECTOR3(0.5f, 1, 0.5f)), true},
        {"on the base", cMath::intersects(c, D3DXVECTOR3(0, 0, 0)), true},
        {"at the top", cMath::intersects(c, D3DXVECTOR3(0, 2, 0)), false},
        {"below the base", cMath::intersects(c, D3DXVECTOR3(0, -0.5f, 0)), false},
        {"outside the radius in z", cMath::intersects(c, D3DXVECTOR3(0, 1, 1.1f)), false},
        {"high but within radius", cMath::intersects(c, D3DXVECTOR3(0, 1.9f, 0.9f)), true},
        {"cylinders touching", cMath::intersects(c, cBoundingCylinder(D3DXVECTOR3(0, 50, 3), 1, 2)), false},
        {"cylinders near", cMath::intersects(c, cBoundingCylinder(D3DXVECTOR3(0, 0, 2.9f), 1, 2)), true},
    };
    expectCases(cases);
}

TEST(cMathIntersects, Beams)
{
    const cBoxRay box(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0, 1, 0), 1);
    const cRectRay rect(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0, 2, 0), D3DXVECTOR3(1, 0, 0), 10);
    const D3DXVECTOR3 inside[2] = {{0.5f, 0.5f, -3}, {5, 5, -3}};
    const D3DXVECTOR3 behind[2] = {{0, 0, 3}, {0.1f, 0, 1}};
    const D3DXVECTOR3 tall[2] = {{0, 1.5f, -3}, {0, 1.8f, -4}};
    const D3DXVECTOR3 far[2] = {{0, 0, -11}, {0, 0, -12}};
    const cBoundingBoxAA ahead(D3DXVECTOR3(-0.5f, -0.5f, -5), D3DXVECTOR3(0.5f, 0.5f, -4));
    const cBoundingBoxAA aside(D3DXVECTOR3(3, -0.5f, -5), D3DXVECTOR3(4, 0.5f, -4));
    // The square beam reaches 1 to each side of its axis, limit included. The rectangular one has
    // half sizes 2 up and 1 left and length 10, so points at y = 1.5 and 1.8 miss the first and
    // hit the second, and z = -11 is out of reach. One point inside is enough, whatever the others
    // do.
    const Case cases[] = {
        {"point in the square beam", cMath::intersects(box, D3DXVECTOR3(1, -1, -5)), true},
        {"point beside the square beam", cMath::intersects(box, D3DXVECTOR3(1.1f, 0, -5)), false},
        {"point behind the square beam", cMath::intersects(box, D3DXVECTOR3(0, 0, 5)), false},
        {"square beam, a point inside", cMath::intersects(box, inside, 2), true},
        {"square beam, nothing in front", cMath::intersects(box, behind, 2), false},
        {"square beam, all above", cMath::intersects(box, tall, 2), false},
        {"square beam, box ahead", cMath::intersects(box, ahead), true},
        {"square beam, box aside", cMath::intersects(box, aside), false},
        {"rectangular beam, taller than the square", cMath::intersects(rect, tall, 2), true},
        {"rectangular beam, beyond its length", cMath::intersects(rect, far, 2), false},
        {"rectangular beam, nothing in front", cMath::intersects(rect, behind, 2), false},
        {"rectangular beam, box ahead", cMath::intersects(rect, ahead), true},
        {"rectangular beam, general box ahead",
         cMath::intersects(rect, cBoundingBox(D3DXVECTOR3(-0.5f, -0.5f, -5), D3DXVECTOR3(0.5f, 0.5f, -4))), true},
        {"rectangular beam, box aside", cMath::intersects(rect, aside), false},
    };
    expectCases(cases);
}

TEST(cMathPointInTriangle, EdgesAndTolerance)
{
    const D3DXVECTOR3 corners[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    // Tolerance widens the edges: (1, -0.01) is 0.01 outside the bottom edge, refused at 0 and
    // accepted at 0.02. The point at z = 7 passes because its height above the plane is ignored,
    // so a caller has to check that itself.
    const Case cases[] = {
        {"inside", cMath::pointInTriangle(D3DXVECTOR3(0.5f, 0.5f, 0), corners, 0), true},
        {"on an edge", cMath::pointInTriangle(D3DXVECTOR3(1, 0, 0), corners, 0), true},
        {"just outside", cMath::pointInTriangle(D3DXVECTOR3(1, -0.01f, 0), corners, 0), false},
        {"just outside within tolerance", cMath::pointInTriangle(D3DXVECTOR3(1, -0.01f, 0), corners, 0.02f), true},
        {"off the plane is not tested", cMath::pointInTriangle(D3DXVECTOR3(0.5f, 0.5f, 7), corners, 0), true},
        {"beyond the long edge", cMath::pointInTriangle(D3DXVECTOR3(1.5f, 1.5f, 0), corners, 0), false},
    };
    expectCases(cases);
}

} // namespace
