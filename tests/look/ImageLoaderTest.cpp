#include "LookTestSupport.h"

#include "look/ImageLoader.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class SharedImages : public ::testing::Test
{
protected:
    void TearDown() override { ImageLoader::deleteInstance(); }
};

TEST_F (SharedImages, IndexZeroIsTheWarningImageAndEveryOtherIndexNothing)
{
    const auto* loader = ImageLoader::getInstance();
    const auto* image = loader->getImage (0);
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getWidth(), 56);
    EXPECT_EQ (image->getHeight(), 55);
    EXPECT_TRUE (image->hasAlphaChannel());

    for (int other : { 1, -1, 2, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
        EXPECT_EQ (loader->getImage (other), nullptr) << other;
}

TEST_F (SharedImages, SecondGetInstanceIsTheSameObjectWithTheSameImage)
{
    auto* first = ImageLoader::getInstance();
    const auto* image = first->getImage (0);
    ASSERT_NE (image, nullptr);
    const auto* pixels = image->getPixelData();

    EXPECT_EQ (ImageLoader::getInstance(), first);
    EXPECT_EQ (ImageLoader::getInstance()->getImage (0), image);
    EXPECT_EQ (ImageLoader::getInstance()->getImage (0)->getPixelData(), pixels);
}

TEST_F (SharedImages, DeleteInstanceForgetsItAndTheNextGetInstanceDecodesAgain)
{
    ImageLoader::getInstance();
    ImageLoader::deleteInstance();
    ImageLoader::deleteInstance(); // nothing left to delete
    const auto* image = ImageLoader::getInstance()->getImage (0);
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getWidth(), 56);
}

TEST_F (SharedImages, WarningImageIsAYellowTriangleWithABlackMarkOnTransparency)
{
    const auto& image = *ImageLoader::getInstance()->getImage (0);

    for (auto corner : { juce::Point<int> (0, 0), { 55, 0 }, { 0, 54 }, { 55, 54 }, { 5, 20 }, { 50, 20 } })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0) << corner.toString();

    // The face beside the exclamation mark.
    const auto face = image.getPixelAt (18, 40);
    EXPECT_NEAR (face.getRed(), 225, 3);
    EXPECT_NEAR (face.getGreen(), 208, 3);
    EXPECT_NEAR (face.getBlue(), 64, 3);
    EXPECT_EQ (face.getAlpha(), 255);

    // The bar and the dot of the mark, with face colour between them, on the middle column.
    const int mid = 27;
    EXPECT_EQ (image.getPixelAt (mid, 25), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (mid, 42), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (mid, 38).getRed(), 225);

    // The border along the bottom, and its shadow below.
    EXPECT_EQ (image.getPixelAt (mid, 49), juce::Colours::black);
    const auto shadow = image.getPixelAt (mid, 52);
    EXPECT_GT (shadow.getAlpha(), 0);
    EXPECT_LT (shadow.getAlpha(), 255);
    EXPECT_EQ (shadow.getRed(), shadow.getBlue());
}

// A bitmap file image: the 54-byte headers, then rows padded to 4 bytes.
std::vector<unsigned char> bitmap (int width, int height, int bitCount, const std::vector<unsigned char>& rows)
{
    std::vector<unsigned char> data (54 + rows.size(), 0);
    auto put32 = [&] (size_t at, juce::uint32 v) {
        for (int i = 0; i < 4; ++i)
            data[at + (size_t) i] = (unsigned char) (v >> (8 * i));
    };
    data[0] = 'B';
    data[1] = 'M';
    put32 (2, (juce::uint32) (54 + rows.size()));
    put32 (10, 54);
    put32 (14, 40);
    put32 (18, (juce::uint32) width);
    put32 (22, (juce::uint32) height);
    data[26] = 1;
    data[28] = (unsigned char) bitCount;
    std::copy (rows.begin(), rows.end(), data.begin() + 54);
    return data;
}

juce::Image decode (const std::vector<unsigned char>& data)
{
    return ImageLoader::decodeBitmap (data.data(), data.size());
}

