/*
 * Poses a mesh's bones for a moment in time from channels of keys, each driving one attribute of
 * one bone. connectBones must first resolve the channels' joints to bone indices; playAnimation
 * then samples the channels into the bones' attributes and builds matrices and positions from
 * them. The pose is written into the mesh, and the animation stays unchanged.
 */
#include "md5Anim.h"

#include "md5Mesh.h"

namespace Kel {

void MD5Anim::precalc()
{
    if (channels.empty()) {
        mStartTime = mEndTime = 0;
        return;
    }
    mStartTime = 9999.9f;
    mEndTime = 0;
    for (const sChannel& channel : channels) {
        if (channel.startTime < mStartTime)
            mStartTime = channel.startTime;
        if (channel.endTime > mEndTime)
            mEndTime = channel.endTime;
    }
}

void MD5Anim::connectBones(const MD5Mesh& mesh)
{
    // The index is kept in the channel, so playing on a mesh with another bone order needs a new
    // call.
    for (sChannel& channel : channels)
        channel.bone = mesh.getBoneIndex(channel.joint);
}

float MD5Anim::keyValue(const sChannel& channel, float time)
{
    const uint16_t count = static_cast<uint16_t>(channel.keys.size());
    if (time <= channel.startTime || time >= channel.endTime || count == 0)
        return 0;
    if (count == 1)
        return channel.keys[0];
    // Keys are held, not blended: with 4 keys from 0 to 2, time 1 gives (1 * 4 - 1) / 2 = 1.5, so
    // key 1.
    const float index = ((time - channel.startTime) * float(count) - 1.0f) / (channel.endTime - channel.startTime);
    // Channels shorter than one time unit give indices below 0, and rounding
    // (or times that are no numbers) can reach past the last key: both stay inside.
    if (!(index >= 0.0f))
        return channel.keys[0];
    if (index >= float(count))
        return channel.keys[count - 1u];
    return channel.keys[static_cast<uint16_t>(index)];
}

float MD5Anim::getKeyValue(uint16_t channel, float time) const
{
    return channel < channels.size() ? keyValue(channels[channel], time) : 0.0f;
}

void MD5Anim::buildChannels(MD5Mesh& mesh, float time) const
{
    mesh.resetAttrib();
    const uint16_t boneCount = mesh.getBoneCount();
    const uint16_t count = static_cast<uint16_t>(channels.size());
    for (uint16_t i = 0; i < count; ++i) {
        const sChannel& channel = channels[i];
        // Both values index arrays, so a channel with either out of range is skipped. If two
        // channels drive the same attribute of a bone, the later one wins.
        if (channel.bone < boneCount && channel.attribute < ATTRIB_UNKNOWN)
            mesh.bones[channel.bone].attrib[channel.attribute] = getKeyValue(i, time);
    }
}

void MD5Anim::playAnimation(MD5Mesh& mesh, float time) const
{
    buildChannels(mesh, time);
    const uint16_t count = mesh.getBoneCount();
    for (uint16_t i = 0; i < count; ++i) {
        MD5Mesh::sBone& bone = mesh.bones[i];
        D3DXMATRIX yaw, pitch, roll, rotation;
        D3DXMatrixRotationZ(&yaw, bone.attrib[ATTRIB_YAW]);
        D3DXMatrixRotationY(&pitch, bone.attrib[ATTRIB_PITCH]);
        D3DXMatrixRotationX(&roll, bone.attrib[ATTRIB_ROLL]);
        D3DXMatrixMultiply(&rotation, &yaw, &pitch);
        D3DXMatrixMultiply(&rotation, &rotation, &roll);
        // A parent index outside the mesh marks a root, which alone gets the quarter turn about X;
        // its children inherit it through the parent matrix.
        if (bone.parentIndex >= count) {
            D3DXMATRIX upright;
            D3DXMatrixRotationX(&upright, -1.5707964f);
            D3DXMatrixMultiply(&bone.matrix, &rotation, &upright);
            bone.matrix._33 = -bone.matrix._33;
            bone.posedPosition = bone.position;
        } else {
            // The parent's pose is read as computed in this same pass, so a parent must come
            // before its children in mesh.bones.
            const MD5Mesh::sBone& parent = mesh.bones[bone.parentIndex];
            D3DXMatrixMultiply(&bone.matrix, &parent.matrix, &rotation);
            bone.posedPosition = bone.position + parent.posedPosition;
        }
    }
}

} // namespace Kel
