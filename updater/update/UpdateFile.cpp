/*
 * Loads an update file into memory and checks it section by section, and separately reads one
 * section's data back for the transfer. readUpdateFileAt screens the file's kind and size, then
 * hands the bytes to parseUpdateFile, whose result names the check that stopped it.
 * readSectionData opens the file anew and finds the data from the section lengths alone, so these
 * must come from a parse of the same file. No state is kept between calls.
 */
#include "update/UpdateFile.h"

#include "update/Crc16.h"
#include "update/TransferProtocol.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace updatefile
{
namespace
{
constexpr unsigned char kDigitZero = 0x30;
constexpr unsigned char kFillByte = 0xFF; // what a section buffer holds where the file has nothing

uint32_t readLe32 (const unsigned char* p)
{
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int. Bytes 10 27 00 00 (hex) give 0x2710, or 10000.
    return static_cast<uint32_t> (p[0]) | static_cast<uint32_t> (p[1]) << 8
           | static_cast<uint32_t> (p[2]) << 16 | static_cast<uint32_t> (p[3]) << 24;
}

uint16_t readLe16 (const unsigned char* p)
{
    return static_cast<uint16_t> (p[0] | p[1] << 8);
}

int versionFromBytes (const unsigned char* p)
{
    // Bytes 31 32 33 (hex) give 100 + 20 + 3 = 123. Three spaces give -16 * 111 = -1776, which
    // isUsableVersion later rejects.
    return 100 * (p[0] - kDigitZero) + 10 * (p[1] - kDigitZero) + (p[2] - kDigitZero);
}

// Only a regular file (or a link to one) is read: a FIFO or a device under
// the update file's name would block the open or the read for ever.
bool isRegularFile (const juce::File& file)
{
    // With an error_code, a missing or unreachable path yields false instead of an exception.
    std::error_code error;
    const auto path = std::filesystem::u8path (file.getFullPathName().toStdString());
    return std::filesystem::is_regular_file (path, error);
}
} // namespace

const char* failureName (Failure failure)
{
    switch (failure)
    {
        case Failure::none: return "none";
        case Failure::open: return "open";
        case Failure::tooLarge: return "too-large";
        case Failure::memory: return "memory";
        case Failure::read: return "read";
        case Failure::shortHeader: return "short-header";
        case Failure::shortSection: return "short-section";
        case Failure::tag: return "tag";
        case Failure::crc: return "crc";
        case Failure::emptyPayload: return "empty-payload";
        case Failure::version: return "version";
    }
    return "unknown";
}

ParseResult parseUpdateFile (const unsigned char* bytes, std::size_t length, const unsigned char* tag)
{
    ParseResult result;
    // Captures the result by reference, so a failed parse still returns the fields filled in up to
    // that point.
    auto fail = [&result] (Failure failure)
    {
        result.failure = failure;
        return result;
    };

    if (length > kMaxFileSize)
        return fail (Failure::tooLarge);
    if (bytes == nullptr || length < static_cast<std::size_t> (kFileHeaderSize))
        return fail (Failure::shortHeader);

    result.headerRead = true;
    result.version = versionFromBytes (bytes + kVersionOffset);

    // Invariant: sectionStart <= length, so length - sectionStart never wraps.
    std::size_t sectionStart = kFirstSectionOffset;
    for (int k = 0; k < kSectionCount; ++k)
    {
        if (length - sectionStart < static_cast<std::size_t> (kSectionHeaderSize))
            return fail (Failure::shortSection);

        const unsigned char* section = bytes + sectionStart;
        if (tag == nullptr || std::memcmp (section + kTagOffset, tag, kTagLength) != 0)
            return fail (Failure::tag);

        result.sectionUpdate[k] = section[kUpdateFlagOffset] == kUpdateFlag;
        const uint32_t dataLength = readLe32 (section + kDataLengthOffset);
        result.sectionLength[k] = dataLength;
        // Counted before the length is checked against the file, so a section that runs past the
        // end still reports its flag and claimed length.
        result.sectionsRead = k + 1;

        const std::size_t dataStart = sectionStart + kDataOffset;
        const std::size_t room = length - dataStart;
        // Two comparisons instead of dataLength + kCrcLength > room: a 32-bit length near its
        // maximum could wrap in that sum and pass.
        if (dataLength > room || room - dataLength < static_cast<std::size_t> (kCrcLength))
            return fail (Failure::shortSection);

        // dataLength <= length <= kMaxFileSize, so it fits an int.
        const uint16_t crc = calcCrc16 (bytes + dataStart, static_cast<int> (dataLength));
        // Stored before the comparison, so a crc failure still shows the computed value.
        result.sectionCrc[k] = crc;
        result.crcsComputed = k + 1;
        if (crc != readLe16 (bytes + dataStart + dataLength))
            return fail (Failure::crc);

        // The room check above keeps this at or below length. With 10 data bytes in the first
        // section, the next one starts at 72 + 10 + 2 = 84.
        sectionStart = dataStart + dataLength + kCrcLength;
    }

    // Bytes behind the third section are not read but count as payload.
    result.payloadSize = static_cast<int> (length - kFixedLength);
    if (result.payloadSize <= 0)
        return fail (Failure::emptyPayload);
    if (! isUsableVersion (result.version))
        return fail (Failure::version);
    return result;
}

// Needs no look at failure: payloadSize stays 0 until all sections have passed their tag, length
// and CRC checks.
bool ParseResult::fileValid() const { return isUsableVersion (version) && payloadSize > 0; }

bool isUsableVersion (int version) { return version > 0 && version <= transfer::kMaxAnnouncedVersion; }

std::unique_ptr<unsigned char[]> allocateBytes (std::size_t size)
{
    // The bytes are left uninitialised. A size of 0 still gives a non-null pointer, so an empty
    // file is reported as shortHeader, not memory.
    return std::unique_ptr<unsigned char[]> (new (std::nothrow) unsigned char[size]);
}

juce::File locateUpdateFile (const juce::File& folder, const juce::String& fileName)
{
    if (folder.getFullPathName().isNotEmpty())
        return folder.getChildFile (fileName);
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile (fileName);
}

ParseResult readUpdateFileAt (const juce::File& file, const unsigned char* tag, Allocator allocate)
{
    ParseResult result;
    if (! isRegularFile (file))
    {
        result.failure = Failure::open;
        return result;
    }
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        result.failure = Failure::open;
        return result;
    }

    const int64_t fileLength = in.getTotalLength();
    // Tested before the cast below, which would turn a negative length into a huge one and report
    // tooLarge.
    if (fileLength < 0)
    {
        result.failure = Failure::open;
        return result;
    }
    if (static_cast<uint64_t> (fileLength) > kMaxFileSize)
    {
        result.failure = Failure::tooLarge;
        return result;
    }

    const auto size = static_cast<std::size_t> (fileLength);
    auto buffer = allocate (size);
    if (buffer == nullptr)
    {
        result.failure = Failure::memory;
        return result;
    }
    // size <= kMaxFileSize, which fits an int.
    if (in.read (buffer.get(), static_cast<int> (size)) != static_cast<int> (size))
    {
        result.failure = Failure::read;
        return result;
    }
    return parseUpdateFile (buffer.get(), size, tag);
}

