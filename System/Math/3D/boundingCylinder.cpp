/*
 * Moves a bounding cylinder by its base point alone, so a rotation does not tilt its axis.
 */
#include "boundingCylinder.h"

#include "vectorHelpers.h"

namespace Kel {

void cBoundingCylinder::transform(const D3DXMATRIX& m)
{
    mBase = vectorHelpers::transformPoint(mBase, m);
}

} // namespace Kel
