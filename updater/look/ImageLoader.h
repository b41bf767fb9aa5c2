#pragma once

#include <juce_graphics/juce_graphics.h>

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

private:
    ImageLoader();

    std::unique_ptr<juce::Image> warningImage;

    JUCE_DECLARE_NON_COPYABLE (ImageLoader)
};
