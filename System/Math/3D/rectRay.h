// A rectangular beam: origin, direction, unit up and left vectors with a half
// size along each, and a length. It can be grown until it encloses given
// points. A value type: owns nothing, used by one thread at a time, never
// fails; a zero up or left vector gives no usable unit vector.
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"

namespace Kel {

class KEL_API cRectRay
{
public:
    // The state of growing a beam by a set of points.
    struct sBlowUp
    {
        D3DXPLANE upPlane;   // through the origin, unit up as normal
        D3DXPLANE leftPlane; // through the origin, unit left as normal
        float upLowest, upHighest;
        float leftLowest, leftHighest;
        D3DXVECTOR3 origin;
    };

    // Origin and direction zero, up +z, left +x, half sizes 1, length 2^124.
    cRectRay();
    cRectRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& up,
             const D3DXVECTOR3& left, float rayLength);

    void set(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& up,
             const D3DXVECTOR3& left, float rayLength);
    // The half sizes are the lengths of up and left; the length stays.
    void set(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& up,
             const D3DXVECTOR3& left);

    D3DXVECTOR3 getOrigin() const { return mOrigin; }
    D3DXVECTOR3 getDirection() const { return mDirection; }
    D3DXVECTOR3 getUpNrm() const { return mUp; }
    D3DXVECTOR3 getLeftNrm() const { return mLeft; }
    D3DXVECTOR3 getUp() const { return mUp * mSizeUp; }
    D3DXVECTOR3 getLeft() const { return mLeft * mSizeLeft; }
    float getSizeUp() const { return mSizeUp; }
    float getSizeLeft() const { return mSizeLeft; }
    float getRayLen() const { return mRayLength; }
    float getArea() const { return 4.0f * mSizeLeft * mSizeUp; }

    void translate(const D3DXVECTOR3& d) { mOrigin += d; }

    // Grows the half sizes to enclose p; with recentre, each side the point
    // passes moves out by half the excess and the origin follows.
    void addPoint(const D3DXVECTOR3& p, bool recentre);

    void blowUpInit(sBlowUp& state) const;
    static void blowUpAddPoint(sBlowUp& state, const D3DXVECTOR3& p);
    static void blowUpAddPoints(sBlowUp& state, const D3DXVECTOR3* points, unsigned n);
    // With recentre the beam is centred on the points; otherwise it grows
    // about its unchanged axis.
    void blowUpFinish(const sBlowUp& state, bool recentre);

private:
    D3DXVECTOR3 mOrigin;
    D3DXVECTOR3 mDirection;
    D3DXVECTOR3 mUp;
    D3DXVECTOR3 mLeft;
    float mSizeUp;
    float mSizeLeft;
    float mRayLength;
};

} // namespace Kel
