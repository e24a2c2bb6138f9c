/*
 * Decides whether points or boxes may touch a beam by moving them into a view space where the beam
 * is an axis-aligned box around the origin. setRay must run first, since the tests read the matrix
 * and limits it stores. Boxes are reduced to a lowest and highest value per axis, from their
 * corners or from centre and half extents, and extentTest compares these with the limits. A true
 * result may still be a near miss, because only the beam's own axes are tried.
 */
#include "rectRayHitTest.h"

#include "boundingBox.h"
#include "boundingBoxAA.h"
#include "obb.h"
#include "rectRay.h"
#include "vectorHelpers.h"

#include <immintrin.h>

#include <algorithm>

namespace Kel {

namespace {

using vectorHelpers::absolute;

__m128 loadRow(const D3DXMATRIX& m, int row)
{
    return _mm_loadu_ps(&m.m[row][0]);
}

} // namespace

void cRectRayHitTest::setRay(const cRectRay& ray)
{
    // The direction must be neither zero nor parallel to up, or no view matrix can be built. Left
    // is not passed on: the view's x axis is derived from the other two, and limits symmetric in x
    // make its sign irrelevant.
    const D3DXVECTOR3 eye = ray.getOrigin(), at = eye + ray.getDirection(), up = ray.getUpNrm();
    D3DXMatrixLookAtRH(&mView, &eye, &at, &up);
    mLower = D3DXVECTOR4(-ray.getSizeLeft(), -ray.getSizeUp(), -ray.getRayLen(), -0.0f);
    mUpper = D3DXVECTOR4(ray.getSizeLeft(), ray.getSizeUp(), ray.getRayLen(), 0.0f);
}

bool cRectRayHitTest::intersects(const D3DXVECTOR3* points, unsigned n) const
{
    const __m128 lower = _mm_loadu_ps(&mLower.x), upper = _mm_loadu_ps(&mUpper.x);
    int below = 0, above = 0; // x < left, y < up; x > -left, y > -up, z > -length
    // Stops once some point has satisfied each of the five conditions, not necessarily the same
    // point. With n = 0 the masks stay empty and the result is false.
    for (unsigned i = 0; i < n && !((below & 3) == 3 && (above & 7) == 7); ++i) {
        D3DXVECTOR3 q;
        D3DXVec3TransformCoord(&q, &points[i], &mView);
        const __m128 v = _mm_setr_ps(q.x, q.y, q.z, 0.0f);
        below |= _mm_movemask_ps(_mm_cmplt_ps(v, upper));
        above |= _mm_movemask_ps(_mm_cmpgt_ps(v, lower));
    }
    return (below & 3) == 3 && (above & 7) == 7;
}

bool cRectRayHitTest::intersects(const cBoundingBox& box) const
{
    D3DXVECTOR3 corners[8];
    for (unsigned short i = 0; i < 8; ++i)
        corners[i] = box.getCorner(i);
    return intersects(corners, 8);
}

bool cRectRayHitTest::intersects(const cBoundingBoxAA& box) const
{
    D3DXVECTOR3 corners[8];
    box.extractEdges(corners);
    return intersects8_sse(corners);
}

bool cRectRayHitTest::intersects(const cOBB& box) const
{
    D3DXVECTOR3 corners[8];
    box.extractEdges(corners);
    return intersects8_sse(corners);
}

bool cRectRayHitTest::intersects8_sse(const D3DXVECTOR3* points) const
{
    alignas(16) D3DXVECTOR4 moved[8];
    D3DXVec3TransformArray(moved, sizeof(D3DXVECTOR4), points, sizeof(D3DXVECTOR3), &mView, 8);
    __m128 lo = _mm_loadu_ps(&moved[0].x), hi = lo;
    for (int i = 1; i < 8; ++i) {
        const __m128 v = _mm_loadu_ps(&moved[i].x);
        lo = _mm_min_ps(lo, v);
        hi = _mm_max_ps(hi, v);
    }
    D3DXVECTOR4 low, high;
    _mm_storeu_ps(&low.x, lo);
    _mm_storeu_ps(&high.x, hi);
    return extentTest(low, high);
}

bool cRectRayHitTest::intersects_sse(const cBoundingBoxAA& box) const
{
    const __m128 boxMin = _mm_loadu_ps(&box.min4().x), boxMax = _mm_loadu_ps(&box.max4().x);
    const __m128 half = _mm_mul_ps(_mm_sub_ps(boxMax, boxMin), _mm_set1_ps(0.5f));
    D3DXVECTOR4 h, c;
    _mm_storeu_ps(&h.x, half);
    _mm_storeu_ps(&c.x, _mm_add_ps(boxMin, half));
    D3DXVECTOR3 centre(c.x, c.y, c.z);
    D3DXVec3TransformCoord(&centre, &centre, &mView);
    // A box half size times a matrix row is that half edge in view space; summing absolute values
    // gives the reach per axis. Half sizes 1 and 2 turned by 45 degrees about z reach 0.707 +
    // 1.414 = 2.12 along x.
    const __m128 e = _mm_add_ps(_mm_add_ps(absolute(_mm_mul_ps(_mm_set1_ps(h.x), loadRow(mView, 0))),
                                           absolute(_mm_mul_ps(_mm_set1_ps(h.y), loadRow(mView, 1)))),
                                absolute(_mm_mul_ps(_mm_set1_ps(h.z), loadRow(mView, 2))));
    const __m128 mid = _mm_setr_ps(centre.x, centre.y, centre.z, 0.0f);
    D3DXVECTOR4 low, high;
    _mm_storeu_ps(&low.x, _mm_sub_ps(mid, e));
    _mm_storeu_ps(&high.x, _mm_add_ps(mid, e));
    return extentTest(low, high);
}

bool cRectRayHitTest::intersects_sse(const cOBB& box) const
{
    D3DXMATRIX moved;
    // The axes serve as half edges in rows 0 to 2 and the origin as row 3. The product is a
    // correct move only with w = 0 in the axes and w = 1 in the origin.
    std::copy(&box.xaxis4().x, &box.xaxis4().x + 4, &moved._11);
    std::copy(&box.yaxis4().x, &box.yaxis4().x + 4, &moved._21);
    std::copy(&box.zaxis4().x, &box.zaxis4().x + 4, &moved._31);
    std::copy(&box.origin4().x, &box.origin4().x + 4, &moved._41);
    D3DXMatrixMultiply(&moved, &moved, &mView);
    const __m128 e = _mm_add_ps(_mm_add_ps(absolute(loadRow(moved, 0)), absolute(loadRow(moved, 1))),
                                absolute(loadRow(moved, 2)));
    const __m128 mid = loadRow(moved, 3);
    D3DXVECTOR4 low, high;
    _mm_storeu_ps(&low.x, _mm_sub_ps(mid, e));
    _mm_storeu_ps(&high.x, _mm_add_ps(mid, e));
    return extentTest(low, high);
}

bool cRectRayHitTest::extentTest(const D3DXVECTOR4& lo, const D3DXVECTOR4& hi) const
{
    // Comparisons are strict, so mere contact is a miss: with left half size 2, an x range of 1 to
    // 5 passes and 2 to 5 fails. The z bit of below is ignored, which lets boxes behind the origin
    // through.
    const int below = _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(&lo.x), _mm_loadu_ps(&mUpper.x)));
    const int above = _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(&hi.x), _mm_loadu_ps(&mLower.x)));
    return (below & 3) == 3 && (above & 7) == 7;
}

} // namespace Kel
