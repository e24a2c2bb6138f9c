/*
 * Decides whether pairs of shapes touch and where rays hit them. Box pairs are reduced to eight
 * corners of the second box, tested one by one against the first, so the order of the arguments
 * matters. Beams tested against boxes or point lists end in beamPointTest, which works in view
 * space. Spheres are compared through squared distances or signed plane distances, which need
 * planes of unit length. Result pointers may be null, and nothing is kept between calls.
 */
#include "boundingBox.h"
#include "boundingBoxAA.h"
#include "boundingCylinder.h"
#include "boundingSphere.h"
#include "boxRay.h"
#include "intersection.h"
#include "kelMath.h"
#include "obb.h"
#include "ray.h"
#include "rectRay.h"
#include "vectorHelpers.h"

#include <cmath>

namespace Kel {

namespace {

using vectorHelpers::lengthSquared;
using vectorHelpers::xyz;

// The beam point test: some point in front of the origin, then the mask of
// view-space sides that some point lies within must be complete.
bool beamPointTest(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& up, float halfLeft,
                   float halfUp, const float* rayLength, const D3DXVECTOR3* points, unsigned n)
{
    // The side tests below say nothing about depth sign, so points entirely behind the origin must
    // be turned away here.
    bool inFront = false;
    for (unsigned i = 0; i < n && !inFront; ++i) {
        const D3DXVECTOR3 d = points[i] - origin;
        inFront = D3DXVec3Dot(&direction, &d) > 0.0f;
    }
    if (!inFront)
        return false;
    D3DXMATRIX view;
    const D3DXVECTOR3 at = origin + direction;
    // The view looks down negative z and is in world units whatever the length of direction. The
    // up vector must not be parallel to direction.
    D3DXMatrixLookAtRH(&view, &origin, &at, &up);
    const unsigned complete = rayLength ? 31u : 15u;
    unsigned mask = 0;
    for (unsigned i = 0; i < n && mask != complete; ++i) {
        D3DXVECTOR3 q;
        D3DXVec3TransformCoord(&q, &points[i], &view);
        // Bits gather over all points, so a box wider than the beam still counts. With halfLeft 1,
        // a point at x = -5 sets bit 1 and one at x = 5 sets bit 2, though neither is inside.
        mask |= (q.x < halfLeft ? 1u : 0u) | (q.x > -halfLeft ? 2u : 0u) | (q.y < halfUp ? 4u : 0u) |
                (q.y > -halfUp ? 8u : 0u);
        // A point 5 ahead has z = -5, which passes for a length of 10 since -5 > -10.
        if (rayLength && q.z > -*rayLength)
            mask |= 16u;
    }
    return mask == complete;
}

void cornersOf(const cBoundingBox& box, D3DXVECTOR3* corners)
{
    for (unsigned short i = 0; i < 8; ++i)
        corners[i] = box.getCorner(i);
}

// The planes face inwards, so one negative distance is enough to reject; a point on a face is
// inside.
bool insidePlanes(const cBoundingBox& box, const D3DXVECTOR3& p)
{
    for (unsigned short i = 0; i < 6; ++i)
        if (D3DXPlaneDotCoord(&box.getPlane(i), &p) < 0.0f)
            return false;
    return true;
}

bool insideExtents(const cBoundingBoxAA& box, const D3DXVECTOR3& p)
{
    const D3DXVECTOR4 &lo = box.min4(), &hi = box.max4();
    return lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y && lo.z <= p.z && p.z <= hi.z;
}

// Every corner is visited, even after a hit, because the mask must be complete. Corners 0 and 3
// inside give 1 + 8 = 9. The result is written on a miss too, with a mask of 0.
template <typename Inside>
bool cornerMaskTest(const D3DXVECTOR3* corners, Inside inside, sIntersection* result)
{
    uint8_t mask = 0;
    for (int i = 0; i < 8; ++i)
        if (inside(corners[i]))
            mask |= uint8_t(1u << i);
    if (result) {
        result->distance = 0.0f;
        result->cornerMask = mask;
    }
    return mask != 0;
}

// Rejects the sphere once its centre lies a full radius or more behind one inward plane, so mere
// contact from outside is a miss: radius 2 at distance -2 is out. Each plane is judged alone, so a
// sphere just off an edge or corner may still pass.
bool sphereOutsideNoPlane(const cBoundingBox& box, const cBoundingSphere& sphere)
{
    for (unsigned short i = 0; i < 6; ++i)
        if (D3DXPlaneDotCoord(&box.getPlane(i), &sphere.getCenter()) <= -sphere.getRadius())
            return false;
    return true;
}

} // namespace

bool cMath::intersects(const cRay& ray, const D3DXPLANE& plane, sIntersection* result)
{
    const D3DXVECTOR3& direction = ray.getDirection();
    const float den = plane.a * direction.x + plane.b * direction.y + plane.c * direction.z;
    // A ray nearly parallel to the plane would make the division below blow up, so it counts as a
    // miss, even when it lies in the plane.
    if (std::fabs(den) < 1.1920929e-7f) {
        if (result)
            result->distance = 0.0f;
        return false;
    }
    // For the plane y = 0, an origin at y = 5 and a direction of y = -1, den is -1 and t is -5 /
    // -1 = 5. A negative t, with the plane behind the origin, is still stored although the test
    // fails.
    const float t = -D3DXPlaneDotCoord(&plane, &ray.getOrigin()) / den;
    if (result)
        result->distance = t;
    return t >= 0.0f;
}

bool cMath::intersects(const cRay& ray, const cBoundingSphere& sphere, sIntersection* result)
{
    const D3DXVECTOR3 m = ray.getOrigin() - sphere.getCenter();
    const float r = sphere.getRadius();
    // At or below zero the origin is in or on the sphere, which is a hit at distance 0.
    const float k = lengthSquared(m) - r * r;
    if (k <= 0.0f) {
        if (result)
            result->distance = 0.0f;
        return true;
    }
    const D3DXVECTOR3& direction = ray.getDirection();
    const float a = lengthSquared(direction);
    const float b = 2.0f * D3DXVec3Dot(&direction, &m);
    // The ray put into the sphere's equation gives a*t*t + b*t + k = 0, whose smaller root is the
    // entry point. With the origin 5 before the centre, radius 2 and a unit direction, k = 21, b =
    // -10 and the discriminant is 16, so t = (10 - 4) / 2 = 3.
    const float discriminant = b * b - 4.0f * a * k;
    // A zero direction would divide 0 by 0 into a hit everywhere.
    if (a == 0.0f || discriminant < 0.0f) {
        if (result)
            result->distance = 0.0f;
        return false;
    }
    if (result)
        result->distance = (-b - cMath::sqrt(discriminant)) / (2.0f * a);
    return true;
}

bool cMath::intersects(const cRay& ray, const cBoundingBoxAA& box, sIntersection* result)
{
    const D3DXVECTOR3 &o = ray.getOrigin(), &d = ray.getDirection();
    const float lo[3] = {box.min4().x, box.min4().y, box.min4().z};
    const float hi[3] = {box.max4().x, box.max4().y, box.max4().z};
    const float origin[3] = {o.x, o.y, o.z}, direction[3] = {d.x, d.y, d.z};
    bool inside = true;
    for (int axis = 0; axis < 3; ++axis)
        inside = inside && lo[axis] < origin[axis] && origin[axis] < hi[axis];
    if (inside) {
        if (result)
            result->distance = 0.0f;
        return true;
    }
    bool hit = false;
    float nearest = 0.0f;
    // Faces run min x, max x, min y and so on. Only a face that the origin lies beyond and the ray
    // heads towards can be the entry, which also keeps a zero direction component out of the
    // division.
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        const bool maxFace = (face & 1) != 0;
        const float value = maxFace ? hi[axis] : lo[axis];
        const bool outside = maxFace ? origin[axis] > value : origin[axis] < value;
        const bool towards = maxFace ? direction[axis] < 0.0f : direction[axis] > 0.0f;
        if (!outside || !towards)
            continue;
        // For a box from -1 to 1, an origin at x = -3 and a direction of x = 2, t is (-1 + 3) / 2
        // = 1.
        const float t = (value - origin[axis]) / direction[axis];
        if (!(t > 0.0f) || (hit && t >= nearest))
            continue;
        // The ray meets the face's whole plane at t; it is a hit only if the other two coordinates
        // are within the box, borders included.
        bool within = true;
        for (int other = 0; other < 3; ++other)
            if (other != axis) {
                const float c = origin[other] + direction[other] * t;
                within = within && lo[other] <= c && c <= hi[other];
            }
        if (within) {
            hit = true;
            nearest = t;
        }
    }
    if (result)
        result->distance = hit ? nearest : 0.0f;
    return hit;
}

