// Rays and beams: construction, growth by points, and the hit test's point,
// corner, extent and SSE forms against each other.
#include "boundingBox.h"
#include "boundingBoxAA.h"
#include "boxRay.h"
#include "obb.h"
#include "ray.h"
#include "rectRay.h"
#include "rectRayHitTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace Kel;

void expectNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

TEST(cRay, PointsAlongTheDirectionAsGiven)
{
    const cRay defaults;
    EXPECT_EQ(defaults.getOrigin(), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(defaults.getDirection(), D3DXVECTOR3(0, 0, 1));
    cRay ray(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0, 2, 0));
    // The direction keeps its given length: 2 + 1.5 * 2 = 5. The parameter is a multiple of it and
    // may be negative, as the operator form shows with 2 - 2 = 0.
    EXPECT_EQ(ray.getPoint(1.5f), D3DXVECTOR3(1, 5, 3));
    EXPECT_EQ(ray * -1.0f, D3DXVECTOR3(1, 0, 3));

    cBoxRay box;
    EXPECT_EQ(box.getSize(), 0.0f);
    EXPECT_EQ(box.getUp(), D3DXVECTOR3(0, 0, 0));
    box.setOrigin(D3DXVECTOR3(1, 1, 1));
    box.translate(D3DXVECTOR3(1, 0, -1));
    EXPECT_EQ(box.getOrigin(), D3DXVECTOR3(2, 1, 0));
}

TEST(cRectRay, SetSplitsVectorsIntoUnitAndHalfSize)
{
    const cRectRay defaults;
    EXPECT_EQ(defaults.getUpNrm(), D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(defaults.getLeftNrm(), D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(defaults.getRayLen(), 2.1267647e37f);
    EXPECT_EQ(defaults.getArea(), 4.0f);

    cRectRay ray;
    ray.set(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0, 4, 0), D3DXVECTOR3(2, 0, 0));
    // Each side vector is split into a length and a unit vector: (0, 4, 0) becomes 4 and (0, 1,
    // 0). The lengths are half sizes, so the area is (2 * 4) * (2 * 2) = 32.
    EXPECT_EQ(ray.getSizeUp(), 4.0f);
    EXPECT_EQ(ray.getUpNrm(), D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(ray.getSizeLeft(), 2.0f);
    EXPECT_EQ(ray.getLeft(), D3DXVECTOR3(2, 0, 0));
    EXPECT_EQ(ray.getArea(), 32.0f);
    EXPECT_EQ(ray.getRayLen(), 2.1267647e37f) << "the four-vector set keeps the length";
    ray.set(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0, 4, 0), D3DXVECTOR3(2, 0, 0), 50);
    EXPECT_EQ(ray.getRayLen(), 50.0f);
}

// The direction has length 2, yet the beam length of 10 is a plain distance: the hit test below
// refuses points from z = -11 on.
cRectRay unitBeam()
{
    // Along -z, half sizes 1, length 10.
    return cRectRay(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, -2), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, 0, 0), 10);
}

TEST(cRectRay, AddPointGrowsOrRecentres)
{
    cRectRay keep = unitBeam();
    // Without recentring the half size grows to the point's distance from the axis, so the beam
    // widens on the opposite side as well. The sign is dropped: -4 along left gives 4.
    keep.addPoint(D3DXVECTOR3(0, 3, -5), false);
    EXPECT_EQ(keep.getSizeUp(), 3.0f);
    EXPECT_EQ(keep.getSizeLeft(), 1.0f);
    EXPECT_EQ(keep.getOrigin(), D3DXVECTOR3(0, 0, 0));
    keep.addPoint(D3DXVECTOR3(-4, 0, -5), false);
    EXPECT_EQ(keep.getSizeLeft(), 4.0f);

    cRectRay centred = unitBeam();
    // With recentring the span -1 to 1 stretches only to 3: half of its width 4 is the new size,
    // and its middle, 1, is the shift. In the second call the left span -3 to 1 moves the origin
    // to -1.
    centred.addPoint(D3DXVECTOR3(0, 3, -5), true);
    EXPECT_EQ(centred.getSizeUp(), 2.0f);
    expectNear(centred.getOrigin(), D3DXVECTOR3(0, 1, 0), "moved one unit up");
    centred.addPoint(D3DXVECTOR3(-3, 1, -5), true);
    EXPECT_EQ(centred.getSizeLeft(), 2.0f);
    expectNear(centred.getOrigin(), D3DXVECTOR3(-1.0f, 1, 0), "moved along minus left");
}

