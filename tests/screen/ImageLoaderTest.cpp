/*
 * Checks the shared image store: image 0 keeps its size and transparency, indexes past it give
 * null, and creating the store again changes nothing. The fixture creates the instance before each
 * test and releases it after, so no test builds on another's.
 */
#include "ImageLoader.h"

#include <gtest/gtest.h>

class ImageLoaderInstance : public testing::Test
{
protected:
    void SetUp() override { ImageLoader::createInstance(); }
    void TearDown() override { ImageLoader::releaseInstance(); }
};

TEST_F (ImageLoaderInstance, WarningIconIsDecodedWithItsTransparency)
{
    const auto* icon = ImageLoader::getInstance()->getImage (0);
    ASSERT_NE (icon, nullptr);
    EXPECT_EQ (icon->getWidth(), 56);
    EXPECT_EQ (icon->getHeight(), 55);
    EXPECT_TRUE (icon->hasAlphaChannel());

    // Clear around the triangle, yellow inside it, black in the exclamation mark's stem.
    EXPECT_EQ (icon->getPixelAt (0, 0).getAlpha(), 0);
    // The last pixel of a 56 by 55 image, opposite the corner above.
    EXPECT_EQ (icon->getPixelAt (55, 54).getAlpha(), 0);
    const auto inside = icon->getPixelAt (18, 40);
    EXPECT_EQ (inside.getAlpha(), 255);
    EXPECT_EQ (inside.getARGB() & 0xFFFFFFu, 0xE1D040u);
    const auto stem = icon->getPixelAt (28, 28);
    EXPECT_LT (stem.getBrightness(), 0.2f);
}

TEST_F (ImageLoaderInstance, OutOfRangeIndexHasNoImage)
{
    // Index 1 is the first past the end, where a bound wrong by one would show.
    EXPECT_EQ (ImageLoader::getInstance()->getImage (1), nullptr);
    EXPECT_EQ (ImageLoader::getInstance()->getImage (1000), nullptr);
}

TEST_F (ImageLoaderInstance, CreatingAgainKeepsTheOneInstance)
{
    const auto* first = ImageLoader::getInstance();
    const auto* icon = first->getImage (0);
    ImageLoader::createInstance();
    // Addresses are compared, not contents: an equal copy would not do.
    EXPECT_EQ (ImageLoader::getInstance(), first);
    EXPECT_EQ (ImageLoader::getInstance()->getImage (0), icon);
}
