/*
 * Covers behaviour shared by the image classes, each reached through the iImageIO interface. The
 * tests check the type name each class reports, that a refused load or save reports failure, and
 * that the writing classes handle the destinations tried by expectSavingDestinations. Pictures
 * come from counting, and each test builds its own objects.
 */
#include "imageIO_bmp.h"
#include "imageIO_dds.h"
#include "imageIO_ico.h"
#include "imageIO_jpg.h"
#include "imageIO_pcx.h"
#include "imageIO_tga.h"
#include "kelString.h"

#include "imageFileTesting.h"
#include "savingDestinations.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Kel;
using namespace imageFileTesting;

TEST(ImageIO, EachClassNamesItsType)
{
    struct Case
    {
        std::unique_ptr<iImageIO> io;
        const char* type;
    };
    Case cases[6] = {{std::make_unique<cIO_bmp>(), "BMP"}, {std::make_unique<cIO_dds>(), "DDS"},
                     {std::make_unique<cIO_ico>(), "ICO"}, {std::make_unique<cIO_jpg>(), "JPG"},
                     {std::make_unique<cIO_pcx>(), "PCX"}, {std::make_unique<cIO_tga>(), "TGA"}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.io->get_type(), c.type);
}

TEST(ImageIO, ReadOnlyTypesDoNotWriteAndJpgDoesNothing)
{
    cImage picture = counting(PF_A8R8G8B8, 4, 4);
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    cIO_jpg jpg;
    // The marker picture shows whether a refused load touched its target.
    cImage kept = marker();
    EXPECT_FALSE(load(jpg, jpeg, kept));
    EXPECT_TRUE(isMarker(kept));
    // The list holds plain pointers, so the body must reach its delete; EXPECT checks let it run
    // on after a failure.
    for (iImageIO* io : std::initializer_list<iImageIO*>{new cIO_dds, new cIO_ico, new cIO_jpg}) {
        // Starts as true, so the false expected below has to come from save.
        bool saved = true;
        EXPECT_TRUE(save(*io, picture, 0, &saved).empty()) << io->get_type();
        EXPECT_FALSE(saved) << io->get_type();
        delete io;
    }
}

TEST(ImageIO, SavingDestinations)
{
    struct Case
    {
        std::unique_ptr<iImageIO> io;
        ePixelFormat format;
        const char* fileName;
    };
    Case cases[3] = {{std::make_unique<cIO_tga>(), PF_A8R8G8B8, "small.tga"},
                     {std::make_unique<cIO_bmp>(), PF_R8G8B8, "small.bmp"},
                     {std::make_unique<cIO_pcx>(), PF_R8G8B8, "small.pcx"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.io->get_type());
        cImage picture = counting(c.format, 8, 8);
        kelTest::expectSavingDestinations(
            [&](const std::string& path) { return c.io->saveEx(String(path.c_str()), picture, 0); }, c.fileName);
    }
}
