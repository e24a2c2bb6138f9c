#include "md5Loader.h"

#include "fileTempMem.h"
#include "md5Anim.h"
#include "md5Mesh.h"
#include "textTokenizer.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace Kel {

namespace {

// Tokens of one file, taken by position. Any token that a block needs but the
// text has run out of marks the file as cut short.
class TokenSource
{
public:
    explicit TokenSource(cFile& file) : mFile(file), mTokens(file) {}

    TextToken next()
    {
        TextToken token = mTokens.getNextToken();
        if (token.getType() == TextToken::TT_END)
            mCut = true;
        return token;
    }
    TextToken nextTopLevel() { return mTokens.getNextToken(); }
    void skip(size_t count = 1)
    {
        for (size_t i = 0; i < count && !mCut; ++i)
            next();
    }
    bool cut() const { return mCut; }

    uint16_t nextU16() { return next().convertToU16(); }
    float nextFloat() { return next().convertToFloat32(); }
    String nextString() { return next().convertToString(); }

    // A count or index of the file: false unless it lies in 0..65535.
    bool nextIndex(uint16_t& value)
    {
        const int number = next().convertToInt32();
        if (mCut || number < 0 || number > 0xFFFF)
            return false;
        value = static_cast<uint16_t>(number);
        return true;
    }

    // Every token takes at least one byte, and the look-ahead lies before the
    // stream's position: so no more tokens than this remain.
    bool holds(size_t items, size_t tokensEach) const
    {
        const size_t left = size_t(mFile.size() - mFile.tell()) + 1;
        return items <= left / tokensEach;
    }

