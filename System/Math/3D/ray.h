// A ray: origin and direction, the direction kept as given (not normalised),
// so distances along it are multiples of it. A value type: owns nothing, used
// by one thread at a time, never fails.
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"

namespace Kel {

class KEL_API cRay
{
public:
    // From the origin along +z.
    cRay() : mOrigin(0, 0, 0), mDirection(0, 0, 1) {}
    cRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction) : mOrigin(origin), mDirection(direction) {}

    void setOrigin(const D3DXVECTOR3& origin) { mOrigin = origin; }
    const D3DXVECTOR3& getOrigin() const { return mOrigin; }
    void setDirection(const D3DXVECTOR3& direction) { mDirection = direction; }
    const D3DXVECTOR3& getDirection() const { return mDirection; }

    D3DXVECTOR3 getPoint(float t) const { return mOrigin + mDirection * t; }
    D3DXVECTOR3 operator*(float t) const { return getPoint(t); }

private:
    D3DXVECTOR3 mOrigin;
    D3DXVECTOR3 mDirection;
};

} // namespace Kel
