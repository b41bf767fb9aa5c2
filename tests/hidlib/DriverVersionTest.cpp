// HID_GetDriverVersion: the installed driver files of the other devices.
#include "AudioQueryFixture.h"

#include <cstring>
#include <vector>

namespace
{
// The paths are relative to the Windows folder, which the fixture or bench::inWindowsFolder puts
// in front.
const char* const kCdc = "System32\\Drivers\\WLXCdc.sys";
const char* const kAudio = "System32\\Drivers\\WLXAudio.sys";
const char* const kMidi = "System32\\Drivers\\ZNRVMidi.sys";
const char* const kWlxAsio = "System32\\WLX-5151_Asio.dll";
const char* const kZqtAsio = "System32\\ZQT-818_Asio.dll";

enum class Windows
{
    w98SecondEdition,
    w2000,
    xp
};

// The numbers are platform, major, minor and build. What matters to the tables below is that
// Windows 2000 asks for the MIDI driver and the other two do not.
void runOn (Windows windows)
{
    bench::WindowsVersion version;
    switch (windows)
    {
        case Windows::w98SecondEdition: version = { 1, 4, 10, 2222, " A ", false }; break;
        case Windows::w2000: version = { 2, 5, 0, 2195, "Service Pack 4", false }; break;
        case Windows::xp: version = { 2, 5, 1, 2600, "Service Pack 3", false }; break;
    }
    bench::setWindowsVersion (version);
}

struct Answer
{
    std::string text;
    int result;
};

// The export's answer, with a buffer full of marks so that an unwritten text shows.
Answer driverVersion (int type)
{
    char text[256];
    std::memset (text, '#', sizeof text);
    const int result = HID_GetDriverVersion (type, text);
    // The terminator is looked for within the 256 bytes before a string is made from them, since
    // std::string would otherwise read on past the array. An unterminated text is recorded as a
    // failure and returned as empty.
    const void* end = std::memchr (text, 0, sizeof text);
    EXPECT_NE (end, nullptr) << "the text is not terminated within its 256 bytes";
    return { end != nullptr ? std::string (text) : std::string(), result };
}

// Null leaves the file missing, so a case must start from a machine without the files of the case
// before.
void installIfGiven (const char* file, const char* version)
{
    if (version != nullptr)
        AudioQueryTest::installFile (file, version);
}

// Versions of the four files of types 1 and 2; null: not installed.
struct WlxCase
{
    Windows windows;
    const char* cdc;
    const char* audio;
    const char* midi;
    const char* asio;
    const char* text;
    int result;
};

const WlxCase kWlxCases[] = {
    { Windows::xp, "1.0.0.3", "1.0.0.3", "1.0.0.3", "1.0.0.3", "1.0.0.3", 1 },
    { Windows::xp, "1.0.0.3", "1.0.0.3", nullptr, "1.0.0.3", "1.0.0.3", 1 },
    { Windows::w98SecondEdition, "1.0.0.3", "1.0.0.3", nullptr, "1.0.0.3", "1.0.0.3", 1 },
    { Windows::w2000, "1.0.0.3", "1.0.0.3", nullptr, "1.0.0.3", "", 0 },
    { Windows::w2000, "1.0.0.3", "1.0.0.3", "0.9", "1.0.0.3", "1.0.0.3", 1 }, // the MIDI driver's own version does not matter
    { Windows::xp, "1.0.0.3", "1.0.0.4", "1.0.0.3", "1.0.0.3", "", 1 },     // installed at two versions
    { Windows::xp, "1.0.0.3", "1.0.0.3", "1.0.0.3", "1.0.0.4", "", 1 },
    { Windows::w2000, "1.0.0.3", "1.0.0.4", "1.0.0.3", "1.0.0.3", "", 1 },
    { Windows::w2000, "1.0.0.3", "1.0.0.4", nullptr, "1.0.0.3", "", 0 },
    { Windows::xp, nullptr, "1.0.0.3", "1.0.0.3", "1.0.0.3", "", 0 },
    { Windows::xp, "1.0.0.3", nullptr, "1.0.0.3", "1.0.0.3", "", 0 },
    { Windows::xp, "1.0.0.3", "1.0.0.3", "1.0.0.3", nullptr, "", 0 },
    { Windows::xp, nullptr, nullptr, nullptr, nullptr, "", 0 },
    { Windows::xp, "1.0", "1.0.0.0", nullptr, "1.0", "", 1 },              // compared as texts
};

struct ZqtCase
{
    Windows windows;
    const char* asio;
    const char* midi;
    const char* text;
    int result;
};

// There is a single version to report, the ASIO driver's, so nothing can disagree. The MIDI
// driver's "1.0" does not appear in any answer; on Windows 2000 its presence decides between the
// first and the third case.
const ZqtCase kZqtCases[] = {
    { Windows::w2000, "2.0.1", nullptr, "", 0 },
    { Windows::xp, "2.0.1", nullptr, "2.0.1", 1 },
    { Windows::w2000, "2.0.1", "1.0", "2.0.1", 1 },
    { Windows::xp, nullptr, "1.0", "", 0 },
    { Windows::w2000, nullptr, "1.0", "", 0 },
};
} // namespace