    bool nextCount(uint16_t& count, size_t tokensEach) { return nextIndex(count) && holds(count, tokensEach); }

private:
    cFile& mFile;
    TextTokenizer mTokens;
    bool mCut = false;
};

// "bone" i "{" "name" n "bindpos" x y z "bindmat" 9 values "}".
constexpr size_t kBoneTokens = 20;
constexpr size_t kVertexTokens = 6;
constexpr size_t kTriangleTokens = 5;
constexpr size_t kWeightTokens = 7;
// "channel" i "{" "joint" j "attribute" a, three timed values with their
// words, "strings" n "range" f l "keys" n "}".
constexpr size_t kChannelTokens = 20;

bool readBone(TokenSource& in, MD5Mesh& mesh)
{
    uint16_t index;
    if (!in.nextIndex(index) || index >= mesh.bones.size())
        return false;
    MD5Mesh::sBone& bone = mesh.bones[index];
    in.skip(2);
    bone.name = in.nextString();
    in.skip();
    bone.position.x = in.nextFloat();
    bone.position.y = in.nextFloat();
    bone.position.z = in.nextFloat();
    in.skip();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            bone.matrix.m[row][column] = in.nextFloat();
    // The block describes the whole bone: one without a parent line is a root,
    // whatever the bone held before.
    bone.parent.clear();
    if (in.next().isExactText("parent")) {
        bone.parent = in.nextString();
        in.skip();
    }
    return !in.cut();
}

bool readMesh(TokenSource& in, MD5Mesh& mesh)
{
    in.skip(3);
    mesh.shader = in.nextString();
    in.skip();
    uint16_t count;
    if (!in.nextCount(count, kVertexTokens))
        return false;
    mesh.vertices.resize(count);
    for (MD5Mesh::sVert& vertex : mesh.vertices) {
        in.skip(2);
        vertex.u = in.nextFloat();
        vertex.v = in.nextFloat();
        if (!in.nextIndex(vertex.firstWeight) || !in.nextIndex(vertex.weightCount))
            return false;
    }
    in.skip();
    if (!in.nextCount(count, kTriangleTokens))
        return false;
    mesh.triangles.resize(count);
    for (MD5Mesh::sTri& triangle : mesh.triangles) {
        in.skip();
        triangle.index = in.nextU16();
        for (uint16_t& vertex : triangle.vertex)
            if (!in.nextIndex(vertex))
                return false;
    }
    in.skip();
    if (!in.nextCount(count, kWeightTokens))
        return false;
    mesh.weights.resize(count);
    for (MD5Mesh::sWeight& weight : mesh.weights) {
        in.skip();
        weight.index = in.nextU16();
        if (!in.nextIndex(weight.bone))
            return false;
        weight.bias = in.nextFloat();
        weight.offset.x = in.nextFloat();
        weight.offset.y = in.nextFloat();
        weight.offset.z = in.nextFloat();
    }
    in.skip();
    return !in.cut();
}

// Posing indexes weights through the vertices and bones through the weights;
// triangles index the vertices for whoever draws them.
bool indicesFit(const MD5Mesh& mesh)
{
    for (const MD5Mesh::sVert& vertex : mesh.vertices)
        if (size_t(vertex.firstWeight) + vertex.weightCount > mesh.weights.size())
            return false;
    for (const MD5Mesh::sWeight& weight : mesh.weights)
        if (weight.bone >= mesh.bones.size())
            return false;
    for (const MD5Mesh::sTri& triangle : mesh.triangles)
        for (uint16_t vertex : triangle.vertex)
            if (vertex >= mesh.vertices.size())
                return false;
    return true;
}

bool readMeshFile(TokenSource& in, MD5Mesh& mesh)
{
    for (TextToken token = in.nextTopLevel(); token.getType() != TextToken::TT_END; token = in.nextTopLevel()) {
        bool fine = true;
        if (token.isExactText("MD5Version")) {
            mesh.version = in.nextU16();
        } else if (token.isExactText("commandline")) {
            mesh.commandLine = in.nextString();
        } else if (token.isExactText("numbones")) {
            uint16_t count;
            fine = in.nextCount(count, kBoneTokens);
            if (fine)
                mesh.bones.resize(count);
        } else if (token.isExactText("bone")) {
            fine = readBone(in, mesh);
        } else if (token.isExactText("nummeshes")) {
            in.skip();
        } else if (token.isExactText("mesh")) {
            fine = readMesh(in, mesh);
        }
        if (!fine || in.cut())
            return false;
    }
    return indicesFit(mesh);
}

MD5Anim::eAttribute attributeOf(const String& text)
{
    static const char* const names[][2] = {{"x", "X"},       {"y", "Y"},         {"z", "Z"},
                                           {"yaw", "YAW"},   {"pitch", "PITCH"}, {"roll", "ROLL"}};
    for (uint32_t i = 0; i < 6; ++i)
        if (text == names[i][0] || text == names[i][1])
            return static_cast<MD5Anim::eAttribute>(i);
    return MD5Anim::ATTRIB_UNKNOWN;
}

bool isRotation(MD5Anim::eAttribute attribute)
{
    return attribute >= MD5Anim::ATTRIB_YAW && attribute <= MD5Anim::ATTRIB_ROLL;
}

bool readChannel(TokenSource& in, MD5Anim& anim)
{
    uint16_t index;
    if (!in.nextIndex(index) || index >= anim.channels.size())
        return false;
    MD5Anim::sChannel& channel = anim.channels[index];
    in.skip(2);
    channel.joint = in.nextString();
    in.skip();
    channel.attribute = attributeOf(in.nextString());
    in.skip();
    channel.startTime = in.nextFloat();
    in.skip();
    channel.endTime = in.nextFloat();
    in.skip();
    channel.frameRate = in.nextFloat();
    in.skip();
    if (!in.nextCount(channel.stringsCount, 1))
        return false;
    in.skip(channel.stringsCount);
    in.skip();
    channel.rangeFirst = in.nextU16();
    channel.rangeLast = in.nextU16();
    in.skip();
    uint16_t count;
    if (!in.nextCount(count, 1))
        return false;
    channel.keys.resize(count);
    const bool rotation = isRotation(channel.attribute);
    for (float& key : channel.keys) {
        const float value = in.nextFloat();
        key = rotation ? value * 0.017453292f + 6.2831855f : value;
    }
    in.skip();
    return !in.cut();
}

bool readAnimFile(TokenSource& in, MD5Anim& anim)
{
    for (TextToken token = in.nextTopLevel(); token.getType() != TextToken::TT_END; token = in.nextTopLevel()) {
        bool fine = true;
        if (token.isExactText("MD5Version")) {
            anim.version = in.nextU16();
        } else if (token.isExactText("commandline")) {
            anim.commandLine = in.nextString();
        } else if (token.isExactText("numchannels")) {
            uint16_t count;
            fine = in.nextCount(count, kChannelTokens);
            if (fine)
                anim.channels.resize(count);
        } else if (token.isExactText("channel")) {
            fine = readChannel(in, anim);
        }
        if (!fine || in.cut())
            return false;
    }
    return true;
}

// Reads into a copy, so that a file refused half-way leaves the object as it was.
template <typename Target, typename ReadFile>
bool readInto(const char* path, Target& target, ReadFile readFile)
{
    cFileTempMem file;
    if (!path || !file.open(path))
        return false;
    Target copy = target;
    TokenSource in(file);
    if (!readFile(in, copy))
        return false;
    target = std::move(copy);
    return true;
}

// The C runtime's "%d", "%f" and "%.4f", without its locale.
class TextOut
{
public:
    TextOut& text(const char* text)
    {
        mBytes += text;
        return *this;
    }
    TextOut& text(const String& text) { return this->text(text.c_str()); }
    TextOut& number(long long value)
    {
        char digits[24];
        mBytes.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return *this;
    }
    TextOut& fixed(float value, int decimals = 6)
    {
        // 64 bytes hold any float in fixed form (at most 39 integer digits).
        char digits[64];
        mBytes.append(digits, std::to_chars(digits, digits + sizeof digits, double(value), std::chars_format::fixed,
                                            decimals).ptr);
        return *this;
    }

    bool save(const char* path) const
    {
        if (!path)
            return false;
        std::FILE* file = std::fopen(path, "wb+");
        if (!file)
            return false;
        const bool written = std::fwrite(mBytes.data(), 1, mBytes.size(), file) == mBytes.size();
        return std::fclose(file) == 0 && written;
    }

private:
    std::string mBytes;
};

} // namespace

