/*
 * Tests the codec registry and the chains built on it. CodecManager hands out codecs by name from
 * registered factories, and cCodecMulti runs a list of such names over a stream. MarkCodec and
 * MarkFactory stand in for real codecs so that the running order can be read from the output
 * bytes. Registration, unknown names and stage times are checked through log lines, which the
 * fixture routes into gLogged; its log manager therefore exists before a test creates its
 * CodecManager.
 */
#include "codecFactory.h"
#include "codecManager.h"
#include "codecMulti.h"
#include "codec_mtf.h"
#include "fileMem.h"
#include "iCodec.h"
#include "logManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kel::CodecManager;
using Kel::cCodecMulti;
using Kel::cFile;
using Kel::cFileMem;
using Kel::String;

// Global because the log callback is a plain function that receives nothing but the text. The
// fixture clears it, since it outlives each test.
std::vector<std::string> gLogged;

void record(const String& text)
{
    gLogged.emplace_back(text.c_str());
}

class CodecManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gLogged.clear();
        mLog.createLog("codecs", true, false, false);
        mLog.setDefaultCallback(record);
    }

    Kel::LogManager mLog;
};

std::vector<uint8_t> bytesOf(cFileMem& stream)
{
    return std::vector<uint8_t>(stream.getData(), stream.getData() + stream.size());
}

// Counts its calls and writes a mark, so a chain's running order shows in its output.
class MarkCodec : public Kel::iCodec
{
public:
    explicit MarkCodec(char mark) : mMark(mark) {}
    bool encode(cFile& in, cFile& out, ...) override { return pass(in, out); }
    bool decode(cFile& in, cFile& out, ...) override { return pass(in, out); }

private:
    bool pass(cFile& in, cFile& out)
    {
        char byte;
        while (in.read(&byte, 1) == 1)
            out.write(&byte, 1);
        // The mark follows the copied bytes, so each stage adds one character at the end: "x"
        // through a and then b becomes "xab".
        out.write(&mMark, 1);
        // This false does not become the chain's result: the chain test below expects true from
        // both directions.
        return false;
    }
    char mMark;
};

// The mark is a template argument, so MarkFactory<'a'> registers under the name "MARK_a".
template <char Mark>
class MarkFactory : public Kel::CodecFactory
{
public:
    String getType() override { return String("MARK_") + Mark; }
    Kel::iCodec* create(const String&) override { return new MarkCodec(Mark); }
};

TEST_F(CodecManagerTest, RegistersTheLibraryCodecsInOrderAndSharesOneCodecPerName)
{
    CodecManager manager;
    EXPECT_EQ(CodecManager::InstancePtr(), &manager);
    const std::vector<std::string> registered = {
        "Codec type 'CODEC_MTF' registered.\n", "Codec type 'CODEC_HUFFMAN' registered.\n",
        "Codec type 'CODEC_LZ77' registered.\n", "Codec type 'CODEC_LZW' registered.\n",
        "Codec type 'CODEC_ZIP' registered.\n"};
    // Other lines may be logged as well, so only those about codec types are compared, in their
    // order.
    std::vector<std::string> lines;
    for (const auto& line : gLogged)
        if (line.find("Codec type") != std::string::npos)
            lines.push_back(line);
    EXPECT_EQ(lines, registered);

    for (const char* name : {"CODEC_MTF", "CODEC_HUFFMAN", "CODEC_LZ77", "CODEC_LZW", "CODEC_ZIP"}) {
        Kel::iCodec* codec = manager.getCodec(name);
        ASSERT_NE(codec, nullptr) << name;
        // The same pointer must come back, which shows that the codec is kept and not created anew
        // per request.
        EXPECT_EQ(manager.getCodec(name), codec) << name;
    }
    gLogged.clear();
    // Names are case-sensitive: the lower-case spelling finds nothing, gives null and logs the
    // name as asked for.
    EXPECT_EQ(manager.getCodec("codec_lzw"), nullptr);
    ASSERT_FALSE(gLogged.empty());
    EXPECT_EQ(gLogged.back(), "Codec type 'codec_lzw' Unknown!\n");
}

TEST_F(CodecManagerTest, FirstFactoryOfANameStaysButEveryRegistrationIsLogged)
{
    CodecManager manager;
    MarkFactory<'a'> first;
    MarkFactory<'a'> second;
    manager.addFactory(&first);
    // Drops the lines of the built-in codecs and of the first factory, leaving just the second
    // registration to compare.
    gLogged.clear();
    manager.addFactory(&second);
    EXPECT_EQ(gLogged, std::vector<std::string>{"Codec type 'MARK_a' registered.\n"});
    // With empty input the single output byte can only be the mark.
    cFileMem in(0, nullptr), out;
    ASSERT_NE(manager.getCodec("MARK_a"), nullptr);
    manager.getCodec("MARK_a")->encode(in, out);
    EXPECT_EQ(out.size(), 1u);
}

