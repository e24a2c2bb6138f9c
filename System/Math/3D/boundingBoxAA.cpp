/*
 * Keeps a box as two corners whose x, y and z are meant to satisfy min <= max. The constructors
 * and setMinMax establish that order by sorting, while the transforms move the two corners
 * independently and can break it until correctMinMax runs. Growing the box and testing it against
 * a plane depend on the order. The fourth component is carried along apart from the box itself:
 * sorting, adding points and transforming leave it alone. The _sse methods handle all four floats
 * at once and therefore mask it out.
 */
#include "boundingBoxAA.h"

#include "vectorHelpers.h"

#include <immintrin.h>

#include <algorithm>
#include <utility>

namespace Kel {

namespace {

// Axes are swapped one by one, so the results can mix both inputs: (3, 1, 0) and (1, 2, 0) become
// (1, 1, 0) and (3, 2, 0).
void sortAxes(D3DXVECTOR4& lo, D3DXVECTOR4& hi)
{
    if (lo.x > hi.x)
        std::swap(lo.x, hi.x);
    if (lo.y > hi.y)
        std::swap(lo.y, hi.y);
    if (lo.z > hi.z)
        std::swap(lo.z, hi.z);
}

} // namespace

cBoundingBoxAA::cBoundingBoxAA() : mMin(0, 0, 0, 1), mMax(0, 0, 0, 1) {}

cBoundingBoxAA::cBoundingBoxAA(const D3DXVECTOR3& a, const D3DXVECTOR3& b) : mMin(a, 1.0f), mMax(b, 1.0f)
{
    sortAxes(mMin, mMax);
}

void cBoundingBoxAA::setMinMax(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    setMinMax(a.x, b.x, a.y, b.y, a.z, b.z);
}

// Takes over w from both arguments unsorted; corners 0 and 4, center4 and size4 then show it.
void cBoundingBoxAA::setMinMax(const D3DXVECTOR4& a, const D3DXVECTOR4& b)
{
    mMin = a;
    mMax = b;
    sortAxes(mMin, mMax);
}

void cBoundingBoxAA::setMinMax(float minX, float maxX, float minY, float maxY, float minZ, float maxZ)
{
    mMin.x = minX;
    mMax.x = maxX;
    mMin.y = minY;
    mMax.y = maxY;
    mMin.z = minZ;
    mMax.z = maxZ;
    sortAxes(mMin, mMax);
}

void cBoundingBoxAA::correctMinMax()
{
    sortAxes(mMin, mMax);
}

D3DXVECTOR3 cBoundingBoxAA::center3() const
{
    return (vectorHelpers::xyz(mMin) + vectorHelpers::xyz(mMax)) * 0.5f;
}

D3DXVECTOR4 cBoundingBoxAA::center4() const
{
    return (mMin + mMax) * 0.5f;
}

D3DXVECTOR3 cBoundingBoxAA::size3() const
{
    return vectorHelpers::xyz(mMax) - vectorHelpers::xyz(mMin);
}

// With w = 1 in both corners the difference has w = 0, so it acts as a direction that a
// translation does not move.
D3DXVECTOR4 cBoundingBoxAA::size4() const
{
    return mMax - mMin;
}

// The differences are signed: one or three swapped axes make the volume negative, two cancel out.
float cBoundingBoxAA::getVolume() const
{
    return (mMax.x - mMin.x) * ((mMax.y - mMin.y) * (mMax.z - mMin.z));
}

D3DXVECTOR3 cBoundingBoxAA::getCorner3(unsigned i) const
{
    const D3DXVECTOR4 c = getCorner4(i);
    return {c.x, c.y, c.z};
}

// Corners 0 to 3 lie at min z and 4 to 7 at max z. The numbering differs from extractEdges_sse,
// where index 1 is the max x corner, not the max y one, so indices cannot be exchanged between
// them.
D3DXVECTOR4 cBoundingBoxAA::getCorner4(unsigned i) const
{
    const D3DXVECTOR4 &lo = mMin, &hi = mMax;
    switch (i) {
    case 0: return lo;
    case 1: return {lo.x, hi.y, lo.z, 1.0f};
    case 2: return {hi.x, hi.y, lo.z, 1.0f};
    case 3: return {hi.x, lo.y, lo.z, 1.0f};
    case 4: return hi;
    case 5: return {lo.x, hi.y, hi.z, 1.0f};
    case 6: return {lo.x, lo.y, hi.z, 1.0f};
    case 7: return {hi.x, lo.y, hi.z, 1.0f};
    default: return {0.0f, 0.0f, 0.0f, 1.0f};
    }
}

void cBoundingBoxAA::extractEdges(D3DXVECTOR3* corners) const
{
    for (unsigned i = 0; i < 8; ++i)
        corners[i] = getCorner3(i);
}

void cBoundingBoxAA::extractEdges(D3DXVECTOR4* corners) const
{
    // Going through getCorner3 gives w = 1 for corners 0 and 4 too, whatever min and max hold.
    for (unsigned i = 0; i < 8; ++i)
        corners[i] = D3DXVECTOR4(getCorner3(i), 1.0f);
}

void cBoundingBoxAA::extractEdges_sse(D3DXVECTOR4* corners) const
{
    // The signed extent: after a transform that left min above max, min plus
    // the absolute extent would reach past max and give a wrong box.
    const __m128 lo = _mm_loadu_ps(&mMin.x);
    const __m128 extent = _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(&mMax.x), lo),
                                     _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
    for (int i = 0; i < 8; ++i) {
        // Each set bit becomes an all-ones lane that lets the extent through. With min (1, 2, 3),
        // max (4, 6, 8) and i = 5, the extent (3, 4, 5) is masked to (3, 0, 5), giving (4, 2, 8).
        const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(-(i & 1), -((i >> 1) & 1), -((i >> 2) & 1), 0));
        _mm_storeu_ps(&corners[i].x, _mm_add_ps(lo, _mm_and_ps(extent, mask)));
    }
}

