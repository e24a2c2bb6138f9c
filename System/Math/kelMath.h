// The library's maths toolbox: static functions only, for angles, roots,
// trigonometry, powers of two and the geometric tests built on the D3DX types.
// Process-wide state: the four function pointers and matrixIdentity, switched
// once by init on the main thread before other threads use them; everything
// else is pure and may run on any thread. Nothing here checks arguments or fails.
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"

#include <vector>

namespace Kel {

// Zero until cMath::init writes the identity into it.
extern KEL_API D3DXMATRIX matrixIdentity;

class KEL_API cMath
{
public:
    cMath() = delete;

    // Plain until init switches them; every call goes through the pointer.
    static float (*sqrt)(float x);
    static float (*rsqrt)(float x);
    static float (*cos)(float x);
    static void (*sincos)(float x, float* sine, float* cosine);

    // sse switches all four pointers, then sse2 switches cos and sincos again.
    // A false flag never switches back; the last three flags are unused.
    static void init(bool sse, bool sse2, bool = false, bool = false, bool = false);

    static float deg2rad(float x) { return x * 0.017453292f; }
    static float rad2deg(float x) { return x * 57.29578f; }
    // Degrees into [0, 360) and (-180, 180].
    static float angleNormalize360(float a);
    static float angleNormalize180(float a);
    // Radians into [0, 2 pi].
    static float radNormalize(float x);
    static float rad2range0_piDiv2(float x);
    // forward: the range runs from a up to b, else from b up to a; a range whose
    // start exceeds its end wraps through 2 pi. Bounds are inclusive.
    static bool radNormalized_IsIn(float x, float a, float b, bool forward);
    // Direction of (x, y) in degrees.
    static float getAngle(float x, float y);

    static float atan2(float y, float x);
    static float sin(float x);
    static float tan(float x);
    static float isin(float x);
    static float icos(float x);
    static float itan(float x);
    static float abs(const float& x);
    static double abs(const double& x);
    // x minus x truncated to a 32-bit integer; beyond that range the truncation
    // gives the instruction's integer indefinite, never undefined behaviour.
    static float fraction(float x);
    // In the current rounding mode (nearest, ties to even, by default).
    static void floatToInt(float x, int* out);
    static bool isInteger(float x, float eps);
    static float saturate(float x);
    static float machine_epsilon();

    static bool isPowerOfTwo(unsigned n);
    static unsigned nextPowerOfTwo(unsigned n);
    static unsigned bitsPowerOfTwo(unsigned n);

    // out = v x (0, 0, 1).
    static void perpendicular(D3DXVECTOR3* out, D3DXVECTOR3* v);
    // The rotation that turns unit normal a into unit normal b.
    static D3DXMATRIX buildRotMatrixFromNormals(const D3DXVECTOR3* a, const D3DXVECTOR3* b);
    // Turns (x, y) of v by the angle; z is left alone.
    static void rotate2D(D3DXVECTOR3& v, float degrees);

    // A small oriented rectangle around the points, tried along the directions
    // between consecutive points that are not surrounded by others. Returns its
    // area and writes its centre and two half axes, or returns the largest
    // float and writes nothing when no direction exists.
    static float minAreaRect(const std::vector<D3DXVECTOR2>& points, D3DXVECTOR2& centre, D3DXVECTOR2* axes);
};

} // namespace Kel