bool MD5Loader::loadModel(const char* path, MD5Mesh& mesh)
{
    return readInto(path, mesh, [](TokenSource& in, MD5Mesh& copy) {
        if (!readMeshFile(in, copy))
            return false;
        copy.buildHierarchy();
        copy.defaultPose();
        return true;
    });
}

bool MD5Loader::loadAnim(const char* path, MD5Anim& anim)
{
    return readInto(path, anim, [](TokenSource& in, MD5Anim& copy) {
        if (!readAnimFile(in, copy))
            return false;
        copy.precalc();
        return true;
    });
}

bool MD5Loader::saveModel(const char* path, const MD5Mesh& mesh)
{
    TextOut out;
    out.text("MD5Version ").number(mesh.version).text("\n");
    out.text("commandline \"").text(mesh.commandLine).text("\"\n");
    out.text("numbones ").number((long long)mesh.bones.size()).text("\n");
    for (size_t i = 0; i < mesh.bones.size(); ++i) {
        const MD5Mesh::sBone& bone = mesh.bones[i];
        out.text("bone ").number((long long)i).text(" {\n");
        out.text("    name \"").text(bone.name).text("\"\n");
        out.text("    bindpos ").fixed(bone.position.x).text(" ").fixed(bone.position.y).text(" ")
            .fixed(bone.position.z).text("\n");
        out.text("    bindmat");
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                out.text(" ").fixed(bone.matrix.m[row][column]);
        out.text("\n");
        if (!bone.parent.empty())
            out.text("    parent \"").text(bone.parent).text("\"\n");
        out.text("}\n\n");
    }
    out.text("nummeshes ").number(1).text("\n");
    out.text("mesh ").number(0).text(" { \n");
    out.text("  shader \"").text(mesh.shader).text("\"\n");
    out.text("\n  numverts ").number((long long)mesh.vertices.size()).text("\n");
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const MD5Mesh::sVert& vertex = mesh.vertices[i];
        out.text("    verts ").number((long long)i).text(" ").fixed(vertex.u).text(" ").fixed(vertex.v).text(" ")
            .number(vertex.firstWeight).text(" ").number(vertex.weightCount).text("\n");
    }
    out.text("\n  numtris ").number((long long)mesh.triangles.size()).text("\n");
    for (size_t i = 0; i < mesh.triangles.size(); ++i) {
        const MD5Mesh::sTri& triangle = mesh.triangles[i];
        out.text("    tri ").number((long long)i).text("  ").number(triangle.vertex[0]).text(" ")
            .number(triangle.vertex[1]).text(" ").number(triangle.vertex[2]).text("\n");
    }
    out.text("\n  numweights ").number((long long)mesh.weights.size()).text("\n");
    for (size_t i = 0; i < mesh.weights.size(); ++i) {
        const MD5Mesh::sWeight& weight = mesh.weights[i];
        out.text("    weight ").number((long long)i).text(" ").number(weight.bone).text(" ").fixed(weight.bias)
            .text(" ").fixed(weight.offset.x).text(" ").fixed(weight.offset.y).text(" ").fixed(weight.offset.z)
            .text("\n");
    }
    out.text("}\n");
    return out.save(path);
}

bool MD5Loader::saveAnim(const char* path, const MD5Anim& anim)
{
    static const char* const attributeLines[] = {
        "        attribute \"x\"\n",   "        attribute \"y\"\n",     "        attribute \"z\"\n",
        "        attribute \"yaw\"\n", "        attribute \"pitch\"\n", "        attribute \"roll\"\n",
        // Without an attribute line the reader would take the next word for it
        // and every value after by the wrong position; this reads back as unknown.
        "        attribute \"none\"\n"};
    TextOut out;
    out.text("MD5Version ").number(anim.version).text("\n");
    out.text("commandline \"").text(anim.commandLine).text("\"\n");
    out.text("\nnumchannels ").number((long long)anim.channels.size()).text("\n\n");
    for (size_t i = 0; i < anim.channels.size(); ++i) {
        const MD5Anim::sChannel& channel = anim.channels[i];
        out.text("channel ").number((long long)i).text(" {\n");
        out.text("        joint \"").text(channel.joint).text("\"\n");
        out.text(attributeLines[channel.attribute < MD5Anim::ATTRIB_UNKNOWN ? channel.attribute
                                                                              : MD5Anim::ATTRIB_UNKNOWN]);
        out.text("        starttime ").fixed(channel.startTime).text("\n");
        out.text("        endtime ").fixed(channel.endTime).text("\n");
        out.text("        framerate ").fixed(channel.frameRate).text("\n\n");
        out.text("        strings 0\n\n");
        out.text("        range ").number(channel.rangeFirst).text(" ").number(channel.rangeLast).text("\n");
        out.text("        keys ").number((long long)channel.keys.size());
        const bool rotation = isRotation(channel.attribute);
        for (size_t k = 0; k < channel.keys.size(); ++k) {
            if (k % 8 == 0)
                out.text("\n                 ");
            out.fixed(rotation ? channel.keys[k] * 57.29578f : channel.keys[k], 4).text(" ");
        }
        out.text("\n}\n\n");
    }
    return out.save(path);
}

} // namespace Kel
