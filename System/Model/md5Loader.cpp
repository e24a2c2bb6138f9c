#include "md5Loader.h"

#include "fileHelpers.h"
#include "fileTempMem.h"
#include "md5Anim.h"
#include "md5Mesh.h"
#include "textTokenizer.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace Kel {

namespace {

// Tokens of one file, taken by position. Once the text has ended inside a
// block nothing more is taken or stored: a file cut short keeps what it gave,
// and the object keeps what the file did not name.
class TokenSource
{
public:
    // Count lines resize arrays without taking any text, so a file that
    // repeats them could make each of its bytes cost a whole array: what they
    // may add up to is bounded by the file's size.
    explicit TokenSource(cFile& file) : mTokens(file), mGrowthLeft(kGrowthAllowance + size_t(file.size())) {}

    bool ended() const { return mEnded; }
    TextToken nextTopLevel() { return mEnded ? TextToken(TextToken::TT_END) : mTokens.getNextToken(); }
    bool next(TextToken& token)
    {
        if (mEnded)
            return false;
        token = mTokens.getNextToken();
        // A byte that starts no token is one more value inside a block, as the
        // text goes on behind it; the text has ended where nothing is left but
        // the whitespace that the tokenizer hands out at its very end.
        mEnded = token.getType() == TextToken::TT_END && (token.getLength() == 0 || isBlank(token.getExactText()[0u]));
        return !mEnded;
    }
    void skip(size_t count = 1)
    {
        TextToken token;
        for (size_t i = 0; i < count && next(token); ++i) {
        }
    }
    // Each stores the next token's value when there is one.
    bool read(uint16_t& value) { return take(value, &TextToken::convertToU16); }
    bool read(float& value) { return take(value, &TextToken::convertToFloat32); }
    bool read(String& value) { return take(value, &TextToken::convertToString); }

    // The array resized to the count that follows; false when count lines have
    // grown arrays by more than the file can account for.
    template <typename Array>
    bool resize(Array& array)
    {
        uint16_t count;
        if (!read(count))
            return true;
        if (count > array.size()) {
            if (count - array.size() > mGrowthLeft)
                return false;
            mGrowthLeft -= count - array.size();
        }
        array.resize(count);
        return true;
    }

private:
    static constexpr size_t kGrowthAllowance = 0x20000;

    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

    template <typename Value, typename Convert>
    bool take(Value& value, Convert convert)
    {
        TextToken token;
        if (!next(token))
            return false;
        value = (token.*convert)();
        return true;
    }