using DriverVersion = AudioQueryTest;

TEST_F (DriverVersion, TypesOneAndTwoNeedTheirDriverSetAtOneVersion)
{
    for (const int type : { 1, 2 })
        for (const auto& c : kWlxCases)
        {
            // Takes away the files of the previous case; without it a null in the table would not
            // mean "not installed".
            bench::resetMachine();
            runOn (c.windows);
            installIfGiven (kCdc, c.cdc);
            installIfGiven (kAudio, c.audio);
            installIfGiven (kMidi, c.midi);
            installIfGiven (kWlxAsio, c.asio);
            const auto answer = driverVersion (type);
            // The subtraction gives the index from 0 in the table. It works because c is a
            // reference into the array; with a copy it would mean nothing.
            const std::string label = "type " + std::to_string (type) + ", case " + std::to_string (&c - kWlxCases);
            EXPECT_EQ (answer.text, c.text) << label;
            EXPECT_EQ (answer.result, c.result) << label;
        }
}

TEST_F (DriverVersion, TypeThreeNeedsItsAsioDriverAndOnWindows2000TheMidiDriver)
{
    for (const auto& c : kZqtCases)
    {
        bench::resetMachine();
        runOn (c.windows);
        installIfGiven (kZqtAsio, c.asio);
        installIfGiven (kMidi, c.midi);
        // The other device's files answer nothing for type 3.
        installFile (kWlxAsio, "9.9");
        const auto answer = driverVersion (3);
        const std::string label = "case " + std::to_string (&c - kZqtCases);
        EXPECT_EQ (answer.text, c.text) << label;
        EXPECT_EQ (answer.result, c.result) << label;
    }
}

TEST_F (DriverVersion, OtherTypesGiveAnEmptyTextAndZero)
{
    for (const char* file : { kCdc, kAudio, kMidi, kWlxAsio, kZqtAsio })
        installFile (file, "1.0");
    // With all five files present type 1 has an answer, so the empty answers below are due to the
    // type. Types 4, 9, 15 and 16 have a firmware revision to ask for, but no driver version.
    ASSERT_EQ (driverVersion (1).result, 1);
    for (const int type : { -1, 0, 4, 5, 9, 15, 16, 1000 })
    {
        const auto answer = driverVersion (type);
        EXPECT_EQ (answer.text, "") << type;
        EXPECT_EQ (answer.result, 0) << type;
    }
}

