// A bounding sphere: centre and radius. A value type: owns nothing, used by
// one thread at a time, never fails. The default constructor leaves it unset.
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"

namespace Kel {

class KEL_API cBoundingSphere
{
public:
    cBoundingSphere() = default;
    cBoundingSphere(const D3DXVECTOR3& centre, float radius) : mCenter(centre), mRadius(radius) {}

    const D3DXVECTOR3& getCenter() const { return mCenter; }
    float getRadius() const { return mRadius; }

    // Moves the centre through M (no division by w); the radius stays.
    void transform(const D3DXMATRIX& m);

private:
    D3DXVECTOR3 mCenter;
    float mRadius;
};

} // namespace Kel
