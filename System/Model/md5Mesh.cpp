#include "md5Mesh.h"

#include <string_view>
#include <unordered_map>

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
    // getBoneIndex for every bone, through one table: a file may hold 65535
    // bones, and a search per bone would make that billions of comparisons.
    // Runs of one name (bones that a file only counted) cost one step.
    const uint16_t count = getBoneCount();
    const auto view = [](const String& text) { return std::string_view(text.data(), text.size()); };
    std::unordered_map<std::string_view, uint16_t> firstOfName;
    for (uint16_t i = 0; i < count; ++i)
        if (i == 0 || bones[i].name != bones[i - 1].name)
            firstOfName.try_emplace(view(bones[i].name), i);
    uint16_t parentIndex = count;
    for (uint16_t i = 0; i < count; ++i) {
        if (i == 0 || bones[i].parent != bones[i - 1].parent) {
            const auto found = firstOfName.find(view(bones[i].parent));
            parentIndex = found == firstOfName.end() ? count : found->second;
        }
        bones[i].parentIndex = parentIndex;
    }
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