TEST_F(CodecManagerTest, ACopySharesFactoriesButNotCodecs)
{
    // Created on the heap so that it can be destroyed before the test ends and the instance state
    // checked afterwards.
    auto* manager = new CodecManager;
    Kel::iCodec* original = manager->getCodec("CODEC_MTF");
    {
        // The copy dies at the end of this block while the original lives on, so both destructors
        // run, one after the other, over the shared factories.
        CodecManager copy(*manager);
        Kel::iCodec* own = copy.getCodec("CODEC_MTF");
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, original);
    }
    delete manager;
    EXPECT_FALSE(CodecManager::InstanceActive());
}

// Both expected outputs start from a fresh "x"; decoded is not the result of decoding encoded.
struct ChainCase
{
    const char* name;
    std::vector<const char*> codecs;
    const char* encoded;
    const char* decoded;
};

TEST_F(CodecManagerTest, ChainsRunForwardsToEncodeAndBackwardsToDecodeOverUnknownStages)
{
    CodecManager manager;
    MarkFactory<'a'> a;
    MarkFactory<'b'> b;
    manager.addFactory(&a);
    manager.addFactory(&b);
    // For "two stages" encoding runs a, then b, giving "xab", while decoding runs b first and
    // gives "xba". An unknown name adds nothing and does not stop the other stages, so "unknown
    // first" encodes to "xba".
    const ChainCase cases[] = {
        {"empty chain", {}, "", ""},
        {"one stage", {"MARK_a"}, "xa", "xa"},
        {"two stages", {"MARK_a", "MARK_b"}, "xab", "xba"},
        {"unknown last", {"MARK_a", "NOPE"}, "xa", "xa"},
        {"unknown first", {"NOPE", "MARK_b", "MARK_a"}, "xba", "xab"},
    };
    for (const ChainCase& row : cases) {
        cCodecMulti chain;
        for (const char* codec : row.codecs)
            chain.addCodec(codec);
        for (int direction = 0; direction < 2; ++direction) {
            cFileMem in(1, "x"), out;
            const bool result = direction == 0 ? chain.encode(in, out) : chain.decode(in, out);
            EXPECT_TRUE(result) << row.name;
            const std::string expected = direction == 0 ? row.encoded : row.decoded;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.getData()), out.size()), expected)
                << row.name << (direction == 0 ? " encode" : " decode");
        }
    }
}

TEST_F(CodecManagerTest, MoveToFrontChainRestoresItsInputAndLogsStageTimes)
{
    CodecManager manager;
    std::vector<uint8_t> data(20000);
    // Spreads the values instead of leaving one long run: index 1 gives 7919 >> 5 = 247, and index
    // 2 gives 494, stored as 238.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>((i * 7919u) >> 5);
    cCodecMulti chain;
    chain.addCodec("CODEC_MTF");
    chain.addCodec("CODEC_MTF");
    cFileMem in(static_cast<unsigned int>(data.size()), data.data()), packed, restored;
    gLogged.clear();
    EXPECT_TRUE(chain.encode(in, packed));
    bool timed = false;
    for (const auto& line : gLogged)
        timed = timed || line.find("cCodecMulti::Code(CODEC_MTF)") != std::string::npos;
    EXPECT_TRUE(timed);
    // Encoding leaves the stream positioned after the written data, so it is rewound before being
    // read back.
    packed.seek(0);
    EXPECT_TRUE(chain.decode(packed, restored));
    EXPECT_EQ(bytesOf(restored), data);
    // After a reset the chain has no stages, and an empty chain writes nothing, not even a plain
    // copy of "abc".
    chain.reset();
    cFileMem again(3, "abc"), none;
    chain.encode(again, none);
    EXPECT_EQ(none.size(), 0u);
}

TEST_F(CodecManagerTest, FactoriesMakeFreshCodecsOfTheirType)
{
    Kel::CodecMtfFactory mtf;
    EXPECT_EQ(mtf.getType(), String("CODEC_MTF"));
    Kel::iCodec* codec = mtf.create("ignored");
    // The cast shows that the concrete type is right, which the interface pointer alone would not.
    // The codec belongs to the caller, who deletes it.
    EXPECT_NE(dynamic_cast<Kel::cCodecMTF*>(codec), nullptr);
    delete codec;
    EXPECT_EQ(Kel::CodecZipFactory().getType(), String("CODEC_ZIP"));
}

} // namespace
