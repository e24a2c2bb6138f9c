// Result records of the intersection tests: where a ray hits, which corners of
// a box lie inside another, where a ray meets a triangle. Plain values: any
// thread, no failures.
#pragma once

#include "kelExport.h"

#include <cstdint>

namespace Kel {

struct KEL_API sIntersection
{
    float distance;     // along the ray, in units of its direction
    uint8_t cornerMask; // bit i: corner i of the second box lies inside the first

    sIntersection() : distance(0), cornerMask(0) {}
};

// The constructor leaves it unset.
struct KEL_API sTriangleIntersection
{
    float t;    // the ray parameter
    float u, v; // barycentric weights of the second and third corner
    float reserved[6];
    uint8_t backFace;
};

} // namespace Kel
