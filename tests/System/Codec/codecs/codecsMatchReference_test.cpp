// The Huffman, LZ77 and LZW codecs write and read the very streams of their
// plain forms (referenceCodecs.h), on structured and random data and on
// damaged streams, whatever their tables and search structures do inside.
#include "codec_huffman.h"
#include "codec_lz77.h"
#include "codec_lzw.h"
#include "fileMem.h"

#include "referenceCodecs.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Kel::cFileMem;
using Kel::iCodec;
using Bytes = std::vector<uint8_t>;

// The bytes are copied into a vector because the output file lives only as long as this call, and
// because vectors can be compared with EXPECT_EQ.
Bytes encodedBy(iCodec& codec, const Bytes& data)
{
    cFileMem in(static_cast<unsigned int>(data.size()), data.data()), out;
    codec.encode(in, out);
    return Bytes(out.getData(), out.getData() + out.size());
}

// The output is copied out even when decode reports failure, so a caller can also compare what was
// written before the codec gave up.
bool decodedBy(iCodec& codec, const Bytes& stream, Bytes& result)
{
    cFileMem in(static_cast<unsigned int>(stream.size()), stream.data()), out;
    const bool ok = codec.decode(in, out);
    result.assign(out.getData(), out.getData() + out.size());
    return ok;
}

struct Input
{
    std::string name;
    Bytes data;
};

std::vector<Input> inputs()
{
    // The seed is fixed and the draws are reduced with % rather than by a library distribution, so
    // each call of inputs() yields the same bytes. All inputs draw from this one generator in
    // turn: adding or moving a random one changes the data of those after it.
    std::mt19937 random(19);
    std::vector<Input> all;
    // byteAt is asked once per index, in rising order, which lets a generator keep state between
    // bytes. Its value is cut to 8 bits: the ramp gives 37 * 7 = 259 at index 37 and stores 3.
    auto add = [&all](std::string name, size_t size, auto byteAt) {
        Bytes data(size);
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<uint8_t>(byteAt(i));
        all.push_back({std::move(name), std::move(data)});
    };
    const char* text = "a game engine streams its assets from packs and folders; ";
    const size_t textLength = std::char_traits<char>::length(text);
    all.push_back({"empty", {}});
    add("one byte", 1, [](size_t) { return 0x61; });
    add("two zeros", 2, [](size_t) { return 0; });
    add("every value", 256, [](size_t i) { return i; });
    add("ramp", 70000, [](size_t i) { return i * 7; });
    // The sizes sit at limits of the reference codecs: 17 is the LZ77 look-ahead, and 4095 and
    // 4097 lie on either side of its 4096-byte window. 300000 random bytes add enough strings to
    // fill the LZW dictionary and reset it.
    for (size_t size : {size_t{17}, size_t{4095}, size_t{4097}, size_t{20000}, size_t{300000}})
        add("random " + std::to_string(size), size, [&random](size_t) { return random(); });
    add("few values", 100000, [&random](size_t) { return random() % 5; });
    add("skewed", 90000, [&random](size_t) { return random() % 100 < 90 ? 'e' : random() % 40; });
    add("text", 200000, [&](size_t i) { return text[i % textLength]; });
    // Strings named again after a long run: output from far back, beyond what the LZW decoder keeps at hand.
    Bytes letters(2000);
    for (uint8_t& letter : letters)
        letter = static_cast<uint8_t>('a' + random() % 26);
    // The 400000 dots add fewer than a thousand LZW strings, since each new one is a dot longer
    // than the last. The dictionary is therefore not reset, and the letters at the end (index
    // 402000 is letters[0] again) can still use codes made at the start.
    add("far repeats", 2000 + 400000 + 2000,
        [&](size_t i) { return i < 2000 ? letters[i] : i < 402000 ? '.' : letters[i - 402000]; });
    add("text and noise", 262144,
        [&](size_t i) { return i % 64 < 40 ? text[i % 32] : random() % 32; });
    // Value 15 - k, 2^k times: codes of up to 15 bits.
    add("long codes", 65535, [](size_t i) { return 15 - std::bit_width(i + 1) + 1; });
    // Value 0xFF is in use, so the Huffman encoder drops no unused symbol from the end of its
    // list. The tree keeps all 256 leaves, which makes 511 nodes, the most its reader accepts.
    add("pair", 10000, [](size_t i) { return 0xFF - i % 2; });
    add("long runs", 50000, [](size_t i) { return (i / 1000) % 3; });
    add("one value", 40000, [](size_t) { return 0x7A; });
    add("zeros", 40000, [](size_t) { return 0; });
    add("repeats beyond the window", 30000, [&random](size_t i) { return (i % 5000) * 31 % 251; });
    const char* words[] = {"mesh ", "bone ", "frame ", "sound ", "pack ", "\n"};
    // Holds the unread rest of the current word between calls of the lambda below. A new word is
    // drawn when it runs empty, and the last one may be cut off at the end of the input.
    std::string pending;
    add("words", 120000, [&](size_t) {
        if (pending.empty())
            pending = words[random() % 6];
        const char c = pending.front();
        pending.erase(0, 1);
        return c;
    });
    return all;
}

