// A Catmull-Rom curve through D3DXVECTOR3 points: one cubic Hermite segment
// per pair of neighbours, with a tangent per point, recalculated on each
// change unless switched off. Owns its point and tangent arrays; a value
// type for one thread at a time. Reading an empty curve gives the zero
// vector, and a parameter or segment beyond the curve is clamped to its ends.
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"

#include <vector>

namespace Kel {

class KEL_API cSplineCR
{
public:
    // The Hermite basis, rows (2 -2 1 1) (-3 3 -2 -1) (0 0 1 0) (1 0 0 0).
    static const D3DXMATRIX mCoeffs;

    // Out of line, so the arrays are always made and freed by the library's allocator.
    cSplineCR();
    cSplineCR(const cSplineCR& other);
    cSplineCR& operator=(const cSplineCR& other);
    ~cSplineCR();

    void addValue(const D3DXVECTOR3& p);
    void updatePoint(unsigned short i, const D3DXVECTOR3& p);
    void setAutoCalculate(bool autoCalculate) { mAutoCalculate = autoCalculate; }
    void clear();

    unsigned short getNumPoints() const { return static_cast<unsigned short>(mPoints.size()); }
    // Indices are the caller's to keep below getNumPoints().
    D3DXVECTOR3& getValue(unsigned short i) { return mPoints[i]; }
    D3DXVECTOR3& getTangent(unsigned short i) { return mTangents[i]; }
    D3DXVECTOR3& getTangent(unsigned i) { return mTangents[i]; }
    void setTangent(unsigned i, const D3DXVECTOR3& t) { mTangents[i] = t; }

    void recalcTangents();

    D3DXVECTOR3 interpolate(unsigned i, float t) const;
    D3DXVECTOR3 interpolate(float t) const;
    static D3DXVECTOR3 interpolate(const D3DXVECTOR3& p0, const D3DXVECTOR3& m0, const D3DXVECTOR3& p1,
                                   const D3DXVECTOR3& m1, float t);
    D3DXVECTOR3 getTangentVector(float t) const;
    float approximateLength(unsigned steps) const;

    static const D3DXMATRIX& getCoeffMatrix() { return mCoeffs; }

private:
    // Segment and fraction of a global parameter; false for an empty curve.
    bool locate(float t, unsigned& segment, float& fraction) const;

    bool mAutoCalculate = true;
    std::vector<D3DXVECTOR3> mPoints;
    std::vector<D3DXVECTOR3> mTangents;
};

} // namespace Kel
