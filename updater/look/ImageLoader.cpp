#include "look/ImageLoader.h"

#include "look/EmbeddedImages.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace
{
struct EmbeddedImage
{
    const unsigned char* data;
    const std::size_t* length;
};

const EmbeddedImage imageData[] = { { vxm::embedded::warningImage, &vxm::embedded::warningImageSize } };

ImageLoader* sharedInstance = nullptr;

// Bitmap file header fields used here, all little-endian.
constexpr std::size_t kWidthOffset = 18;
constexpr std::size_t kHeightOffset = 22;
constexpr std::size_t kBitCountOffset = 28;
constexpr std::size_t kPixelRowsOffset = 54; // fixed: the header's own pixel-offset field is not read

std::uint32_t readLE32 (const unsigned char* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16)
           | ((std::uint32_t) p[3] << 24);
}

unsigned readLE16 (const unsigned char* p)
{
    return (unsigned) p[0] | ((unsigned) p[1] << 8);
}
} // namespace

ImageLoader* ImageLoader::getInstance()
{
    if (sharedInstance == nullptr)
        sharedInstance = new ImageLoader();
    return sharedInstance;
}

void ImageLoader::deleteInstance()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

ImageLoader::ImageLoader() : warningImage (loadImage (0))
{
}

// Dropping the reference hands the image back to the framework's cache,
// which frees it once nobody else holds it.
ImageLoader::~ImageLoader() = default;

const juce::Image* ImageLoader::getImage (int i) const
{
    return static_cast<unsigned> (i) == 0 ? warningImage.get() : nullptr;
}

std::unique_ptr<juce::Image> ImageLoader::loadImage (int i)
{
    if (static_cast<unsigned> (i) >= std::size (imageData))
        return {};

    const auto& entry = imageData[i];
    if (*entry.length <= (std::size_t) INT_MAX)
    {
        auto image = juce::ImageCache::getFromMemory (entry.data, (int) *entry.length);
        if (image.isValid())
            return std::make_unique<juce::Image> (image);
    }

    auto bitmap = decodeBitmap (entry.data, *entry.length);
    if (bitmap.isValid())
        return std::make_unique<juce::Image> (bitmap);
    return {};
}

juce::Image ImageLoader::decodeBitmap (const unsigned char* data, std::size_t length)
{
    if (data == nullptr || length < kPixelRowsOffset || data[0] != 'B' || data[1] != 'M')
        return {};

    const unsigned bitCount = readLE16 (data + kBitCountOffset);
    const auto width = (std::int32_t) readLE32 (data + kWidthOffset);
    const auto height = (std::int32_t) readLE32 (data + kHeightOffset);
    if ((bitCount != 24 && bitCount != 32) || width <= 0 || height == 0 || height == INT32_MIN)
        return {};

    // A negative height marks rows stored top-down, as the bitmap format defines.
    const bool topDown = height < 0;
    const std::int64_t lines = topDown ? -(std::int64_t) height : height;
    const std::int64_t bytesPerPixel = bitCount / 8;
    const std::int64_t stride = (bytesPerPixel * width + 3) & ~(std::int64_t) 3;
    if (stride > INT_MAX || lines > INT_MAX
        || (std::uint64_t) lines * (std::uint64_t) stride > (std::uint64_t) (length - kPixelRowsOffset))
        return {};

    juce::Image image (bitCount == 24 ? juce::Image::RGB : juce::Image::ARGB, width, (int) lines, true);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    if (pixels.pixelStride != (int) bytesPerPixel)
        return {};

    // Blue, green, red (and alpha) is the framework's own byte order for these formats.
    for (std::int64_t r = 0; r < lines; ++r)
    {
        const auto line = (int) (topDown ? r : lines - 1 - r);
        std::memcpy (pixels.getLinePointer (line), data + kPixelRowsOffset + r * stride,
                     (std::size_t) (bytesPerPixel * width));
    }

    juce::ImageCache::addImageToCache (image, (juce::int64) (juce::pointer_sized_int) image.getPixelData());
    return image;
}