// One codec object of each kind runs every input both ways, so what a call
// leaves in the codec (the LZ77 window) meets the next call as it did before.
template <class Library, class Reference>
void expectSameStreams(const char* codecName, Reference& reference)
{
    auto codec = std::make_unique<Library>();
    for (const Input& input : inputs()) {
        const Bytes stream = encodedBy(*codec, input.data);
        // A mismatch ends this function, not the whole test, so the other codecs are still
        // compared.
        ASSERT_EQ(stream, reference.encode(input.data)) << codecName << ": " << input.name;
        Bytes back;
        decodedBy(*codec, stream, back);
        EXPECT_EQ(back, input.data) << codecName << ": " << input.name;
        // The reference has to decode as well, even if its result seems settled by the line above:
        // decoding rewrites the LZ77 window, and both sides must enter the next encode with the
        // same one.
        EXPECT_EQ(back, reference.decode(stream)) << codecName << ": " << input.name;
    }
}

// Gives the free Huffman functions the encode and decode members that expectSameStreams calls. The
// success flag is dropped, as only the bytes are compared there.
struct HuffmanReference
{
    Bytes encode(const Bytes& data) { return reference::huffmanEncode(data); }
    Bytes decode(const Bytes& stream)
    {
        Bytes out;
        reference::huffmanDecode(stream, out);
        return out;
    }
};

struct LzwReference
{
    Bytes encode(const Bytes& data) { return lzw->encode(data); }
    Bytes decode(const Bytes& stream)
    {
        Bytes out;
        lzw->decode(stream, out);
        return out;
    }
    std::unique_ptr<reference::Lzw> lzw = std::make_unique<reference::Lzw>();
};

TEST(CodecsMatchReference, EncodersWriteTheSameStreams)
{
    HuffmanReference huffman;
    expectSameStreams<Kel::cCodecHuffman>("huffman", huffman);
    auto lz77 = std::make_unique<reference::Lz77>();
    expectSameStreams<Kel::cCodecLZ77>("lz77", *lz77);
    LzwReference lzw;
    expectSameStreams<Kel::cCodecLZW>("lzw", lzw);
}

// Sound streams cut short, with bits flipped, or made of noise.
std::vector<Input> damagedStreams(const Bytes& (*encode)(const Bytes&, Bytes&), bool boundedHeader)
{
    std::mt19937 random(23);
    std::vector<Input> streams;
    // encode returns a reference to this buffer, so its result has to be copied before the next
    // call overwrites it.
    Bytes scratch;
    for (const Input& input : inputs()) {
        // Keeps the damaged runs short; an input of exactly 100000 bytes still takes part.
        if (input.data.size() > 100000)
            continue;
        const Bytes sound = encode(input.data, scratch);
        // The cut can fall in the headers too: the Huffman stream of empty data has 6 bytes, a
        // 4-byte count and a 2-byte tree, and is cut to the count alone.
        Bytes cut(sound.begin(), sound.begin() + static_cast<long>(sound.size() * 2 / 3));
        streams.push_back({input.name + " cut", cut});
        Bytes flipped = sound;
        for (int i = 0; i < 8 && !flipped.empty(); ++i)
            flipped[random() % flipped.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        streams.push_back({input.name + " flipped", flipped});
    }
    for (size_t size : {size_t{0}, size_t{3}, size_t{5}, size_t{64}, size_t{1000}, size_t{20000}}) {
        Bytes noise(size);
        for (uint8_t& byte : noise)
            byte = static_cast<uint8_t>(random());
        streams.push_back({"noise " + std::to_string(size), noise});
    }
    // Bytes 2 and 3 are the upper half of the Huffman stream's 32-bit length on a little-endian
    // machine. Clearing them keeps the length at 65535 or less; otherwise a damaged header with a
    // one-leaf tree could ask for gigabytes of output.
    if (boundedHeader)
        for (Input& stream : streams)
            if (stream.data.size() >= 4)
                stream.data[2] = stream.data[3] = 0;
    return streams;
}

TEST(CodecsMatchReference, DecodersReadDamagedStreamsAlike)
{
    {
        const auto encode = [](const Bytes& data, Bytes& scratch) -> const Bytes& {
            return scratch = reference::huffmanEncode(data);
        };
        Kel::cCodecHuffman codec;
        for (const Input& stream : damagedStreams(encode, true)) {
            Bytes ours, theirs;
            const bool ok = decodedBy(codec, stream.data, ours);
            EXPECT_EQ(ok, reference::huffmanDecode(stream.data, theirs)) << "huffman: " << stream.name;
            EXPECT_EQ(ours, theirs) << "huffman: " << stream.name;
        }
    }
    {
        // Static, because damagedStreams takes a plain function pointer and only a lambda without
        // captures converts to one.
        static auto lz77 = std::make_unique<reference::Lz77>();
        const auto encode = [](const Bytes& data, Bytes& scratch) -> const Bytes& {
            return scratch = lz77->encode(data);
        };
        auto codec = std::make_unique<Kel::cCodecLZ77>();
        for (const Input& stream : damagedStreams(encode, false)) {
            Bytes ours;
            decodedBy(*codec, stream.data, ours);
            // Only the bytes are compared, since the LZ77 reference has no failure result: past
            // the end of the stream it reads zero bits, which form the end mark.
            EXPECT_EQ(ours, lz77->decode(stream.data)) << "lz77: " << stream.name;
        }
    }
    {
        static auto lzw = std::make_unique<reference::Lzw>();
        const auto encode = [](const Bytes& data, Bytes& scratch) -> const Bytes& {
            return scratch = lzw->encode(data);
        };
        auto codec = std::make_unique<Kel::cCodecLZW>();
        for (const Input& stream : damagedStreams(encode, false)) {
            Bytes ours, theirs;
            const bool ok = decodedBy(*codec, stream.data, ours);
            EXPECT_EQ(ok, lzw->decode(stream.data, theirs)) << "lzw: " << stream.name;
            EXPECT_EQ(ours, theirs) << "lzw: " << stream.name;
        }
    }
}

} // namespace
