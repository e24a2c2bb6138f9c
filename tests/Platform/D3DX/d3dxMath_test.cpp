// Each function is checked in place (output aliasing an input) and against GLM,
// whose matrices have the same memory layout: a D3DX matrix used with row
// vectors is the GLM matrix used with column vectors.
#include "d3dxMath.h"

#include <gtest/gtest.h>

#define GLM_FORCE_CTOR_INIT
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// make_mat4 reads sixteen consecutive floats starting at _11 and nothing is transposed: D3DX row r
// becomes GLM column r, so g[r][c] equals m.m[r][c] and _43 is found at g[3][2].
glm::mat4 toGlm(const D3DXMATRIX& m)
{
    return glm::make_mat4(&m._11);
}

// Undoes toGlm by the same plain copy, so a matrix sent through both comes back bit for bit.
D3DXMATRIX fromGlm(const glm::mat4& g)
{
    D3DXMATRIX m;
    std::memcpy(&m, glm::value_ptr(g), sizeof m);
    return m;
}

// The tolerance is absolute, so tests with larger elements pass a wider one. A tolerance of 0 asks
// for equal values but still takes -0 and +0 as equal; the bit test further down uses memcmp for
// that reason.
void expectNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "at " << r << "," << c;
}

// The seed is fixed and each test makes its own Random, so a failing iteration comes back with the
// same numbers on the next run and does not depend on which tests ran before.
struct Random
{
    std::mt19937 engine{12345};
    float next() { return std::uniform_real_distribution<float>(-2.0f, 2.0f)(engine); }
    // A braced list is evaluated left to right, so x, y and z take the next three numbers in that
    // order.
    D3DXVECTOR3 vector3() { return {next(), next(), next()}; }
    D3DXMATRIX matrix()
    {
        D3DXMATRIX m;
        for (auto& row : m.m)
            for (float& v : row)
                v = next();
        return m;
    }
};

TEST(D3DX, RotationsFollowTheRowVectorConvention)
{
    const float a = 0.7f, c = std::cos(a), s = std::sin(a);
    D3DXMATRIX m;
    D3DXMatrixRotationX(&m, a);
    // With row vectors each row is the image of one axis, which places the positive sine to the
    // right of the diagonal here. Tolerance 0 also requires the library's sine and cosine to equal
    // the float ones computed above.
    expectNear(m, D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1), 0);
    D3DXMatrixRotationY(&m, a);
    expectNear(m, D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1), 0);
    D3DXMatrixRotationZ(&m, a);
    expectNear(m, D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 0);

    // A quarter turn about z takes x to y.
    D3DXVECTOR3 v(1, 0, 0);
    // (1, 0, 0) picks out the first row, (cos, sin, 0). The float nearest to a quarter turn has a
    // cosine that is tiny but not zero, hence the tolerance below.
    D3DXMatrixRotationZ(&m, float(M_PI / 2));
    D3DXVec3TransformCoord(&v, &v, &m);
    EXPECT_NEAR(v.x, 0, 1e-6);
    EXPECT_NEAR(v.y, 1, 1e-6);

    const struct { glm::vec3 axis; D3DXMATRIX* (*rotate)(D3DXMATRIX*, float); } axes[] = {
        {{1, 0, 0}, D3DXMatrixRotationX}, {{0, 1, 0}, D3DXMatrixRotationY}, {{0, 0, 1}, D3DXMatrixRotationZ}};
    for (const auto& axis : axes) {
        axis.rotate(&m, a);
        expectNear(m, fromGlm(glm::rotate(glm::mat4(1.0f), a, axis.axis)));
        D3DXMATRIX viaAxis;
        // Three times the unit length: the result can match the plain rotation only if the axis is
        // normalised first.
        const D3DXVECTOR3 scaled(axis.axis.x * 3, axis.axis.y * 3, axis.axis.z * 3);
        D3DXMatrixRotationAxis(&viaAxis, &scaled, a);
        expectNear(viaAxis, m, 1e-6f);
    }
}

TEST(D3DX, RotationAxisNormalisesAndMatchesGlm)
{
    Random random;
    for (int i = 0; i < 50; ++i) {
        D3DXVECTOR3 axis = random.vector3();
        // next() lies between -2 and 2, so the angle covers -6 to 6 radians, almost a full turn
        // each way.
        const float angle = random.next() * 3;
        D3DXMATRIX m;
        D3DXMatrixRotationAxis(&m, &axis, angle);
        // glm::rotate normalises its axis as well, so the random vector can be handed to both
        // sides as it is.
        expectNear(m, fromGlm(glm::rotate(glm::mat4(1.0f), angle, glm::vec3(axis.x, axis.y, axis.z))));
    }
}

