/*
 * Evaluates positions, directions and an approximate length of a curve through stored points.
 * Points and tangents are parallel arrays of equal length. A parameter for the whole curve is
 * first turned by locate into a segment and a fraction, which are then evaluated within that
 * segment. With automatic recalculation off, recalcTangents or setTangent must supply the tangents
 * before the curve is read.
 */
#include "splineCR.h"

#include <cmath>

namespace Kel {

const D3DXMATRIX cSplineCR::mCoeffs(2, -2, 1, 1,
                                    -3, 3, -2, -1,
                                    0, 0, 1, 0,
                                    1, 0, 0, 0);

namespace {

const D3DXVECTOR3 kZero(0, 0, 0);

// (t^3, t^2, t, 1) x basis x rows (p0, p1, m0, m1), each with w = 1.
D3DXVECTOR3 hermite(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& m0, const D3DXVECTOR3& m1,
                    float t)
{
    // The fourth column only fills the matrix; its result is dropped. At t = 0.5 the weights of
    // p0, p1, m0 and m1 are 0.5, 0.5, 0.125 and -0.125.
    const D3DXMATRIX geometry(p0.x, p0.y, p0.z, 1,
                              p1.x, p1.y, p1.z, 1,
                              m0.x, m0.y, m0.z, 1,
                              m1.x, m1.y, m1.z, 1);
    const D3DXVECTOR4 powers(t * t * t, t * t, t, 1);
    D3DXVECTOR4 weights, result;
    D3DXVec4Transform(&weights, &powers, &cSplineCR::mCoeffs);
    D3DXVec4Transform(&result, &weights, &geometry);
    return D3DXVECTOR3(result.x, result.y, result.z);
}

} // namespace

cSplineCR::cSplineCR() = default;
cSplineCR::cSplineCR(const cSplineCR& other) = default;
cSplineCR& cSplineCR::operator=(const cSplineCR& other) = default;
cSplineCR::~cSplineCR() = default;

void cSplineCR::addValue(const D3DXVECTOR3& p)
{
    mPoints.push_back(p);
    // A placeholder keeps both arrays the same length even when recalculation is off.
    mTangents.push_back(kZero);
    // This redoes all tangents and replaces those set by hand; for a long list, switch it off and
    // call recalcTangents once at the end.
    if (mAutoCalculate)
        recalcTangents();
}

void cSplineCR::updatePoint(unsigned short i, const D3DXVECTOR3& p)
{
    mPoints[i] = p;
    if (mAutoCalculate)
        recalcTangents();
}

void cSplineCR::clear()
{
    mPoints.clear();
    mTangents.clear();
}

void cSplineCR::recalcTangents()
{
    const size_t n = mPoints.size();
    if (n < 2)
        return;
    // A closed curve repeats its first point exactly as its last, so the neighbour before the
    // start is point n - 2, and both ends share one tangent for a smooth join.
    const bool closed = mPoints[0] == mPoints[n - 1];
    mTangents[0] = closed ? (mPoints[1] - mPoints[n - 2]) * 0.5f : (mPoints[1] - mPoints[0]) * 0.5f;
    for (size_t i = 1; i + 1 < n; ++i)
        mTangents[i] = (mPoints[i + 1] - mPoints[i - 1]) * 0.5f;
    mTangents[n - 1] = closed ? mTangents[0] : (mPoints[n - 1] - mPoints[n - 2]) * 0.5f;
}

D3DXVECTOR3 cSplineCR::interpolate(unsigned i, float t) const
{
    const size_t n = mPoints.size();
    if (n == 0)
        return kZero;
    // Also covers a single point, where n - 1 is 0, and keeps i + 1 in range below.
    if (i >= n - 1)
        return mPoints[n - 1];
    if (t == 0.0f)
        return mPoints[i];
    if (t == 1.0f)
        return mPoints[i + 1];
    return hermite(mPoints[i], mPoints[i + 1], mTangents[i], mTangents[i + 1], t);
}

D3DXVECTOR3 cSplineCR::interpolate(float t) const
{
    unsigned segment;
    float fraction;
    if (!locate(t, segment, fraction))
        return kZero;
    return interpolate(segment, fraction);
}

D3DXVECTOR3 cSplineCR::interpolate(const D3DXVECTOR3& p0, const D3DXVECTOR3& m0, const D3DXVECTOR3& p1,
                                   const D3DXVECTOR3& m1, float t)
{
    // The argument order changes here: hermite takes both points first, then both tangents.
    return hermite(p0, p1, m0, m1, t);
}

// s = (n - 1) t truncated; a parameter before the curve (or NaN) takes its
// first point and one past it the last, where the original indexed outside.
bool cSplineCR::locate(float t, unsigned& segment, float& fraction) const
{
    const size_t n = mPoints.size();
    if (n == 0)
        return false;
    // With 5 points, t = 0.6 gives s = 2.4: segment 2, fraction 0.4.
    const float s = float(n - 1) * t;
    if (!(s > -1.0f)) {
        segment = 0;
        fraction = 0.0f;
    } else if (s >= float(n - 1)) {
        segment = unsigned(n - 1);
        fraction = 0.0f;
    } else {
        const int whole = int(s);   // towards zero: (-1, 0) stays in segment 0
        segment = unsigned(whole);
        fraction = s - float(whole);
    }
    return true;
}

D3DXVECTOR3 cSplineCR::getTangentVector(float t) const
{
    unsigned i;
    float f;
    if (!locate(t, i, f))
        return kZero;
    const size_t n = mPoints.size();
    if (i + 1 >= n || f == 0.0f)
        return mTangents[i];
    if (f == 1.0f)
        return mTangents[i + 1];

    D3DXVECTOR3 direction;
    // With a neighbour on both sides this is the derivative of the cubic, taken from the points
    // alone, so tangents set by hand do not affect it. The first and last segments blend their two
    // tangents instead.
    if (i > 0 && n > i + 2) {
        const D3DXVECTOR3& p0 = mPoints[i - 1];
        const D3DXVECTOR3& p1 = mPoints[i];
        const D3DXVECTOR3& p2 = mPoints[i + 1];
        const D3DXVECTOR3& p3 = mPoints[i + 2];
        direction = ((p2 - p0) + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * (2.0f * f) +
                     (-p0 + p1 * 3.0f - p2 * 3.0f + p3) * (3.0f * f * f)) *
                    0.5f;
    } else {
        direction = mTangents[i] + (mTangents[i + 1] - mTangents[i]) * f;
    }
    D3DXVec3Normalize(&direction, &direction);
    return direction;
}

float cSplineCR::approximateLength(unsigned steps) const
{
    if (mPoints.empty())
        return 0.0f;
    // Zero steps make dt infinite, so the loop is skipped and the length is 0.
    const float dt = 1.0f / float(steps);
    float length = 0.0f;
    D3DXVECTOR3 previous = mPoints[0];
    for (float t = dt; t <= 1.0f;) {
        const D3DXVECTOR3 point = interpolate(t);
        const D3DXVECTOR3 step = point - previous;
        length += std::sqrt(D3DXVec3Dot(&step, &step));
        previous = point;
        // With more steps than a float resolves, t would stop growing and never end.
        const float next = t + dt;
        if (next == t)
            break;
        t = next;
    }
    return length;
}

} // namespace Kel
