#include "UpdateTestFiles.h"

#include <functional>
#include <string>

namespace
{
using updatefile::Failure;
using updatefile::ParseResult;

void putLe32 (std::vector<unsigned char>& file, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[at + static_cast<std::size_t> (i)] = static_cast<unsigned char> (value >> (8 * i));
}

void putTag (std::vector<unsigned char>& file, std::size_t at)
{
    const char tag[] = "VXM-Q4 ";
    std::copy (tag, tag + 7, file.begin() + static_cast<std::ptrdiff_t> (at));
}

// The worked example laid out byte by byte at its absolute offsets.
std::vector<unsigned char> handMadeExample (const std::vector<unsigned char>& data1, const std::vector<unsigned char>& data3)
{
    std::vector<unsigned char> file (270, 0x00);
    file[20] = 0x31;
    file[21] = 0x30;
    file[22] = 0x32;

    putTag (file, 36);
    file[51] = 'Y';
    file[56] = '0', file[57] = '1', file[58] = '0', file[59] = '0';
    putLe32 (file, 68, 100);
    std::copy (data1.begin(), data1.end(), file.begin() + 72);
    const uint16_t crc1 = updfile::referenceCrc16 (data1.data(), data1.size());
    file[172] = static_cast<unsigned char> (crc1);
    file[173] = static_cast<unsigned char> (crc1 >> 8);

    putTag (file, 174);
    file[189] = 'Y';
    file[194] = '0', file[195] = '1', file[196] = '0', file[197] = '0';
    putLe32 (file, 206, 0);
    // 210-211: the CRC of no data, 00 00

    putTag (file, 212);
    file[227] = 'Y';
    file[232] = '0', file[233] = '1', file[234] = '0', file[235] = '0';
    putLe32 (file, 244, 20);
    std::copy (data3.begin(), data3.end(), file.begin() + 248);
    const uint16_t crc3 = updfile::referenceCrc16 (data3.data(), data3.size());
    file[268] = static_cast<unsigned char> (crc3);
    file[269] = static_cast<unsigned char> (crc3 >> 8);
    return file;
}

TEST (UpdateFileParse, WorkedExampleIsValidWithItsSectionTable)
{
    const auto layout = exampleLayout();
    const auto file = handMadeExample (layout.sections[0].data, layout.sections[2].data);
    const auto r = parseExact (file);

    EXPECT_EQ (r.failure, Failure::none);
    EXPECT_TRUE (r.fileValid());
    EXPECT_EQ (r.version, 102);
    EXPECT_EQ (r.payloadSize, 120);
    EXPECT_EQ (r.sectionsRead, 3);
    EXPECT_EQ (r.crcsComputed, 3);
    EXPECT_EQ (r.sectionLength[0], 100u);
    EXPECT_EQ (r.sectionLength[1], 0u);
    EXPECT_EQ (r.sectionLength[2], 20u);
    EXPECT_EQ (r.sectionCrc[0], static_cast<uint16_t> (file[172] | file[173] << 8));
    EXPECT_EQ (r.sectionCrc[1], 0);
    EXPECT_EQ (r.sectionCrc[2], static_cast<uint16_t> (file[268] | file[269] << 8));
    EXPECT_TRUE (r.sectionUpdate[0] && r.sectionUpdate[1] && r.sectionUpdate[2]);
}

TEST (UpdateFileParse, BuilderLaysOutTheWorkedExampleByteForByte)
{
    // The other tests build their files with the builder: it must agree
    // with the format's absolute offsets.
    const auto layout = exampleLayout();
    EXPECT_EQ (updfile::buildUpdateFile (layout), handMadeExample (layout.sections[0].data, layout.sections[2].data));
}

struct Variant
{
    const char* name;
    std::function<void (updfile::FileLayout&)> change;
    Failure failure;
    std::function<void (const ParseResult&)> check;
};

TEST (UpdateFileParse, Variants)
{
    const Variant variants[] = {
        { "empty flagged section with CRC 00 00", [] (auto& s) { s.sections[1].flag = 'Y'; }, Failure::none,
          [] (const ParseResult& r) { EXPECT_TRUE (r.sectionUpdate[1]); EXPECT_EQ (r.sectionCrc[1], 0); } },
        { "lower-case y leaves the section unflagged", [] (auto& s) { s.sections[0].flag = 'y'; }, Failure::none,
          [] (const ParseResult& r) { EXPECT_FALSE (r.sectionUpdate[0]); EXPECT_TRUE (r.sectionUpdate[2]); } },
        { "blank leaves the section unflagged", [] (auto& s) { s.sections[2].flag = ' '; }, Failure::none,
          [] (const ParseResult& r) { EXPECT_FALSE (r.sectionUpdate[2]); EXPECT_TRUE (r.sectionUpdate[0]); } },
        { "unread bytes may hold anything", [] (auto& s) { s.filler = 0xFF; }, Failure::none,
          [] (const ParseResult& r) { EXPECT_EQ (r.payloadSize, 120); } },
        { "trailing bytes count in the payload", [] (auto& s) { s.trailingBytes = 10; }, Failure::none,
          [] (const ParseResult& r) { EXPECT_EQ (r.payloadSize, 130); } },
        { "version bytes 1A0 give 270", [] (auto& s) { s.versionBytes = { '1', 'A', '0' }; }, Failure::none,
          [] (const ParseResult& r) { EXPECT_EQ (r.version, 270); } },
        { "version 001 is the smallest valid one", [] (auto& s) { updfile::setVersion (s, 1); }, Failure::none,
          [] (const ParseResult& r) { EXPECT_EQ (r.version, 1); } },
        { "version 999", [] (auto& s) { updfile::setVersion (s, 999); }, Failure::none,
          [] (const ParseResult& r) { EXPECT_EQ (r.version, 999); } },
        { "version 000 is invalid although every section is sound", [] (auto& s) { updfile::setVersion (s, 0); }, Failure::version,
          [] (const ParseResult& r) { EXPECT_EQ (r.version, 0); EXPECT_EQ (r.payloadSize, 120); EXPECT_EQ (r.crcsComputed, 3); } },
        { "version below zero is invalid", [] (auto& s) { s.versionBytes = { '/', '0', '0' }; }, Failure::version,
          [] (const ParseResult& r) { EXPECT_EQ (r.version, -100); } },
        // The announce carries 12 bits of the version: beyond them the controller
        // would be told another number than the screen shows.
        { "version bytes X95 give 4095, the largest the announce carries", [] (auto& s) { s.versionBytes = { 'X', '9', '5' }; },
          Failure::none, [] (const ParseResult& r) { EXPECT_EQ (r.version, 4095); } },
        { "version bytes X96 give 4096, too large for the announce", [] (auto& s) { s.versionBytes = { 'X', '9', '6' }; },
          Failure::version, [] (const ParseResult& r) { EXPECT_EQ (r.version, 4096); } },
        { "version bytes ~~~ give 8658, too large for the announce", [] (auto& s) { s.versionBytes = { '~', '~', '~' }; },
          Failure::version, [] (const ParseResult& r) { EXPECT_EQ (r.version, 8658); } },
        { "three empty sections: exactly 150 bytes", [] (auto& s) { for (auto& x : s.sections) x.data.clear(); }, Failure::emptyPayload,
          [] (const ParseResult& r) { EXPECT_EQ (r.payloadSize, 0); EXPECT_EQ (r.crcsComputed, 3); } },
        { "tag of section 1 ends in 0x00", [] (auto& s) { s.wrongTagSection = 1; }, Failure::tag,
          [] (const ParseResult& r) { EXPECT_EQ (r.sectionsRead, 0); EXPECT_EQ (r.version, 102); } },
        { "tag of section 2 ends in 0x00", [] (auto& s) { s.wrongTagSection = 2; }, Failure::tag,
          [] (const ParseResult& r) { EXPECT_EQ (r.sectionsRead, 1); EXPECT_EQ (r.crcsComputed, 1); } },
        { "tag of section 3 ends in 0x00", [] (auto& s) { s.wrongTagSection = 3; }, Failure::tag,
          [] (const ParseResult& r) { EXPECT_EQ (r.sectionsRead, 2); EXPECT_EQ (r.payloadSize, 0); } },
        { "wrong CRC in section 1", [] (auto& s) { s.wrongCrcSection = 1; }, Failure::crc,
          [] (const ParseResult& r) { EXPECT_EQ (r.crcsComputed, 1); EXPECT_EQ (r.sectionLength[0], 100u); } },
        { "wrong CRC of an empty section", [] (auto& s) { s.wrongCrcSection = 2; }, Failure::crc,
          [] (const ParseResult& r) { EXPECT_EQ (r.crcsComputed, 2); EXPECT_EQ (r.sectionCrc[1], 0); } },
        { "wrong CRC in section 3", [] (auto& s) { s.wrongCrcSection = 3; }, Failure::crc,
          [] (const ParseResult& r) { EXPECT_EQ (r.crcsComputed, 3); EXPECT_EQ (r.payloadSize, 0); } },
        { "section 1's CRC is checked before section 2's tag", [] (auto& s) { s.wrongCrcSection = 1; s.wrongTagSection = 2; }, Failure::crc,
          [] (const ParseResult& r) { EXPECT_EQ (r.sectionsRead, 1); } },
        { "section 1's tag is checked before section 2's CRC", [] (auto& s) { s.wrongTagSection = 1; s.wrongCrcSection = 2; }, Failure::tag,
          [] (const ParseResult& r) { EXPECT_EQ (r.sectionsRead, 0); } },
    };
    for (const auto& v : variants)
    {
        SCOPED_TRACE (v.name);
        auto layout = exampleLayout();
        layout.sections[1].flag = 'N';
        v.change (layout);
        const auto r = parseExact (updfile::buildUpdateFile (layout));
        EXPECT_EQ (updatefile::failureName (r.failure), std::string (updatefile::failureName (v.failure)));
        EXPECT_EQ (r.fileValid(), v.failure == Failure::none);
        EXPECT_TRUE (r.headerRead);
        v.check (r);
    }
}

TEST (UpdateFileParse, ChecksTheExpectedTagNotAFixedOne)
{
    const unsigned char otherModel[7] = { 'V', 'X', 'M', '-', 'Q', '5', ' ' };
    const auto file = updfile::buildUpdateFile (exampleLayout());
    EXPECT_EQ (parseExact (file, otherModel).failure, Failure::tag);
    EXPECT_EQ (parseExact (file).failure, Failure::none);
}

TEST (UpdateFileParse, EveryTruncationIsRejected)
{
    auto layout = exampleLayout();
    const auto whole = updfile::buildUpdateFile (layout);
    ASSERT_TRUE (parseExact (whole).fileValid());
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        SCOPED_TRACE ("cut to " + std::to_string (length) + " bytes");
        const std::vector<unsigned char> cut (whole.begin(), whole.begin() + static_cast<std::ptrdiff_t> (length));
        const auto r = parseExact (cut);
        EXPECT_FALSE (r.fileValid());
        EXPECT_EQ (r.payloadSize, 0);
        if (length < static_cast<std::size_t> (updatefile::kFileHeaderSize))
        {
            EXPECT_EQ (r.failure, Failure::shortHeader);
            EXPECT_FALSE (r.headerRead);
            EXPECT_EQ (r.version, -1);
        }
        else
        {
            EXPECT_EQ (r.failure, Failure::shortSection);
            EXPECT_EQ (r.version, 102);
        }
    }
}