bool cMath::intersects(const cRay& ray, const D3DXVECTOR3& k0, const D3DXVECTOR3& k1, const D3DXVECTOR3& k2,
                       sTriangleIntersection* result)
{
    const D3DXVECTOR3 e1 = k1 - k0, e2 = k2 - k0;
    D3DXVECTOR3 p, q;
    D3DXVec3Cross(&p, &ray.getDirection(), &e2);
    // The Moller-Trumbore test. The barycentric weights are compared with det instead of 1, so the
    // division waits until a hit is certain. A negative det fails the first check, which limits
    // hits to one side of the triangle.
    const float det = D3DXVec3Dot(&e1, &p);
    const D3DXVECTOR3 s = ray.getOrigin() - k0;
    const float u = D3DXVec3Dot(&s, &p);
    if (u < 0.0f || u > det)
        return false;
    D3DXVec3Cross(&q, &s, &e1);
    const float v = D3DXVec3Dot(&ray.getDirection(), &q);
    // A zero det, from a ray in the triangle's plane or a flat triangle, must not reach the
    // divisions.
    if (v < 0.0f || u + v > det || det == 0.0f)
        return false;
    if (result) {
        result->t = D3DXVec3Dot(&e2, &q) / det;
        result->u = u / det;
        result->v = v / det;
        // Only front hits get this far, so the flag is constant; the reserved fields are left as
        // they were.
        result->backFace = 0;
    }
    return true;
}