// Positive means outside, the reverse of cBoundingBox: with min y = 2, plane 0 gives -1 + 2 = 1 at
// y = 1.
D3DXPLANE cBoundingBoxAA::getPlane(unsigned i) const
{
    switch (i) {
    case 0: return {0, -1, 0, mMin.y};
    case 1: return {0, 1, 0, -mMax.y};
    case 2: return {-1, 0, 0, mMin.x};
    case 3: return {1, 0, 0, -mMax.x};
    case 4: return {0, 0, -1, mMin.z};
    default: return {0, 0, 1, -mMax.z};
    }
}

cRectangle cBoundingBoxAA::getBaseRect() const
{
    cRectangle r;
    r.set(mMin.x, mMin.y, mMax.x - mMin.x, mMax.y - mMin.y);
    return r;
}

// The box's own value stays the first argument because std::min and std::max return that one when
// the other is NaN. On an unsorted axis the extent collapses: min 5 and max 3 with point 4 give 4
// and 4.
void cBoundingBoxAA::addPoint(const D3DXVECTOR3& p)
{
    mMin.x = std::min(mMin.x, p.x);
    mMin.y = std::min(mMin.y, p.y);
    mMin.z = std::min(mMin.z, p.z);
    mMax.x = std::max(mMax.x, p.x);
    mMax.y = std::max(mMax.y, p.y);
    mMax.z = std::max(mMax.z, p.z);
}

void cBoundingBoxAA::addPoint(const D3DXVECTOR4& p)
{
    addPoint(vectorHelpers::xyz(p));
}

void cBoundingBoxAA::addPoint_sse(const D3DXVECTOR4& p)
{
    // w keeps its value: the point's w goes in through neither min nor max.
    const __m128 keepW = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    const __m128 point = _mm_loadu_ps(&p.x);
    const __m128 lo = _mm_loadu_ps(&mMin.x), hi = _mm_loadu_ps(&mMax.x);
    // minps and maxps return their second operand on NaN: a NaN point leaves
    // the box alone, as addPoint does.
    const __m128 newLo = _mm_min_ps(point, lo), newHi = _mm_max_ps(point, hi);
    // Takes w from the old corner and x, y, z from the new one.
    _mm_storeu_ps(&mMin.x, _mm_or_ps(_mm_and_ps(keepW, lo), _mm_andnot_ps(keepW, newLo)));
    _mm_storeu_ps(&mMax.x, _mm_or_ps(_mm_and_ps(keepW, hi), _mm_andnot_ps(keepW, newHi)));
}

cBoundingBoxAA& cBoundingBoxAA::operator+=(const cBoundingBoxAA& box)
{
    // Copies, since min3 and max3 return references and box may be this very object, which the
    // first addPoint changes.
    const D3DXVECTOR3 lo = box.min3(), hi = box.max3();
    addPoint(lo);
    addPoint(hi);
    return *this;
}

// Only these two corners are moved, not all eight. A scale of -1 along x turns min 2 and max 5
// into -2 and -5, so correctMinMax has to follow.
void cBoundingBoxAA::transform(const D3DXMATRIX& m)
{
    const D3DXVECTOR3 lo = vectorHelpers::transformPoint(vectorHelpers::xyz(mMin), m);
    const D3DXVECTOR3 hi = vectorHelpers::transformPoint(vectorHelpers::xyz(mMax), m);
    mMin = D3DXVECTOR4(lo, mMin.w);
    mMax = D3DXVECTOR4(hi, mMax.w);
}

void cBoundingBoxAA::transformAndProject(const D3DXMATRIX& m)
{
    D3DXVECTOR3 lo = vectorHelpers::xyz(mMin), hi = vectorHelpers::xyz(mMax);
    D3DXVec3TransformCoord(&lo, &lo, &m);
    D3DXVec3TransformCoord(&hi, &hi, &m);
    mMin = D3DXVECTOR4(lo, mMin.w);
    mMax = D3DXVECTOR4(hi, mMax.w);
}

// The signs of the normal pick the corner with the lowest plane value, then the one with the
// highest, so two tests stand for all eight corners. Only signs matter, so the plane need not be
// normalised. Against (1, 0, 0, -3), x from 4 to 6 is in front; from 1 to 3 the highest value is
// 0, and touching counts as spanning.
PlaneSide cBoundingBoxAA::getPlaneSide(const D3DXPLANE& p) const
{
    const D3DXVECTOR3 nearest(p.a >= 0 ? mMin.x : mMax.x, p.b >= 0 ? mMin.y : mMax.y, p.c >= 0 ? mMin.z : mMax.z);
    if (D3DXPlaneDotCoord(&p, &nearest) > 0.0f)
        return PLANE_FRONT;
    const D3DXVECTOR3 farthest(p.a >= 0 ? mMax.x : mMin.x, p.b >= 0 ? mMax.y : mMin.y, p.c >= 0 ? mMax.z : mMin.z);
    if (D3DXPlaneDotCoord(&p, &farthest) < 0.0f)
        return PLANE_BEHIND;
    return PLANE_SPANNING;
}

} // namespace Kel