TEST (UpdateFileParse, LengthsPointingPastTheEndAreRejected)
{
    for (int section = 1; section <= 3; ++section)
    {
        auto layout = exampleLayout();
        layout.trailingBytes = 10;
        const std::size_t dataStart = updfile::sectionStart (layout, section) + updatefile::kDataOffset;
        const std::size_t fileSize = updfile::buildUpdateFile (layout).size();
        const auto room = static_cast<uint32_t> (fileSize - dataStart);

        const uint32_t lengths[] = {
            room + 1, // data past the end
            room, // data up to the end, no room for the CRC
            room - 1, // one byte of the CRC
            0xFFFFFFFFu,
            0x80000000u,
            0xFFFFFFFFu - static_cast<uint32_t> (dataStart) + 1, // dataStart + N wraps in 32 bits
        };
        for (const uint32_t length : lengths)
        {
            SCOPED_TRACE ("section " + std::to_string (section) + ", dataLength " + std::to_string (length));
            auto broken = layout;
            broken.sections[static_cast<std::size_t> (section - 1)].lengthField = length;
            const auto r = parseExact (updfile::buildUpdateFile (broken));
            EXPECT_EQ (r.failure, Failure::shortSection);
            EXPECT_EQ (r.sectionsRead, section);
            EXPECT_EQ (r.crcsComputed, section - 1);
            EXPECT_EQ (r.sectionLength[section - 1], length);
        }
    }
}