bool cMath::intersects(const D3DXPLANE& plane, const cBoundingBoxAA& box)
{
    bool front = false, behind = false;
    for (unsigned i = 0; i < 8; ++i) {
        // A corner on the plane counts as front. A box that touches the plane from the front is
        // therefore a miss, one that touches it from behind a hit.
        const D3DXVECTOR3 corner = box.getCorner3(i);
        (D3DXPlaneDotCoord(&plane, &corner) >= 0.0f ? front : behind) = true;
    }
    return front && behind;
}

bool cMath::intersects(const D3DXPLANE& plane, const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DXVECTOR3* out)
{
    D3DXVECTOR3 point;
    // D3DXPlaneIntersectLine needs somewhere to write, so a local takes the point when the caller
    // wants none. It returns null for a line parallel to the plane.
    return D3DXPlaneIntersectLine(out ? out : &point, &plane, &a, &b) != nullptr;
}

bool cMath::intersects(const cBoundingSphere& sphere, const D3DXPLANE& plane)
{
    // The plane must be normalized, or the distance is not in the radius's units. Touching counts.
    return std::fabs(D3DXPlaneDotCoord(&plane, &sphere.getCenter())) <= sphere.getRadius();
}

bool cMath::intersects(const cBoundingSphere& sphere, const cBoundingBox& box)
{
    return sphereOutsideNoPlane(box, sphere);
}

