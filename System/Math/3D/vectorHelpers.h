// Small inline vector steps shared by the bounding volumes, rays and tests of
// this folder; internal to the library. Pure functions, any thread.
#pragma once

#include "d3dxMath.h"

#include <immintrin.h>

#include <algorithm>

namespace Kel::vectorHelpers {

// p * M with w = 1 and no division by the resulting w.
inline D3DXVECTOR3 transformPoint(const D3DXVECTOR3& p, const D3DXMATRIX& m)
{
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

inline float lengthSquared(const D3DXVECTOR3& v)
{
    return D3DXVec3Dot(&v, &v);
}

inline D3DXVECTOR3 componentMin(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

inline D3DXVECTOR3 componentMax(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

inline D3DXVECTOR3 xyz(const D3DXVECTOR4& v)
{
    return {v.x, v.y, v.z};
}

// Four floats with their sign bits cleared.
inline __m128 absolute(__m128 v)
{
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
}

} // namespace Kel::vectorHelpers
