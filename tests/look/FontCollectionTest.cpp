/*
 * Builds small font collections in memory and checks how fontcollection lists their faces and
 * extracts one as a font of its own. The put and set helpers write big-endian numbers, nameTable
 * and collection lay out the bytes from kFaces, and the same kFaces data supplies the expected
 * tables. The be32, directoryOf, recordOf and tableEnd helpers find positions in the finished
 * bytes, so that tests can damage a chosen field or work out which faces survive a cut.
 */
#include "look/FontCollection.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

// Writes the high byte first, as font files require, so 0x409 becomes 04 09. Bits above the low 16
// are dropped.
void put16 (Bytes& b, unsigned v)
{
    b.push_back ((unsigned char) (v >> 8));
    b.push_back ((unsigned char) v);
}

void put32 (Bytes& b, juce::uint32 v)
{
    put16 (b, v >> 16);
    put16 (b, v & 0xFFFF);
}

// Overwrites four bytes that must already exist. It fills in offsets and lengths that are not
// known until later data has been placed.
void set32 (Bytes& b, size_t at, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (unsigned char) (v >> (24 - 8 * i));
}

// Platform 1 text is stored as one byte per character, and text for other platforms as two. The
// name ids are those of the OpenType name table: 1 and 2 for family and style, 16 and 17 for their
// typographic forms.
struct NameRecord
{
    int platform, nameId;
    juce::String text;
};

// Strings are gathered apart from the records because the records come first but need the string
// positions. The string area starts after 6 header bytes and 12 per record. For face 0 that is 30,
// followed by 20 bytes of "Alpha Sans" and 14 of "Regular", 64 in all.
Bytes nameTable (const std::vector<NameRecord>& records)
{
    Bytes strings;
    Bytes table;
    put16 (table, 0);
    put16 (table, (unsigned) records.size());
    put16 (table, (unsigned) (6 + 12 * records.size()));
    for (const auto& r : records)
    {
        const auto start = strings.size();
        if (r.platform == 1)
            for (auto p = r.text.getCharPointer(); ! p.isEmpty();)
                strings.push_back ((unsigned char) p.getAndAdvance());
        else
            for (auto p = r.text.getCharPointer(); ! p.isEmpty();)
                put16 (strings, (unsigned) p.getAndAdvance());
        put16 (table, (unsigned) r.platform);
        put16 (table, r.platform == 1 ? 0u : 1u);
        put16 (table, r.platform == 1 ? 0u : 0x409u);
        put16 (table, (unsigned) r.nameId);
        // The length is in bytes, not characters, and the start counts from the string area, not
        // from the table.
        put16 (table, (unsigned) (strings.size() - start));
        put16 (table, (unsigned) start);
    }
    table.insert (table.end(), strings.begin(), strings.end());
    return table;
}

struct Face
{
    std::vector<NameRecord> names;
    Bytes payload; // the contents of the face's own second table
};

// A collection: header, every face's table directory, then the tables.
Bytes collection (const std::vector<Face>& faces)
{
    Bytes out;
    put32 (out, 0x74746366);
    put32 (out, 0x00010000);
    put32 (out, (juce::uint32) faces.size());
    const size_t offsetsAt = out.size();
    // Room for the face offsets is reserved now and filled in below. With three faces the
    // directories start at 24, 68 and 112, and the first table at 156.
    out.resize (out.size() + 4 * faces.size());

    std::vector<size_t> recordsAt;
    for (size_t i = 0; i < faces.size(); ++i)
    {
        set32 (out, offsetsAt + 4 * i, (juce::uint32) out.size());
        put32 (out, 0x00010000);
        put16 (out, 2);
        // The search fields follow from the two tables: 2 x 16 = 32, log2 of 2 = 1, and 2 x 16 -
        // 32 = 0.
        put16 (out, 32);
        put16 (out, 1);
        put16 (out, 0);
        recordsAt.push_back (out.size());
        out.resize (out.size() + 32);
    }

    for (size_t i = 0; i < faces.size(); ++i)
    {
        const Bytes tables[] = { nameTable (faces[i].names), faces[i].payload };
        const juce::uint32 tags[] = { 0x6E616D65, 0x74657374 }; // 'name', 'test'
        for (size_t t = 0; t < 2; ++t)
        {
            // Each table starts on a multiple of 4. Face 0's payload ends at 225, so face 1's
            // names start at 228. The padding is not counted in any table's length.
            while (out.size() % 4 != 0)
                out.push_back (0);
            const size_t record = recordsAt[i] + 16 * t;
            set32 (out, record, tags[t]);
            // The checksum is left at 0, so these tests pass just as long as the reader does not
            // insist on a correct one.
            set32 (out, record + 4, 0);
            // Offsets count from the start of the whole collection, not of the face, so an
            // extracted face needs new ones.
            set32 (out, record + 8, (juce::uint32) out.size());
            set32 (out, record + 12, (juce::uint32) tables[t].size());
            out.insert (out.end(), tables[t].begin(), tables[t].end());
        }
    }
    return out;
}

