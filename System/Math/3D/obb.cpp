/*
 * Works on an oriented box as four matrix rows, so moving it by a matrix is one multiplication.
 * Corners and enclosing boxes come from sums and differences of those rows. The _sse methods
 * follow the same steps as their plain counterparts, four floats at a time. The transformEdges
 * methods transform a local copy first and expand its corners afterwards, leaving the box itself
 * unchanged.
 */
#include "obb.h"

#include "vectorHelpers.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

namespace Kel {

namespace {

using vectorHelpers::absolute;
using vectorHelpers::xyz;

// A plain byte copy, valid because the header asserts that both types have the same size.
D3DXMATRIX toMatrix(const cOBB& box)
{
    D3DXMATRIX m;
    std::memcpy(&m, &box, sizeof m);
    return m;
}

void fromMatrixCopy(cOBB& box, const D3DXMATRIX& m)
{
    std::memcpy(static_cast<void*>(&box), &m, sizeof m);
}

D3DXVECTOR4 absolute(const D3DXVECTOR4& v)
{
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), std::fabs(v.w)};
}

// Corner 0 is o + x + y + z; the others step back by twice an axis.
template <typename Vector>
void cornersFrom(Vector c0, Vector x2, Vector y2, Vector z2, Vector* corners)
{
    corners[0] = c0;
    corners[1] = c0 - z2;
    corners[3] = c0 - x2;
    // Built from corner 1, which must be set first. Around a centre of 0 with half axes of 1,
    // corners 0 to 3 are (1,1,1), (1,1,-1), (-1,1,-1) and (-1,1,1); 4 to 7 repeat them at y = -1.
    corners[2] = corners[1] - x2;
    for (int i = 0; i < 4; ++i)
        corners[i + 4] = corners[i] - y2;
}

} // namespace

D3DXVECTOR3 cOBB::ext3() const
{
    return xyz(ext4());
}

D3DXVECTOR4 cOBB::ext4() const
{
    return mRows[0] + mRows[1] + mRows[2];
}

D3DXVECTOR3 cOBB::size3() const
{
    return ext3() * 2.0f;
}

D3DXVECTOR4 cOBB::size4() const
{
    return ext4() * 2.0f;
}

D3DXVECTOR3 cOBB::min3() const
{
    return xyz(min4());
}

D3DXVECTOR4 cOBB::min4() const
{
    // A corner, not a minimum per component: with an x axis of (-1, 0, 0) its x is greater than
    // that of max4. The axes' w of 0 leaves the centre's 1 in place.
    return mRows[3] - mRows[0] - mRows[1] - mRows[2];
}

D3DXVECTOR3 cOBB::max3() const
{
    return xyz(max4());
}

D3DXVECTOR4 cOBB::max4() const
{
    return mRows[3] + mRows[0] + mRows[1] + mRows[2];
}

void cOBB::aabbExt3(D3DXVECTOR3& out) const
{
    const D3DXVECTOR4 e = absolute(mRows[0]) + absolute(mRows[2]) + absolute(mRows[1]);
    out = xyz(e);
}

void cOBB::aabbExt4(D3DXVECTOR4& out) const
{
    // Absolute values stop the axes from cancelling. Half axes (1, 1, 0) and (-1, 1, 0) reach 2
    // along x, where a plain sum gives 0.
    out = absolute(mRows[0]) + absolute(mRows[2]) + absolute(mRows[1]);
}

void cOBB::aabbExt4_sse(D3DXVECTOR4& out) const
{
    const __m128 x = absolute(_mm_loadu_ps(&mRows[0].x));
    const __m128 y = absolute(_mm_loadu_ps(&mRows[1].x));
    const __m128 z = absolute(_mm_loadu_ps(&mRows[2].x));
    _mm_storeu_ps(&out.x, _mm_add_ps(_mm_add_ps(x, z), y));
}

