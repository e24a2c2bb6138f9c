// Corner and plane numbering, sorting and transforms of the bounding volumes,
// the SSE forms against the plain ones, and the conversions between boxes.
#include "boundingBox.h"
#include "boundingBoxAA.h"
#include "boundingCylinder.h"
#include "boundingSphere.h"
#include "kelMath.h"
#include "obb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace Kel;

// Drops w without dividing by it, which is enough for the corners passed here, whose w is 1.
D3DXVECTOR3 v3(const D3DXVECTOR4& v)
{
    return {v.x, v.y, v.z};
}

// Meant for results that went through rounding, such as rotated corners. Values that come out
// exact, and pairs of forms that must round alike, are compared with EXPECT_EQ instead.
void expectNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want, const char* what, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Orders points by x, then y, then z, so that two corner lists numbered differently can be
// compared as sets. It works on a copy, and the caller's list keeps its order.
std::vector<D3DXVECTOR3> sorted(std::vector<D3DXVECTOR3> points)
{
    std::sort(points.begin(), points.end(), [](const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    });
    return points;
}

// The entries are written by hand because the sine of a rounded pi would leave tiny terms off the
// diagonal and spoil the exact comparisons. (x, y, z) becomes (-x, -y, z), which reverses the
// order in x and y and keeps it in z.
D3DXMATRIX rotationZ180()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = -1;
    m._22 = -1;
    return m;
}

TEST(cBoundingBoxAA, SortsOnSetAndOnlyOnCorrect)
{
    cBoundingBoxAA box(D3DXVECTOR3(1, 5, -1), D3DXVECTOR3(-1, 2, 3));
    EXPECT_EQ(box.min4(), D3DXVECTOR4(-1, 2, -1, 1));
    EXPECT_EQ(box.max4(), D3DXVECTOR4(1, 5, 3, 1));
    // The six floats are pairs by axis, 4 and 3 for x, 2 and 1 for y, 0 and -1 for z, and each
    // pair is sorted on its own.
    box.setMinMax(4, 3, 2, 1, 0, -1);
    EXPECT_EQ(box.min3(), D3DXVECTOR3(3, 1, -1));
    EXPECT_EQ(box.max3(), D3DXVECTOR3(4, 2, 0));

    box.setMinMax(D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(2, 3, 4));
    // min (1, 1, 1) becomes (-1, -1, 1) and max (2, 3, 4) becomes (-2, -3, 4), so x and y are the
    // wrong way round until correctMinMax is called.
    box.transform(rotationZ180());
    EXPECT_GT(box.min4().x, box.max4().x) << "transform does not re-sort";
    EXPECT_GT(box.min4().y, box.max4().y);
    box.correctMinMax();
    EXPECT_EQ(box.min3(), D3DXVECTOR3(-2, -3, 1));
    EXPECT_EQ(box.max3(), D3DXVECTOR3(-1, -1, 4));

    EXPECT_EQ(cBoundingBoxAA().min4(), D3DXVECTOR4(0, 0, 0, 1));
}