    TextTokenizer mTokens;
    size_t mGrowthLeft;
    bool mEnded = false;
};

// A block's index names the element it fills; one beyond the array is read by
// position into a scratch element and dropped, so the blocks after it still line up.
template <typename Array>
typename Array::value_type& element(Array& array, uint16_t index, typename Array::value_type& scratch)
{
    return index < array.size() ? array[index] : scratch;
}

void readBone(TokenSource& in, MD5Mesh& mesh)
{
    uint16_t index = 0;
    if (!in.read(index))
        return;
    MD5Mesh::sBone scratch;
    MD5Mesh::sBone& bone = element(mesh.bones, index, scratch);
    in.skip(2);
    in.read(bone.name);
    in.skip();
    in.read(bone.position.x);
    in.read(bone.position.y);
    in.read(bone.position.z);
    in.skip();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            in.read(bone.matrix.m[row][column]);
    // Without a parent line the bone keeps the parent it had.
    TextToken token;
    if (in.next(token) && token.isExactText("parent")) {
        in.read(bone.parent);
        in.skip();
    }
}

bool readMesh(TokenSource& in, MD5Mesh& mesh)
{
    in.skip(3);
    in.read(mesh.shader);
    in.skip();
    if (!in.resize(mesh.vertices))
        return false;
    for (MD5Mesh::sVert& vertex : mesh.vertices) {
        in.skip(2);
        in.read(vertex.u);
        in.read(vertex.v);
        in.read(vertex.firstWeight);
        in.read(vertex.weightCount);
        if (in.ended())
            return true;
    }
    in.skip();
    if (!in.resize(mesh.triangles))
        return false;
    for (MD5Mesh::sTri& triangle : mesh.triangles) {
        in.skip();
        in.read(triangle.index);
        for (uint16_t& vertex : triangle.vertex)
            in.read(vertex);
        if (in.ended())
            return true;
    }
    in.skip();
    if (!in.resize(mesh.weights))
        return false;
    for (MD5Mesh::sWeight& weight : mesh.weights) {
        in.skip();
        in.read(weight.index);
        in.read(weight.bone);
        in.read(weight.bias);
        in.read(weight.offset.x);
        in.read(weight.offset.y);
        in.read(weight.offset.z);
        if (in.ended())
            return true;
    }
    in.skip();
    return true;
}

// False for a text that names none of the sections of a mesh, and for one
// whose count lines grow the arrays beyond what its size accounts for.
bool readMeshFile(TokenSource& in, MD5Mesh& mesh)
{
    bool named = false;
    for (TextToken token = in.nextTopLevel(); token.getType() != TextToken::TT_END; token = in.nextTopLevel()) {
        if (token.getType() != TextToken::TT_IDENTIFIER)
            continue;
        if (token.isExactText("MD5Version")) {
            in.read(mesh.version);
        } else if (token.isExactText("commandline")) {
            in.read(mesh.commandLine);
        } else if (token.isExactText("numbones")) {
            named = true;
            if (!in.resize(mesh.bones))
                return false;
        } else if (token.isExactText("bone")) {
            named = true;
            readBone(in, mesh);
        } else if (token.isExactText("nummeshes")) {
            in.skip();
        } else if (token.isExactText("mesh")) {
            named = true;
            if (!readMesh(in, mesh))
                return false;
        }
    }
    return named;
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
    uint16_t index = 0;
    if (!in.read(index))
        return true;
    MD5Anim::sChannel scratch;
    MD5Anim::sChannel& channel = element(anim.channels, index, scratch);
    in.skip(2);
    in.read(channel.joint);
    in.skip();
    String attribute;
    if (in.read(attribute))
        channel.attribute = attributeOf(attribute);
    in.skip();
    in.read(channel.startTime);
    in.skip();
    in.read(channel.endTime);
    in.skip();
    in.read(channel.frameRate);
    in.skip();
    if (in.read(channel.stringsCount))
        in.skip(channel.stringsCount);
    in.skip();
    in.read(channel.rangeFirst);
    in.read(channel.rangeLast);
    in.skip();
    if (!in.resize(channel.keys))
        return false;
    const bool rotation = isRotation(channel.attribute);
    for (float& key : channel.keys) {
        float value;
        if (!in.read(value))
            return true;
        key = rotation ? value * 0.017453292f + 6.2831855f : value;
    }
    in.skip();
    return true;
}

// False for a text that names none of the sections of an animation, and for
// one whose count lines grow the arrays beyond what its size accounts for.
bool readAnimFile(TokenSource& in, MD5Anim& anim)
{
    bool named = false;
    for (TextToken token = in.nextTopLevel(); token.getType() != TextToken::TT_END; token = in.nextTopLevel()) {
        if (token.getType() != TextToken::TT_IDENTIFIER)
            continue;
        if (token.isExactText("MD5Version")) {
            in.read(anim.version);
        } else if (token.isExactText("commandline")) {
            in.read(anim.commandLine);
        } else if (token.isExactText("numchannels")) {
            named = true;
            if (!in.resize(anim.channels))
                return false;
        } else if (token.isExactText("channel")) {
            named = true;
            if (!readChannel(in, anim))
                return false;
        }
    }
    return named;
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

    // The file is replaced whole or left as it was.
    bool save(const char* path) const { return path && os::replaceFile(path, mBytes.data(), mBytes.size()); }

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