TEST(cRectRay, BlowUpEnclosesPointSets)
{
    const D3DXVECTOR3 points[3] = {{0, 5, -1}, {3, 1, -2}, {-1, 2, -9}};
    cRectRay centred = unitBeam();
    cRectRay::sBlowUp state;
    // blowUpInit seeds the extremes with the beam's own edges, which is where upLowest = -1 comes
    // from. The static add calls widen only the state, and blowUpFinish writes the result to the
    // beam, so the three steps must keep this order.
    centred.blowUpInit(state);
    cRectRay::blowUpAddPoints(state, points, 3);
    EXPECT_EQ(state.upHighest, 5.0f);
    EXPECT_EQ(state.upLowest, -1.0f);
    EXPECT_EQ(state.leftHighest, 3.0f);
    EXPECT_EQ(state.leftLowest, -1.0f);
    centred.blowUpFinish(state, true);
    EXPECT_EQ(centred.getSizeUp(), 3.0f);
    EXPECT_EQ(centred.getSizeLeft(), 2.0f);
    expectNear(centred.getOrigin(), D3DXVECTOR3(1, 2, 0), "centred on the points");

    cRectRay kept = unitBeam();
    kept.blowUpInit(state);
    cRectRay::blowUpAddPoint(state, points[0]);
    cRectRay::blowUpAddPoint(state, points[1]);
    // Keeping the origin takes the larger distance on each axis, 5 and 3, where recentring took
    // half the span.
    kept.blowUpFinish(state, false);
    EXPECT_EQ(kept.getSizeUp(), 5.0f);
    EXPECT_EQ(kept.getSizeLeft(), 3.0f);
    EXPECT_EQ(kept.getOrigin(), D3DXVECTOR3(0, 0, 0));
}

TEST(cRectRayHitTest, PointListsAreRejectedOnlyBeyondOneSide)
{
    alignas(16) const cRectRayHitTest test(unitBeam());
    struct Case
    {
        const char* name;
        std::vector<D3DXVECTOR3> points;
        bool want;
    } cases[] = {
        {"one point inside", {{5, 5, -3}, {0.5f, 0.5f, -3}}, true},
        {"all beyond the left half size", {{1.5f, 0, -3}, {2, 5, -4}}, false},
        {"all beyond the other side", {{-1.5f, 0, -3}, {-2, -5, -4}}, false},
        {"all above", {{0, 1.5f, -3}, {0, 3, -1}}, false},
        {"all beyond the length", {{0, 0, -11}, {0.1f, 0, -20}}, false},
        {"straddling the beam", {{-3, 0, -3}, {3, 0, -3}}, true},
        {"behind the origin", {{0, 0, 3}}, true},
        {"none", {}, false},
    };
    // A list is rejected when all its points lie beyond the same side, so a pair at x = -3 and 3
    // counts although neither is inside. The origin is no limit here: a point behind it passes,
    // unlike in cMath::intersects with a cRectRay. The empty list must give a miss without being
    // read, since data() may then be null.
    for (const Case& c : cases)
        EXPECT_EQ(test.intersects(c.points.data(), unsigned(c.points.size())), c.want) << c.name;
}

TEST(cRectRayHitTest, BoxFormsAgree)
{
    const cRectRay beam(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, -1, 0.5f), D3DXVECTOR3(0.3f, 0.2f, -0.2f),
                        D3DXVECTOR3(0, 1.5f, 3), 20);
    alignas(16) const cRectRayHitTest test(beam);
    // The fixed seed repeats the boxes within one build. The distribution and the order in which
    // constructor arguments draw numbers depend on library and compiler, so index i may mean
    // another box elsewhere.
    std::mt19937 engine(21);
    std::uniform_real_distribution<float> position(-20, 20), extent(0.1f, 4);
    int hits = 0;
    for (int i = 0; i < 500; ++i) {
        const D3DXVECTOR3 lo(position(engine), position(engine), position(engine));
        const D3DXVECTOR3 hi = lo + D3DXVECTOR3(extent(engine), extent(engine), extent(engine));
        const cBoundingBoxAA aa(lo, hi);
        const cBoundingBox general(lo, hi);
        // The corner form is the reference for the other four, which get the same box as aligned
        // extremes or as a centre with half extents.
        const bool byCorners = test.intersects(general);
        EXPECT_EQ(test.intersects(aa), byCorners) << i;
        EXPECT_EQ(test.intersects_sse(aa), byCorners) << i;

        cOBB obb;
        obb.xaxis4() = D3DXVECTOR4((hi.x - lo.x) * 0.5f, 0, 0, 0);
        obb.yaxis4() = D3DXVECTOR4(0, (hi.y - lo.y) * 0.5f, 0, 0);
        obb.zaxis4() = D3DXVECTOR4(0, 0, (hi.z - lo.z) * 0.5f, 0);
        obb.origin4() = D3DXVECTOR4((lo + hi) * 0.5f, 1);
        EXPECT_EQ(test.intersects(obb), byCorners) << i;
        EXPECT_EQ(test.intersects_sse(obb), byCorners) << i;
        hits += byCorners ? 1 : 0;
    }
    // Agreement would prove little if all boxes hit or all missed, so each outcome has to occur
    // more than ten times in the 500.
    EXPECT_GT(hits, 10);
    EXPECT_LT(hits, 490);
}

} // namespace
