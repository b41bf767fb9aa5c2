// Draws the program's pictures and writes them as files:
//
//   imagegen <output.png>      the warning picture, as an RGBA PNG
//   imagegen --icon <folder>   the program's icon: VXM-Q4Update-<size>.png
//                              for each of its sizes, and VXM-Q4Update.ico
//                              holding them all
#include "IconFile.h"
#include "ProgramIcon.h"
#include "WarningImage.h"

#include <cstdio>
#include <vector>

namespace
{
const char* const kIconName = "VXM-Q4Update";

// Replaces `target` with what `write` puts into it.
template <typename Write>
bool replaceFile (const juce::File& target, Write&& write)
{
    target.deleteFile();
    juce::FileOutputStream out (target);
    if (out.failedToOpen() || ! write (out))
    {
        std::fprintf (stderr, "imagegen: cannot write %s\n", target.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

bool writePng (const juce::File& target, const juce::Image& image)
{
    return replaceFile (target, [&] (juce::OutputStream& out) {
        juce::PNGImageFormat png;
        return png.writeImageToStream (image, out);
    });
}

bool writeIcon (const juce::File& folder)
{
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "imagegen: cannot make %s\n", folder.getFullPathName().toRawUTF8());
        return false;
    }
    std::vector<juce::Image> pictures;
    for (const int size : kProgramIconSizes)
    {
        pictures.push_back (drawProgramIcon (size));
        if (! writePng (folder.getChildFile (juce::String (kIconName) + "-" + juce::String (size) + ".png"),
                        pictures.back()))
            return false;
    }
    return replaceFile (folder.getChildFile (juce::String (kIconName) + ".ico"),
                        [&] (juce::OutputStream& out) { return writeIconFile (pictures, out); });
}
} // namespace

int main (int argc, char** argv)
{
    // The framework's drawing keeps shared objects that its shutdown releases.
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto here = juce::File::getCurrentWorkingDirectory();
    if (argc == 2)
        return writePng (here.getChildFile (juce::String (argv[1])), drawWarningImage()) ? 0 : 1;
    if (argc == 3 && juce::String (argv[1]) == "--icon")
        return writeIcon (here.getChildFile (juce::String (argv[2]))) ? 0 : 1;

    std::fprintf (stderr, "usage: imagegen <output.png>\n       imagegen --icon <folder>\n");
    return 2;
}
