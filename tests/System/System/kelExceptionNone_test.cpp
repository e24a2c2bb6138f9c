// Its own executable: before the first exception there is no last one.
#include "kelException.h"

#include <gtest/gtest.h>

TEST(Exception, NoneBeforeTheFirst)
{
    EXPECT_EQ(Kel::Exception::getLastException(), nullptr);
    EXPECT_EQ(Kel::Exception::getLastFullDescription(), nullptr);
    Kel::Exception first(3, "d", "s");
    ASSERT_NE(Kel::Exception::getLastFullDescription(), nullptr);
    EXPECT_EQ(*Kel::Exception::getLastFullDescription(), first.getFullDescription());
}
