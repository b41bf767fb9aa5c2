// The icon file's writer: the layout the resource compiler and Windows read
// (directory, bottom-up bitmaps with straight alpha and a transparency mask,
// the 256-pixel picture as PNG), read back here field by field.
#include "IconFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// The framework's drawing keeps shared objects (the typeface cache) that its
// shutdown must release.
class FrameworkEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new FrameworkEnvironment);

std::uint16_t word (const juce::MemoryBlock& file, size_t at)
{
    return static_cast<std::uint16_t> (static_cast<std::uint8_t> (file[at]) | static_cast<std::uint8_t> (file[at + 1]) << 8);
}

std::uint32_t dword (const juce::MemoryBlock& file, size_t at)
{
    return static_cast<std::uint32_t> (word (file, at)) | static_cast<std::uint32_t> (word (file, at + 2)) << 16;
}

std::uint8_t byteAt (const juce::MemoryBlock& file, size_t at)
{
    return static_cast<std::uint8_t> (file[at]);
}

struct Entry
{
    int width, height, colours, planes, bits;
    std::uint32_t length, offset;
};

Entry entry (const juce::MemoryBlock& file, int index)
{
    const size_t at = 6 + 16 * static_cast<size_t> (index);
    return { byteAt (file, at), byteAt (file, at + 1), byteAt (file, at + 2), word (file, at + 4), word (file, at + 6),
             dword (file, at + 8), dword (file, at + 12) };
}

juce::MemoryBlock written (const std::vector<juce::Image>& pictures, bool& ok)
{
    juce::MemoryOutputStream out;
    ok = writeIconFile (pictures, out);
    return out.getMemoryBlock();
}

// A 3x3 picture whose corners tell rows, columns and channels apart:
// top left opaque red, top right fully transparent, bottom left half
// transparent blue, the rest opaque green. Three pixels wide, so that the
// mask's rows need their padding to four bytes.
juce::Image cornerPicture()
{
    juce::Image picture (juce::Image::ARGB, 3, 3, true);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            picture.setPixelAt (x, y, juce::Colour (0, 200, 0));
    picture.setPixelAt (0, 0, juce::Colour (255, 0, 0));
    picture.setPixelAt (2, 0, juce::Colours::transparentBlack);
    picture.setPixelAt (0, 2, juce::Colour (0, 0, 200).withAlpha (static_cast<juce::uint8> (128)));
    return picture;
}

juce::Image filled (int size, juce::Colour colour)
{
    juce::Image picture (juce::Image::ARGB, size, size, true);
    juce::Graphics (picture).fillAll (colour);
    return picture;
}
} // namespace

TEST (IconFile, DirectoryListsEachPictureWithItsSizeDepthAndPlace)
{
    bool ok = false;
    const auto file = written ({ cornerPicture(), filled (256, juce::Colours::orange) }, ok);
    ASSERT_TRUE (ok);
    EXPECT_EQ (word (file, 0), 0);
    EXPECT_EQ (word (file, 2), 1); // icons, not cursors
    ASSERT_EQ (word (file, 4), 2);

    const Entry small = entry (file, 0), large = entry (file, 1);
    EXPECT_EQ (small.width, 3);
    EXPECT_EQ (small.height, 3);
    EXPECT_EQ (large.width, 0); // 256 is written as 0
    EXPECT_EQ (large.height, 0);
    for (const auto& e : { small, large })
    {
        EXPECT_EQ (e.colours, 0);
        EXPECT_EQ (e.planes, 1);
        EXPECT_EQ (e.bits, 32);
    }
    // The pictures follow the directory back to back and fill the file.
    EXPECT_EQ (small.offset, 6u + 2u * 16u);
    EXPECT_EQ (large.offset, small.offset + small.length);
    EXPECT_EQ (large.offset + large.length, file.getSize());
}

