// The general box: six inward planes and eight corners, so that it stays a
// box under any transform. A value type: owns nothing, used by one thread at a
// time, never fails. The planes after a singular transform are zero planes.
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"

#include <vector>

namespace Kel {

class KEL_API cBoundingBox
{
public:
    // Zero-filled.
    cBoundingBox();
    // Zero-filled when true, left unset when false.
    explicit cBoundingBox(bool zeroFill);
    // The box between the smaller and the larger value of each axis.
    cBoundingBox(const D3DXVECTOR3& a, const D3DXVECTOR3& b);

    void setExtents(float minX, float maxX, float minY, float maxY, float minZ, float maxZ);
    // Not sorted: a's components are taken as the minimum.
    void setExtents(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
    // The axis-aligned box around the points; no points gives min at the
    // largest float and max at its negation.
    void computeAxisAligned(const D3DXVECTOR3* points, unsigned n);
    // Nothing for an empty list.
    void computeAxisAligned(const std::vector<D3DXVECTOR3>& points);
    // The axis-aligned box around both boxes' sixteen corners.
    cBoundingBox& operator+=(const cBoundingBox& box);

    // min = corner 6, max = corner 0.
    void getExtents(D3DXVECTOR3& min, D3DXVECTOR3& max) const;
    // Makes the box axis-aligned around its corners first.
    void getExtents(float& minX, float& maxX, float& minY, float& maxY, float& minZ, float& maxZ);

    // Corners 0 to 7 and planes 0 to 5; other indices are the caller's error.
    D3DXVECTOR3& getCorner(unsigned short i) { return mCorners[i]; }
    const D3DXVECTOR3& getCorner(unsigned short i) const { return mCorners[i]; }
    D3DXPLANE& getPlane(unsigned short i) { return mPlanes[i]; }
    const D3DXPLANE& getPlane(unsigned short i) const { return mPlanes[i]; }
    D3DXVECTOR3 getCenter() const { return (mCorners[6] + mCorners[0]) * 0.5f; }
    D3DXVECTOR3 getSize() const { return mCorners[0] - mCorners[6]; }

    // Corners through M (transformAndProject: divided by w); planes through
    // the inverse transpose of M, normalised.
    void transform(const D3DXMATRIX& m);
    void transformAndProject(const D3DXMATRIX& m);
    // False when all eight corners lie at or beyond 1, or at or below -1, on one axis.
    bool isInUnitySpace() const;

private:
    void transformPlanes(const D3DXMATRIX& m);

    D3DXPLANE mPlanes[6];
    D3DXVECTOR3 mCorners[8];
};

} // namespace Kel