TEST(cBoundingBoxAA, CornersPlanesAndMeasures)
{
    cBoundingBoxAA box;
    box.setMinMax(D3DXVECTOR4(1, 2, 3, 7), D3DXVECTOR4(4, 6, 8, 9));
    const D3DXVECTOR3 corners[8] = {{1, 2, 3}, {1, 6, 3}, {4, 6, 3}, {4, 2, 3},
                                    {4, 6, 8}, {1, 6, 8}, {1, 2, 8}, {4, 2, 8}};
    D3DXVECTOR3 edges[8];
    D3DXVECTOR4 edges4[8];
    box.extractEdges(edges);
    box.extractEdges(edges4);
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(box.getCorner(i), corners[i]) << i;
        EXPECT_EQ(edges[i], corners[i]) << i;
        EXPECT_EQ(edges4[i], D3DXVECTOR4(corners[i], 1)) << i;
        // Corner 0 is the min vector and corner 4 the max, and getCorner4 hands them back with the
        // w they were set with, 7 and 9. The other six get w 1, while extractEdges writes 1 for
        // all eight.
        const float w = i == 0 ? 7.0f : (i == 4 ? 9.0f : 1.0f);
        EXPECT_EQ(box.getCorner4(i), D3DXVECTOR4(corners[i], w)) << i;
    }
    // An index past the last corner gives the origin with w 1.
    EXPECT_EQ(box.getCorner4(8), D3DXVECTOR4(0, 0, 0, 1));

    // Normals point outwards, so points inside are negative: the centre (2.5, 4, 5.5) gives -4 + 2
    // = -2 on plane 0. cBoundingBox uses the opposite sign and another order, so plane indices and
    // side tests cannot be carried over between the classes.
    const D3DXPLANE planes[6] = {{0, -1, 0, 2}, {0, 1, 0, -6}, {-1, 0, 0, 1},
                                 {1, 0, 0, -4}, {0, 0, -1, 3}, {0, 0, 1, -8}};
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(box.getPlane(i), planes[i]) << i;

    EXPECT_EQ(box.getVolume(), 3.0f * 4.0f * 5.0f);
    EXPECT_EQ(box.getCenter(), D3DXVECTOR3(2.5f, 4, 5.5f));
    EXPECT_EQ(box.getSize(), D3DXVECTOR3(3, 4, 5));
    // The base lies in x and y: its position is the min corner's (1, 2), and the z size of 5 has
    // no part in it.
    const cRectangle base = box.getBaseRect();
    EXPECT_EQ(base.getPosition(), D3DXVECTOR2(1, 2));
    EXPECT_EQ(base.getDimension(), D3DXVECTOR2(3, 4));
}

