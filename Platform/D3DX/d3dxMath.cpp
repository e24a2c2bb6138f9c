/*
 * Does the arithmetic behind matrices, point transforms, rotations, a view matrix and planes, on
 * plain float values with no state kept between calls. Points multiply from the left as rows, so a
 * result element is the point dotted with a matrix column. The matrix operators funnel into
 * D3DXMatrixMultiply or the compound operators, plane transforms into D3DXVec4Transform, and a
 * plane from three points into D3DXPlaneFromPointNormal. Functions taking an output pointer return
 * it so calls can be nested, but D3DXMatrixInverse and D3DXPlaneIntersectLine return null, writing
 * nothing, when they have no result.
 */
#include "d3dxMath.h"

#include <cmath>
#include <cstdint>
#include <xmmintrin.h>

// Every function computes into a local first, so output may alias any input.

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& b)
{
    D3DXMatrixMultiply(this, this, &b);
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] += b.m[r][c];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] -= b.m[r][c];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(float f)
{
    for (auto& row : m)
        for (float& v : row)
            v *= f;
    return *this;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& b) const
{
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, this, &b);
    return r;
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& b) const
{
    D3DXMATRIX r = *this;
    return r += b;
}

D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& b) const
{
    D3DXMATRIX r = *this;
    return r -= b;
}

D3DXMATRIX D3DXMATRIX::operator*(float f) const
{
    D3DXMATRIX r = *this;
    return r *= f;
}

D3DXMATRIX D3DXMATRIX::operator-() const
{
    return *this * -1.0f;
}

// Exact element comparison with no tolerance: 0.0 equals -0.0, and a matrix holding a NaN is not
// equal even to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& b) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != b.m[r][c])
                return false;
    return true;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const float x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41;
    const float y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42;
    const float z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43;
    // The divide below is unconditional. With a last column of 0, 0, 0, 1 this is 1 and changes
    // nothing; a w of 0 gives infinities or NaNs.
    const float w = v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44;
    *out = D3DXVECTOR3(x / w, y / w, z / w);
    return out;
}

D3DXVECTOR4* D3DXVec3TransformArray(D3DXVECTOR4* out, unsigned outStride, const D3DXVECTOR3* v,
                                    unsigned vStride, const D3DXMATRIX* m, unsigned n)
{
    // The matrix is copied because the output buffer may overlap it, and a write in the loop would
    // then alter the later points.
    const D3DXMATRIX mc = *m;
    auto* dst = reinterpret_cast<unsigned char*>(out);
    auto* src = reinterpret_cast<const unsigned char*>(v);
    for (unsigned i = 0; i < n; ++i) {
        // The point is read whole before its result is stored. With both strides 16, an in-place
        // run writes result i only over the slot of point i, which has already been read.
        const D3DXVECTOR3 p = *reinterpret_cast<const D3DXVECTOR3*>(src + size_t(i) * vStride);
        const D3DXVECTOR4 r(p.x * mc._11 + p.y * mc._21 + p.z * mc._31 + mc._41,
                            p.x * mc._12 + p.y * mc._22 + p.z * mc._32 + mc._42,
                            p.x * mc._13 + p.y * mc._23 + p.z * mc._33 + mc._43,
                            p.x * mc._14 + p.y * mc._24 + p.z * mc._34 + mc._44);
        *reinterpret_cast<D3DXVECTOR4*>(dst + size_t(i) * outStride) = r;
    }
    return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m)
{
    const D3DXVECTOR4 p = *v;
    *out = D3DXVECTOR4(p.x * m->_11 + p.y * m->_21 + p.z * m->_31 + p.w * m->_41,
                       p.x * m->_12 + p.y * m->_22 + p.z * m->_32 + p.w * m->_42,
                       p.x * m->_13 + p.y * m->_23 + p.z * m->_33 + p.w * m->_43,
                       p.x * m->_14 + p.y * m->_24 + p.z * m->_34 + p.w * m->_44);
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

// A positive quarter turn takes +Y to +Z: the row (0, c, s) becomes (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0,
                      0, c, s, 0,
                      0, -s, c, 0,
                      0, 0, 0, 1);
    return out;
}

