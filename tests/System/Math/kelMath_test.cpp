// Scalar functions against their defined results, the polynomial versions
// against the C library within their stated error, and the rotation between
// normals. Each test that needs the fast versions switches them itself.
#include "kelMath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

namespace {

using Kel::cMath;

// The getAngle rows fix the convention in degrees: the positive x axis is 0, positive y is 90 and
// negative y is 270, and the zero vector gives 270 too. In the radNormalize row for -0.5,
// std::fmod keeps the sign of its dividend, so one turn is added and the wanted value is about
// 5.783.
TEST(cMath, AnglesAndRanges)
{
    // The initialiser makes each call while the array is built, so the loop below only compares
    // stored results.
    struct Case
    {
        const char* name;
        float got, want;
    } cases[] = {
        {"angleNormalize360(360)", cMath::angleNormalize360(360), 0},
        {"angleNormalize360(-90)", cMath::angleNormalize360(-90), 270},
        {"angleNormalize360(725)", cMath::angleNormalize360(725), 5},
        {"angleNormalize180(180)", cMath::angleNormalize180(180), 180},
        {"angleNormalize180(181)", cMath::angleNormalize180(181), -179},
        {"radNormalize(0)", cMath::radNormalize(0), 0},
        {"radNormalize(-0.5)", cMath::radNormalize(-0.5f), std::fmod(-0.5f, 6.2831855f) + 6.2831855f},
        {"radNormalize(7)", cMath::radNormalize(7), std::fmod(7.0f, 6.2831855f)},
        {"rad2range0_piDiv2(1)", cMath::rad2range0_piDiv2(1), 1},
        {"rad2range0_piDiv2(-2)", cMath::rad2range0_piDiv2(-2), 0.5f},
        {"getAngle(1, 1)", cMath::getAngle(1, 1), 45},
        {"getAngle(-1, 0)", cMath::getAngle(-1, 0), 180},
        {"getAngle(0, 1)", cMath::getAngle(0, 1), 90},
        {"getAngle(0, -1)", cMath::getAngle(0, -1), 270},
        {"getAngle(0, 0)", cMath::getAngle(0, 0), 270},
        {"fraction(-2.75)", cMath::fraction(-2.75f), -0.75f},
        {"fraction(3.25)", cMath::fraction(3.25f), 0.25f},
        {"saturate(-1)", cMath::saturate(-1), 0},
        {"saturate(2)", cMath::saturate(2), 1},
        {"saturate(0.25)", cMath::saturate(0.25f), 0.25f},
        {"abs(-0)", cMath::abs(-0.0f), 0},
        {"abs(-3)", cMath::abs(-3.0f), 3},
        {"abs(double -3)", float(cMath::abs(-3.0)), 3},
        {"deg2rad(180)", cMath::deg2rad(180), 3.1415926f},
        {"rad2deg(pi)", cMath::rad2deg(3.1415926f), 180},
        {"itan(1)", cMath::itan(1), 0.78539816f},
        {"atan2(1, 0)", cMath::atan2(1, 0), 1.5707964f},
        {"machine_epsilon", cMath::machine_epsilon(), FLT_EPSILON},
    };
    // The tolerance is absolute. Near 5 it spans a few float steps, but from 32 up a float's step
    // is larger than 2e-6, so wanted values such as 45, 180 and 270 have to be met exactly.
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.want, 2e-6f) << c.name;
    // EXPECT_NEAR takes -0 and 0 as equal, so the cleared sign bit needs a check of its own.
    EXPECT_FALSE(std::signbit(cMath::abs(-0.0f)));
    // Out of 32-bit range the truncation is defined, not trapped.
    EXPECT_TRUE(std::isfinite(cMath::fraction(1e10f)));
}