void cOBB::toAABB(D3DXVECTOR3& min, D3DXVECTOR3& max) const
{
    D3DXVECTOR3 e;
    aabbExt3(e);
    const D3DXVECTOR3 o = xyz(mRows[3]);
    min = o - e;
    max = o + e;
}

void cOBB::toAABB(D3DXVECTOR4& min, D3DXVECTOR4& max) const
{
    D3DXVECTOR4 e;
    aabbExt4(e);
    // With w at 0 in the extent and 1 in the centre, both results are points with w = 1.
    const D3DXVECTOR4 o = mRows[3];
    min = o - e;
    max = o + e;
}

void cOBB::toAABB_sse(D3DXVECTOR4& min, D3DXVECTOR4& max) const
{
    D3DXVECTOR4 e;
    aabbExt4_sse(e);
    const __m128 o = _mm_loadu_ps(&mRows[3].x), ext = _mm_loadu_ps(&e.x);
    _mm_storeu_ps(&min.x, _mm_sub_ps(o, ext));
    _mm_storeu_ps(&max.x, _mm_add_ps(o, ext));
}

void cOBB::extractEdges(D3DXVECTOR3* corners) const
{
    cornersFrom(max3(), xyz(mRows[0]) * 2.0f, xyz(mRows[1]) * 2.0f, xyz(mRows[2]) * 2.0f, corners);
}

void cOBB::extractEdges(D3DXVECTOR4* corners) const
{
    cornersFrom(max4(), mRows[0] * 2.0f, mRows[1] * 2.0f, mRows[2] * 2.0f, corners);
}

void cOBB::extractEdges_sse(D3DXVECTOR4* corners) const
{
    const __m128 x = _mm_loadu_ps(&mRows[0].x), y = _mm_loadu_ps(&mRows[1].x), z = _mm_loadu_ps(&mRows[2].x);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 x2 = _mm_mul_ps(x, two), y2 = _mm_mul_ps(y, two), z2 = _mm_mul_ps(z, two);
    __m128 c[8];
    c[0] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_loadu_ps(&mRows[3].x), x), y), z);
    c[1] = _mm_sub_ps(c[0], z2);
    c[3] = _mm_sub_ps(c[0], x2);
    c[2] = _mm_sub_ps(c[1], x2);
    for (int i = 0; i < 4; ++i)
        c[i + 4] = _mm_sub_ps(c[i], y2);
    // Stored only after all eight are computed.
    for (int i = 0; i < 8; ++i)
        _mm_storeu_ps(&corners[i].x, c[i]);
}

void cOBB::transformEdges(D3DXVECTOR3* corners, const D3DXMATRIX& m) const
{
    cOBB moved;
    transform(moved, m);
    moved.extractEdges(corners);
}

void cOBB::transformEdges(D3DXVECTOR4* corners, const D3DXMATRIX& m) const
{
    cOBB moved;
    transform(moved, m);
    moved.extractEdges(corners);
}

void cOBB::transformEdges_sse(D3DXVECTOR4* corners, const D3DXMATRIX& m) const
{
    cOBB moved;
    transform(moved, m);
    moved.extractEdges_sse(corners);
}

void cOBB::transform(const D3DXMATRIX& m)
{
    // Source and target may be the same box, since the product is formed in a local matrix.
    transform(*this, m);
}

void cOBB::transform(cOBB& out, const D3DXMATRIX& m) const
{
    D3DXMATRIX box = toMatrix(*this);
    // Row vectors times M: the half axes, with w = 0, take on rotation and scale but no
    // translation, while the centre, with w = 1, takes on both. M must be affine to keep those w
    // values.
    D3DXMatrixMultiply(&box, &box, &m);
    fromMatrixCopy(out, box);
}

void cOBB::move(const D3DXVECTOR3& d)
{
    mRows[3].x += d.x;
    mRows[3].y += d.y;
    mRows[3].z += d.z;
}

void cOBB::move(const D3DXVECTOR4& d)
{
    // Adds w as well, so d.w must be 0 for the centre to stay a point.
    mRows[3] += d;
}

} // namespace Kel
