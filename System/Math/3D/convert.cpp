/*
 * Reads a corner box back into half axes and a centre, and leaves the enclosing of an oriented box
 * to toAABB.
 */
#include "boundingBox.h"
#include "boundingBoxAA.h"
#include "kelMath.h"
#include "obb.h"

namespace Kel {

void cMath::convert(cOBB& out, const cBoundingBox& box)
{
    const D3DXVECTOR3& c0 = box.getCorner(0);
    const D3DXVECTOR3& c6 = box.getCorner(6);
    // Corners 3, 4 and 1 are the neighbours of corner 0 along x, y and z; corner 6 is opposite.
    out.xaxis4() = D3DXVECTOR4((c0 - box.getCorner(3)) * 0.5f, 0.0f);
    out.yaxis4() = D3DXVECTOR4((c0 - box.getCorner(4)) * 0.5f, 0.0f);
    out.zaxis4() = D3DXVECTOR4((c0 - box.getCorner(1)) * 0.5f, 0.0f);
    out.origin4() = D3DXVECTOR4(c6 + (c0 - c6) * 0.5f, 1.0f);
}

void cMath::convert(cBoundingBoxAA& out, const cOBB& box)
{
    box.toAABB(out.min4(), out.max4());
}

void cMath::convert_sse(cBoundingBoxAA& out, const cOBB& box)
{
    box.toAABB_sse(out.min4(), out.max4());
}

} // namespace Kel