TEST(D3DX, MultiplyAppliesTheLeftMatrixFirstAndMayAlias)
{
    Random random;
    for (int i = 0; i < 50; ++i) {
        D3DXMATRIX a = random.matrix(), b = random.matrix(), out;
        D3DXMatrixMultiply(&out, &a, &b);
        // The factors swap sides: a row vector meets a first in v * a * b, while a GLM column
        // vector meets the rightmost factor first. Elements can reach 16 (four products of up to
        // 4), so the tolerance is wider than the default.
        expectNear(out, fromGlm(toGlm(b) * toGlm(a)), 1e-4f);
        D3DXMATRIX inPlace = a;
        D3DXMatrixMultiply(&inPlace, &inPlace, &b);
        // The aliased calls are held to the separate-output result with tolerance 0. Writing an
        // element of the output before all reads of the shared input are done would change later
        // sums and show up here.
        expectNear(inPlace, out, 0);
        inPlace = b;
        D3DXMatrixMultiply(&inPlace, &a, &inPlace);
        expectNear(inPlace, out, 0);
        inPlace = a;
        D3DXMatrixMultiply(&inPlace, &inPlace, &inPlace);
        expectNear(inPlace, fromGlm(toGlm(a) * toGlm(a)), 1e-4f);
        expectNear(a * b, out, 0);
    }
}

TEST(D3DX, InverseAndTranspose)
{
    Random random;
    for (int i = 0; i < 50; ++i) {
        D3DXMATRIX m = random.matrix(), inverse;
        float determinant = 0;
        ASSERT_NE(D3DXMatrixInverse(&inverse, &determinant, &m), nullptr);
        // The allowed error grows with the value once it exceeds 1: a determinant of 20 may be off
        // by 0.02, one of 0.1 by 0.001.
        EXPECT_NEAR(determinant, glm::determinant(toGlm(m)), 1e-3f * std::max(1.0f, std::fabs(determinant)));
        // The shared layout makes expected[r][c] the counterpart of inverse.m[r][c], so the
        // indices are not swapped in the loop.
        const glm::mat4 expected = glm::inverse(toGlm(m));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(inverse.m[r][c], expected[r][c], 1e-3f * std::max(1.0f, std::fabs(expected[r][c])));
        D3DXMATRIX inPlace = m;
        // Covers two things at once: a null determinant pointer is accepted, and the input may be
        // overwritten by its own inverse.
        D3DXMatrixInverse(&inPlace, nullptr, &inPlace);
        expectNear(inPlace, inverse, 0);

        D3DXMATRIX t = m;
        // In place, each pair across the diagonal has to be exchanged without losing one of the
        // two. Values are only moved, so the comparison is exact.
        D3DXMatrixTranspose(&t, &t);
        expectNear(t, fromGlm(glm::transpose(toGlm(m))), 0);
    }
}

// The inverse as it was computed one element at a time; the four-lane version
// must give the same bits, signs of zero included.
D3DXMATRIX scalarInverse(const D3DXMATRIX& m)
{
    const float(&a)[4][4] = m.m;
    // s0 to s5 are the 2x2 determinants of the upper two rows for the column pairs 01, 02, 03, 12,
    // 13 and 23; c0 to c5 are those of the lower two rows for the same pairs.
    const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1], s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3], s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3], s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3], c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2], c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2], c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    // The determinant pairs each upper minor with the lower one on the other two columns, s0
    // (columns 01) with c5 (columns 23). For the identity only s0 and c5 are 1, giving 1. There is
    // no test for zero here: callers must have ruled out a singular matrix.
    const float inv = 1.0f / (s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
    D3DXMATRIX r;
    // Keep the order of the terms and the place of each minus in these sixteen lines. Negating the
    // first factor is not the same as negating the sum: -x + x gives +0, while -(x - x) gives -0,
    // and the comparison sees that bit.
    r.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
    r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
    r.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
    r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;
    r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
    r.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
    r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
    r.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;
    r.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
    r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
    r.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
    r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;
    r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
    r.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
    r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
    r.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;
    return r;
}

TEST(D3DX, InverseGivesTheBitsOfTheElementByElementSums)
{
    Random random;
    // Small integers make many cofactor sums exactly zero, where the sign of zero shows.
    std::mt19937 engine(5);
    std::uniform_int_distribution<int> small(-2, 2);
    for (int i = 0; i < 2000; ++i) {
        D3DXMATRIX m = random.matrix();
        // Odd iterations replace the random floats with integers from -2 to 2; even ones keep the
        // floats, where rounding differences would show.
        if (i % 2)
            for (auto& row : m.m)
                for (float& v : row)
                    v = float(small(engine));
        D3DXMATRIX inverse;
        // Integer matrices are often singular. Those have no inverse to compare, and scalarInverse
        // would divide by zero.
        if (!D3DXMatrixInverse(&inverse, nullptr, &m))
            continue;
        const D3DXMATRIX expected = scalarInverse(m);
        // Comparing bytes tells -0 from +0, which == does not. The assertion ends the test at the
        // first matrix that differs.
        ASSERT_EQ(std::memcmp(&inverse, &expected, sizeof inverse), 0) << "matrix " << i;
    }
}

