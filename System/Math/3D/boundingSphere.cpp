/*
 * Moves a sphere by its centre alone; scaling never reaches the radius.
 */
#include "boundingSphere.h"

#include "vectorHelpers.h"

namespace Kel {

void cBoundingSphere::transform(const D3DXMATRIX& m)
{
    mCenter = vectorHelpers::transformPoint(mCenter, m);
}

} // namespace Kel
