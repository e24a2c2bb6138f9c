// An axis-aligned 2D rectangle of floats: the corner with the smaller
// coordinates, then the size. A plain value: no ownership, any thread, no
// failures. The constructor leaves the fields unset.
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"

#include <vector>

namespace Kel {

class KEL_API cRectangle
{
public:
    float x, y, width, height;

    cRectangle() = default;

    void reset() { x = y = width = height = 0.0f; }
    void set(float x_, float y_, float width_, float height_) { x = x_; y = y_; width = width_; height = height_; }
    void setPosition(float x_, float y_) { x = x_; y = y_; }
    void setSize(float width_, float height_) { width = width_; height = height_; }
    D3DXVECTOR2 getPosition() const { return {x, y}; }
    D3DXVECTOR2 getDimension() const { return {width, height}; }
    float getArea() const { return width * height; }

    // Grows to contain the point, or the four corners of r.
    void addPoint(D3DXVECTOR2 p);
    void addPoint(const cRectangle& r);
    // Clamps both corners into r: the overlap, or a zero-width or zero-height
    // rectangle on r's border when there is none.
    void clip(const cRectangle& r);

    bool isSizeEqual(const cRectangle& r) const { return r.width == width && r.height == height; }
    // This one is smaller than r in both directions.
    bool isSizeSmaller(const cRectangle& r) const { return r.width > width && r.height > height; }
    // Edges included; an empty list is inside.
    bool isInside(float px, float py) const;
    bool isInside(const cRectangle& r) const;
    bool isInside(const std::vector<D3DXVECTOR2>& points) const;
    // False when every point lies beyond one and the same edge (touching counts
    // as beyond); an empty list does not intersect.
    bool intersects(const std::vector<D3DXVECTOR2>& points) const;
    bool intersects(const cRectangle& r) const;
};

} // namespace Kel