TEST(D3DX, InverseOfASingularMatrixFailsAndLeavesTheOutput)
{
    // The second row is twice the first, so every minor of the upper two rows is exactly zero and
    // so is the determinant, without rounding.
    D3DXMATRIX singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0);
    D3DXMATRIX out(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
    const D3DXMATRIX before = out;
    // 42, like the nines in out, is a marker: on failure the determinant must stay unwritten too.
    float determinant = 42;
    EXPECT_EQ(D3DXMatrixInverse(&out, &determinant, &singular), nullptr);
    EXPECT_EQ(out, before);
    EXPECT_EQ(determinant, 42);
}

TEST(D3DX, LookAtRightHandedPutsTargetsAtNegativeZ)
{
    const D3DXVECTOR3 eye(1, 2, 3), at(4, -1, 0.5f), up(0, 1, 0);
    D3DXMATRIX view;
    D3DXMatrixLookAtRH(&view, &eye, &at, &up);
    expectNear(view, fromGlm(glm::lookAtRH(glm::vec3(1, 2, 3), glm::vec3(4, -1, 0.5f), glm::vec3(0, 1, 0))));
    // The target must land straight ahead on the view axis. The offset (3, -3, -2.5) is about 4.92
    // long, so p ends near (0, 0, -4.92).
    D3DXVECTOR3 p = at;
    D3DXVec3TransformCoord(&p, &p, &view);
    EXPECT_NEAR(p.x, 0, 1e-5);
    EXPECT_NEAR(p.y, 0, 1e-5);
    EXPECT_LT(p.z, 0);
}

TEST(D3DX, VectorTransforms)
{
    Random random;
    const D3DXMATRIX m = random.matrix();
    const glm::mat4 g = toGlm(m);
    const D3DXVECTOR3 v = random.vector3();

    // All sixteen elements are random, so h.w is not the 1 of an ordinary transform and the
    // division by w is really exercised.
    const glm::vec4 h = g * glm::vec4(v.x, v.y, v.z, 1);
    D3DXVECTOR3 coord = v;
    D3DXVec3TransformCoord(&coord, &coord, &m);
    EXPECT_NEAR(coord.x, h.x / h.w, 1e-4);
    EXPECT_NEAR(coord.y, h.y / h.w, 1e-4);
    EXPECT_NEAR(coord.z, h.z / h.w, 1e-4);

    D3DXVECTOR4 v4(v, 0.5f);
    // With w at 0.5 the translation row counts half, and the result is expected undivided, unlike
    // TransformCoord.
    const glm::vec4 h4 = g * glm::vec4(v.x, v.y, v.z, 0.5f);
    D3DXVec4Transform(&v4, &v4, &m);
    EXPECT_NEAR(v4.x, h4.x, 1e-5);
    EXPECT_NEAR(v4.w, h4.w, 1e-5);

    // Eight points into 16-byte slots, as the bounding boxes use it.
    D3DXVECTOR3 points[8];
    D3DXVECTOR4 out[8];
    for (auto& p : points)
        p = random.vector3();
    // The strides are in bytes: 16 per output vector and 12 per input point. Each point is taken
    // with w = 1 and the resulting w is stored, not divided out.
    D3DXVec3TransformArray(out, 16, points, 12, &m, 8);
    for (int i = 0; i < 8; ++i) {
        const glm::vec4 e = g * glm::vec4(points[i].x, points[i].y, points[i].z, 1);
        EXPECT_NEAR(out[i].x, e.x, 1e-5);
        EXPECT_NEAR(out[i].y, e.y, 1e-5);
        EXPECT_NEAR(out[i].z, e.z, 1e-5);
        EXPECT_NEAR(out[i].w, e.w, 1e-5);
    }
    // Wider strides leave the gaps alone.
    struct Slot { D3DXVECTOR3 p; float pad[2]; } in[2] = {{points[0], {7, 7}}, {points[1], {7, 7}}};
    struct OutSlot { D3DXVECTOR4 v; float guard; } wide[2] = {{{}, 99}, {{}, 99}};
    // Stepping the output by 16 bytes instead of sizeof(OutSlot) would put the second vector over
    // the first guard. The second result must equal the one from the packed call exactly.
    D3DXVec3TransformArray(&wide[0].v, sizeof(OutSlot), &in[0].p, sizeof(Slot), &m, 2);
    EXPECT_EQ(wide[0].guard, 99);
    EXPECT_EQ(wide[1].v, out[1]);
}

