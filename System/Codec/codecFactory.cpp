#include "codecFactory.h"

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

String CodecZipFactory::getType()
{
    return "CODEC_ZIP";
}

iCodec* CodecZipFactory::create(const String&)
{
    return new (std::nothrow) cCodecZIP();
}

} // namespace Kel
