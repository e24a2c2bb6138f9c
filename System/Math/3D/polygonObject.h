// The smallest polygon object that polygon clipping needs: a list of polygons,
// each a list of corners in order. The host's own class takes this header's
// place. A plain value: one thread at a time, no failures.
#pragma once

#include "d3dxMath.h"

#include <vector>

class PolygonObject
{
public:
    using Polygon = std::vector<D3DXVECTOR3>;

    std::vector<Polygon> polygons;
};
