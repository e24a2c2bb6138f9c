// MD5Mesh: one skinned mesh of an MD5 mesh file: bones named with their parents,
// vertices referring to runs of weights, triangles, and weights binding vertices
// to bones. A plain value that owns all its arrays; one thread at a time.
// Nothing fails: indices are kept as a file gives them, and posing skips a
// weight or a vertex range that points outside the arrays; triangle indices are
// for whoever draws them to check against the vertex count.
#pragma once

#include "d3dxMath.h"
#include "kelExport.h"
#include "kelString.h"

#include <cstdint>
#include <vector>

namespace Kel {

class KEL_API MD5Mesh
{
public:
    struct sBone
    {
        String name;
        String parent;
        D3DXMATRIX matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        D3DXVECTOR3 position{0, 0, 0};
        // No bone until buildHierarchy has looked the parent up.
        uint16_t parentIndex = 0xFFFF;
        float attrib[6] = {};
        // The bind position plus the parent's posed position, written by posing;
        // kept apart so that posing again gives the same result.
        D3DXVECTOR3 posedPosition{0, 0, 0};
    };

    struct sVert
    {
        float u = 0;
        float v = 0;
        uint16_t firstWeight = 0;
        uint16_t weightCount = 0;
        D3DXVECTOR3 position{0, 0, 0};
    };

    struct sTri
    {
        uint16_t index = 0;
        uint16_t vertex[3] = {};
    };

    struct sWeight
    {
        uint16_t index = 0;
        uint16_t bone = 0;
        float bias = 0;
        D3DXVECTOR3 offset{0, 0, 0};
    };

    uint16_t version = 0;
    String shader;
    String commandLine;
    std::vector<sBone> bones;
    std::vector<sVert> vertices;
    std::vector<sTri> triangles;
    std::vector<sWeight> weights;

    uint16_t getBoneCount() const { return static_cast<uint16_t>(bones.size()); }
    uint16_t isValidBoneIndex(uint16_t index) const { return index < getBoneCount() ? 1 : 0; }
    uint16_t getBoneIndex(String name) const;
    void buildHierarchy();
    void defaultPose();
    void resetAttrib();
    void debugInfo() {}
};

} // namespace Kel
