#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <memory>

// The shared store of the program's one picture, the warning image,
// decoded once from the data embedded in the program.
class ImageLoader
{
public:
    static ImageLoader* getInstance();
    static void deleteInstance();

    virtual ~ImageLoader();

    // The decoded image for index 0; null for any other index or when decoding failed.
    const juce::Image* getImage (int i) const;

    // Decodes an uncompressed bitmap file image with 24 or 32 bits per pixel
    // and adds it to the framework's image cache; an invalid image when the
    // data is anything else or shorter than its header claims.
    static juce::Image decodeBitmap (const unsigned char* data, std::size_t length);

private:
    ImageLoader();
    static std::unique_ptr<juce::Image> loadImage (int i);

    std::unique_ptr<juce::Image> warningImage;

    JUCE_DECLARE_NON_COPYABLE (ImageLoader)
};