bool cMath::intersects(const cBoundingSphere& sphere, const cBoundingBoxAA& box)
{
    const D3DXVECTOR3& c = sphere.getCenter();
    const float centre[3] = {c.x, c.y, c.z};
    const float lo[3] = {box.min4().x, box.min4().y, box.min4().z};
    const float hi[3] = {box.max4().x, box.max4().y, box.max4().z};
    // Sums the squared overshoot per axis, which is the squared distance to the nearest point of
    // the box, and 0 for a centre inside. With a maximum of (1, 1, 1) and a centre at (4, 5, 0) it
    // is 9 + 16 = 25, so a radius of 5 just touches.
    float squared = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float below = lo[axis] - centre[axis], above = centre[axis] - hi[axis];
        if (below > 0.0f)
            squared += below * below;
        else if (above > 0.0f)
            squared += above * above;
    }
    return sphere.getRadius() * sphere.getRadius() >= squared;
}

// Projects the offset between the centres onto the three face normals and looks for a gap wider
// than the radius. Edges and corners get no test of their own, so a sphere slightly off a corner
// can pass.
bool cMath::intersects(const cBoundingSphere& sphere, const cOBB& box)
{
    const D3DXVECTOR3 axes[3] = {xyz(box.xaxis4()), xyz(box.yaxis4()), xyz(box.zaxis4())};
    const D3DXVECTOR3 offset = sphere.getCenter() - xyz(box.origin4());
    for (int i = 0; i < 3; ++i) {
        D3DXVECTOR3 normal = axes[i];
        // A half axis carries both the face's direction and its distance from the centre, so its
        // length is split off as the extent.
        float extent = std::sqrt(lengthSquared(normal));
        if (extent == 0.0f) {
            // A flat box: this face's normal from the other two axes.
            D3DXVec3Cross(&normal, &axes[(i + 1) % 3], &axes[(i + 2) % 3]);
            D3DXVec3Normalize(&normal, &normal);
        } else {
            normal /= extent;
        }
        const float d = D3DXVec3Dot(&offset, &normal);
        if (d - extent > sphere.getRadius() || -d - extent > sphere.getRadius())
            return false;
    }
    return true;
}

bool cMath::intersects(const cBoundingBoxAA& a, const cBoundingBoxAA& b)
{
    const D3DXVECTOR4 difference = a.center4() - b.center4();
    const D3DXVECTOR4 halves = (a.size4() + b.size4()) * 0.5f;
    // Strict comparison: boxes that only share a face do not intersect. Sizes 2 and 4 with centres
    // 3 apart give 3 < 3, a miss.
    return std::fabs(difference.x) < halves.x && std::fabs(difference.y) < halves.y &&
           std::fabs(difference.z) < halves.z;
}

// With b wholly inside a the mask is 255; with the two swapped no corner is inside and the test
// fails.
bool cMath::intersects(const cBoundingBox& a, const cBoundingBox& b, sIntersection* result)
{
    D3DXVECTOR3 corners[8];
    cornersOf(b, corners);
    return cornerMaskTest(corners, [&a](const D3DXVECTOR3& p) { return insidePlanes(a, p); }, result);
}

bool cMath::intersects(const cBoundingBoxAA& a, const cBoundingBox& b, sIntersection* result)
{
    D3DXVECTOR3 corners[8];
    cornersOf(b, corners);
    return cornerMaskTest(corners, [&a](const D3DXVECTOR3& p) { return insideExtents(a, p); }, result);
}

bool cMath::intersects(const cBoundingBox& a, const cBoundingBoxAA& b, sIntersection* result)
{
    D3DXVECTOR3 corners[8];
    b.extractEdges(corners);
    return cornerMaskTest(corners, [&a](const D3DXVECTOR3& p) { return insidePlanes(a, p); }, result);
}