TEST (IconFile, SmallPictureIsABottomUpBitmapWithStraightAlphaAndAMask)
{
    bool ok = false;
    const auto file = written ({ cornerPicture() }, ok);
    ASSERT_TRUE (ok);
    const size_t at = entry (file, 0).offset;
    const size_t colourBytes = 3 * 3 * 4, maskRowBytes = 4;

    EXPECT_EQ (dword (file, at), 40u);     // the bitmap header's size
    EXPECT_EQ (dword (file, at + 4), 3u);  // width
    EXPECT_EQ (dword (file, at + 8), 6u);  // height: colour rows and mask rows
    EXPECT_EQ (word (file, at + 12), 1);   // planes
    EXPECT_EQ (word (file, at + 14), 32);  // bits per pixel
    EXPECT_EQ (dword (file, at + 16), 0u); // no compression
    EXPECT_EQ (dword (file, at + 20), colourBytes + 3 * maskRowBytes);
    EXPECT_EQ (entry (file, 0).length, 40u + colourBytes + 3 * maskRowBytes);

    // Blue, green, red, alpha; the picture's top row is the file's last.
    const auto pixel = [&] (int x, int y) {
        const size_t p = at + 40 + static_cast<size_t> ((2 - y) * 3 + x) * 4;
        return std::vector<int> { byteAt (file, p), byteAt (file, p + 1), byteAt (file, p + 2), byteAt (file, p + 3) };
    };
    EXPECT_EQ (pixel (0, 0), (std::vector<int> { 0, 0, 255, 255 }));
    EXPECT_EQ (pixel (1, 1), (std::vector<int> { 0, 200, 0, 255 }));
    EXPECT_EQ (pixel (2, 0)[3], 0);
    // Not premultiplied: the half-transparent blue keeps its full blue
    // (within the rounding of the framework's premultiplied storage).
    const auto halfBlue = pixel (0, 2);
    EXPECT_EQ (halfBlue[3], 128);
    EXPECT_NEAR (halfBlue[0], 200, 2);

    // The mask: set bits, leftmost pixel in the top bit, mark transparent
    // pixels; only the top right one is. Rows bottom-up, padded to 4 bytes.
    const size_t mask = at + 40 + colourBytes;
    const auto maskRow = [&] (int y) { return byteAt (file, mask + static_cast<size_t> (2 - y) * maskRowBytes); };
    EXPECT_EQ (maskRow (0), 0x20);
    EXPECT_EQ (maskRow (1), 0x00);
    EXPECT_EQ (maskRow (2), 0x00);
    for (size_t padding = 1; padding < maskRowBytes; ++padding)
        EXPECT_EQ (byteAt (file, mask + padding), 0);
}

TEST (IconFile, LargestPictureIsAPngOfTheSamePicture)
{
    auto picture = filled (256, juce::Colours::orange);
    picture.setPixelAt (10, 250, juce::Colours::transparentBlack);
    bool ok = false;
    const auto file = written ({ filled (16, juce::Colours::red), picture }, ok);
    ASSERT_TRUE (ok);
    const Entry large = entry (file, 1);
    juce::MemoryInputStream png (static_cast<const char*> (file.getData()) + large.offset, large.length, false);
    const auto decoded = juce::PNGImageFormat().decodeImage (png);
    ASSERT_TRUE (decoded.isValid());
    ASSERT_EQ (decoded.getWidth(), 256);
    ASSERT_EQ (decoded.getHeight(), 256);
    EXPECT_EQ (decoded.getPixelAt (0, 0), juce::Colours::orange);
    EXPECT_EQ (decoded.getPixelAt (10, 250).getAlpha(), 0);
}

TEST (IconFile, RefusesPicturesWindowsCannotTakeAndWritesNothing)
{
    struct Case
    {
        const char* what;
        std::vector<juce::Image> pictures;
    };
    const std::vector<Case> cases {
        { "no picture", {} },
        { "not square", { juce::Image (juce::Image::ARGB, 16, 15, true) } },
        { "wider than 256", { filled (257, juce::Colours::red) } },
        { "two of one size", { filled (16, juce::Colours::red), filled (16, juce::Colours::blue) } },
        { "without alpha", { juce::Image (juce::Image::RGB, 16, 16, true) } },
        { "an invalid picture", { juce::Image() } },
    };
    for (const auto& c : cases)
    {
        bool ok = true;
        const auto file = written (c.pictures, ok);
        EXPECT_FALSE (ok) << c.what;
        EXPECT_EQ (file.getSize(), 0u) << c.what;
    }
}
