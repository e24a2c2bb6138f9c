// A square beam: origin, direction, up vector and a half size on both sides
// of the axis. A value type: owns nothing, used by one thread at a time,
// never fails.
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"

namespace Kel {

class KEL_API cBoxRay
{
public:
    cBoxRay() : mOrigin(0, 0, 0), mDirection(0, 0, 0), mUp(0, 0, 0), mSize(0) {}
    cBoxRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& up, float size)
        : mOrigin(origin), mDirection(direction), mUp(up), mSize(size)
    {
    }

    void setOrigin(const D3DXVECTOR3& origin) { mOrigin = origin; }
    const D3DXVECTOR3& getOrigin() const { return mOrigin; }
    void setDirection(const D3DXVECTOR3& direction) { mDirection = direction; }
    const D3DXVECTOR3& getDirection() const { return mDirection; }
    void setUp(const D3DXVECTOR3& up) { mUp = up; }
    const D3DXVECTOR3& getUp() const { return mUp; }
    void setSize(float size) { mSize = size; }
    float getSize() const { return mSize; }

    void translate(const D3DXVECTOR3& d) { mOrigin += d; }

private:
    D3DXVECTOR3 mOrigin;
    D3DXVECTOR3 mDirection;
    D3DXVECTOR3 mUp;
    float mSize;
};

} // namespace Kel