bool cMath::intersects(const cBoxRay& ray, const D3DXVECTOR3& p)
{
    const D3DXVECTOR3 d = p - ray.getOrigin();
    // Written as a negation so that a NaN is rejected as well. A point level with the origin
    // passes.
    if (!(D3DXVec3Dot(&ray.getDirection(), &d) >= 0.0f))
        return false;
    D3DXMATRIX view;
    const D3DXVECTOR3 at = ray.getOrigin() + ray.getDirection();
    D3DXMatrixLookAtRH(&view, &ray.getOrigin(), &at, &ray.getUp());
    D3DXVECTOR3 q;
    D3DXVec3TransformCoord(&q, &p, &view);
    const float size = ray.getSize();
    // Points on the sides count as inside here, unlike in beamPointTest, whose comparisons are
    // strict.
    return -size <= q.x && q.x <= size && -size <= q.y && q.y <= size;
}

bool cMath::intersects(const cBoxRay& ray, const D3DXVECTOR3* points, unsigned n)
{
    // The beam is square, so one size serves both directions; the null length means it has no far
    // end.
    return beamPointTest(ray.getOrigin(), ray.getDirection(), ray.getUp(), ray.getSize(), ray.getSize(), nullptr,
                         points, n);
}

bool cMath::intersects(const cBoxRay& ray, const cBoundingBoxAA& box)
{
    D3DXVECTOR3 corners[8];
    box.extractEdges(corners);
    return intersects(ray, corners, 8);
}

bool cMath::intersects(const cRectRay& ray, const D3DXVECTOR3* points, unsigned n)
{
    // Held in a local because beamPointTest takes the length by pointer.
    const float length = ray.getRayLen();
    return beamPointTest(ray.getOrigin(), ray.getDirection(), ray.getUpNrm(), ray.getSizeLeft(), ray.getSizeUp(),
                         &length, points, n);
}

bool cMath::intersects(const cRectRay& ray, const cBoundingBox& box)
{
    D3DXVECTOR3 corners[8];
    cornersOf(box, corners);
    return intersects(ray, corners, 8);
}

bool cMath::intersects(const cRectRay& ray, const cBoundingBoxAA& box)
{
    D3DXVECTOR3 corners[8];
    box.extractEdges(corners);
    return intersects(ray, corners, 8);
}

bool cMath::intersects(const cBoundingSphere& a, const cBoundingSphere& b)
{
    const float reach = a.getRadius() + b.getRadius();
    // Comparing squares avoids a root. Radii 2 and 3 with centres 5 apart give 25 >= 25, so
    // touching spheres intersect.
    return reach * reach >= lengthSquared(a.getCenter() - b.getCenter());
}

bool cMath::intersects(const cBoundingSphere& sphere, const D3DXVECTOR3& p)
{
    return sphere.getRadius() * sphere.getRadius() >= lengthSquared(p - sphere.getCenter());
}

bool cMath::intersects(const cBoundingCylinder& cylinder, const D3DXVECTOR3& p)
{
    const D3DXVECTOR3 d = p - cylinder.getBaseLocation();
    // The cylinder stands upright along y from its base. The base itself is inside, while the top
    // and the curved side are not.
    if (d.y < 0.0f || d.y >= cylinder.getHeight())
        return false;
    return cylinder.getRadius() * cylinder.getRadius() > d.x * d.x + d.z * d.z;
}

bool cMath::intersects(const cBoundingCylinder& a, const cBoundingCylinder& b)
{
    const float reach = a.getRadius() + b.getRadius();
    return reach * reach >= lengthSquared(a.getBaseLocation() - b.getBaseLocation());
}

bool cMath::intersects(const cBoundingBox& box, const D3DXVECTOR3& p)
{
    return insidePlanes(box, p);
}

bool cMath::intersects(const cBoundingBoxAA& box, const D3DXVECTOR3& p)
{
    return insideExtents(box, p);
}

bool cMath::intersects(const cBoundingBox& box, const cBoundingSphere& sphere)
{
    return sphereOutsideNoPlane(box, sphere);
}