// Adds the data, CRC and next header of each earlier section to the first data offset. Lengths 10,
// 20, 30 and index 2 give 72 + 48 + 58 = 178. The length at sectionIndex itself is not examined.
int64_t sectionDataOffset (const int* sectionLengths, int sectionIndex)
{
    if (sectionLengths == nullptr || sectionIndex < 0 || sectionIndex >= kSectionCount)
        return -1;
    int64_t offset = kFirstDataOffset;
    for (int k = 0; k < sectionIndex; ++k)
    {
        if (sectionLengths[k] < 0)
            return -1;
        offset += static_cast<int64_t> (sectionLengths[k]) + kSectionOverhead;
    }
    return offset;
}

SectionData readSectionData (const juce::File& file, const int* sectionLengths, int sectionIndex, Allocator allocate)
{
    SectionData data;
    const int64_t offset = sectionDataOffset (sectionLengths, sectionIndex);
    if (offset < 0)
        return data;
    // Indexing is allowed only after the offset test, which has ruled out a null array and an
    // index out of range.
    const int length = sectionLengths[sectionIndex];
    if (length < 0 || static_cast<uint32_t> (length) > kMaxPayloadSize)
        return data;

    if (! isRegularFile (file))
        return data;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return data;

    // The extra byte is never read from the file and stays 0xFF; it also gives an empty section a
    // buffer of one byte.
    data.bytes = allocate (static_cast<std::size_t> (length) + 1);
    if (data.bytes == nullptr)
        return data;
    std::memset (data.bytes.get(), kFillByte, static_cast<std::size_t> (length) + 1);

    // Like the transfer always has: a short read leaves the rest 0xFF.
    if (in.setPosition (offset) && length > 0)
        in.read (data.bytes.get(), length);
    // Reached after a short read or failed seek too, so ok means that a filled buffer exists, not
    // that the file supplied every byte.
    data.length = length;
    data.ok = true;
    return data;
}
} // namespace updatefile
