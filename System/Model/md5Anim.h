// MD5Anim: a channel animation of an MD5 animation file: each channel drives one
// attribute of one named joint with a row of key values between two times, and
// poses an MD5Mesh's bones at a given time. A plain value owning its channels;
// one thread at a time. Nothing fails: a channel whose bone or attribute is not
// in the mesh writes nothing, and a key index is always kept inside the keys.
#pragma once

#include "kelExport.h"
#include "kelString.h"

#include <cstdint>
#include <vector>

namespace Kel {

class MD5Mesh;

class KEL_API MD5Anim
{
public:
    enum eAttribute : uint32_t {
        ATTRIB_X = 0,
        ATTRIB_Y = 1,
        ATTRIB_Z = 2,
        ATTRIB_YAW = 3,
        ATTRIB_PITCH = 4,
        ATTRIB_ROLL = 5,
        ATTRIB_UNKNOWN = 6
    };

    struct sChannel
    {
        String joint;
        eAttribute attribute = ATTRIB_UNKNOWN;
        float startTime = 0;
        float endTime = 0;
        float frameRate = 0;
        uint16_t stringsCount = 0;
        uint16_t rangeFirst = 0;
        uint16_t rangeLast = 0;
        std::vector<float> keys;
        // No bone until connectBones has looked the joint up.
        uint16_t bone = 0xFFFF;
    };

    uint16_t version = 0;
    String commandLine;
    std::vector<sChannel> channels;

    float getStartTime() const { return mStartTime; }
    float getEndTime() const { return mEndTime; }
    float getDuration() const { return mEndTime - mStartTime; }
    void precalc();
    void connectBones(const MD5Mesh& mesh);
    void playAnimation(MD5Mesh& mesh, float time) const;

private:
    float mStartTime = 0;
    float mEndTime = 0;

    float getKeyValue(uint16_t channel, float time) const;
    void buildChannels(MD5Mesh& mesh, float time) const;
    static float keyValue(const sChannel& channel, float time);
};

} // namespace Kel
