// The start state of the switchable functions and what each init flag
// switches. Process-wide state, so it has an executable of its own and one
// test that walks the states in order.
#include "kelMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Kel::cMath;

TEST(cMathBeforeInit, PlainVersionsThenInitSwitchesByFlag)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(Kel::matrixIdentity.m[r][c], 0.0f) << r << "," << c;

    // The plain square root goes through the two-step reciprocal root.
    EXPECT_EQ(cMath::sqrt(4.0f), 2.0f);
    EXPECT_EQ(cMath::sqrt(2.0f), 1.41420782f);
    EXPECT_EQ(cMath::rsqrt(4.0f), 0.5f);
    EXPECT_EQ(cMath::cos(3.14159265f), std::cos(3.14159265f));
    float s = 0, c = 0;
    cMath::sincos(0.5f, &s, &c);
    EXPECT_EQ(s, std::sin(0.5f));
    EXPECT_EQ(c, std::cos(0.5f));

    float (*const plainSqrt)(float) = cMath::sqrt;
    float (*const plainRsqrt)(float) = cMath::rsqrt;
    float (*const plainCos)(float) = cMath::cos;
    void (*const plainSincos)(float, float*, float*) = cMath::sincos;

    cMath::init(false, true);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(Kel::matrixIdentity, identity);
    EXPECT_EQ(cMath::sqrt, plainSqrt);
    EXPECT_EQ(cMath::rsqrt, plainRsqrt);
    EXPECT_NE(cMath::cos, plainCos);
    EXPECT_NE(cMath::sincos, plainSincos);
    EXPECT_NEAR(cMath::cos(3.14159265f), -0.99984f, 1e-5f);
    float (*const sse2Cos)(float) = cMath::cos;

    // False flags never switch back.
    cMath::init(false, false);
    EXPECT_EQ(cMath::cos, sse2Cos);
    EXPECT_EQ(cMath::sqrt, plainSqrt);

    cMath::init(true, false);
    EXPECT_NE(cMath::sqrt, plainSqrt);
    EXPECT_NE(cMath::rsqrt, plainRsqrt);
    EXPECT_NE(cMath::cos, sse2Cos);
    EXPECT_EQ(cMath::sqrt(2.0f), std::sqrt(2.0f));
}

} // namespace