TEST_F (DriverVersion, ResourcesWithOnlyTheCodePageZeroBlockAreRead)
{
    runOn (Windows::xp);
    // A version resource names its text blocks by language and code page, four hex digits each, so
    // "04090000" is language 0409 with code page zero.
    bench::addFile (bench::inWindowsFolder (kZqtAsio), bench::fileWithProductVersion ("3.1.4", "04090000"));
    EXPECT_EQ (driverVersion (3).text, "3.1.4");

    // The MIDI driver is left out because Windows XP does not need it for type 1. All three files
    // must be read through the same kind of block for their versions to agree.
    for (const char* file : { kCdc, kAudio, kWlxAsio })
        bench::addFile (bench::inWindowsFolder (file), bench::fileWithProductVersion ("1.2", "04090000"));
    const auto answer = driverVersion (1);
    EXPECT_EQ (answer.text, "1.2");
    EXPECT_EQ (answer.result, 1);
}

TEST_F (DriverVersion, FilesAreLookedForInTheWindowsFolder)
{
    runOn (Windows::xp);
    bench::setWindowsFolder ("D:\\WINNT");
    // This copy lies outside the Windows folder set above and must not be found.
    bench::addFile ("C:\\WINDOWS\\System32\\ZQT-818_Asio.dll", bench::fileWithProductVersion ("1.0"));
    EXPECT_EQ (driverVersion (3).result, 0);
    // The path is written in lower case throughout, so the search also has to find it regardless
    // of case.
    bench::addFile ("d:\\winnt\\system32\\zqt-818_asio.dll", bench::fileWithProductVersion ("2.0"));
    EXPECT_EQ (driverVersion (3).text, "2.0");

    // A folder that cannot be read finds nothing.
    bench::setWindowsFolder ("");
    const auto answer = driverVersion (3);
    EXPECT_EQ (answer.text, "");
    EXPECT_EQ (answer.result, 0);
}

TEST_F (DriverVersion, AnOverlongWindowsFolderFindsNothing)
{
    runOn (Windows::xp);
    const std::string folder = "C:\\" + std::string (300, 'w');
    bench::setWindowsFolder (folder);
    // The folder has 303 characters, more than the 260 of MAX_PATH. The file does exist under it,
    // so the empty answer comes from the folder's length and not from a missing driver.
    bench::addFile (folder + "\\System32\\ZQT-818_Asio.dll", bench::fileWithProductVersion ("2.0"));
    const auto answer = driverVersion (3);
    EXPECT_EQ (answer.text, "");
    EXPECT_EQ (answer.result, 0);
}

TEST_F (DriverVersion, OverlongVersionsAreCutToTheBuffer)
{
    runOn (Windows::xp);
    // 255 ones and 8 more characters make 263. A 256-byte buffer keeps 255 and the terminator, so
    // the cut falls exactly behind the last one.
    const std::string overlong = std::string (255, '1') + ".2.3.4.5";
    for (const char* file : { kCdc, kAudio, kWlxAsio, kZqtAsio })
        installFile (file, overlong);
    // Type 1 compares several files before it answers and type 3 reads one, so both ways to the
    // caller's buffer are tried.
    for (const int type : { 1, 3 })
    {
        // Exactly the buffer the interface gives, and marks behind it that must stay.
        std::vector<char> storage (256 + 64, '#');
        const int result = HID_GetDriverVersion (type, storage.data());
        EXPECT_EQ (result, 1) << type;
        EXPECT_EQ (std::string (storage.data()), std::string (255, '1')) << type;
        EXPECT_EQ (std::string (storage.begin() + 256, storage.end()), std::string (64, '#')) << type;
    }
    // Under the address sanitizer: a buffer of exactly 256 bytes on its own.
    auto exact = std::make_unique<char[]> (256);
    EXPECT_EQ (HID_GetDriverVersion (3, exact.get()), 1);
    EXPECT_EQ (std::strlen (exact.get()), 255u);
}

TEST_F (DriverVersion, NoTextBufferGivesZero)
{
    // The ASIO driver is there, so the zero is not due to a missing file.
    installFile (kZqtAsio, "2.0");
    EXPECT_EQ (HID_GetDriverVersion (3, nullptr), 0);
}
