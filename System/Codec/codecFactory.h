// CodecFactory and the five factories of the library's own codecs. The factory
// objects are constant process-wide objects (start-up unit) that the codec
// manager registers and never deletes. create ignores its name and gives null
// when memory runs out. Any thread; they hold no state.
#pragma once

#include "factoryObj.h"
#include "iCodec.h"
#include "kelExport.h"

namespace Kel {

class KEL_API CodecFactory : public FactoryObj<iCodec>
{
public:
    constexpr CodecFactory() = default;
};

class KEL_API CodecMtfFactory : public CodecFactory
{
public:
    constexpr CodecMtfFactory() = default;
    String getType() override;
    iCodec* create(const String& name) override;
};

class KEL_API CodecHuffmanFactory : public CodecFactory
{
public:
    constexpr CodecHuffmanFactory() = default;
    String getType() override;
    iCodec* create(const String& name) override;
};

class KEL_API CodecLz77Factory : public CodecFactory
{
public:
    constexpr CodecLz77Factory() = default;
    String getType() override;
    iCodec* create(const String& name) override;
};

class KEL_API CodecLzwFactory : public CodecFactory
{
public:
    constexpr CodecLzwFactory() = default;
    String getType() override;
    iCodec* create(const String& name) override;
};

class KEL_API CodecZipFactory : public CodecFactory
{
public:
    constexpr CodecZipFactory() = default;
    String getType() override;
    iCodec* create(const String& name) override;
};

// Defined in the start-up unit, in their row.
extern CodecMtfFactory gCodecMtfFactory;
extern CodecHuffmanFactory gCodecHuffmanFactory;
extern CodecLz77Factory gCodecLz77Factory;
extern CodecLzwFactory gCodecLzwFactory;
extern CodecZipFactory gCodecZipFactory;

} // namespace Kel
