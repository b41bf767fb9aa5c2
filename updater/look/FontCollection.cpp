#include "look/FontCollection.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace fontcollection
{
namespace
{
constexpr std::uint32_t kCollectionTag = 0x74746366; // 'ttcf'
constexpr std::uint32_t kNameTableTag = 0x6E616D65;  // 'name'
constexpr std::uint32_t kMaxFaces = 1024;
constexpr int kMaxTables = 256;
constexpr std::int64_t kSfntHeaderSize = 12;
constexpr std::int64_t kTableRecordSize = 16;
constexpr std::int64_t kNameRecordSize = 12;

constexpr int kFamilyNameId = 1;
constexpr int kStyleNameId = 2;
constexpr int kTypographicFamilyId = 16;
constexpr int kTypographicStyleId = 17;
constexpr int kPlatformUnicode = 0;
constexpr int kPlatformMac = 1;
constexpr int kPlatformWindows = 3;
constexpr int kLanguageUsEnglish = 0x409;

// Reads exactly `size` bytes at `position`, never past the end of the data.
bool readAt (juce::InputStream& in, std::int64_t position, void* destination, std::int64_t size)
{
    const auto total = in.getTotalLength();
    if (position < 0 || size < 0 || total < 0 || position > total || size > total - position)
        return false;
    if (size == 0)
        return true;
    return in.setPosition (position) && in.read (destination, (size_t) size) == (int) size;
}

std::uint32_t be32 (const std::uint8_t* p)
{
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3];
}

unsigned be16 (const std::uint8_t* p)
{
    return ((unsigned) p[0] << 8) | p[1];
}

void putBe32 (std::uint8_t* p, std::uint32_t v)
{
    p[0] = (std::uint8_t) (v >> 24);
    p[1] = (std::uint8_t) (v >> 16);
    p[2] = (std::uint8_t) (v >> 8);
    p[3] = (std::uint8_t) v;
}

std::vector<std::uint32_t> faceOffsets (juce::InputStream& in)
{
    std::uint8_t header[12];
    if (! readAt (in, 0, header, sizeof (header)) || be32 (header) != kCollectionTag)
        return {};

    const auto count = be32 (header + 8);
    if (count == 0 || count > kMaxFaces)
        return {};

    std::vector<std::uint8_t> raw (count * 4);
    if (! readAt (in, sizeof (header), raw.data(), (std::int64_t) raw.size()))
        return {};

    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < count; ++i)
        offsets.push_back (be32 (raw.data() + i * 4));
    return offsets;
}

struct TableRecord
{
    std::uint8_t raw[kTableRecordSize];
    std::uint32_t tag() const { return be32 (raw); }
    std::uint32_t offset() const { return be32 (raw + 8); }
    std::uint32_t length() const { return be32 (raw + 12); }
};

struct FaceDirectory
{
    std::uint8_t header[kSfntHeaderSize];
    std::vector<TableRecord> tables;
};

bool readDirectory (juce::InputStream& in, std::uint32_t offset, FaceDirectory& directory)
{
    if (! readAt (in, offset, directory.header, kSfntHeaderSize))
        return false;

    const int count = (int) be16 (directory.header + 4);
    if (count == 0 || count > kMaxTables)
        return false;

    directory.tables.resize ((size_t) count);
    for (int i = 0; i < count; ++i)
        if (! readAt (in, offset + kSfntHeaderSize + i * kTableRecordSize, directory.tables[(size_t) i].raw,
                      kTableRecordSize))
            return false;
    return true;
}

juce::String decodeName (const std::uint8_t* bytes, size_t length, int platform)
{
    if (platform == kPlatformMac)
    {
        juce::String text;
        for (size_t i = 0; i < length; ++i)
            text += (juce::juce_wchar) (bytes[i] < 0x80 ? bytes[i] : '?');
        return text;
    }

    // UTF-16, big-endian
    std::vector<juce::CharPointer_UTF16::CharType> units;
    for (size_t i = 0; i + 1 < length; i += 2)
        units.push_back ((juce::CharPointer_UTF16::CharType) ((bytes[i] << 8) | bytes[i + 1]));
    units.push_back (0);
    return juce::String (juce::CharPointer_UTF16 (units.data()));
}

// How well a name record suits: higher is better, 0 unusable.
int recordRank (int platform, int encoding, int language)
{
    if (platform == kPlatformWindows && (encoding == 0 || encoding == 1 || encoding == 10))
        return language == kLanguageUsEnglish ? 4 : 3;
    if (platform == kPlatformUnicode)
        return 2;
    if (platform == kPlatformMac && encoding == 0 && language == 0)
        return 1;
    return 0;
}

