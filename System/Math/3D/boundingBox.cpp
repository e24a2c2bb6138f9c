/*
 * Stores planes and corners side by side and derives neither from the other on reading, so a
 * change has to update both. setExtents writes both from six limits; the point fitting, operator+=
 * and the float getExtents go through it and so drop any rotation. The two transforms move corners
 * and planes separately by the same matrix, which keeps the orientation.
 */
#include "boundingBox.h"

#include "vectorHelpers.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace Kel {

cBoundingBox::cBoundingBox() : cBoundingBox(true) {}

cBoundingBox::cBoundingBox(bool zeroFill)
{
    if (zeroFill) {
        std::fill(std::begin(mPlanes), std::end(mPlanes), D3DXPLANE(0, 0, 0, 0));
        std::fill(std::begin(mCorners), std::end(mCorners), D3DXVECTOR3(0, 0, 0));
    }
}

cBoundingBox::cBoundingBox(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    setExtents(std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), std::min(a.z, b.z),
               std::max(a.z, b.z));
}

// Normals point inwards, so the plane equation is positive inside: with minX = 2 and maxX = 8, x =
// 5 gives 5 - 2 = 3 on plane 1 and -5 + 8 = 3 on plane 2. getExtents, getCenter and getSize rely
// on corners 6 and 0 being the extremes.
void cBoundingBox::setExtents(float minX, float maxX, float minY, float maxY, float minZ, float maxZ)
{
    mPlanes[0] = D3DXPLANE(0, 0, 1, -minZ);
    mPlanes[1] = D3DXPLANE(1, 0, 0, -minX);
    mPlanes[2] = D3DXPLANE(-1, 0, 0, maxX);
    mPlanes[3] = D3DXPLANE(0, 1, 0, -minY);
    mPlanes[4] = D3DXPLANE(0, 0, -1, maxZ);
    mPlanes[5] = D3DXPLANE(0, -1, 0, maxY);
    mCorners[0] = D3DXVECTOR3(maxX, maxY, maxZ);
    mCorners[1] = D3DXVECTOR3(maxX, maxY, minZ);
    mCorners[2] = D3DXVECTOR3(minX, maxY, minZ);
    mCorners[3] = D3DXVECTOR3(minX, maxY, maxZ);
    mCorners[4] = D3DXVECTOR3(maxX, minY, maxZ);
    mCorners[5] = D3DXVECTOR3(maxX, minY, minZ);
    mCorners[6] = D3DXVECTOR3(minX, minY, minZ);
    mCorners[7] = D3DXVECTOR3(minX, minY, maxZ);
}

void cBoundingBox::setExtents(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    setExtents(a.x, b.x, a.y, b.y, a.z, b.z);
}

void cBoundingBox::computeAxisAligned(const D3DXVECTOR3* points, unsigned n)
{
    // Starting inside out lets the first point replace both limits.
    D3DXVECTOR3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (unsigned i = 0; i < n; ++i) {
        lo = vectorHelpers::componentMin(lo, points[i]);
        hi = vectorHelpers::componentMax(hi, points[i]);
    }
    setExtents(lo, hi);
}

void cBoundingBox::computeAxisAligned(const std::vector<D3DXVECTOR3>& points)
{
    if (!points.empty())
        computeAxisAligned(points.data(), unsigned(points.size()));
}

// A zero-filled box still counts as a point at the origin: adding a box from 5 to 6 to it gives 0
// to 6.
cBoundingBox& cBoundingBox::operator+=(const cBoundingBox& box)
{
    D3DXVECTOR3 corners[16];
    std::copy(std::begin(mCorners), std::end(mCorners), corners);
    std::copy(std::begin(box.mCorners), std::end(box.mCorners), corners + 8);
    computeAxisAligned(corners, 16);
    return *this;
}

// Corner numbers travel with the corners, so after a half turn about y, min.x is greater than
// max.x.
void cBoundingBox::getExtents(D3DXVECTOR3& min, D3DXVECTOR3& max) const
{
    min = mCorners[6];
    max = mCorners[0];
}

void cBoundingBox::getExtents(float& minX, float& maxX, float& minY, float& maxY, float& minZ, float& maxZ)
{
    D3DXVECTOR3 corners[8];
    std::copy(std::begin(mCorners), std::end(mCorners), corners);
    computeAxisAligned(corners, 8);
    minX = mCorners[6].x;
    minY = mCorners[6].y;
    minZ = mCorners[6].z;
    maxX = mCorners[0].x;
    maxY = mCorners[0].y;
    maxZ = mCorners[0].z;
}

void cBoundingBox::transform(const D3DXMATRIX& m)
{
    for (D3DXVECTOR3& corner : mCorners)
        corner = vectorHelpers::transformPoint(corner, m);
    transformPlanes(m);
}

void cBoundingBox::transformAndProject(const D3DXMATRIX& m)
{
    for (D3DXVECTOR3& corner : mCorners)
        D3DXVec3TransformCoord(&corner, &corner, &m);
    transformPlanes(m);
}

// D3DXPlaneTransform expects the inverse transpose: moving by 3 along x turns (1, 0, 0, -2) into
// (1, 0, 0, -5). Scaling by 2 gives (0.5, 0, 0, -2), which normalising makes (1, 0, 0, -4), a true
// distance again.
void cBoundingBox::transformPlanes(const D3DXMATRIX& m)
{
    // The inverse leaves its output alone for a singular matrix: start from
    // zero, so such a transform gives zero planes instead of stale memory.
    D3DXMATRIX inverseTranspose;
    std::memset(&inverseTranspose, 0, sizeof inverseTranspose);
    D3DXMatrixInverse(&inverseTranspose, nullptr, &m);
    D3DXMatrixTranspose(&inverseTranspose, &inverseTranspose);
    for (D3DXPLANE& plane : mPlanes) {
        D3DXPlaneTransform(&plane, &plane, &inverseTranspose);
        D3DXPlaneNormalize(&plane, &plane);
    }
}

// Rejects only when one axis alone separates the box from the cube, so a box passing diagonally by
// an edge can still give true. Corners from x = 1 to 3 give false, from -2 to 5 true.
bool cBoundingBox::isInUnitySpace() const
{
    for (int axis = 0; axis < 3; ++axis) {
        bool allAbove = true, allBelow = true;
        for (const D3DXVECTOR3& corner : mCorners) {
            const float v = (&corner.x)[axis];
            allAbove = allAbove && v >= 1.0f;
            allBelow = allBelow && v <= -1.0f;
        }
        if (allAbove || allBelow)
            return false;
    }
    return true;
}

} // namespace Kel
