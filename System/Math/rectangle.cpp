/*
 * Grows, clips and tests a rectangle whose far edges are recomputed from corner plus size each
 * time. Growing by another rectangle, or intersecting with one, reduces it to four corners and
 * shares the code for loose points. Containment includes the edges, while intersection needs
 * points strictly past them.
 */
#include "rectangle.h"

#include <algorithm>

namespace Kel {

namespace {

// The corners in the order that addPoint and intersects use.
void corners(const cRectangle& r, D3DXVECTOR2* out)
{
    out[0] = {r.x, r.y};
    out[1] = {r.x + r.width, r.y};
    out[2] = {r.x, r.y + r.height};
    out[3] = {r.x + r.width, r.y + r.height};
}

// A side is cleared once some point lies strictly on the inner side of it.
bool intersectsPoints(const cRectangle& r, const D3DXVECTOR2* points, size_t n)
{
    // Different points may set different bits, so a box from -5 to 20 around one from 0 to 10
    // still intersects: 20 passes the left edge, -5 the right one.
    unsigned mask = 0;
    for (size_t i = 0; i < n && mask != 15; ++i) {
        const D3DXVECTOR2& p = points[i];
        mask |= (p.x > r.x ? 1u : 0u) | (p.y > r.y ? 2u : 0u) | (p.x < r.x + r.width ? 4u : 0u) |
                (p.y < r.y + r.height ? 8u : 0u);
    }
    return mask == 15;
}

} // namespace

void cRectangle::addPoint(D3DXVECTOR2 p)
{
    // The far edges need the old x and y, so those are overwritten last: x 2, width 3 and a point
    // at 0 give width max(0, 5) - 0 = 5.
    const float newX = std::min(x, p.x), newY = std::min(y, p.y);
    width = std::max(p.x, x + width) - newX;
    height = std::max(p.y, y + height) - newY;
    x = newX;
    y = newY;
}

void cRectangle::addPoint(const cRectangle& r)
{
    D3DXVECTOR2 points[4];
    corners(r, points);
    for (const D3DXVECTOR2& p : points)
        addPoint(p);
}

void cRectangle::clip(const cRectangle& r)
{
    const float right = r.x + r.width, far = r.y + r.height;
    // std::clamp needs a lower bound no greater than the upper, so r must not have a negative
    // size.
    const float x0 = std::clamp(x, r.x, right), y0 = std::clamp(y, r.y, far);
    const float x1 = std::clamp(x + width, r.x, right), y1 = std::clamp(y + height, r.y, far);
    set(x0, y0, x1 - x0, y1 - y0);
}

bool cRectangle::isInside(float px, float py) const
{
    return x <= px && px <= x + width && y <= py && py <= y + height;
}

bool cRectangle::isInside(const cRectangle& r) const
{
    return isInside(r.x, r.y) && isInside(r.x + r.width, r.y + r.height);
}

bool cRectangle::isInside(const std::vector<D3DXVECTOR2>& points) const
{
    return std::all_of(points.begin(), points.end(), [this](const D3DXVECTOR2& p) { return isInside(p.x, p.y); });
}

bool cRectangle::intersects(const std::vector<D3DXVECTOR2>& points) const
{
    return intersectsPoints(*this, points.data(), points.size());
}

bool cRectangle::intersects(const cRectangle& r) const
{
    D3DXVECTOR2 points[4];
    corners(r, points);
    return intersectsPoints(*this, points, 4);
}

} // namespace Kel