// The family and style names, the typographic ones where the face has them.
bool readFaceName (juce::InputStream& in, const FaceDirectory& directory, FaceName& name)
{
    for (const auto& table : directory.tables)
    {
        if (table.tag() != kNameTableTag)
            continue;

        const std::int64_t base = table.offset();
        const std::int64_t tableLength = table.length();
        std::uint8_t head[6];
        if (tableLength < 6 || ! readAt (in, base, head, 6))
            return false;

        const int count = (int) be16 (head + 2);
        const std::int64_t storage = base + be16 (head + 4);
        if (6 + count * kNameRecordSize > tableLength)
            return false;

        juce::String found[18];
        int rank[18] {};
        for (int i = 0; i < count; ++i)
        {
            std::uint8_t record[kNameRecordSize];
            if (! readAt (in, base + 6 + i * kNameRecordSize, record, kNameRecordSize))
                return false;

            const int platform = (int) be16 (record), encoding = (int) be16 (record + 2);
            const int language = (int) be16 (record + 4), nameId = (int) be16 (record + 6);
            const std::int64_t length = be16 (record + 8), offset = be16 (record + 10);
            if (nameId != kFamilyNameId && nameId != kStyleNameId && nameId != kTypographicFamilyId
                && nameId != kTypographicStyleId)
                continue;

            const int r = recordRank (platform, encoding, language);
            if (r <= rank[nameId] || storage + offset + length > base + tableLength)
                continue;

            std::vector<std::uint8_t> bytes ((size_t) length);
            if (! readAt (in, storage + offset, bytes.data(), length))
                return false;
            found[nameId] = decodeName (bytes.data(), bytes.size(), platform);
            rank[nameId] = r;
        }

        name.family = found[kTypographicFamilyId].isNotEmpty() ? found[kTypographicFamilyId] : found[kFamilyNameId];
        name.style = found[kTypographicStyleId].isNotEmpty() ? found[kTypographicStyleId] : found[kStyleNameId];
        return name.family.isNotEmpty();
    }
    return false;
}
} // namespace

std::vector<FaceName> listFaces (juce::InputStream& collection)
{
    std::vector<FaceName> faces;
    const auto offsets = faceOffsets (collection);
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        FaceDirectory directory;
        FaceName name;
        name.index = (int) i;
        if (readDirectory (collection, offsets[i], directory) && readFaceName (collection, directory, name))
            faces.push_back (name);
    }
    return faces;
}

juce::MemoryBlock extractFace (juce::InputStream& collection, int index)
{
    const auto offsets = faceOffsets (collection);
    FaceDirectory directory;
    if (index < 0 || (size_t) index >= offsets.size() || ! readDirectory (collection, offsets[(size_t) index], directory))
        return {};

    // Header and table records first, then each table at a 4-byte boundary.
    const auto count = (std::int64_t) directory.tables.size();
    std::int64_t size = kSfntHeaderSize + count * kTableRecordSize;
    for (const auto& table : directory.tables)
    {
        const auto total = collection.getTotalLength();
        if ((std::int64_t) table.offset() + table.length() > total)
            return {};
        size += ((std::int64_t) table.length() + 3) & ~(std::int64_t) 3;
    }
    if (size > std::numeric_limits<std::uint32_t>::max())
        return {};

    juce::MemoryBlock face ((size_t) size, true);
    auto* out = static_cast<std::uint8_t*> (face.getData());
    std::memcpy (out, directory.header, kSfntHeaderSize);

    std::int64_t position = kSfntHeaderSize + count * kTableRecordSize;
    for (std::int64_t i = 0; i < count; ++i)
    {
        const auto& table = directory.tables[(size_t) i];
        auto* record = out + kSfntHeaderSize + i * kTableRecordSize;
        std::memcpy (record, table.raw, kTableRecordSize);
        putBe32 (record + 8, (std::uint32_t) position);
        if (! readAt (collection, table.offset(), out + position, table.length()))
            return {};
        position += ((std::int64_t) table.length() + 3) & ~(std::int64_t) 3;
    }
    return face;
}

std::vector<FaceLocation> findFaces (const juce::Array<juce::File>& folders)
{
    std::vector<FaceLocation> found;
    for (const auto& folder : folders)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.ttc;*.otc", juce::File::findFiles))
        {
            juce::FileInputStream in (entry.getFile());
            if (in.failedToOpen())
                continue;
            for (auto& name : listFaces (in))
                found.push_back ({ entry.getFile(), name });
        }
    }
    return found;
}

juce::Array<juce::File> fontFolders()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::File candidates[] = { juce::File ("/usr/share/fonts"), juce::File ("/usr/local/share/fonts"),
                                      home.getChildFile (".local/share/fonts"), home.getChildFile (".fonts") };
    juce::Array<juce::File> folders;
    for (const auto& folder : candidates)
        if (folder.isDirectory())
            folders.add (folder);
    return folders;
}
} // namespace fontcollection
