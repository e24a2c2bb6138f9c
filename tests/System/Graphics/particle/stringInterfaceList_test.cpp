// Its own executable: the dictionary list sees every dictionary of the process.
#include "stringInterface.h"

#include <gtest/gtest.h>

using namespace Kel;

namespace {
class Bare : public StringInterface
{
public:
    using StringInterface::createParamDictionary;
};
} // namespace

// The order follows byte values, not creation: 'A' is 0x41 and 'b' is 0x62, so Alpha, made second,
// is listed first.
TEST(StringInterface, DictionaryListInByteOrder)
{
    EXPECT_EQ(StringInterface::getDictionaryList(), "");
    Bare a, b;
    a.createParamDictionary("beta");
    b.createParamDictionary("Alpha");
    EXPECT_EQ(StringInterface::getDictionaryList(), "Alpha\nbeta\n");
}

// The same call on the same object turns from null to non-null once another object has registered
// the dictionary, so the lookup happens at each call.
TEST(StringInterface, EmptyNameDictionaryServesObjectsWithoutOne)
{
    Bare unnamed, registrar;
    EXPECT_EQ(unnamed.getParamDictionary(), nullptr);
    registrar.createParamDictionary("");
    EXPECT_NE(unnamed.getParamDictionary(), nullptr);
    EXPECT_TRUE(unnamed.getParameters().empty());
}