TEST(D3DX, NormalizeKeepsZero)
{
    D3DXVECTOR3 v(3, 0, 4);
    D3DXVec3Normalize(&v, &v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    D3DXVECTOR3 zero(0, 0, 0);
    // Dividing by a length of zero would give NaN; a zero vector has to come back as zero.
    D3DXVec3Normalize(&zero, &zero);
    EXPECT_EQ(zero, D3DXVECTOR3(0, 0, 0));

    D3DXPLANE p(0, 3, 4, 10);
    // The length comes from the normal alone, 5 for (3, 4), and the constant term is divided by it
    // too: 10 / 5 = 2. With a zero normal all four values become 0, even the 5 below.
    D3DXPlaneNormalize(&p, &p);
    EXPECT_FLOAT_EQ(p.b, 0.6f);
    EXPECT_FLOAT_EQ(p.d, 2.0f);
    D3DXPLANE zeroPlane(0, 0, 0, 5);
    D3DXPlaneNormalize(&zeroPlane, &zeroPlane);
    EXPECT_EQ(zeroPlane, D3DXPLANE(0, 0, 0, 0));
}

TEST(D3DX, Planes)
{
    const D3DXVECTOR3 p1(0, 0, 1), p2(1, 0, 1), p3(0, 1, 1);
    D3DXPLANE plane;
    // The normal is (p2 - p1) x (p3 - p1) = (1, 0, 0) x (0, 1, 0) = (0, 0, 1), and the last value
    // is minus its dot product with p1, -1. Swapping two points would turn the plane round.
    D3DXPlaneFromPoints(&plane, &p1, &p2, &p3);
    EXPECT_EQ(plane, D3DXPLANE(0, 0, 1, -1));

    const D3DXVECTOR3 point(1, 2, 3), normal(0, 2, 0);
    D3DXPlaneFromPointNormal(&plane, &point, &normal);
    EXPECT_EQ(plane, D3DXPLANE(0, 2, 0, -4));   // not normalised

    // Moving a plane: the inverse transpose of a translation by (0, 5, 0).
    D3DXPLANE ground(0, 1, 0, 0);
    // The translation sits in the last row. Its inverse holds -5 there, and transposing moves that
    // into the last column, where it meets the plane's y coefficient of 1: y = 0 becomes y - 5 =
    // 0.
    D3DXMATRIX move(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1), inverse;
    D3DXMatrixInverse(&inverse, nullptr, &move);
    D3DXMatrixTranspose(&inverse, &inverse);
    D3DXPlaneTransform(&ground, &ground, &inverse);
    EXPECT_EQ(ground, D3DXPLANE(0, 1, 0, -5));

    D3DXVECTOR3 a(0, 10, 0), b(0, 0, 0), hit;
    ASSERT_NE(D3DXPlaneIntersectLine(&hit, &ground, &a, &b), nullptr);
    EXPECT_EQ(hit, D3DXVECTOR3(0, 5, 0));
    // Both ends on one side still meet the line's extension.
    D3DXVECTOR3 c(0, 1, 0), d(0, 2, 0);
    // The line runs from y = 1 to y = 2, so it meets y = 5 at four times its length. The output is
    // also the first end point.
    ASSERT_NE(D3DXPlaneIntersectLine(&c, &ground, &c, &d), nullptr);
    EXPECT_EQ(c, D3DXVECTOR3(0, 5, 0));
    // This line keeps y = 1 and is parallel to the plane, so there is no hit to return and the
    // call gives null.
    D3DXVECTOR3 e(0, 1, 0), f(3, 1, 0), untouched(7, 7, 7);
    EXPECT_EQ(D3DXPlaneIntersectLine(&untouched, &ground, &e, &f), nullptr);
}

TEST(D3DX, OperatorsAndLayout)
{
    D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // operator() and m.m count from zero, the named fields from one: (3, 0) is the fourth row's
    // first element, 13, and _43 its third, 15.
    EXPECT_EQ(m(3, 0), 13);
    EXPECT_EQ(m.m[1][2], 7);
    EXPECT_EQ(m._43, 15);
    const D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a + b, D3DXVECTOR3(5, 7, 9));
    EXPECT_EQ(b - a, D3DXVECTOR3(3, 3, 3));
    EXPECT_EQ(2.0f * a, D3DXVECTOR3(2, 4, 6));
    EXPECT_EQ(-a, D3DXVECTOR3(-1, -2, -3));
    EXPECT_EQ(D3DXVECTOR4(a, 7), D3DXVECTOR4(1, 2, 3, 7));
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(m * identity, m);
}

} // namespace
