// The curve's tangents, values, directions and length, and its clamped ends.
#include "splineCR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Kel::cSplineCR;

namespace {

// Three points one unit apart on the x axis, so every expected number can be worked out in a
// single coordinate.
cSplineCR line()
{
    cSplineCR s;
    s.addValue({0, 0, 0});
    s.addValue({1, 0, 0});
    s.addValue({2, 0, 0});
    return s;
}

// No two neighbouring stretches are parallel here, so the direction really changes along the
// curve.
cSplineCR bent()
{
    cSplineCR s;
    for (const D3DXVECTOR3& p : {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 2, 0), D3DXVECTOR3(3, 3, 1),
                                 D3DXVECTOR3(4, 1, 2), D3DXVECTOR3(6, 0, 0)})
        s.addValue(p);
    return s;
}

void expectVector(const D3DXVECTOR3& v, float x, float y, float z, const char* what)
{
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

TEST(SplineCR, BasisMatrix)
{
    // The cubic Hermite basis: the rows go from t cubed down to the constant, the columns are the
    // two end points and then the two end tangents.
    const float expected[16] = {2, -2, 1, 1, -3, 3, -2, -1, 0, 0, 1, 0, 1, 0, 0, 0};
    const D3DXMATRIX& m = cSplineCR::getCoeffMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i / 4][i % 4], expected[i]) << i;
    // Comparing addresses proves that the getter hands out the shared static matrix and not a
    // copy.
    EXPECT_EQ(&m, &cSplineCR::mCoeffs);
}

TEST(SplineCR, StraightLine)
{
    cSplineCR s = line();
    ASSERT_EQ(s.getNumPoints(), 3);
    // An inner tangent is half the distance between its neighbours, (2 - 0) / 2 = 1. An end has
    // one neighbour, so it gets (1 - 0) / 2 = 0.5.
    expectVector(s.getTangent(0u), 0.5f, 0, 0, "tangent 0");
    expectVector(s.getTangent(1u), 1, 0, 0, "tangent 1");
    expectVector(s.getTangent(2u), 0.5f, 0, 0, "tangent 2");
    expectVector(s.interpolate(0.5f), 1, 0, 0, "t 0.5");
    // With two segments, t 0.25 is halfway through segment 0. The points give 0.5 * 0 + 0.5 * 1,
    // the tangents 0.125 * 0.5 - 0.125 * 1, together 0.4375.
    expectVector(s.interpolate(0.25f), 0.4375f, 0, 0, "t 0.25");
    expectVector(s.interpolate(1.0f), 2, 0, 0, "t 1");
    expectVector(s.interpolate(0u, 1.0f), 1, 0, 0, "segment 0 at 1");
    // One step is a single chord from 0 to 2; no steps give length 0.
    EXPECT_FLOAT_EQ(s.approximateLength(1), 2.0f);
    EXPECT_FLOAT_EQ(s.approximateLength(0), 0.0f);
    EXPECT_NEAR(s.approximateLength(100), 2.0f, 1e-4f);
    expectVector(cSplineCR::interpolate(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0.5f, 0, 0), D3DXVECTOR3(1, 0, 0),
                                        D3DXVECTOR3(1, 0, 0), 0.5f),
                 0.4375f, 0, 0, "static form");
}

TEST(SplineCR, ClosedCurveSharesItsEndTangent)
{
    cSplineCR s;
    for (const D3DXVECTOR3& p : {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(1, 1, 0),
                                 D3DXVECTOR3(0, 0, 0)})
        s.addValue(p);
    // The last point equals the first, so the tangent there spans the seam: half of (1, 0, 0) -
    // (1, 1, 0).
    expectVector(s.getTangent(0u), 0, -0.5f, 0, "first");
    EXPECT_EQ(s.getTangent(0u), s.getTangent(3u));
}