// A positive quarter turn takes +Z to +X, which is why the minus sign sits in the first row here
// and not in the third.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0,
                      0, 1, 0, 0,
                      s, 0, c, 0,
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0,
                      -s, c, 0, 0,
                      0, 0, 1, 0,
                      0, 0, 0, 1);
    return out;
}

// Sums t times the outer product of n with itself, c times the identity and s times the
// cross-product terms. Axis (0, 0, 2) normalises to (0, 0, 1) and gives the rows (c, s, 0), (-s,
// c, 0), (0, 0, 1), the same as D3DXMatrixRotationZ. A zero axis stays zero and leaves c on the
// first three diagonal elements.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *out = D3DXMATRIX(t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0,
                      t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x, 0,
                      t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c, 0,
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
    // Points from the target back to the eye, which puts the view direction on negative z. Eye (0,
    // 0, 5) looking at the origin with up (0, 1, 0) gives axes equal to the world's and _43 = -5,
    // so the origin lands at z = -5.
    D3DXVECTOR3 zAxis = *eye - *at, xAxis, yAxis;
    D3DXVec3Normalize(&zAxis, &zAxis);
    D3DXVec3Cross(&xAxis, up, &zAxis);
    // Needed because up may be of any length and need not be perpendicular to the view. If up is
    // parallel to it, the cross product is zero and the x and y columns come out zero.
    D3DXVec3Normalize(&xAxis, &xAxis);
    // No normalising here: the cross product of two perpendicular unit vectors already has unit
    // length.
    D3DXVec3Cross(&yAxis, &zAxis, &xAxis);
    *out = D3DXMATRIX(xAxis.x, yAxis.x, zAxis.x, 0,
                      xAxis.y, yAxis.y, zAxis.y, 0,
                      xAxis.z, yAxis.z, zAxis.z, 0,
                      -D3DXVec3Dot(&xAxis, eye), -D3DXVec3Dot(&yAxis, eye), -D3DXVec3Dot(&zAxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m)
{
    // Cofactors through the 2x2 minors of the top and bottom row pairs.
    const float(&a)[4][4] = m->m;
    // s0 to s5 take rows 0 and 1 over column pairs 01, 02, 03, 12, 13, 23; c0 to c5 take rows 2
    // and 3 over the same pairs.
    const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

    // Each product joins complementary column pairs, so the indices add up to 5. For the diagonal
    // matrix 2, 4, 5, 10 only s0 = 8 and c5 = 50 are non-zero, giving 400.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // An overflowed or NaN determinant is refused as well as zero, before anything is written.
    if (det == 0.0f || !std::isfinite(det))
        return nullptr;
    const float inv = 1.0f / det;

    // Each row of the inverse is one four-lane evaluation of the cofactor sums.
    // The odd lanes' terms are negated by negating their inputs, which is
    // exact, so every element comes out to the bit as from its scalar sum.
    __m128 r0 = _mm_loadu_ps(a[0]), r1 = _mm_loadu_ps(a[1]), r2 = _mm_loadu_ps(a[2]), r3 = _mm_loadu_ps(a[3]);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    // Column j as (a1j, a0j, a3j, a2j).
    const __m128 p0 = _mm_shuffle_ps(r0, r0, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 p1 = _mm_shuffle_ps(r1, r1, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 p2 = _mm_shuffle_ps(r2, r2, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 p3 = _mm_shuffle_ps(r3, r3, _MM_SHUFFLE(2, 3, 0, 1));
    // -0.0f has only the sign bit set, so the xor in row flips the sign of the chosen lanes. Rows
    // 0 and 2 negate odd lanes, rows 1 and 3 even ones, which makes the cofactor checkerboard.
    const __m128 oddNegated = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
    const __m128 evenNegated = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    const __m128 factor = _mm_set1_ps(inv);
    // Lanes 0 and 1 omit a top row and need the bottom pair's minors; lanes 2 and 3 need the top
    // pair's.
    const auto minors = [](float bottom, float top) { return _mm_setr_ps(bottom, bottom, top, top); };
    const auto row = [&](__m128 x, __m128 y, __m128 z, __m128 sign, __m128 ka, __m128 kb, __m128 kc) {
        x = _mm_xor_ps(x, sign);
        y = _mm_xor_ps(y, sign);
        z = _mm_xor_ps(z, sign);
        const __m128 sum = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(x, ka), _mm_mul_ps(y, kb)), _mm_mul_ps(z, kc));
        return _mm_mul_ps(sum, factor);
    };
    D3DXMATRIX r;
    // Row k uses the three columns other than k, each with the minor of the remaining two. In the
    // diagonal example, element 0,0 is 4 * 50 / 400 = 0.5.
    _mm_storeu_ps(r.m[0], row(p1, p2, p3, oddNegated, minors(c5, s5), minors(c4, s4), minors(c3, s3)));
    _mm_storeu_ps(r.m[1], row(p0, p2, p3, evenNegated, minors(c5, s5), minors(c2, s2), minors(c1, s1)));
    _mm_storeu_ps(r.m[2], row(p0, p1, p3, oddNegated, minors(c4, s4), minors(c2, s2), minors(c0, s0)));
    _mm_storeu_ps(r.m[3], row(p0, p1, p2, evenNegated, minors(c3, s3), minors(c1, s1), minors(c0, s0)));

    if (determinant)
        *determinant = det;
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* p, const D3DXMATRIX* m)
{
    D3DXVECTOR4 v(p->a, p->b, p->c, p->d);
    D3DXVec4Transform(&v, &v, m);
    *out = D3DXPLANE(v.x, v.y, v.z, v.w);
    return out;
}

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p)
{
    const float length = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
    if (length == 0.0f) {
        *out = D3DXPLANE(0, 0, 0, 0);
        return out;
    }
    // d is scaled with the normal so the plane stays where it is: (0, 0, 2, -6) becomes (0, 0, 1,
    // -3), still z = 3.
    const float inv = 1.0f / length;
    *out = D3DXPLANE(p->a * inv, p->b * inv, p->c * inv, p->d * inv);
    return out;
}

D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                               const D3DXVECTOR3* p3)
{
    const D3DXVECTOR3 point = *p1, e1 = *p2 - *p1, e2 = *p3 - *p1;
    D3DXVECTOR3 normal;
    // The order of the points picks the side: (0,0,0), (1,0,0), (0,1,0) gives +Z, and swapping the
    // last two gives -Z. A zero cross product, as from repeated points, ends as a zero plane.
    D3DXVec3Cross(&normal, &e1, &e2);
    D3DXVec3Normalize(&normal, &normal);
    return D3DXPlaneFromPointNormal(out, &point, &normal);
}

// Picks d so that the point evaluates to zero on the plane. The normal is used at the length
// given.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal)
{
    const D3DXVECTOR3 n = *normal;
    *out = D3DXPLANE(n.x, n.y, n.z, -D3DXVec3Dot(&n, point));
    return out;
}

D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* p1,
                                    const D3DXVECTOR3* p2)
{
    const D3DXVECTOR3 start = *p1, direction = *p2 - *p1;
    const float denominator = p->a * direction.x + p->b * direction.y + p->c * direction.z;
    // Also reached when p1 equals p2, since the direction is then zero.
    if (denominator == 0.0f)
        return nullptr;
    // t is not clamped, so the hit may lie outside p1 to p2. Plane (0, 0, 1, -3) with points
    // (0,0,0) and (0,0,1) gives t = 3 and the hit (0, 0, 3).
    const float t = -D3DXPlaneDotCoord(p, &start) / denominator;
    *out = start + direction * t;
    return out;
}
