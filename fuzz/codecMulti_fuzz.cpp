// Codec chains from arbitrary bytes: the first bytes choose up to three stages
// (the five codecs and an unknown name), the rest is decoded through the chain,
// then encoded and decoded again, which must give it back. Each stage is the
// library's codec behind a guard that skips decoding what could expand past a
// few MiB (an LZW stream grows with the square of its codes, a Huffman run with
// its header), so one run stays fast; the codecs keep bounds of their own.
#include "codecFactory.h"
#include "codecManager.h"
#include "codecMulti.h"
#include "codec_huffman.h"
#include "codec_lz77.h"
#include "codec_lzw.h"
#include "codec_mtf.h"
#include "codec_zip.h"
#include "fileMem.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

enum class Kind { Mtf, Huffman, Lz77, Lzw, Zip };

bool gSkipped = false;

class GuardedCodec : public Kel::iCodec
{
public:
    explicit GuardedCodec(Kind kind) : mKind(kind), mCodec(make(kind)) {}

    bool encode(Kel::cFile& in, Kel::cFile& out, ...) override { return mCodec->encode(in, out); }
    bool decode(Kel::cFile& in, Kel::cFile& out, ...) override
    {
        const unsigned int left = in.size() - in.tell();
        if (left > limit() || (mKind == Kind::Huffman && announced(in) > (4u << 20))) {
            gSkipped = true;
            return false;
        }
        return mCodec->decode(in, out);
    }

private:
    static std::unique_ptr<Kel::iCodec> make(Kind kind)
    {
        switch (kind) {
        case Kind::Mtf: return std::make_unique<Kel::cCodecMTF>();
        case Kind::Huffman: return std::make_unique<Kel::cCodecHuffman>();
        case Kind::Lz77: return std::make_unique<Kel::cCodecLZ77>();
        case Kind::Lzw: return std::make_unique<Kel::cCodecLZW>();
        case Kind::Zip: break;
        }
        return std::make_unique<Kel::cCodecZIP>();
    }
    unsigned int limit() const
    {
        switch (mKind) {
        case Kind::Lzw: return 8u << 10;
        case Kind::Zip: return 64u << 10;
        default: return 256u << 10;
        }
    }
    static uint32_t announced(Kel::cFile& in)
    {
        const unsigned int at = in.tell();
        uint32_t n = 0;
        in.read(&n, 4);
        in.seek(at);
        return n;
    }

    Kind mKind;
    std::unique_ptr<Kel::iCodec> mCodec;
};

class GuardedFactory : public Kel::CodecFactory
{
public:
    GuardedFactory(const char* name, Kind kind) : mName(name), mKind(kind) {}
    Kel::String getType() override { return mName; }
    Kel::iCodec* create(const Kel::String&) override { return new GuardedCodec(mKind); }

private:
    const char* mName;
    Kind mKind;
};

GuardedFactory gFactories[] = {{"FUZZ_MTF", Kind::Mtf},
                               {"FUZZ_HUFFMAN", Kind::Huffman},
                               {"FUZZ_LZ77", Kind::Lz77},
                               {"FUZZ_LZW", Kind::Lzw},
                               {"FUZZ_ZIP", Kind::Zip}};
const char* const kNames[] = {"FUZZ_MTF", "FUZZ_HUFFMAN", "FUZZ_LZ77", "FUZZ_LZW", "FUZZ_ZIP", "FUZZ_UNKNOWN"};

Kel::CodecManager& manager()
{
    static const auto made = [] {
        auto codecs = std::make_unique<Kel::CodecManager>();
        for (GuardedFactory& factory : gFactories)
            codecs->addFactory(&factory);
        return codecs;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (4u << 10))
        return 0;
    manager();
    const unsigned int stages = data[0] % 4;
    if (size < 1 + size_t{stages})
        return 0;
    constexpr unsigned int kinds = sizeof kNames / sizeof kNames[0];
    Kel::cCodecMulti chain;
    bool known = false;
    for (unsigned int i = 0; i < stages; ++i) {
        chain.addCodec(kNames[data[1 + i] % kinds]);
        known = known || data[1 + i] % kinds != kinds - 1;
    }
    const uint8_t* payload = data + 1 + stages;
    const auto length = static_cast<unsigned int>(size - 1 - stages);

    Kel::cFileMem in, out;
    in.openShared(length, payload);
    chain.decode(in, out);

    gSkipped = false;
    in.seek(0);
    Kel::cFileMem packed, back;
    chain.encode(in, packed);
    packed.seek(0);
    chain.decode(packed, back);
    const bool same = back.size() == length && (length == 0 || std::memcmp(back.getData(), payload, length) == 0);
    if (known && !gSkipped && !same)
        __builtin_trap();
    return 0;
}