// Goes from cheap to costly: distance to the triangle's plane, then the corners, then the centre
// projected onto the face, and last the nearest point of each edge. The projection test and the
// edge tests catch spheres that hold no corner.
bool cMath::intersects(const cBoundingSphere& sphere, const D3DXVECTOR3* corners)
{
    const D3DXVECTOR3& centre = sphere.getCenter();
    const float r = sphere.getRadius(), r2 = r * r;
    D3DXPLANE plane;
    D3DXPlaneFromPoints(&plane, &corners[0], &corners[1], &corners[2]);
    D3DXPlaneNormalize(&plane, &plane);
    // Collinear corners give a zero normal, which every projection would pass:
    // such a triangle is only its corners and edges.
    const bool hasNormal = plane.a != 0.0f || plane.b != 0.0f || plane.c != 0.0f;
    const float distance = D3DXPlaneDotCoord(&plane, &centre);
    if (hasNormal && std::fabs(distance) > r)
        return false;
    for (int i = 0; i < 3; ++i)
        if (lengthSquared(corners[i] - centre) <= r2)
            return true;
    if (hasNormal) {
        // The distance is signed, so subtracting it along the normal lands on the plane from
        // either side.
        const D3DXVECTOR3 projected = centre - D3DXVECTOR3(plane.a, plane.b, plane.c) * distance;
        if (pointInTriangle(projected, corners, plane, 0.0001f))
            return true;
    }
    for (int i = 0; i < 3; ++i) {
        const D3DXVECTOR3 &a = corners[i], &b = corners[(i + 1) % 3];
        const D3DXVECTOR3 edge = b - a;
        D3DXPLANE across;
        // This plane passes through the sphere's centre at right angles to the edge. If the edge's
        // ends lie on opposite sides, the point nearest the centre is within the edge; otherwise
        // it is a corner, which was tested above.
        D3DXPlaneFromPointNormal(&across, &centre, &edge);
        const float da = D3DXPlaneDotCoord(&across, &a), db = D3DXPlaneDotCoord(&across, &b);
        if (!((da > 0.0f && db < 0.0f) || (da < 0.0f && db > 0.0f)))
            continue;
        const float fa = std::fabs(da);
        // Both distances carry the edge's length as a factor, which cancels in the ratio. For an
        // edge from x = 0 to x = 4 and a centre at x = 1, da = -4 and db = 12, so the fraction is
        // 4 / 16 and the point is x = 1.
        const D3DXVECTOR3 nearest = a + edge * (fa / (fa + std::fabs(db)));
        if (lengthSquared(nearest - centre) < r2)
            return true;
    }
    return false;
}

// Checks p against the three sides only; its height above the plane is ignored. The plane's normal
// must match the winding of the corners, or the inward vectors point outwards.
bool cMath::pointInTriangle(const D3DXVECTOR3& p, const D3DXVECTOR3* corners, const D3DXPLANE& plane, float tolerance)
{
    const D3DXVECTOR3 normal(plane.a, plane.b, plane.c);
    for (int i = 0; i < 3; ++i) {
        const D3DXVECTOR3 edge = corners[(i + 1) % 3] - corners[i];
        D3DXVECTOR3 inward;
        D3DXVec3Cross(&inward, &normal, &edge);
        D3DXVec3Normalize(&inward, &inward);
        // The inward vector has unit length, so tolerance is a true distance by which each side is
        // pushed out.
        if (D3DXVec3Dot(&inward, &p) - D3DXVec3Dot(&inward, &corners[i]) + tolerance < 0.0f)
            return false;
    }
    return true;
}

bool cMath::pointInTriangle(const D3DXVECTOR3& p, const D3DXVECTOR3* corners, float tolerance)
{
    D3DXPLANE plane;
    D3DXPlaneFromPoints(&plane, &corners[0], &corners[1], &corners[2]);
    D3DXPlaneNormalize(&plane, &plane);
    // A plane made from the same corners in the same order always agrees with their winding.
    return pointInTriangle(p, corners, plane, tolerance);
}

} // namespace Kel
