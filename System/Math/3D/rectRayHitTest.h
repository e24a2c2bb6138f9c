// A rectangular beam turned into a view matrix and two limit vectors, so that
// many points and boxes can be tested against it quickly. A value type: owns
// nothing, used by one thread at a time, never fails. It stays 16-byte
// aligned for its SSE tests, which load unaligned all the same.
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"

namespace Kel {

class cBoundingBox;
class cBoundingBoxAA;
class cOBB;
class cRectRay;

class KEL_API cRectRayHitTest
{
public:
    cRectRayHitTest() = default;
    explicit cRectRayHitTest(const cRectRay& ray) { setRay(ray); }

    // View space: left along x, up along y, in front of the origin negative z.
    void setRay(const cRectRay& ray);

    // Each test rejects only when every point lies outside one and the same
    // side of the beam; points behind the origin are not rejected.
    bool intersects(const D3DXVECTOR3* points, unsigned n) const;
    bool intersects(const cBoundingBox& box) const;
    bool intersects(const cBoundingBoxAA& box) const;
    bool intersects(const cOBB& box) const;
    // Through the per-axis extent of the eight transformed points.
    bool intersects8_sse(const D3DXVECTOR3* points) const;
    // Through the box's transformed centre and extent.
    bool intersects_sse(const cBoundingBoxAA& box) const;
    bool intersects_sse(const cOBB& box) const;

private:
    bool extentTest(const D3DXVECTOR4& lo, const D3DXVECTOR4& hi) const;

    D3DXMATRIX mView;
    alignas(16) D3DXVECTOR4 mLower; // -left half size, -up half size, -ray length, -0
    alignas(16) D3DXVECTOR4 mUpper; // left half size, up half size, ray length, 0
};

} // namespace Kel
