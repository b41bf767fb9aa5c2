// Faces stored in font collection files (several faces sharing one file),
// which the framework's own font scan does not open on every platform.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace fontcollection
{
struct FaceName
{
    juce::String family;
    juce::String style;
    int index = 0; // position of the face in its collection
};

struct FaceLocation
{
    juce::File file;
    FaceName name;
};

// The faces of a collection, in their stored order; empty when the data is
// not a well-formed collection.
std::vector<FaceName> listFaces (juce::InputStream& collection);

// Face `index` of a collection as a standalone font file image, its tables
// copied; empty when the face cannot be read.
juce::MemoryBlock extractFace (juce::InputStream& collection, int index);

// Every face of the collection files (.ttc, .otc) in and below the folders.
std::vector<FaceLocation> findFaces (const juce::Array<juce::File>& folders);

// The folders where this machine keeps its fonts, as far as they exist.
juce::Array<juce::File> fontFolders();
} // namespace fontcollection