// One face has plain names, one has typographic names that differ from its plain ones, and one
// uses one-byte text. The payloads of 5, 3 and 1 bytes all end off a 4-byte boundary.
const std::vector<Face> kFaces = {
    { { { 3, 1, "Alpha Sans" }, { 3, 2, "Regular" } }, { 1, 2, 3, 4, 5 } },
    { { { 3, 1, "Alpha Sans Bold" }, { 3, 2, "Regular" }, { 3, 16, "Alpha Sans" }, { 3, 17, "Bold" } }, { 9, 8, 7 } },
    { { { 1, 1, "Beta Mono" }, { 1, 2, "Italic" } }, { 6 } },
};

std::vector<fontcollection::FaceName> list (const Bytes& data)
{
    // With false the stream reads the caller's bytes in place, so they must outlive it.
    juce::MemoryInputStream in (data.data(), data.size(), false);
    return fontcollection::listFaces (in);
}

juce::MemoryBlock extract (const Bytes& data, int index)
{
    juce::MemoryInputStream in (data.data(), data.size(), false);
    return fontcollection::extractFace (in, index);
}

juce::uint32 be32 (const juce::MemoryBlock& b, size_t at)
{
    const auto* p = static_cast<const unsigned char*> (b.getData()) + at;
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
}

TEST (FontCollection, ListsEveryFaceWithItsTypographicNamesWhereGiven)
{
    const auto faces = list (collection (kFaces));
    // Stops the test on a wrong count, since the loop below indexes the three expected entries.
    ASSERT_EQ (faces.size(), 3u);
    const struct
    {
        const char* family;
        const char* style;
    } expected[] = { { "Alpha Sans", "Regular" }, { "Alpha Sans", "Bold" }, { "Beta Mono", "Italic" } };
    for (size_t i = 0; i < faces.size(); ++i)
    {
        EXPECT_EQ (faces[i].family, expected[i].family);
        EXPECT_EQ (faces[i].style, expected[i].style);
        EXPECT_EQ (faces[i].index, (int) i);
    }
}

TEST (FontCollection, ExtractsAFaceAsAStandaloneFontWithItsOwnTables)
{
    const auto data = collection (kFaces);
    const auto face = extract (data, 1);
    ASSERT_GE (face.getSize(), 12u + 32u);

    EXPECT_EQ (be32 (face, 0), 0x00010000u);
    EXPECT_EQ (face[4] * 256 + face[5], 2);

    // Each record points at a 4-byte aligned copy of that face's table, inside the data.
    const Bytes payload = kFaces[1].payload;
    const Bytes names = nameTable (kFaces[1].names);
    for (size_t t = 0; t < 2; ++t)
    {
        // The records start at byte 12 and take 16 bytes each, with the offset at +8 and the
        // length at +12. For the second table those are bytes 36 and 40.
        const auto offset = be32 (face, 12 + 16 * t + 8);
        const auto length = be32 (face, 12 + 16 * t + 12);
        EXPECT_EQ (offset % 4, 0u);
        // The sum is made in size_t so that a huge offset cannot wrap round and pass.
        ASSERT_LE ((size_t) offset + length, face.getSize());
        const auto& original = t == 0 ? names : payload;
        ASSERT_EQ (length, original.size());
        EXPECT_EQ (std::memcmp (static_cast<const char*> (face.getData()) + offset, original.data(), length), 0);
    }

    // The extracted face reads as a one-face font with the same names.
    juce::MemoryInputStream in (face, false);
    Bytes asCollection;
    put32 (asCollection, 0x74746366);
    put32 (asCollection, 0x00010000);
    put32 (asCollection, 1);
    // The header for one face is 16 bytes long, so the face's directory starts right after it.
    put32 (asCollection, 16);
    const auto shift = (juce::uint32) asCollection.size();
    asCollection.insert (asCollection.end(), static_cast<const unsigned char*> (face.getData()),
                         static_cast<const unsigned char*> (face.getData()) + face.getSize());
    // The extracted offsets count from the face's own start, but in a collection they count from
    // the start of the file. Each one grows by the 16 header bytes, so 44 would become 60.
    for (size_t t = 0; t < 2; ++t)
        set32 (asCollection, shift + 12 + 16 * t + 8, be32 (face, 12 + 16 * t + 8) + shift);
    const auto reread = list (asCollection);
    ASSERT_EQ (reread.size(), 1u);
    EXPECT_EQ (reread[0].family, "Alpha Sans");
    EXPECT_EQ (reread[0].style, "Bold");
}

