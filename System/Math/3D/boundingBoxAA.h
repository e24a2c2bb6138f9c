// The axis-aligned box: minimum and maximum corners as four floats (w = 1),
// the bounds of a particle system among others. A value type: owns nothing,
// used by one thread at a time, never fails. Objects handed to the _sse
// operations stay 16-byte aligned; the operations themselves load unaligned.
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"
#include "rectangle.h"

namespace Kel {

// Where a box lies relative to a plane.
enum PlaneSide { PLANE_BEHIND = 0, PLANE_FRONT = 1, PLANE_SPANNING = 3 };

class KEL_API cBoundingBoxAA
{
public:
    // Both corners (0, 0, 0, 1).
    cBoundingBoxAA();
    // Sorted per axis, w = 1.
    cBoundingBoxAA(const D3DXVECTOR3& a, const D3DXVECTOR3& b);

    // Each form sorts x, y and z per axis; the three-float forms leave w alone.
    void setMinMax(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
    void setExtents(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { setMinMax(a, b); }
    void setMinMax(const D3DXVECTOR4& a, const D3DXVECTOR4& b);
    void setMinMax(float minX, float maxX, float minY, float maxY, float minZ, float maxZ);
    // Swaps min and max on every axis where min > max (after a transform).
    void correctMinMax();

    // The corners seen as three or four floats.
    D3DXVECTOR3& min3() { return reinterpret_cast<D3DXVECTOR3&>(mMin); }
    const D3DXVECTOR3& min3() const { return reinterpret_cast<const D3DXVECTOR3&>(mMin); }
    D3DXVECTOR4& min4() { return mMin; }
    const D3DXVECTOR4& min4() const { return mMin; }
    D3DXVECTOR3& getMinimum() { return min3(); }
    const D3DXVECTOR3& getMinimum() const { return min3(); }
    D3DXVECTOR3& max3() { return reinterpret_cast<D3DXVECTOR3&>(mMax); }
    const D3DXVECTOR3& max3() const { return reinterpret_cast<const D3DXVECTOR3&>(mMax); }
    D3DXVECTOR4& max4() { return mMax; }
    const D3DXVECTOR4& max4() const { return mMax; }
    D3DXVECTOR3& getMaximum() { return max3(); }
    const D3DXVECTOR3& getMaximum() const { return max3(); }

    D3DXVECTOR3 center3() const;
    D3DXVECTOR3 getCenter() const { return center3(); }
    D3DXVECTOR3 getCenter3() const { return center3(); }
    D3DXVECTOR4 center4() const;
    D3DXVECTOR3 size3() const;
    D3DXVECTOR3 getSize() const { return size3(); }
    D3DXVECTOR3 getSize3() const { return size3(); }
    D3DXVECTOR4 size4() const;
    float getVolume() const;

    // Corners 0 to 7 as numbered for this box; beyond 7, (0, 0, 0) with w = 1.
    D3DXVECTOR3 getCorner(unsigned i) const { return getCorner3(i); }
    D3DXVECTOR3 getCorner3(unsigned i) const;
    // w = 1, except corners 0 and 4, which are min and max themselves.
    D3DXVECTOR4 getCorner4(unsigned i) const;
    void extractEdges(D3DXVECTOR3* corners) const;
    void extractEdges(D3DXVECTOR4* corners) const;
    // Corner i = min plus (max - min) on the axes of the bits of i (x = 1,
    // y = 2, z = 4); w is min's.
    void extractEdges_sse(D3DXVECTOR4* corners) const;

    // Outward planes 0 to 5: -y, +y, -x, +x, -z, +z.
    D3DXPLANE getPlane(unsigned i) const;
    // Position (min x, min y), size (max x - min x, max y - min y).
    cRectangle getBaseRect() const;

    void addPoint(const D3DXVECTOR3& p);
    void addPoint(const D3DXVECTOR4& p);
    void addPoint_sse(const D3DXVECTOR4& p);
    cBoundingBoxAA& operator+=(const cBoundingBoxAA& box);

    // min and max each through M; not re-sorted.
    void transform(const D3DXMATRIX& m);
    // min and max each through M and divided by w; not re-sorted.
    void transformAndProject(const D3DXMATRIX& m);

    PlaneSide getPlaneSide(const D3DXPLANE& plane) const;

private:
    alignas(16) D3DXVECTOR4 mMin;
    D3DXVECTOR4 mMax;
};

} // namespace Kel