TEST(SplineCR, PointsAndTangentsBySetting)
{
    cSplineCR s = line();
    s.setAutoCalculate(false);
    s.updatePoint(1, D3DXVECTOR3(1, 1, 0));
    expectVector(s.getTangent(1u), 1, 0, 0, "kept without auto-calculation");
    s.recalcTangents();
    // Half of the moved point (1, 1, 0) minus the first point.
    expectVector(s.getTangent(0u), 0.5f, 0.5f, 0, "recalculated");
    s.setTangent(2, D3DXVECTOR3(0, 0, 7));
    expectVector(s.getTangent(static_cast<unsigned short>(2)), 0, 0, 7, "set");
    expectVector(s.getValue(1), 1, 1, 0, "value");

    const cSplineCR copy = s;
    EXPECT_EQ(copy.interpolate(0.3f), s.interpolate(0.3f));
    cSplineCR assigned = bent();
    assigned = s;
    EXPECT_EQ(assigned.getNumPoints(), 3);
    // t 0.6 lies in segment 1, whose end tangent was set by hand, so assignment must carry
    // tangents as well as points.
    EXPECT_EQ(assigned.interpolate(0.6f), s.interpolate(0.6f));
    s.clear();
    EXPECT_EQ(s.getNumPoints(), 0);
    EXPECT_EQ(copy.getNumPoints(), 3);

    cSplineCR one;
    one.addValue({4, 5, 6});
    expectVector(one.interpolate(0.0f), 4, 5, 6, "single point");
    expectVector(one.interpolate(0.7f), 4, 5, 6, "single point anywhere");
}

TEST(SplineCR, DirectionIsTheNormalisedDerivative)
{
    const cSplineCR s = bent();
    struct Case
    {
        const char* name;
        float t;
    };
    // Four segments: these parameters scale to 0.4, 1.2, 2.8 and 3.6, one in each segment.
    const Case cases[] = {{"first segment", 0.1f}, {"inner segment", 0.3f}, {"inner segment late", 0.7f},
                          {"last segment", 0.9f}};
    for (const Case& c : cases) {
        const D3DXVECTOR3 d = s.getTangentVector(c.t);
        EXPECT_NEAR(std::sqrt(D3DXVec3Dot(&d, &d)), 1.0f, 1e-5f) << c.name;
        // Inner segments follow the curve: the finite difference points the same way.
        if (c.t > 0.25f && c.t < 0.75f) {
            // Scaled by four segments the step is 0.004, so both samples stay in the segment of t.
            const float h = 1e-3f;
            D3DXVECTOR3 diff = s.interpolate(c.t + h) - s.interpolate(c.t - h);
            D3DXVec3Normalize(&diff, &diff);
            EXPECT_GT(D3DXVec3Dot(&diff, &d), 0.999f) << c.name;
        }
    }
    cSplineCR copy = s;
    // Exactly on a point the stored tangent comes back at its own length, not normalised: here
    // (0.5, 1, 0), about 1.118 long.
    EXPECT_EQ(s.getTangentVector(0.0f), copy.getTangent(0u));
    EXPECT_EQ(s.getTangentVector(0.5f), copy.getTangent(2u));   // f exactly 0
    EXPECT_EQ(s.getTangentVector(1.0f), copy.getTangent(4u));
}

TEST(SplineCR, EmptyCurvesAndOutsideParametersStayInside)
{
    const cSplineCR empty;
    expectVector(empty.interpolate(0.5f), 0, 0, 0, "empty");
    expectVector(empty.interpolate(3u, 0.5f), 0, 0, 0, "empty segment");
    expectVector(empty.getTangentVector(0.5f), 0, 0, 0, "empty direction");
    EXPECT_EQ(empty.approximateLength(10), 0.0f);

    const cSplineCR s = line();
    struct Case
    {
        const char* name;
        float t;
        float x;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Parameters clamp to the nearer end, and a NaN counts as the start. A value like 1e30 has to
    // be clamped before it becomes an index, since that conversion is undefined in C++ when out of
    // range.
    const Case cases[] = {{"past the end", 1.5f, 2}, {"far past", 1e30f, 2}, {"infinite", inf, 2},
                          {"before", -3.0f, 0},      {"far before", -1e30f, 0}, {"nan", nan, 0}};
    for (const Case& c : cases) {
        expectVector(s.interpolate(c.t), c.x, 0, 0, c.name);
        const D3DXVECTOR3 d = s.getTangentVector(c.t);
        // Both ends of the line have the tangent 0.5, so one number serves for either side.
        EXPECT_FLOAT_EQ(d.x, 0.5f) << c.name;
    }
    expectVector(s.interpolate(7u, 0.5f), 2, 0, 0, "segment past the end");
}

TEST(SplineCR, LengthEndsWithMoreStepsThanAFloatResolves)
{
    const cSplineCR s = line();
    // The step is about 2^-32. Added up in a float, it is lost to rounding once the sum reaches
    // 2^-8, so a loop waiting for t to reach 1 would not end.
    EXPECT_LE(s.approximateLength(0xFFFFFFFFu), 2.0f);
}

} // namespace
