#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// The update file: a 36-byte file header with a three-digit version, then
// three sections, each a 36-byte header, its data and a CRC-16 of the data.
// Multi-byte integers are little-endian.
namespace updatefile
{
constexpr int kSectionCount = 3;

constexpr int kFileHeaderSize = 36;
constexpr int kVersionOffset = 20; // three ASCII digits: hundreds, tens, units
constexpr int kVersionLength = 3;

// Offsets inside a section, from its first byte.
constexpr int kSectionHeaderSize = 36;
constexpr int kTagOffset = 0;
constexpr int kTagLength = 7;
constexpr int kUpdateFlagOffset = 15;
constexpr unsigned char kUpdateFlag = 0x59; // "Y": send this section; any other byte: do not
constexpr int kDataLengthOffset = 32; // 32-bit unsigned
constexpr int kDataOffset = kSectionHeaderSize;
constexpr int kCrcLength = 2; // right behind the data
constexpr int kSectionOverhead = kSectionHeaderSize + kCrcLength; // 38

constexpr int kFirstSectionOffset = kFileHeaderSize;
constexpr int kFirstDataOffset = kFirstSectionOffset + kDataOffset; // 72
constexpr int kFixedLength = kFileHeaderSize + kSectionCount * kSectionOverhead; // 150

// The start report carries the payload size and the section lengths in 24
// bits, so a larger payload could not be announced to the controller.
constexpr uint32_t kMaxPayloadSize = 0xFFFFFF;
constexpr std::size_t kMaxFileSize = kFixedLength + static_cast<std::size_t> (kMaxPayloadSize);

constexpr unsigned char kModelTag[kTagLength] = { 'V', 'X', 'M', '-', 'Q', '4', ' ' };

// The first check a file failed, in the order the checks run.
enum class Failure
{
    none,
    open, // missing, not a regular file, or not readable
    tooLarge, // payload beyond kMaxPayloadSize
    memory, // no buffer for the whole file
    read, // fewer bytes read than the file's length
    shortHeader, // shorter than the file header
    shortSection, // a section header, its data or its CRC lies past the end
    tag, // a section's model tag differs from the expected one
    crc, // a section's data does not match its CRC
    emptyPayload, // nothing beyond the fixed parts
    version // the version number is not positive, or too large for the announce
};

// Short name of a failure for tools: "none", "open", "too-large", ...
const char* failureName (Failure failure);

struct ParseResult
{
    Failure failure = Failure::none;
    bool headerRead = false; // the file header was there: version is set
    int version = -1; // 100 * (b20 - 0x30) + 10 * (b21 - 0x30) + (b22 - 0x30), no digit test
    int sectionsRead = 0; // sections whose flag and length were read
    int crcsComputed = 0; // sections whose CRC was computed
    uint32_t sectionLength[kSectionCount] {};
    uint16_t sectionCrc[kSectionCount] {}; // computed over the data
    bool sectionUpdate[kSectionCount] {};
    int payloadSize = 0; // file length - kFixedLength once every section passed, else 0

    // What the program accepts: a usable version and a positive payload.
    bool fileValid() const;
};

// A version the program can show and announce alike: positive, and small
// enough for the announce, so the controller is told the version the screen shows.
bool isUsableVersion (int version);

// Validates the bytes of a whole update file against the expected 7-byte
// model tag. The checks run in order and stop at the first failure; no
// byte outside [bytes, bytes + length) is read, whatever the lengths say.
ParseResult parseUpdateFile (const unsigned char* bytes, std::size_t length, const unsigned char* tag);

// Buffers come from here; a failed allocation gives nullptr, never throws.
using Allocator = std::unique_ptr<unsigned char[]> (*) (std::size_t size);
std::unique_ptr<unsigned char[]> allocateBytes (std::size_t size);

// The update file in folder, or beside the running executable when folder
// is the default (empty) one.
juce::File locateUpdateFile (const juce::File& folder, const juce::String& fileName);

// Reads the whole file, refusing one too large before allocating, and
// validates it.
ParseResult readUpdateFileAt (const juce::File& file, const unsigned char* tag, Allocator allocate = allocateBytes);

// Offset of a section's data (index 0 to 2) behind the sections before it;
// -1 for an index out of range or a negative length.
int64_t sectionDataOffset (const int* sectionLengths, int sectionIndex);

// One section's data as the transfer reads it: length + 1 bytes, filled
// with 0xFF, then length bytes read from the section's data offset. Bytes
// the file does not have stay 0xFF.
struct SectionData
{
    bool ok = false; // false when the file cannot be opened or no buffer was had
    int length = 0;
    std::unique_ptr<unsigned char[]> bytes; // length + 1 bytes
};

SectionData readSectionData (const juce::File& file,
                             const int* sectionLengths,
                             int sectionIndex,
                             Allocator allocate = allocateBytes);
} // namespace updatefile
