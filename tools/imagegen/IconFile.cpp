// The icon file's layout: a 6-byte header (reserved, type 1 for icons, the
// number of pictures), one 16-byte entry per picture (width and height, 0
// meaning 256; colour count, reserved, planes, bits per pixel; the picture's
// length and its offset in the file), then the pictures. All numbers are
// little-endian.
#include "IconFile.h"

#include <set>

namespace
{
constexpr int kHeaderBytes = 6;
constexpr int kEntryBytes = 16;
constexpr int kTypeIcon = 1;
constexpr int kBitsPerPixel = 32;
constexpr int kLargestSize = 256;
constexpr int kBitmapHeaderBytes = 40;

// The picture as a bottom-up 32-bit bitmap: the header (its height counts
// the colour rows and the mask's rows together), the colour rows in blue,
// green, red, alpha order with straight alpha, then a 1-bit mask whose set
// bits mark the transparent pixels, each row padded to four bytes.
juce::MemoryBlock bitmapPicture (const juce::Image& picture)
{
    const int size = picture.getWidth();
    const int maskRowBytes = (size + 31) / 32 * 4;
    const int colourBytes = size * size * 4;
    const int maskBytes = maskRowBytes * size;

    juce::MemoryOutputStream out;
    out.writeInt (kBitmapHeaderBytes);
    out.writeInt (size);
    out.writeInt (size * 2);
    out.writeShort (1);  // planes
    out.writeShort (kBitsPerPixel);
    out.writeInt (0);  // no compression
    out.writeInt (colourBytes + maskBytes);
    for (int unused = 0; unused < 4; ++unused)  // resolution, palette
        out.writeInt (0);

    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x)
        {
            const auto pixel = picture.getPixelAt (x, y);
            out.writeByte (static_cast<char> (pixel.getBlue()));
            out.writeByte (static_cast<char> (pixel.getGreen()));
            out.writeByte (static_cast<char> (pixel.getRed()));
            out.writeByte (static_cast<char> (pixel.getAlpha()));
        }

    for (int y = size - 1; y >= 0; --y)
    {
        std::vector<juce::uint8> row (static_cast<size_t> (maskRowBytes), 0);
        for (int x = 0; x < size; ++x)
            if (picture.getPixelAt (x, y).getAlpha() == 0)
                row[static_cast<size_t> (x / 8)] |= static_cast<juce::uint8> (0x80 >> (x % 8));
        out.write (row.data(), row.size());
    }
    return out.getMemoryBlock();
}

juce::MemoryBlock pngPicture (const juce::Image& picture)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (picture, out))
        return {};
    return out.getMemoryBlock();
}

bool isStorable (const juce::Image& picture)
{
    const int size = picture.getWidth();
    return picture.isValid() && picture.getFormat() == juce::Image::ARGB && picture.getHeight() == size && size >= 1
           && size <= kLargestSize;
}
} // namespace

bool writeIconFile (const std::vector<juce::Image>& pictures, juce::OutputStream& out)
{
    std::set<int> sizes;
    for (const auto& picture : pictures)
        if (! isStorable (picture) || ! sizes.insert (picture.getWidth()).second)
            return false;
    if (pictures.empty())
        return false;

    std::vector<juce::MemoryBlock> stored;
    for (const auto& picture : pictures)
    {
        stored.push_back (picture.getWidth() == kLargestSize ? pngPicture (picture) : bitmapPicture (picture));
        if (stored.back().isEmpty())
            return false;
    }

    juce::MemoryOutputStream file;
    file.writeShort (0);
    file.writeShort (kTypeIcon);
    file.writeShort (static_cast<short> (pictures.size()));
    auto offset = static_cast<size_t> (kHeaderBytes + kEntryBytes * static_cast<int> (pictures.size()));
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        const int size = pictures[i].getWidth();
        const auto sizeByte = static_cast<char> (size == kLargestSize ? 0 : size);
        file.writeByte (sizeByte);
        file.writeByte (sizeByte);
        file.writeByte (0);  // colour count: not a palette picture
        file.writeByte (0);
        file.writeShort (1);  // planes
        file.writeShort (kBitsPerPixel);
        file.writeInt (static_cast<int> (stored[i].getSize()));
        file.writeInt (static_cast<int> (offset));
        offset += stored[i].getSize();
    }
    for (const auto& picture : stored)
        file.write (picture.getData(), picture.getSize());

    return out.write (file.getData(), file.getDataSize());
}
