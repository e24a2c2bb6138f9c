/*
 * Keeps a rectangular cross-section around an axis and enlarges it until given points fit inside.
 * A single point goes straight through addPoint; a set goes through blowUpInit, then the add
 * calls, then blowUpFinish, and the beam must stay unchanged in between because the state holds
 * distances from its origin at the start. Growth changes only the half sizes and, when recentring,
 * the origin.
 */
#include "rectRay.h"

#include <algorithm>
#include <cmath>

namespace Kel {

cRectRay::cRectRay()
    : mOrigin(0, 0, 0), mDirection(0, 0, 0), mUp(0, 0, 1), mLeft(1, 0, 0), mSizeUp(1), mSizeLeft(1),
      mRayLength(2.1267647e37f)
{
}

cRectRay::cRectRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& up,
                   const D3DXVECTOR3& left, float rayLength)
{
    set(origin, direction, up, left, rayLength);
}

void cRectRay::set(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& up,
                   const D3DXVECTOR3& left, float rayLength)
{
    set(origin, direction, up, left);
    mRayLength = rayLength;
}

void cRectRay::set(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& up,
                   const D3DXVECTOR3& left)
{
    mOrigin = origin;
    mDirection = direction;
    // The length is taken before dividing, so up = (0, 0, 3) becomes half size 3 and unit vector
    // (0, 0, 1).
    mSizeUp = std::sqrt(D3DXVec3Dot(&up, &up));
    mUp = up / mSizeUp;
    mSizeLeft = std::sqrt(D3DXVec3Dot(&left, &left));
    mLeft = left / mSizeLeft;
}

void cRectRay::addPoint(const D3DXVECTOR3& p, bool recentre)
{
    const D3DXVECTOR3 d = p - mOrigin;
    D3DXVECTOR3 u;
    D3DXVec3Normalize(&u, &mDirection);
    // Removes the part along the beam, so how far along it the point lies has no influence. A zero
    // direction normalises to zero and removes nothing.
    const D3DXVECTOR3 across = d - u * D3DXVec3Dot(&u, &d);
    const float a = D3DXVec3Dot(&across, &mUp);
    const float b = D3DXVec3Dot(&across, &mLeft);
    if (!recentre) {
        mSizeUp = std::max({mSizeUp, a, -a});
        mSizeLeft = std::max({mSizeLeft, b, -b});
        return;
    }
    // Each side the point passes moves out by half the excess.
    auto pushOut = [this](float distance, const D3DXVECTOR3& axis, float& halfSize) {
        if (distance > halfSize) {
            // Half size 1 and distance 3 give s = 1: the centre moves by 1 and the half size
            // becomes 2, covering -1 to 3, so the far side stays put.
            const float s = (distance - halfSize) * 0.5f;
            mOrigin += axis * s;
            halfSize += s;
        }
        if (-halfSize > distance) {
            const float s = (-distance - halfSize) * 0.5f;
            mOrigin -= axis * s;
            halfSize += s;
        }
    };
    pushOut(a, mUp, mSizeUp);
    pushOut(b, mLeft, mSizeLeft);
}

void cRectRay::blowUpInit(sBlowUp& state) const
{
    D3DXPlaneFromPointNormal(&state.upPlane, &mOrigin, &mUp);
    D3DXPlaneFromPointNormal(&state.leftPlane, &mOrigin, &mLeft);
    // Starting from the present rectangle means that points already inside change nothing.
    state.upLowest = -mSizeUp;
    state.upHighest = mSizeUp;
    state.leftLowest = -mSizeLeft;
    state.leftHighest = mSizeLeft;
    state.origin = mOrigin;
}

void cRectRay::blowUpAddPoint(sBlowUp& state, const D3DXVECTOR3& p)
{
    const float up = D3DXPlaneDotCoord(&state.upPlane, &p);
    const float left = D3DXPlaneDotCoord(&state.leftPlane, &p);
    state.upLowest = std::min(state.upLowest, up);
    state.upHighest = std::max(state.upHighest, up);
    state.leftLowest = std::min(state.leftLowest, left);
    state.leftHighest = std::max(state.leftHighest, left);
}

void cRectRay::blowUpAddPoints(sBlowUp& state, const D3DXVECTOR3* points, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        blowUpAddPoint(state, points[i]);
}

void cRectRay::blowUpFinish(const sBlowUp& state, bool recentre)
{
    if (recentre) {
        mSizeUp = (state.upHighest - state.upLowest) * 0.5f;
        mSizeLeft = (state.leftHighest - state.leftLowest) * 0.5f;
        // Needs the new half sizes from above: a range of -1 to 3 has half size 2, so the origin
        // moves by 3 - 2 = 1.
        mOrigin += mUp * (state.upHighest - mSizeUp) + mLeft * (state.leftHighest - mSizeLeft);
    } else {
        // The axis stays, so the farther side decides for both: -1 to 3 gives 3.
        mSizeUp = std::max(-state.upLowest, state.upHighest);
        mSizeLeft = std::max(-state.leftLowest, state.leftHighest);
    }
}

} // namespace Kel