TEST(cBoundingBoxAA, PlaneSides)
{
    const cBoundingBoxAA box(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    struct Case
    {
        const char* name;
        D3DXPLANE plane;
        PlaneSide want;
    } cases[] = {
        {"touching on one face", {1, 0, 0, -1}, PLANE_SPANNING},
        {"touching from the other side", {-1, 0, 0, 0}, PLANE_SPANNING},
        {"through the middle", {0, 1, 0, -0.5f}, PLANE_SPANNING},
        {"wholly behind", {1, 0, 0, -2}, PLANE_BEHIND},
        {"wholly in front", {1, 0, 0, 1}, PLANE_FRONT},
        {"diagonal in front", {-0.577f, -0.577f, -0.577f, 2}, PLANE_FRONT},
    };
    // Touching counts as spanning: for {1, 0, 0, -1} the corner distances run from -1 to 0. In the
    // diagonal case the nearest corner, (1, 1, 1), still gives 2 - 3 * 0.577 = 0.269, so the box
    // is in front.
    for (const Case& c : cases)
        EXPECT_EQ(box.getPlaneSide(c.plane), c.want) << c.name;
}

TEST(cBoundingBoxAA, SseFormsMatchPlainOnes)
{
    cBoundingBoxAA box(D3DXVECTOR3(-1, 2, -3), D3DXVECTOR3(4, 5, 6));
    // alignas(16) provides the address that aligned SSE stores need; a plain array of float
    // vectors does not promise it.
    alignas(16) D3DXVECTOR4 sse[8];
    box.extractEdges_sse(sse);
    // Bit 0 of the index is x, bit 1 y, bit 2 z.
    for (int i = 0; i < 8; ++i) {
        // Index 5 is binary 101: x and z from max, y from min, hence (4, 2, 6). extractEdges has
        // min x, max y and max z at index 5, so an index is valid only for the form that filled
        // the array.
        const D3DXVECTOR4 want((i & 1) ? 4.0f : -1.0f, (i & 2) ? 5.0f : 2.0f, (i & 4) ? 6.0f : -3.0f, 1.0f);
        EXPECT_EQ(sse[i], want) << i;
    }

    // A box that transform left unsorted still gives its own eight corners.
    box.transform(rotationZ180());
    box.extractEdges_sse(sse);
    std::vector<D3DXVECTOR3> fromSse;
    for (const D3DXVECTOR4& c : sse)
        fromSse.push_back(v3(c));
    // The plain form runs on a sorted copy and the SSE form on the unsorted box. Both must give
    // the same eight points, so they are sorted before they are compared.
    cBoundingBoxAA corrected = box;
    corrected.correctMinMax();
    std::vector<D3DXVECTOR3> plain(8);
    corrected.extractEdges(plain.data());
    EXPECT_EQ(sorted(fromSse), sorted(plain));

    // The fixed seed gives the same points on every run, and both boxes get each of them. w is
    // random too, so a form that let it into min or max would fail the check for 1 below.
    std::mt19937 engine(11);
    std::uniform_real_distribution<float> range(-10, 10);
    cBoundingBoxAA a, b;
    for (int i = 0; i < 100; ++i) {
        const D3DXVECTOR4 p(range(engine), range(engine), range(engine), range(engine));
        a.addPoint(p);
        b.addPoint_sse(p);
    }
    EXPECT_EQ(a.min4(), b.min4());
    EXPECT_EQ(a.max4(), b.max4());
    EXPECT_EQ(a.min4().w, 1.0f) << "w is not a coordinate";

    cBoundingBoxAA sum(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    // Each axis is widened separately: x takes the new min, y the new max, and z stays 0 to 1
    // because the added box is flat at 0.5.
    sum += cBoundingBoxAA(D3DXVECTOR3(-1, 0.5f, 0.5f), D3DXVECTOR3(0.5f, 3, 0.5f));
    EXPECT_EQ(sum.min3(), D3DXVECTOR3(-1, 0, 0));
    EXPECT_EQ(sum.max3(), D3DXVECTOR3(1, 3, 1));
}

// Gives a box with half-lengths 1, 2 and 3, turned about a slanted axis and shifted, so that
// mixed-up axes or components change the result. The axes have w 0 and the origin w 1, so the
// matrix's translation row moves the origin alone.
cOBB rotatedBox()
{
    D3DXMATRIX rotation;
    const D3DXVECTOR3 axis(1, 2, 3);
    D3DXMatrixRotationAxis(&rotation, &axis, 0.7f);
    cOBB box;
    box.xaxis4() = D3DXVECTOR4(1, 0, 0, 0);
    box.yaxis4() = D3DXVECTOR4(0, 2, 0, 0);
    box.zaxis4() = D3DXVECTOR4(0, 0, 3, 0);
    box.origin4() = D3DXVECTOR4(0, 0, 0, 1);
    // The translation goes in after D3DXMatrixRotationAxis, which fills the whole matrix and would
    // wipe it.
    rotation._41 = 5;
    rotation._42 = -1;
    rotation._43 = 2;
    box.transform(rotation);
    return box;
}

TEST(cOBB, CornersMatchTheGeneralBoxNumbering)
{
    cOBB box;
    box.xaxis4() = D3DXVECTOR4(1, 0, 0, 0);
    box.yaxis4() = D3DXVECTOR4(0, 2, 0, 0);
    box.zaxis4() = D3DXVECTOR4(0, 0, 3, 0);
    box.origin4() = D3DXVECTOR4(1, 1, 1, 1);
    // The same box given by its ends: the origin (1, 1, 1) less and plus the half-lengths 1, 2, 3.
    const cBoundingBox general(D3DXVECTOR3(0, -1, -2), D3DXVECTOR3(2, 3, 4));
    D3DXVECTOR3 corners[8];
    D3DXVECTOR4 corners4[8];
    alignas(16) D3DXVECTOR4 sse[8];
    box.extractEdges(corners);
    box.extractEdges(corners4);
    box.extractEdges_sse(sse);
    for (unsigned short i = 0; i < 8; ++i) {
        EXPECT_EQ(corners[i], general.getCorner(i)) << i;
        EXPECT_EQ(corners4[i], D3DXVECTOR4(general.getCorner(i), 1)) << i;
        // Here the SSE form numbers the corners like the plain one, unlike the two forms of
        // cBoundingBoxAA.
        EXPECT_EQ(sse[i], corners4[i]) << i;
    }
    EXPECT_EQ(box.min3(), D3DXVECTOR3(0, -1, -2));
    EXPECT_EQ(box.max4(), D3DXVECTOR4(2, 3, 4, 1));
    EXPECT_EQ(box.size3(), D3DXVECTOR3(2, 4, 6));
    // ext4 holds the half-lengths with w 0, as for a direction, where size3 gives the full
    // lengths.
    EXPECT_EQ(box.ext4(), D3DXVECTOR4(1, 2, 3, 0));
    box.move(D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(box.origin4(), D3DXVECTOR4(2, 1, 1, 1));
}

TEST(cOBB, EnclosingBoxAndTransformsAgree)
{
    const cOBB box = rotatedBox();
    D3DXVECTOR3 corners[8];
    box.extractEdges(corners);
    D3DXVECTOR3 lo = corners[0], hi = corners[0];
    for (const D3DXVECTOR3& c : corners) {
        // The expected box is found the slow way, as the lowest and highest of the eight corners
        // on each axis.
        lo = D3DXVECTOR3(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
        hi = D3DXVECTOR3(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
    }
    D3DXVECTOR3 min, max;
    box.toAABB(min, max);
    expectNear(min, lo, "toAABB min");
    expectNear(max, hi, "toAABB max");
    D3DXVECTOR4 min4, max4, minSse, maxSse, ext4, extSse;
    box.toAABB(min4, max4);
    box.toAABB_sse(minSse, maxSse);
    box.aabbExt4(ext4);
    box.aabbExt4_sse(extSse);
    // Equality is exact, so both forms must round alike. Reordering the additions in one of them
    // can break this even if the results stay close.
    EXPECT_EQ(min4, minSse);
    EXPECT_EQ(max4, maxSse);
    EXPECT_EQ(ext4, extSse);
    EXPECT_EQ(min4.w, 1.0f);

    cBoundingBoxAA aa, aaSse;
    cMath::convert(aa, box);
    cMath::convert_sse(aaSse, box);
    EXPECT_EQ(aa.min4(), min4);
    EXPECT_EQ(aaSse.max4(), maxSse);

    D3DXMATRIX m;
    D3DXMatrixRotationY(&m, 1.1f);
    m._41 = 3;
    cOBB moved;
    // This form writes to moved and leaves box as it was, which matters below: corners was taken
    // from box before, and box is transformed again.
    box.transform(moved, m);
    D3DXVECTOR3 movedCorners[8], transformed[8];
    moved.extractEdges(movedCorners);
    box.transformEdges(transformed, m);
    alignas(16) D3DXVECTOR4 transformedSse[8];
    box.transformEdges_sse(transformedSse, m);
    for (int i = 0; i < 8; ++i) {
        D3DXVECTOR3 direct;
        D3DXVec3TransformCoord(&direct, &corners[i], &m);
        expectNear(transformed[i], direct, "transformEdges", 1e-4f);
        // transformEdges has to match transforming the box and then extracting its corners
        // exactly. Against each corner transformed by itself a tolerance is allowed, because there
        // the sums are rounded in another order.
        EXPECT_EQ(transformed[i], movedCorners[i]) << i;
        EXPECT_EQ(v3(transformedSse[i]), movedCorners[i]) << i;
    }
    cOBB inPlace = box;
    inPlace.transform(m);
    EXPECT_EQ(inPlace.origin4(), moved.origin4());

    alignas(16) D3DXMATRIX matrix;
    D3DXMatrixIdentity(&matrix);
    // The returned box is the matrix's own memory, with the origin in the fourth row, so 8 lands
    // in _42. Such a view must not be used after its matrix is gone.
    cOBB::fromMatrix(matrix).origin4() = D3DXVECTOR4(7, 8, 9, 1);
    EXPECT_EQ(matrix._42, 8.0f) << "fromMatrix is a view";
}

TEST(cBoundingBox, ExtentsPlanesAndCorners)
{
    // y is passed as 6 and 2; the constructor sorts it, as the extents below show.
    const cBoundingBox box(D3DXVECTOR3(1, 6, 3), D3DXVECTOR3(4, 2, 8));
    // Normals point inwards, so inside is positive: at the centre plane 0 gives 5.5 - 3 = 2.5 and
    // plane 5 gives -4 + 6 = 2.
    const D3DXPLANE planes[6] = {{0, 0, 1, -3}, {1, 0, 0, -1}, {-1, 0, 0, 4},
                                 {0, 1, 0, -2}, {0, 0, -1, 8}, {0, -1, 0, 6}};
    const D3DXVECTOR3 corners[8] = {{4, 6, 8}, {4, 6, 3}, {1, 6, 3}, {1, 6, 8},
                                    {4, 2, 8}, {4, 2, 3}, {1, 2, 3}, {1, 2, 8}};
    for (unsigned short i = 0; i < 6; ++i)
        EXPECT_EQ(box.getPlane(i), planes[i]) << i;
    for (unsigned short i = 0; i < 8; ++i)
        EXPECT_EQ(box.getCorner(i), corners[i]) << i;
    D3DXVECTOR3 min, max;
    box.getExtents(min, max);
    EXPECT_EQ(min, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(max, D3DXVECTOR3(4, 6, 8));
    EXPECT_EQ(box.getCenter(), D3DXVECTOR3(2.5f, 4, 5.5f));
    EXPECT_EQ(box.getSize(), D3DXVECTOR3(3, 4, 5));

    cBoundingBox none(false);
    // Without points the pointer form leaves min above max, at FLT_MAX and -FLT_MAX, so callers
    // cannot take the extents for a real box. The vector form, tried below with an empty list,
    // keeps the old box instead.
    none.computeAxisAligned(nullptr, 0);
    none.getExtents(min, max);
    EXPECT_EQ(min, D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(max, D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX));

    cBoundingBox zero;
    EXPECT_EQ(zero.getPlane(3), D3DXPLANE(0, 0, 0, 0));
    zero.computeAxisAligned(std::vector<D3DXVECTOR3>{});
    EXPECT_EQ(zero.getCorner(0), D3DXVECTOR3(0, 0, 0)) << "an empty list changes nothing";

    cBoundingBox sum(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    sum += cBoundingBox(D3DXVECTOR3(-2, 0, 0), D3DXVECTOR3(0, 5, 0.5f));
    sum.getExtents(min, max);
    EXPECT_EQ(min, D3DXVECTOR3(-2, 0, 0));
    EXPECT_EQ(max, D3DXVECTOR3(1, 5, 1));
}

TEST(cBoundingBox, TransformsCarryPlanesAlong)
{
    cBoundingBox box(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
    D3DXMATRIX m;
    D3DXMatrixRotationY(&m, 0.6f);
    m._41 = 10;
    box.transform(m);
    // Every corner lies on three planes and in front of the other three.
    for (unsigned short c = 0; c < 8; ++c) {
        int onPlane = 0;
        for (unsigned short p = 0; p < 6; ++p) {
            const float d = D3DXPlaneDotCoord(&box.getPlane(p), &box.getCorner(c));
            // The small negative bound allows for rounding on the three planes that the corner
            // lies on, where the exact distance would be 0.
            EXPECT_GT(d, -1e-4f) << "corner " << c << " plane " << p;
            onPlane += std::fabs(d) < 1e-4f ? 1 : 0;
        }
        EXPECT_EQ(onPlane, 3) << c;
    }
    const D3DXVECTOR3 centre(10, 0, 0);
    // The cube's centre moves to the translation (10, 0, 0) and stays 1 away from the face, which
    // holds only if the transformed normal still has unit length.
    EXPECT_NEAR(D3DXPlaneDotCoord(&box.getPlane(0), &centre), 1.0f, 1e-5f);

    float minX, maxX, minY, maxY, minZ, maxZ;
    box.getExtents(minX, maxX, minY, maxY, minZ, maxZ);
    // Turned by 0.6, the cube reaches cos 0.6 + sin 0.6 = 1.39 either way in x, so about 8.61 to
    // 11.39. This call comes after the plane checks because it replaces the turned planes.
    EXPECT_LT(minX, 9.0f);
    EXPECT_GT(maxX, 11.0f);
    EXPECT_EQ(box.getPlane(1).a, 1.0f) << "getExtents makes the box axis-aligned";

    D3DXMATRIX singular;
    // The 16 floats from _11 on are the whole matrix. It has no inverse, and the planes are then
    // expected to be zero rather than hold infinities or NaN.
    std::fill(&singular._11, &singular._11 + 16, 0.0f);
    cBoundingBox flat(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    flat.transform(singular);
    for (unsigned short p = 0; p < 6; ++p)
        EXPECT_EQ(flat.getPlane(p), D3DXPLANE(0, 0, 0, 0)) << "singular transform, plane " << p;

    D3DXMATRIX projection;
    D3DXMatrixIdentity(&projection);
    projection._14 = 1; // w = x + 1
    cBoundingBox projected(D3DXVECTOR3(1, 2, 2), D3DXVECTOR3(3, 4, 4));
    projected.transformAndProject(projection);
    // Corner 0 is the max corner (3, 4, 4); its w is 3 + 1 = 4, and dividing gives (0.75, 1, 1).
    expectNear(projected.getCorner(0), D3DXVECTOR3(0.75f, 1, 1), "projected corner 0");
}

TEST(cBoundingBox, UnitySpace)
{
    struct Case
    {
        const char* name;
        D3DXVECTOR3 a, b;
        bool want;
    } cases[] = {
        {"all x at or beyond 1", {1, -5, -5}, {3, 5, 5}, false},
        {"all z at or below -1", {-5, -5, -7}, {5, 5, -1}, false},
        {"all y beyond 1", {0, 2, 0}, {0.5f, 3, 0.5f}, false},
        {"reaching in on every axis", {-3, 0.5f, -0.99f}, {-0.5f, 4, 3}, true},
        {"enclosing the cube", {-5, -5, -5}, {5, 5, 5}, true},
    };
    // The cube runs from -1 to 1 on each axis, and a box that merely touches a face from outside
    // does not count as in it. The enclosing box has no corner inside the cube and still must give
    // true, so testing corners one by one would not do.
    for (const Case& c : cases)
        EXPECT_EQ(cBoundingBox(c.a, c.b).isInUnitySpace(), c.want) << c.name;
}

TEST(cMathConvert, GeneralBoxToOrientedBox)
{
    const cBoundingBox box(D3DXVECTOR3(-1, -2, -3), D3DXVECTOR3(1, 2, 3));
    cOBB obb;
    // The centre becomes the origin and half of each size an axis: sizes 2, 4 and 6 give 1, 2 and
    // 3.
    cMath::convert(obb, box);
    EXPECT_EQ(obb.xaxis4(), D3DXVECTOR4(1, 0, 0, 0));
    EXPECT_EQ(obb.yaxis4(), D3DXVECTOR4(0, 2, 0, 0));
    EXPECT_EQ(obb.zaxis4(), D3DXVECTOR4(0, 0, 3, 0));
    EXPECT_EQ(obb.origin4(), D3DXVECTOR4(0, 0, 0, 1));

    // A transformed box keeps its orientation.
    cBoundingBox turned = box;
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, 0.5f);
    turned.transform(m);
    cMath::convert(obb, turned);
    D3DXVECTOR3 corners[8];
    obb.extractEdges(corners);
    // Corners are compared index by index, so the conversion must keep the numbering as well as
    // the shape.
    for (unsigned short i = 0; i < 8; ++i)
        expectNear(corners[i], turned.getCorner(i), "turned corner");
}

TEST(BoundingSphereAndCylinder, TransformMovesOnlyTheCentre)
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._41 = 1;
    m._44 = 2; // no division by w
    cBoundingSphere sphere(D3DXVECTOR3(1, 2, 3), 4);
    sphere.transform(m);
    // x is 1 + 1 = 2. Dividing by the w of 2 would have given (1, 1, 1.5).
    EXPECT_EQ(sphere.getCenter(), D3DXVECTOR3(2, 2, 3));
    EXPECT_EQ(sphere.getRadius(), 4.0f);
    cBoundingCylinder cylinder(D3DXVECTOR3(0, 0, 0), 5, 6);
    cylinder.transform(m);
    EXPECT_EQ(cylinder.getBaseLocation(), D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(cylinder.getHeight(), 5.0f);
    EXPECT_EQ(cylinder.getRadius(), 6.0f);
    cylinder.setHeight(1);
    cylinder.setRadius(2);
    cylinder.setBaseLocation(D3DXVECTOR3(3, 3, 3));
    EXPECT_EQ(cylinder.getHeight(), 1.0f);
    EXPECT_EQ(cylinder.getRadius(), 2.0f);
    EXPECT_EQ(cylinder.getBaseLocation(), D3DXVECTOR3(3, 3, 3));
}

} // namespace