TEST (FontCollection, RejectsDataThatIsNotAWellFormedCollection)
{
    const auto good = collection (kFaces);

    auto wrongTag = good;
    wrongTag[0] = 'x';
    EXPECT_TRUE (list (wrongTag).empty());
    EXPECT_EQ (extract (wrongTag, 0).getSize(), 0u);

    auto noFaces = good;
    set32 (noFaces, 8, 0);
    EXPECT_TRUE (list (noFaces).empty());

    auto tooManyFaces = good;
    // At four bytes per offset, this count would need far more data than there is, and the product
    // no longer fits in 32 bits.
    set32 (tooManyFaces, 8, 0x7FFFFFFF);
    EXPECT_TRUE (list (tooManyFaces).empty());

    // Valid indexes are 0 to 2, so 3 is the first one past the end.
    for (int index : { -1, 3, 100 })
        EXPECT_EQ (extract (good, index).getSize(), 0u) << index;

    EXPECT_TRUE (list ({}).empty());
    // Ten bytes end in the middle of the face count, which takes bytes 8 to 11.
    EXPECT_TRUE (list (Bytes (good.begin(), good.begin() + 10)).empty());
}

juce::uint32 be32 (const Bytes& b, size_t at)
{
    return ((juce::uint32) b[at] << 24) | ((juce::uint32) b[at + 1] << 16) | ((juce::uint32) b[at + 2] << 8)
           | b[at + 3];
}

// Where face i's table directory starts, and where its record t lies.
size_t directoryOf (const Bytes& data, size_t i)
{
    return be32 (data, 12 + 4 * i);
}

// Passing 2 for t gives the position just past the last record, which is the end of the directory.
size_t recordOf (const Bytes& data, size_t i, size_t t)
{
    return directoryOf (data, i) + 12 + 16 * t;
}

size_t tableEnd (const Bytes& data, size_t i, size_t t)
{
    const auto record = recordOf (data, i, t);
    return be32 (data, record + 8) + (size_t) be32 (data, record + 12);
}

TEST (FontCollection, UsesOnlyFacesWhoseDataIsComplete)
{
    const auto good = collection (kFaces);

    // Tries every length short of the whole. Face 0 is listed from 220 bytes on, where its names
    // end, and can be extracted from 225, where its payload ends.
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        const Bytes part (good.begin(), good.begin() + (std::ptrdiff_t) cut);
        const auto listed = list (part);
        for (size_t i = 0; i < kFaces.size(); ++i)
        {
            const bool nameComplete = recordOf (good, i, 2) <= cut && tableEnd (good, i, 0) <= cut;
            const bool allComplete = nameComplete && tableEnd (good, i, 1) <= cut;
            // Looks for the stored index, because incomplete faces are left out and the position
            // in the list may differ from it.
            const bool isListed = std::any_of (listed.begin(), listed.end(),
                                               [i] (const auto& f) { return f.index == (int) i; });
            EXPECT_EQ (isListed, nameComplete) << "face " << i << " cut at " << cut;
            EXPECT_EQ (extract (part, (int) i).getSize() > 0, allComplete) << "face " << i << " cut at " << cut;
        }
    }
}

TEST (FontCollection, SkipsATableOrNameThatClaimsToRunPastTheEnd)
{
    const auto good = collection (kFaces);

    auto longTable = good;
    // One table that is too long makes the extraction of its face fail as a whole, while face 0
    // stays usable.
    set32 (longTable, recordOf (good, 1, 1) + 12, 0x10000000);
    EXPECT_EQ (extract (longTable, 1).getSize(), 0u);
    EXPECT_GT (extract (longTable, 0).getSize(), 0u);

    // The family name record of face 0 claims more bytes than its table holds:
    // that record is skipped, and without a family the face is not listed.
    auto longName = good;
    const auto nameTableAt = be32 (good, recordOf (good, 0, 0) + 8);
    // Skips the 6-byte header and goes 8 bytes into the first record, to the high byte of its
    // length. The length of 20 (0x0014) becomes 0x7F14, or 32532.
    longName[nameTableAt + 6 + 8] = 0x7F;
    const auto faces = list (longName);
    EXPECT_EQ (faces.size(), 2u);
    for (const auto& f : faces)
        EXPECT_NE (f.index, 0);
}
} // namespace