TEST (DecodeBitmap, TwentyFourBitsHasItsFirstStoredRowAtTheBottom)
{
    // 3 x 2 pixels: 9 bytes per row, padded to 12. Bytes are blue, green, red.
    const std::vector<unsigned char> rows = {
        0, 0, 255, /**/ 0, 255, 0, /**/ 255, 0, 0, /**/ 9, 9, 9,       // first stored row
        255, 255, 255, /**/ 0, 0, 0, /**/ 10, 20, 30, /**/ 9, 9, 9,    // second stored row
    };
    const auto image = decode (bitmap (3, 2, 24, rows));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getFormat(), juce::Image::RGB);
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 3, 2));

    EXPECT_EQ (image.getPixelAt (0, 1), juce::Colour (255, 0, 0));
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (0, 255, 0));
    EXPECT_EQ (image.getPixelAt (2, 1), juce::Colour (0, 0, 255));
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (255, 255, 255));
    EXPECT_EQ (image.getPixelAt (1, 0), juce::Colour (0, 0, 0));
    EXPECT_EQ (image.getPixelAt (2, 0), juce::Colour (30, 20, 10));
}

TEST (DecodeBitmap, ThirtyTwoBitsKeepsItsAlphaByte)
{
    const std::vector<unsigned char> rows = { 10, 20, 30, 255, /**/ 0, 0, 0, 0,
                                              1, 2, 3, 255, /**/ 40, 50, 60, 255 };
    const auto image = decode (bitmap (2, 2, 32, rows));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (image.getPixelAt (0, 1), juce::Colour (30, 20, 10));
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (3, 2, 1));
    EXPECT_EQ (image.getPixelAt (1, 0), juce::Colour (60, 50, 40));
}

TEST (DecodeBitmap, NegativeHeightStoresTheRowsTopDown)
{
    const std::vector<unsigned char> rows = { 0, 0, 255, 0, /**/ 255, 0, 0, 0 };
    const auto image = decode (bitmap (1, -2, 24, rows));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getHeight(), 2);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (255, 0, 0));
    EXPECT_EQ (image.getPixelAt (0, 1), juce::Colour (0, 0, 255));
}

struct RejectCase
{
    const char* what;
    std::vector<unsigned char> data;
};

class DecodeBitmapRejects : public ::testing::TestWithParam<RejectCase>
{
};

TEST_P (DecodeBitmapRejects, WithNoImage)
{
    const auto& c = GetParam();
    EXPECT_FALSE (decode (c.data).isValid()) << c.what;
}

std::vector<unsigned char> withByte (std::vector<unsigned char> data, size_t at, unsigned char value)
{
    data[at] = value;
    return data;
}

std::vector<unsigned char> shortened (std::vector<unsigned char> data, size_t by)
{
    data.resize (data.size() - by);
    return data;
}

const std::vector<unsigned char> kTwoByTwo24 = bitmap (2, 2, 24, std::vector<unsigned char> (16, 7));

INSTANTIATE_TEST_SUITE_P (
    Cases, DecodeBitmapRejects,
    ::testing::Values (RejectCase { "8 bits", bitmap (4, 2, 8, std::vector<unsigned char> (8, 1)) },
                       RejectCase { "16 bits", bitmap (2, 2, 16, std::vector<unsigned char> (8, 1)) },
                       RejectCase { "zero width", bitmap (0, 2, 24, std::vector<unsigned char> (8, 1)) },
                       RejectCase { "zero height", bitmap (2, 0, 24, std::vector<unsigned char> (8, 1)) },
                       RejectCase { "negative width", bitmap (-2, 2, 24, std::vector<unsigned char> (16, 1)) },
                       RejectCase { "not BM", withByte (kTwoByTwo24, 1, 'A') },
                       RejectCase { "last row one byte short", shortened (kTwoByTwo24, 1) },
                       RejectCase { "header only", shortened (kTwoByTwo24, 16) },
                       RejectCase { "header cut short", shortened (kTwoByTwo24, 17) },
                       RejectCase { "lying height", withByte (kTwoByTwo24, 25, 0x40) },
                       RejectCase { "lying width", withByte (kTwoByTwo24, 21, 0x40) },
                       RejectCase { "smallest negative height", withByte (withByte (withByte (withByte (kTwoByTwo24, 22, 0), 23, 0), 24, 0), 25, 0x80) },
                       RejectCase { "empty", {} }));

TEST (DecodeBitmap, NullDataYieldsNoImage)
{
    EXPECT_FALSE (ImageLoader::decodeBitmap (nullptr, 100).isValid());
}
} // namespace
