// The library's maths toolbox: static functions only, for angles, roots,
// trigonometry, powers of two and the geometric tests built on the D3DX types.
// Process-wide state: the four function pointers and matrixIdentity, switched
// once by init on the main thread before other threads use them; everything
// else is pure and may run on any thread. Nothing checks its arguments; only
// clip by a frustum can throw, from the frustum's plane accessor.
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"

#include <vector>

// Defined by the host; the library's own stand-ins are frustum.h and polygonObject.h.
class Frustum;
class PolygonObject;

namespace Kel {

class cBoundingBox;
class cBoundingBoxAA;
class cBoundingCylinder;
class cBoundingSphere;
class cBoxRay;
class cOBB;
class cRay;
class cRectRay;
struct sIntersection;
struct sTriangleIntersection;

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

    // The box's own axes and centre, so a transformed box keeps its orientation.
    static void convert(cOBB& out, const cBoundingBox& box);
    // The axis-aligned box around the oriented one.
    static void convert(cBoundingBoxAA& out, const cOBB& box);
    static void convert_sse(cBoundingBoxAA& out, const cOBB& box);

    // Whether two objects meet. A result record may be null. Rays measure in
    // units of their direction, which is not normalised.
    // True when the ray meets the plane at t >= 0; the distance is t even when
    // negative, and 0 for a ray parallel to the plane.
    static bool intersects(const cRay& ray, const D3DXPLANE& plane, sIntersection* result = nullptr);
    // Distance 0 when the origin lies in the sphere; otherwise the nearer root,
    // which may lie behind the origin. A zero direction hits no sphere.
    static bool intersects(const cRay& ray, const cBoundingSphere& sphere, sIntersection* result = nullptr);
    // Distance 0 when the origin lies strictly inside; otherwise the nearest
    // face hit from outside it.
    static bool intersects(const cRay& ray, const cBoundingBoxAA& box, sIntersection* result = nullptr);
    // Front faces only; a triangle behind the origin still counts.
    static bool intersects(const cRay& ray, const D3DXVECTOR3& k0, const D3DXVECTOR3& k1, const D3DXVECTOR3& k2,
                           sTriangleIntersection* result = nullptr);
    // Corners on both sides; a corner on the plane counts as in front.
    static bool intersects(const D3DXPLANE& plane, const cBoundingBoxAA& box);
    // The line through a and b is not parallel to the plane; out receives the meeting point.
    static bool intersects(const D3DXPLANE& plane, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                           D3DXVECTOR3* out = nullptr);
    static bool intersects(const cBoundingSphere& sphere, const D3DXPLANE& plane);
    static bool intersects(const cBoundingSphere& sphere, const cBoundingBox& box);
    static bool intersects(const cBoundingSphere& sphere, const cBoundingBoxAA& box);
    static bool intersects(const cBoundingSphere& sphere, const cOBB& box);
    // Boxes that only touch do not meet.
    static bool intersects(const cBoundingBoxAA& a, const cBoundingBoxAA& b);
    // Some corner of b lies inside a (not the other way round); the record
    // gets distance 0 and the mask of b's corners inside a.
    static bool intersects(const cBoundingBox& a, const cBoundingBox& b, sIntersection* result = nullptr);
    static bool intersects(const cBoundingBoxAA& a, const cBoundingBox& b, sIntersection* result = nullptr);
    static bool intersects(const cBoundingBox& a, const cBoundingBoxAA& b, sIntersection* result = nullptr);
    static bool intersects(const cBoxRay& ray, const D3DXVECTOR3& p);
    // Some point in front of the origin, and the points not all beyond one
    // and the same side of the beam.
    static bool intersects(const cBoxRay& ray, const D3DXVECTOR3* points, unsigned n);
    static bool intersects(const cBoxRay& ray, const cBoundingBoxAA& box);
    static bool intersects(const cRectRay& ray, const D3DXVECTOR3* points, unsigned n);
    static bool intersects(const cRectRay& ray, const cBoundingBox& box);
    static bool intersects(const cRectRay& ray, const cBoundingBoxAA& box);
    static bool intersects(const cBoundingSphere& a, const cBoundingSphere& b);
    static bool intersects(const cBoundingSphere& sphere, const D3DXVECTOR3& p);
    // Standing on its base along y: 0 <= dy < height, radius in x and z.
    static bool intersects(const cBoundingCylinder& cylinder, const D3DXVECTOR3& p);
    // Bases only; heights are not considered.
    static bool intersects(const cBoundingCylinder& a, const cBoundingCylinder& b);
    static bool intersects(const cBoundingBox& box, const D3DXVECTOR3& p);
    static bool intersects(const cBoundingBoxAA& box, const D3DXVECTOR3& p);
    static bool intersects(const cBoundingBox& box, const cBoundingSphere& sphere);
    static bool intersects(const cBoundingSphere& sphere, const D3DXVECTOR3* corners);

    // p lies within tolerance inside the three edges of the triangle, seen
    // along the plane's normal; the distance from the plane is not tested.
    static bool pointInTriangle(const D3DXVECTOR3& p, const D3DXVECTOR3* corners, const D3DXPLANE& plane,
                                float tolerance);
    static bool pointInTriangle(const D3DXVECTOR3& p, const D3DXVECTOR3* corners, float tolerance);

    // Cuts the object down to its part inside, closing each cut with a cap in
    // the cutting plane that faces outwards. The frustum's first n planes are
    // used, n being the number of bits in its active mask; a mask with more
    // bits than planes throws Exception number 0 "Invalid Plane" after the
    // planes before it have been applied.
    static void clip(const Frustum& frustum, PolygonObject& object);
    static void clip(const cBoundingBoxAA& box, PolygonObject& object);
};

} // namespace Kel
