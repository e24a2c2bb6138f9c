#include "md5Mesh.h"

namespace Kel {

uint16_t MD5Mesh::getBoneIndex(String name) const
{
    const uint16_t count = getBoneCount();
    for (uint16_t i = 0; i < count; ++i)
        if (bones[i].name == name)
            return i;
    return count;
}

void MD5Mesh::buildHierarchy()
{
    const uint16_t count = getBoneCount();
    for (uint16_t i = 0; i < count; ++i)
        bones[i].parentIndex = getBoneIndex(bones[i].parent);
}

void MD5Mesh::defaultPose()
{
    for (sVert& vertex : vertices) {
        D3DXVECTOR3 position{0, 0, 0};
        const size_t end = size_t(vertex.firstWeight) + vertex.weightCount;
        for (size_t w = vertex.firstWeight; w < end && w < weights.size(); ++w) {
            const sWeight& weight = weights[w];
            if (weight.bone < bones.size())
                position += bones[weight.bone].position * weight.bias;
        }
        vertex.position = position;
    }
}

void MD5Mesh::resetAttrib()
{
    for (sBone& bone : bones)
        for (float& value : bone.attrib)
            value = 0;
}

} // namespace Kel