TEST (UpdateFileParse, BuilderLengthPastEndOptionIsRejected)
{
    for (int section = 1; section <= 3; ++section)
    {
        auto layout = exampleLayout();
        layout.lengthPastEndSection = section;
        EXPECT_EQ (parseExact (updfile::buildUpdateFile (layout)).failure, Failure::shortSection) << "section " << section;
    }
}

TEST (UpdateFileParse, PayloadUpToTheAnnouncedLimit)
{
    updfile::FileLayout layout;
    updfile::setVersion (layout, 102);
    layout.sections[0].data = updfile::patternData (updatefile::kMaxPayloadSize, 7);
    auto file = updfile::buildUpdateFile (layout);
    ASSERT_EQ (file.size(), updatefile::kMaxFileSize);

    const auto atLimit = updatefile::parseUpdateFile (file.data(), file.size(), updatefile::kModelTag);
    EXPECT_TRUE (atLimit.fileValid());
    EXPECT_EQ (atLimit.payloadSize, 0xFFFFFF);

    file.push_back (0x00); // one trailing byte more
    const auto beyond = updatefile::parseUpdateFile (file.data(), file.size(), updatefile::kModelTag);
    EXPECT_EQ (beyond.failure, Failure::tooLarge);
    EXPECT_FALSE (beyond.headerRead);
    EXPECT_EQ (beyond.payloadSize, 0);
}

} // namespace
