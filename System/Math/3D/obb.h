// The oriented box, laid out as a matrix: rows 0 to 2 are the half axes
// (centre to face, w = 0), row 3 the centre (w = 1). A value type: owns
// nothing, used by one thread at a time, never fails. It stays 16-byte
// aligned for the _sse operations, which load unaligned all the same.
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"

namespace Kel {

// May alias: fromMatrix views a matrix of the same layout as a box.
class KEL_API __attribute__((may_alias)) cOBB
{
public:
    cOBB() = default;

    // Views a matrix of the same layout as a box; the matrix must be 16-byte
    // aligned, as every box is.
    static cOBB& fromMatrix(D3DXMATRIX& m) { return reinterpret_cast<cOBB&>(m); }
    static const cOBB& fromMatrix(const D3DXMATRIX& m) { return reinterpret_cast<const cOBB&>(m); }

    D3DXVECTOR3& xaxis3() { return reinterpret_cast<D3DXVECTOR3&>(mRows[0]); }
    const D3DXVECTOR3& xaxis3() const { return reinterpret_cast<const D3DXVECTOR3&>(mRows[0]); }
    D3DXVECTOR4& xaxis4() { return mRows[0]; }
    const D3DXVECTOR4& xaxis4() const { return mRows[0]; }
    D3DXVECTOR3& yaxis3() { return reinterpret_cast<D3DXVECTOR3&>(mRows[1]); }
    const D3DXVECTOR3& yaxis3() const { return reinterpret_cast<const D3DXVECTOR3&>(mRows[1]); }
    D3DXVECTOR4& yaxis4() { return mRows[1]; }
    const D3DXVECTOR4& yaxis4() const { return mRows[1]; }
    D3DXVECTOR3& zaxis3() { return reinterpret_cast<D3DXVECTOR3&>(mRows[2]); }
    const D3DXVECTOR3& zaxis3() const { return reinterpret_cast<const D3DXVECTOR3&>(mRows[2]); }
    D3DXVECTOR4& zaxis4() { return mRows[2]; }
    const D3DXVECTOR4& zaxis4() const { return mRows[2]; }
    D3DXVECTOR3& origin3() { return reinterpret_cast<D3DXVECTOR3&>(mRows[3]); }
    const D3DXVECTOR3& origin3() const { return reinterpret_cast<const D3DXVECTOR3&>(mRows[3]); }
    D3DXVECTOR4& origin4() { return mRows[3]; }
    const D3DXVECTOR4& origin4() const { return mRows[3]; }

    // x + y + z, twice that, and the corners o - x - y - z and o + x + y + z.
    D3DXVECTOR3 ext3() const;
    D3DXVECTOR4 ext4() const;
    D3DXVECTOR3 size3() const;
    D3DXVECTOR4 size4() const;
    D3DXVECTOR3 min3() const;
    D3DXVECTOR4 min4() const;
    D3DXVECTOR3 max3() const;
    D3DXVECTOR4 max4() const;

    // Half size of the enclosing axis-aligned box: |x| + |z| + |y| per component.
    void aabbExt3(D3DXVECTOR3& out) const;
    void aabbExt4(D3DXVECTOR4& out) const;
    void aabbExt4_sse(D3DXVECTOR4& out) const;
    // The enclosing axis-aligned box: o - aabbExt, o + aabbExt.
    void toAABB(D3DXVECTOR3& min, D3DXVECTOR3& max) const;
    void toAABB(D3DXVECTOR4& min, D3DXVECTOR4& max) const;
    void toAABB_sse(D3DXVECTOR4& min, D3DXVECTOR4& max) const;

    // The eight corners, from o + x + y + z, numbered as cBoundingBox's.
    void extractEdges(D3DXVECTOR3* corners) const;
    void extractEdges(D3DXVECTOR4* corners) const;
    void extractEdges_sse(D3DXVECTOR4* corners) const;
    // The corners of this box times M.
    void transformEdges(D3DXVECTOR3* corners, const D3DXMATRIX& m) const;
    void transformEdges(D3DXVECTOR4* corners, const D3DXMATRIX& m) const;
    void transformEdges_sse(D3DXVECTOR4* corners, const D3DXMATRIX& m) const;

    // box = box * M.
    void transform(const D3DXMATRIX& m);
    void transform(cOBB& out, const D3DXMATRIX& m) const;
    void move(const D3DXVECTOR3& d);
    void move(const D3DXVECTOR4& d);

private:
    alignas(16) D3DXVECTOR4 mRows[4];
};

static_assert(sizeof(cOBB) == sizeof(D3DXMATRIX));

} // namespace Kel
