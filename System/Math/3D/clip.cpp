/*
 * Cuts a polygon object down to what lies behind a series of planes. Each clip overload feeds its
 * planes one at a time to clipByPlane, which replaces the object's polygon list, so every plane
 * works on what the one before it left. For each plane, split trims the polygons and gathers the
 * cut edges, and buildCap joins those edges into a new face over the opening.
 */
#include "boundingBoxAA.h"
#include "frustum.h"
#include "kelMath.h"
#include "polygonObject.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace Kel {

namespace {

using Polygon = PolygonObject::Polygon;

// Sutherland-Hodgman against one plane: the part at or behind it stays, and
// each crossing point also goes to the cut entry.
void split(const Polygon& polygon, const D3DXPLANE& plane, Polygon& kept, Polygon& cut)
{
    const size_t n = polygon.size();
    // Leaves both outputs empty, so clipByPlane drops the polygon.
    if (n < 3)
        return;
    for (size_t j = 0; j < n; ++j) {
        const D3DXVECTOR3& from = polygon[j];
        const D3DXVECTOR3& to = polygon[(j + 1) % n];
        const bool fromOutside = D3DXPlaneDotCoord(&plane, &from) > 0.0f;
        const bool toOutside = D3DXPlaneDotCoord(&plane, &to) > 0.0f;
        // Each edge adds only its end point, since the edge before it has already dealt with the
        // start.
        if (!fromOutside && !toOutside) {
            kept.push_back(to);
            continue;
        }
        // A triangle with one corner outside crosses twice: kept gets four points and cut gets
        // two.
        if (fromOutside != toOutside) {
            D3DXVECTOR3 crossing;
            if (D3DXPlaneIntersectLine(&crossing, &plane, &from, &to)) {
                kept.push_back(crossing);
                cut.push_back(crossing);
            }
            if (!toOutside)
                kept.push_back(to);
        }
    }
}

bool samePoint(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return std::fabs(a.x - b.x) < 0.001f && std::fabs(a.y - b.y) < 0.001f && std::fabs(a.z - b.z) < 0.001f;
}

// Chains the cut edges into one loop in the cutting plane, facing along the
// plane's normal, away from the kept part.
void buildCap(std::vector<Polygon>& cuts, const D3DXPLANE& plane, Polygon& cap)
{
    // The loop must start from a real edge; polygons that were not crossed left entries without
    // two points.
    while (!cuts.empty() && cuts.back().size() != 2)
        cuts.pop_back();
    if (cuts.size() < 3)
        return;
    cap = cuts.back();
    cuts.pop_back();
    while (!cuts.empty()) {
        for (size_t i = cuts.size(); i-- > 0;) {
            const Polygon& entry = cuts[i];
            if (entry.size() != 2)
                continue;
            const bool first = samePoint(entry[0], cap.back());
            if (first || samePoint(entry[1], cap.back())) {
                // Copied before the swap, because entry refers to cuts[i], which then holds
                // another edge.
                const D3DXVECTOR3 other = first ? entry[1] : entry[0];
                std::swap(cuts[i], cuts.back());
                cap.push_back(other);
                break;
            }
        }
        // One entry goes on each pass, matched or not, so the loop ends.
        cuts.pop_back();
    }
    // The last edge leads back to the start. Four cut edges give 2 + 3 = 5 points, and dropping
    // the repeated one leaves 4.
    cap.pop_back();
    if (cap.size() > 2) {
        D3DXPLANE facing;
        D3DXPlaneFromPoints(&facing, &cap[0], &cap[1], &cap[2]);
        // The comparison is by component, so the cutting plane needs a normal of unit length.
        const bool alongNormal = std::fabs(facing.a - plane.a) < 0.1f && std::fabs(facing.b - plane.b) < 0.1f &&
                                 std::fabs(facing.c - plane.c) < 0.1f;
        if (!alongNormal)
            std::reverse(cap.begin(), cap.end());
    }
}

void clipByPlane(const D3DXPLANE& plane, PolygonObject& object)
{
    if (object.polygons.empty())
        return;
    // A copy, so that the input and the result may be the same list.
    const std::vector<Polygon> input = object.polygons;
    std::vector<Polygon> result, cuts;
    for (const Polygon& polygon : input) {
        result.emplace_back();
        cuts.emplace_back();
        split(polygon, plane, result.back(), cuts.back());
        // Results and cut entries are removed together to stay in step.
        if (result.back().empty()) {
            result.pop_back();
            cuts.pop_back();
        }
    }
    if (!cuts.empty()) {
        result.emplace_back();
        buildCap(cuts, plane, result.back());
        if (result.back().empty())
            result.pop_back();
    }
    object.polygons = std::move(result);
}

} // namespace

void cMath::clip(const Frustum& frustum, PolygonObject& object)
{
    const int active = std::popcount(frustum.activeMask);
    // Frustum planes are positive inside while split keeps the part behind, hence the minus sign.
    for (int i = 0; i < active; ++i)
        clipByPlane(-frustum.getPlane(size_t(i)), object);
}

void cMath::clip(const cBoundingBoxAA& box, PolygonObject& object)
{
    for (unsigned i = 0; i < 6; ++i)
        clipByPlane(box.getPlane(i), object);
}

} // namespace Kel