// In the radNormalized_IsIn rows the second and third arguments act as the start and end of a
// range. Going up from 6 through 2 pi to 0.5 takes in 0.1 but not 3; with false as the last
// argument the same ends take in 3. For isPowerOfTwo, 1 does not count as a power, and isInteger
// with a tolerance of 1 is false even for 3.
TEST(cMath, PredicatesAndPowersOfTwo)
{
    struct Case
    {
        const char* name;
        bool got, want;
    } cases[] = {
        {"radNormalized_IsIn(0.1, 6, 0.5, true) wraps", cMath::radNormalized_IsIn(0.1f, 6.0f, 0.5f, true), true},
        {"radNormalized_IsIn(3, 6, 0.5, true)", cMath::radNormalized_IsIn(3.0f, 6.0f, 0.5f, true), false},
        {"radNormalized_IsIn(3, 6, 0.5, false)", cMath::radNormalized_IsIn(3.0f, 6.0f, 0.5f, false), true},
        {"radNormalized_IsIn(6, 6, 0.5, true) inclusive", cMath::radNormalized_IsIn(6.0f, 6.0f, 0.5f, true), true},
        {"radNormalized_IsIn(1, 1, 2, true) inclusive", cMath::radNormalized_IsIn(1.0f, 1.0f, 2.0f, true), true},
        {"isInteger(3, 0.1)", cMath::isInteger(3.0f, 0.1f), true},
        {"isInteger(3.5, 0.1)", cMath::isInteger(3.5f, 0.1f), false},
        {"isInteger(3, 1)", cMath::isInteger(3.0f, 1.0f), false},
        {"isPowerOfTwo(0)", cMath::isPowerOfTwo(0), false},
        {"isPowerOfTwo(1)", cMath::isPowerOfTwo(1), false},
        {"isPowerOfTwo(2)", cMath::isPowerOfTwo(2), true},
        {"isPowerOfTwo(6)", cMath::isPowerOfTwo(6), false},
        {"isPowerOfTwo(2^31)", cMath::isPowerOfTwo(0x80000000u), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;

    // These results are numbers, so they need unsigned fields; 2^31 would not fit a signed int.
    // nextPowerOfTwo keeps a value that is already a power, so 8 stays 8 while 5 becomes 8.
    // bitsPowerOfTwo matches the count of trailing zero bits: 12 is 1100 in binary and gives 2,
    // and the odd 7 gives 0.
    struct UnsignedCase
    {
        const char* name;
        unsigned got, want;
    } counts[] = {
        {"nextPowerOfTwo(0)", cMath::nextPowerOfTwo(0), 1},
        {"nextPowerOfTwo(1)", cMath::nextPowerOfTwo(1), 1},
        {"nextPowerOfTwo(5)", cMath::nextPowerOfTwo(5), 8},
        {"nextPowerOfTwo(8)", cMath::nextPowerOfTwo(8), 8},
        {"nextPowerOfTwo(2^31)", cMath::nextPowerOfTwo(0x80000000u), 0x80000000u},
        {"bitsPowerOfTwo(12)", cMath::bitsPowerOfTwo(12), 2},
        {"bitsPowerOfTwo(16)", cMath::bitsPowerOfTwo(16), 4},
        {"bitsPowerOfTwo(7)", cMath::bitsPowerOfTwo(7), 0},
        {"bitsPowerOfTwo(1)", cMath::bitsPowerOfTwo(1), 0},
    };
    for (const UnsignedCase& c : counts)
        EXPECT_EQ(c.got, c.want) << c.name;
}

// Ties tell the rounding modes apart: 2.5 goes to 2 and 3.5 to 4, where rounding half up would
// give 3 and 4, and truncation 2 and 3.
TEST(cMath, FloatToIntRoundsToNearestEven)
{
    const float inputs[] = {2.5f, 3.5f, -2.5f, 1.4f, -1.6f};
    const int wanted[] = {2, 4, -2, 1, -2};
    for (int i = 0; i < 5; ++i) {
        // 99 is none of the wanted values, so a call that fails to write its output is caught.
        int out = 99;
        cMath::floatToInt(inputs[i], &out);
        EXPECT_EQ(out, wanted[i]) << inputs[i];
    }
}

TEST(cMath, FastRootsAreExactOrWithinTheEstimateError)
{
    // The switch acts on the whole process and stays in force after this test.
    cMath::init(true, true);
    std::mt19937 engine(7);
    // Drawing the exponent rather than the value spreads the inputs evenly over the magnitudes
    // from 2^-30 to 2^30; a uniform draw of the value would hardly ever give a small one.
    std::uniform_real_distribution<float> exponent(-30.0f, 30.0f);
    for (int i = 0; i < 2000; ++i) {
        const float x = std::exp2(exponent(engine));
        // A square root is correctly rounded under IEEE 754, so the two must be equal and no
        // tolerance is needed.
        EXPECT_EQ(cMath::sqrt(x), std::sqrt(x)) << x;
        const double exact = 1.0 / std::sqrt(double(x));
        // The bound is relative, 1.5 / 4096 or about 3.7e-4, which is the error the SSE reciprocal
        // root estimate is specified to have. The reference is worked out in double so that its
        // own rounding does not count.
        EXPECT_LE(std::fabs(cMath::rsqrt(x) - exact) / exact, 1.5 / 4096) << x;
    }
}

// Checks whichever version is selected at the moment, so the caller must run cMath::init first;
// `version` only labels the failures.
void expectPolynomialShape(const char* version)
{
    const float pi = 3.14159265f;
    // The polynomial peaks at 0.99984 instead of 1. With a tolerance of 1e-5 the C library's
    // cosine would fail here, so this also shows that the polynomial is the one in use.
    EXPECT_NEAR(cMath::cos(0), 0.99984f, 1e-5f) << version;
    EXPECT_NEAR(cMath::cos(pi / 2), 0.0f, 2e-4f) << version;
    EXPECT_NEAR(cMath::cos(pi), -0.99984f, 1e-5f) << version;
    // The step is no simple fraction of a quarter turn, so the samples fall at varied places
    // within the quadrants over about six turns.
    for (float x = -20.0f; x <= 20.0f; x += 0.0137f) {
        EXPECT_NEAR(cMath::cos(x), std::cos(x), 1.7e-4f) << version << " cos " << x;
        // Symmetry is checked for equality, not closeness: a negative angle must give the very
        // result of its positive twin.
        EXPECT_EQ(cMath::cos(-x), cMath::cos(x)) << version << " even at " << x;
        float s = 0, c = 0, sn = 0, cn = 0;
        cMath::sincos(x, &s, &c);
        cMath::sincos(-x, &sn, &cn);
        EXPECT_NEAR(s, std::sin(x), 1.7e-4f) << version << " sin " << x;
        EXPECT_NEAR(c, std::cos(x), 1.7e-4f) << version << " sincos cos " << x;
        EXPECT_EQ(sn, -s) << version << " sine odd at " << x;
        EXPECT_EQ(cn, c) << version << " cosine even at " << x;
    }
    float s = 0, c = 0;
    cMath::sincos(-0.5f, &s, &c);
    EXPECT_LT(s, 0.0f) << version << " negative angle, negative sine";
    // -2 radians lies in the third quadrant, where the true sine is about -0.909 and the cosine
    // about -0.416, so both signs must come out negative.
    cMath::sincos(-2.0f, &s, &c);
    EXPECT_LT(s, 0.0f) << version;
    EXPECT_LT(c, 0.0f) << version;
    // Beyond the quadrant count's range: no meaning, but no trap either.
    EXPECT_TRUE(std::isfinite(cMath::cos(1e20f))) << version;
}

TEST(cMath, PolynomialCosineAndSineInBothVersions)
{
    cMath::init(true, false);
    expectPolynomialShape("SSE");
    // cMath::cos and cMath::sincos are pointers that init replaces, so the SSE versions have to be
    // saved before the next call selects SSE2.
    float (*const sseCos)(float) = cMath::cos;
    void (*const sseSincos)(float, float*, float*) = cMath::sincos;
    cMath::init(false, true);
    expectPolynomialShape("SSE2");
    for (float x = -50.0f; x <= 50.0f; x += 0.0071f) {
        // Both versions must agree exactly, so a change to the arithmetic of one has to be made in
        // the other too.
        EXPECT_EQ(sseCos(x), cMath::cos(x)) << x;
        float s1, c1, s2, c2;
        sseSincos(x, &s1, &c1);
        cMath::sincos(x, &s2, &c2);
        EXPECT_EQ(s1, s2) << x;
        EXPECT_EQ(c1, c2) << x;
    }
}

// Three independent normal components favour no direction, so the normalised vector is spread
// evenly over the sphere; uniform components would crowd towards the corners of a cube.
D3DXVECTOR3 unitVector(std::mt19937& engine)
{
    std::normal_distribution<float> normal;
    D3DXVECTOR3 v(normal(engine), normal(engine), normal(engine));
    return *D3DXVec3Normalize(&v, &v);
}

// Both vectors must have unit length, since a rotation keeps length and could not otherwise carry
// one onto the other.
void expectTurnsOnto(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const char* kind)
{
    const D3DXMATRIX m = cMath::buildRotMatrixFromNormals(&a, &b);
    D3DXVECTOR3 turned;
    // D3DX multiplies a row vector by the matrix, so a transposed result would turn the wrong way
    // and miss b.
    D3DXVec3TransformCoord(&turned, &a, &m);
    EXPECT_NEAR(turned.x, b.x, 1e-3f) << kind;
    EXPECT_NEAR(turned.y, b.y, 1e-3f) << kind;
    EXPECT_NEAR(turned.z, b.z, 1e-3f) << kind;
    // A rotation: the determinant of the upper 3x3 is 1.
    const float det = m._11 * (m._22 * m._33 - m._23 * m._32) - m._12 * (m._21 * m._33 - m._23 * m._31) +
                      m._13 * (m._21 * m._32 - m._22 * m._31);
    // A reflection can also carry a onto b, but its determinant is -1, so the three checks above
    // are not enough.
    EXPECT_NEAR(det, 1.0f, 1e-4f) << kind;
}

TEST(cMath, RotationBetweenNormals)
{
    std::mt19937 engine(3);
    for (int i = 0; i < 200; ++i) {
        const D3DXVECTOR3 a = unitVector(engine), b = unitVector(engine);
        expectTurnsOnto(a, b, "random pair");
        // The offset is about 1.7e-4 long, so the cross product of the pair is tiny and gives a
        // poorly defined axis. Adding it also changes the length, hence the normalisation that
        // follows.
        D3DXVECTOR3 near = a + D3DXVECTOR3(1e-4f, -1e-4f, 1e-4f);
        D3DXVec3Normalize(&near, &near);
        expectTurnsOnto(a, near, "nearly equal pair");
        expectTurnsOnto(a, a, "equal pair");
        // Opposite vectors have a zero cross product, and any axis perpendicular to them would do,
        // so only the turned vector and the determinant can be checked, not one particular matrix.
        expectTurnsOnto(a, -a, "opposite pair");
        D3DXVECTOR3 nearOpposite = -near;
        expectTurnsOnto(a, nearOpposite, "nearly opposite pair");
    }
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const D3DXVECTOR3 x(1, 0, 0);
    // Equal normals must give the identity itself here, which is stricter than the tolerances of
    // expectTurnsOnto.
    EXPECT_EQ(cMath::buildRotMatrixFromNormals(&x, &x), identity);
}

TEST(cMath, PerpendicularAndRotate2D)
{
    D3DXVECTOR3 v(2, 3, 4), out;
    cMath::perpendicular(&out, &v);
    // The result is at right angles to the input in the xy plane, as 2 * 3 + 3 * -2 = 0, and the
    // input's z of 4 is dropped.
    EXPECT_EQ(out, D3DXVECTOR3(3, -2, 0));

    cMath::init(true, true);
    D3DXVECTOR3 r(2, 0, 5);
    // The angle is in degrees and turns x towards y, so (2, 0) becomes (0, 2). An error of 1.7e-4
    // in sine or cosine grows to about 3.4e-4 at length 2, which the tolerance of 1e-3 still
    // admits. z must come through unchanged.
    cMath::rotate2D(r, 90);
    EXPECT_NEAR(r.x, 0, 1e-3f);
    EXPECT_NEAR(r.y, 2, 1e-3f);
    EXPECT_EQ(r.z, 5);
}

} // namespace
