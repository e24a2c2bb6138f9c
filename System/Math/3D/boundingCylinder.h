// A bounding cylinder standing on its base location along y: height and
// radius. A value type: owns nothing, used by one thread at a time, never
// fails. The default constructor leaves it unset.
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"

namespace Kel {

class KEL_API cBoundingCylinder
{
public:
    cBoundingCylinder() = default;
    cBoundingCylinder(const D3DXVECTOR3& base, float height, float radius)
        : mBase(base), mHeight(height), mRadius(radius)
    {
    }

    const D3DXVECTOR3& getBaseLocation() const { return mBase; }
    void setBaseLocation(const D3DXVECTOR3& base) { mBase = base; }
    float getHeight() const { return mHeight; }
    void setHeight(float height) { mHeight = height; }
    float getRadius() const { return mRadius; }
    void setRadius(float radius) { mRadius = radius; }

    // Moves the base location through M (no division by w); height and radius stay.
    void transform(const D3DXMATRIX& m);

private:
    D3DXVECTOR3 mBase;
    float mHeight;
    float mRadius;
};

} // namespace Kel
