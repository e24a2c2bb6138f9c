/*
 * Ties each built-in codec class to the type name it is found by. The manager reads the name when
 * a factory is added and calls create when that codec is first wanted; the new object belongs to
 * the caller. A renamed type is no longer found under its old name.
 */
#include "codecFactory.h"

#include "codec_huffman.h"
#include "codec_lz77.h"
#include "codec_lzw.h"
#include "codec_mtf.h"
#include "codec_zip.h"

#include <new>

namespace Kel {

String CodecMtfFactory::getType()
{
    return "CODEC_MTF";
}

iCodec* CodecMtfFactory::create(const String&)
{
    return new (std::nothrow) cCodecMTF();
}

String CodecHuffmanFactory::getType()
{
    return "CODEC_HUFFMAN";
}

iCodec* CodecHuffmanFactory::create(const String&)
{
    return new (std::nothrow) cCodecHuffman();
}

String CodecLz77Factory::getType()
{
    return "CODEC_LZ77";
}

iCodec* CodecLz77Factory::create(const String&)
{
    return new (std::nothrow) cCodecLZ77();
}

String CodecLzwFactory::getType()
{
    return "CODEC_LZW";
}

iCodec* CodecLzwFactory::create(const String&)
{
    return new (std::nothrow) cCodecLZW();
}

String CodecZipFactory::getType()
{
    return "CODEC_ZIP";
}

iCodec* CodecZipFactory::create(const String&)
{
    return new (std::nothrow) cCodecZIP();
}

} // namespace Kel
