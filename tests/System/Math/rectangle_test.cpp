// Rectangle growth, clipping and the edge-inclusive and edge-exclusive tests,
// and the minimum-area rectangle over point lists with known answers.
#include "kelMath.h"
#include "rectangle.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

using Kel::cMath;
using Kel::cRectangle;

cRectangle rect(float x, float y, float w, float h)
{
    cRectangle r;
    r.set(x, y, w, h);
    return r;
}

void expectRect(const cRectangle& r, float x, float y, float w, float h, const char* what)
{
    EXPECT_EQ(r.x, x) << what;
    EXPECT_EQ(r.y, y) << what;
    EXPECT_EQ(r.width, w) << what;
    EXPECT_EQ(r.height, h) << what;
}

TEST(cRectangle, GrowsAndClips)
{
    cRectangle r = rect(0, 0, 1, 1);
    // Growing moves the near edge and keeps the far one: y drops from 0 to -2 while the bottom
    // stays at 1, so the height becomes 3.
    r.addPoint(D3DXVECTOR2(3, -2));
    expectRect(r, 0, -2, 3, 3, "addPoint outside");
    r.addPoint(D3DXVECTOR2(1, 0));
    expectRect(r, 0, -2, 3, 3, "addPoint inside");
    // Adding a rectangle takes in both of its corners, (-1, 5) and (0, 6). The union spans -1 to 3
    // and -2 to 6, hence 4 by 8.
    r.addPoint(rect(-1, 5, 1, 1));
    expectRect(r, -1, -2, 4, 8, "addPoint rectangle");

    cRectangle overlap = rect(0, 0, 4, 4);
    // The other rectangle covers 2 to 7 and 1 to 3, so 2 to 4 and 1 to 3 remain.
    overlap.clip(rect(2, 1, 5, 2));
    expectRect(overlap, 2, 1, 2, 2, "overlap");
    cRectangle disjoint = rect(0, 0, 1, 1);
    disjoint.clip(rect(5, 5, 2, 2));
    // Without overlap just an empty size is required; where the rectangle ends up is left open.
    EXPECT_EQ(disjoint.getArea(), 0.0f);
    EXPECT_TRUE(disjoint.width == 0.0f || disjoint.height == 0.0f);

    r.reset();
    expectRect(r, 0, 0, 0, 0, "reset");
    r.setPosition(1, 2);
    r.setSize(3, 4);
    EXPECT_EQ(r.getPosition(), D3DXVECTOR2(1, 2));
    EXPECT_EQ(r.getDimension(), D3DXVECTOR2(3, 4));
    EXPECT_EQ(r.getArea(), 12.0f);
}

TEST(cRectangle, InsideAndIntersects)
{
    const cRectangle r = rect(0, 0, 2, 2);
    struct Case
    {
        const char* name;
        bool got, want;
    } cases[] = {
        {"point on the edge is inside", r.isInside(2, 1), true},
        {"corner is inside", r.isInside(0, 0), true},
        {"point outside", r.isInside(2.01f, 1), false},
        {"contained rectangle", r.isInside(rect(0.5f, 0.5f, 1, 1.5f)), true},
        {"rectangle reaching out", r.isInside(rect(0.5f, 0.5f, 2, 1)), false},
        {"empty list inside", r.isInside(std::vector<D3DXVECTOR2>{}), true},
        {"list one outside", r.isInside({{1, 1}, {3, 1}}), false},
        {"touching right edge does not intersect", r.intersects(rect(2, 0, 1, 2)), false},
        {"overlapping intersects", r.intersects(rect(1.5f, 1.5f, 1, 1)), true},
        {"enclosing intersects", r.intersects(rect(-1, -1, 5, 5)), true},
        {"empty list does not intersect", r.intersects(std::vector<D3DXVECTOR2>{}), false},
        {"points beyond one edge", r.intersects({{-1, -5}, {-1, 5}, {-0.5f, 1}}), false},
        {"points on both sides", r.intersects({{-1, 1}, {3, 1}}), true},
        {"points around", r.intersects({{-1, -1}, {3, 3}}), true},
        {"same size", r.isSizeEqual(rect(5, 5, 2, 2)), true},
        {"smaller in one only", r.isSizeSmaller(rect(0, 0, 3, 2)), false},
        {"smaller in both", r.isSizeSmaller(rect(0, 0, 3, 3)), true},
    };
    // A point list intersects unless its points all lie beyond the same edge, so (-1, 1) and (3,
    // 1) count although neither is inside. An empty list is inside, since no point contradicts it,
    // but intersects nothing.
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(cMathMinAreaRect, KnownRectangles)
{
    // The sevens are markers: when no rectangle is found, the call returns FLT_MAX and must leave
    // centre and axes as they were.
    D3DXVECTOR2 centre(7, 7), axes[2] = {{7, 7}, {7, 7}};
    EXPECT_EQ(cMath::minAreaRect({}, centre, axes), FLT_MAX);
    // Coinciding points have no edge to give a direction, so they are treated like an empty list.
    EXPECT_EQ(cMath::minAreaRect({{1, 1}, {1, 1}, {1, 1}}, centre, axes), FLT_MAX);
    EXPECT_EQ(centre, D3DXVECTOR2(7, 7));
    EXPECT_EQ(axes[0], D3DXVECTOR2(7, 7));

    const float area = cMath::minAreaRect({{1, 1}, {3, 1}, {3, 3}, {1, 3}}, centre, axes);
    EXPECT_FLOAT_EQ(area, 4);
    EXPECT_FLOAT_EQ(centre.x, 2);
    EXPECT_FLOAT_EQ(centre.y, 2);
    // A square fits equally well with its axes swapped or reversed, so only unit length and a
    // right angle are checked, not the directions.
    EXPECT_FLOAT_EQ(std::hypot(axes[0].x, axes[0].y), 1);
    EXPECT_FLOAT_EQ(std::hypot(axes[1].x, axes[1].y), 1);
    EXPECT_NEAR(axes[0].x * axes[1].x + axes[0].y * axes[1].y, 0, 1e-6f);

    // A rotated 2 x 1 rectangle in outline order, with a surrounded point in it.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // Rotates by 0.5 radians about the origin and then moves to (5, -3), which is therefore the
    // expected centre.
    auto turn = [&](float x, float y) { return D3DXVECTOR2(5 + x * c - y * s, -3 + x * s + y * c); };
    const float rotated = cMath::minAreaRect({turn(-1, -0.5f), turn(1, -0.5f), turn(0.2f, 0.1f), turn(1, 0.5f),
                                              turn(-1, 0.5f)},
                                             centre, axes);
    // The corners at plus and minus 1 and 0.5 give 2 * 1 = 2. The inner point (0.2, 0.1) must not
    // change that, and the tolerance absorbs the rounding of the rotation.
    EXPECT_NEAR(rotated, 2, 1e-4f);
    EXPECT_NEAR(centre.x, 5, 1e-4f);
    EXPECT_NEAR(centre.y, -3, 1e-4f);
}

} // namespace
