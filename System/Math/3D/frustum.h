// The smallest frustum that polygon clipping needs: planes facing inwards
// (positive inside), active planes first, and a mask of the active ones. The
// host's own frustum takes this header's place. A plain value, any thread; the
// plane accessor throws Exception number 0 for an index past the planes.
#pragma once

#include "kelException.h"

#include "d3dxMath.h"

#include <cstdint>
#include <vector>

class Frustum
{
public:
    std::vector<D3DXPLANE> planes;
    uint32_t activeMask = 0;

    const D3DXPLANE& getPlane(size_t i) const
    {
        if (i >= planes.size())
            throw Kel::Exception(0, "Invalid Plane", "Frustum::isActive", __FILE__, 83);
        return planes[i];
    }
};
