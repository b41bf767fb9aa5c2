// HID_GetDirectSoundGUID and the audio association that a refresh runs.
#include "AudioQueryFixture.h"

#include "BoundedText.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using bench::RegistryRoot;

// The five device GUIDs differ in their first field alone, so a mix-up of two devices shows at
// once in a failure message.
const GUID kGuidA = { 0xA0A0A0A0, 0x1111, 0x2222, { 1, 2, 3, 4, 5, 6, 7, 8 } };
const GUID kGuidB = { 0xB0B0B0B0, 0x1111, 0x2222, { 1, 2, 3, 4, 5, 6, 7, 8 } };
const GUID kGuidC = { 0xC0C0C0C0, 0x1111, 0x2222, { 1, 2, 3, 4, 5, 6, 7, 8 } };
const GUID kGuidD = { 0xD0D0D0D0, 0x1111, 0x2222, { 1, 2, 3, 4, 5, 6, 7, 8 } };
const GUID kGuidE = { 0xE0E0E0E0, 0x1111, 0x2222, { 1, 2, 3, 4, 5, 6, 7, 8 } };
// No expectation uses this value. It is put into the outputs before a call, so an output that the
// call leaves alone shows as marks and cannot pass for a zeroed GUID.
const GUID kMarked = { 0x5A5A5A5A, 0x5A5A, 0x5A5A, { 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A } };

// The waveOut path carries mi_00 and an instance ending in 0000, while the registry key carries
// MI_08 and an instance ending in 0008. The two must keep the same middle part, 1a2b3c4d, in
// whatever case, or the tests that expect an association lose their paired node.
const char* const kInstance = "7&1a2b3c4d&0&0000";
const char* const kPairedNode = "SYSTEM\\CurrentControlSet\\Enum\\USB\\%s&MI_08\\7&1A2B3C4D&0&0008";

// Widens char by char without decoding, which is right for ASCII text only.
std::u16string wide (const std::string& text) { return std::u16string (text.begin(), text.end()); }

// Changes only A to Z and does not depend on the locale; digits and separators stay as they are.
std::string lowerCase (std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char (c - 'A' + 'a');
    return text;
}

// A waveOut device of a composite device's audio interface.
bench::WaveOutDevice waveOutOf (const std::string& name, uint16_t productId)
{
    const std::string path = "\\\\?\\usb#" + lowerCase (AudioQueryTest::vendorBDevice (productId)) + "&mi_00#"
                             + kInstance + "#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global";
    return { name, wide (path) };
}

// The product is part of the key, so nodes of products 0140, 0141 and 0143 can be set up apart
// from one another.
std::string pairedNodeKey (uint16_t productId)
{
    char key[160];
    std::snprintf (key, sizeof key, kPairedNode, AudioQueryTest::vendorBDevice (productId).c_str());
    return key;
}

struct Association
{
    int repeat;
    GUID guid1;
    GUID guid2;
};

// Both GUIDs start as kMarked, so the caller can tell "written as zero" from "not written".
Association associationOf (unsigned hidNo)
{
    Association result { -7, kMarked, kMarked };
    result.repeat = HID_GetDirectSoundGUID (hidNo, &result.guid1, &result.guid2);
    return result;
}

// GUIDs are compared through their described text, which makes a failure readable. The checks are
// EXPECTs, so one wrong value does not hide the other two.
void expectAssociation (unsigned hidNo, int repeat, const GUID& guid1, const GUID& guid2, const std::string& label)
{
    const auto found = associationOf (hidNo);
    EXPECT_EQ (found.repeat, repeat) << label;
    EXPECT_EQ (describe (found.guid1), describe (guid1)) << label;
    EXPECT_EQ (describe (found.guid2), describe (guid2)) << label;
}
} // namespace

class DirectSoundQuery : public AudioQueryTest
{
protected:
    // The paired node of product 0140's audio interface gives `prefix`;
    // waveOut devices "WLX Audio" and "WLX Audio 2" are two outputs of it.
    void installAudioDevice (const std::string& prefix, uint16_t productId = 0x0140)
    {
        bench::setRegistryText (RegistryRoot::localMachine, pairedNodeKey (productId), "ParentIdPrefix", prefix);
        // An unrelated device comes first in the waveOut list, so a lookup that took the first
        // device whatever its name would miss the controller's audio interface.
        bench::addWaveOutDevice ({ "Speakers", wide ("\\\\?\\hdaudio#func_01&ven_10ec#4&1&0&0001#{6994ad04}\\front") });
        bench::addWaveOutDevice (waveOutOf ("WLX Audio", productId));
        bench::addWaveOutDevice (waveOutOf ("WLX Audio 2", productId));
    }

    // The driver file name is the same for all devices added here; what tells them apart is the
    // GUID and the description, which is matched against the waveOut names.
    static void addDirectSound (const GUID& guid, const std::string& description)
    {
        bench::addDirectSoundDevice ({ guid, description, "wlxaudio.sys" });
    }
};

TEST_F (DirectSoundQuery, NumbersAboveTheTableGiveZeroAndZeroedGuids)
{
    ASSERT_TRUE (bench::plugController (1));
    installAudioDevice (instancePrefixOf (controllerPath (1)));
    addDirectSound (kGuidA, "WLX Audio");
    // Shows that this machine does associate number 0, so the zeros expected below come from the
    // numbers asked for and not from an incomplete setup.
    ASSERT_EQ (describe (associationOf (0).guid1), describe (kGuidA));
    // 128 is taken as the first number past the table, and 0xFFFFFFFF is what -1 becomes as an
    // unsigned number. The marks from associationOf must be replaced by zeros even for these.
    for (const unsigned n : { 128u, 129u, 100000u, 0xFFFFFFFFu })
        expectAssociation (n, 0, GUID {}, GUID {}, std::to_string (n));
    // Within the table but without an entry.
    expectAssociation (1, 0, GUID {}, GUID {}, "no entry 1");
    // Null pointers are allowed.
    EXPECT_EQ (HID_GetDirectSoundGUID (128, nullptr, nullptr), 0);
}

TEST_F (DirectSoundQuery, AssociationFillsBothGuidsAndTheRepeatFlag)
{
    struct Run
    {
        const char* label;
        std::vector<bench::DirectSoundDevice> devices;
        int repeat;
        GUID guid1;
        GUID guid2;
    };
    // guid1 is the first matching device and guid2 the first one with the other output's
    // description. The flag is 1 when a further device with a GUID repeats a description already
    // taken. In the third run A becomes guid1, B has A's description and sets the flag, and C
    // becomes guid2; B's GUID is not reported. The list order decides which output is guid1, as
    // the run that starts with C shows.
    const Run runs[] = {
        { "one device", { { kGuidA, "WLX Audio", "" } }, 0, kGuidA, GUID {} },
        { "two outputs", { { kGuidA, "WLX Audio", "" }, { kGuidC, "WLX Audio 2", "" } }, 0, kGuidA, kGuidC },
        { "a second device with the first one's description",
          { { kGuidA, "WLX Audio", "" }, { kGuidB, "WLX Audio", "" }, { kGuidC, "WLX Audio 2", "" } }, 1, kGuidA, kGuidC },
        { "a second device with the second one's description",
          { { kGuidA, "WLX Audio", "" }, { kGuidC, "WLX Audio 2", "" }, { kGuidE, "WLX Audio 2", "" } }, 1, kGuidA, kGuidC },
        { "the second output first",
          { { kGuidC, "WLX Audio 2", "" }, { kGuidA, "WLX Audio", "" }, { kGuidB, "WLX Audio 2", "" } }, 1, kGuidC, kGuidA },
        { "a device without a GUID is passed over",
          { { kGuidA, "WLX Audio", "" }, { std::nullopt, "WLX Audio", "" }, { std::nullopt, "WLX Audio 2", "" } },
          0, kGuidA, GUID {} },
        { "devices of other outputs do not count",
          { { kGuidD, "Speakers", "" }, { kGuidA, "WLX Audio", "" }, { kGuidB, "Headphones", "" } }, 0, kGuidA, GUID {} },
    };
    for (const auto& run : runs)
    {
        // Both resets are needed before each run, as sound devices left from the run before would
        // be counted as repeats. The controller is then plugged again, and its path gives the
        // prefix.
        bench::reset();
        bench::resetMachine();
        ASSERT_TRUE (bench::plugController (1));
        installAudioDevice (instancePrefixOf (controllerPath (1)));
        // The primary driver comes first, without a GUID, and names an output too.
        bench::setPrimarySoundDriverName ("WLX Audio 2");
        for (const auto& device : run.devices)
            bench::addDirectSoundDevice (device);
        // The primary driver named above has no GUID and must neither fill guid2 nor set the flag,
        // although its name matches the second output.
        expectAssociation (0, run.repeat, run.guid1, run.guid2, run.label);
    }
}

TEST_F (DirectSoundQuery, TheDeviceGoesToTheEntriesWhosePathsCarryThePrefix)
{
    ASSERT_TRUE (bench::plugController (1));
    ASSERT_TRUE (bench::plugController (2));
    ASSERT_TRUE (bench::plugController (3));
    // The prefix of port 2's instance.
    installAudioDevice (instancePrefixOf (controllerPath (2)));
    addDirectSound (kGuidA, "WLX Audio");
    addDirectSound (kGuidC, "WLX Audio 2");
    // HID numbers start at 0 and ports at 1, so port 2 is number 1 here. Its prefix must not reach
    // its neighbours.
    expectAssociation (0, 0, GUID {}, GUID {}, "port 1");
    expectAssociation (1, 0, kGuidA, kGuidC, "port 2");
    expectAssociation (2, 0, GUID {}, GUID {}, "port 3");

    // A prefix that every controller's path carries.
    bench::setRegistryText (RegistryRoot::localMachine, pairedNodeKey (0x0140), "ParentIdPrefix", "7&");
    // No refresh is asked for after the registry change; the next query already sees the new
    // prefix. Three controllers share one pair of GUIDs and the flag stays 0, because it speaks of
    // repeated sound devices and not of repeated controllers.
    for (const unsigned n : { 0u, 1u, 2u })
        expectAssociation (n, 0, kGuidA, kGuidC, "common prefix, HID number " + std::to_string (n));
}

TEST_F (DirectSoundQuery, TheOtherProductsAudioInterfaceAssociatesToo)
{
    ASSERT_TRUE (bench::plugController (1));
    installAudioDevice (instancePrefixOf (controllerPath (1)), 0x0143);
    addDirectSound (kGuidA, "WLX Audio");
    expectAssociation (0, 0, kGuidA, GUID {}, "product 0143");

    // A product the association does not know.
    bench::resetMachine();
    // The registry key and the waveOut paths agree with each other for 0141 just as they did for
    // 0143, so the product number alone makes the difference.
    installAudioDevice (instancePrefixOf (controllerPath (1)), 0x0141);
    addDirectSound (kGuidA, "WLX Audio");
    expectAssociation (0, 0, GUID {}, GUID {}, "product 0141");
}

TEST_F (DirectSoundQuery, OnlyTheFirstWaveOutDeviceOfTheNameIsExamined)
{
    ASSERT_TRUE (bench::plugController (1));
    bench::setRegistryText (RegistryRoot::localMachine, pairedNodeKey (0x0140), "ParentIdPrefix",
                            instancePrefixOf (controllerPath (1)));
    struct Case
    {
        const char* label;
        bench::WaveOutDevice first;
        bool associated;
    };
    // In the first three cases the device added second is the right one, so a search that went on
    // past the first match of the name would find it and fail the test. The third path stops after
    // mi_00 and has no instance from which to reach a paired node. In the last case the same
    // device is listed twice, yet the flag stays 0, since waveOut devices are not what it counts.
    const Case cases[] = {
        { "first without an interface path", { "WLX Audio", std::nullopt }, false },
        { "first of another device", { "WLX Audio", wide ("\\\\?\\usb#vid_0000&pid_0000#1&2&3#{x}") }, false },
        { "first of no paired node", { "WLX Audio", wide ("\\\\?\\usb#vid_1ce8&pid_0140&mi_00") }, false },
        { "the first is the right one", waveOutOf ("WLX Audio", 0x0140), true },
    };
    for (const auto& c : cases)
    {
        // This takes away the audio devices but leaves the controller plugged, which is why
        // plugController is not repeated in the loop. The registry value is set again afterwards.
        bench::resetMachine();
        bench::setRegistryText (RegistryRoot::localMachine, pairedNodeKey (0x0140), "ParentIdPrefix",
                                instancePrefixOf (controllerPath (1)));
        bench::addWaveOutDevice (c.first);
        bench::addWaveOutDevice (waveOutOf ("WLX Audio", 0x0140));
        addDirectSound (kGuidA, "WLX Audio");
        expectAssociation (0, 0, c.associated ? kGuidA : GUID {}, GUID {}, c.label);
    }
}

TEST_F (DirectSoundQuery, ProductNamesAreComparedWhole)
{
    ASSERT_TRUE (bench::plugController (1));
    bench::setRegistryText (RegistryRoot::localMachine, pairedNodeKey (0x0140), "ParentIdPrefix",
                            instancePrefixOf (controllerPath (1)));
    // waveOut product names hold 31 characters; DirectSound descriptions are not cut.
    const std::string longName = "WLX Audio Output 1/2 (Line Outs A+B)";
    bench::addWaveOutDevice (waveOutOf (longName, 0x0140));
    bench::addWaveOutDevice (waveOutOf ("wlx audio", 0x0140));
    // A's description is the whole name and differs from the cut one. B differs from "wlx audio"
    // in case only. C is longer than the largest buffer tried in the BoundedText test below, so it
    // also checks that an overlong description does no harm to the comparison.
    addDirectSound (kGuidA, longName);
    addDirectSound (kGuidB, "WLX Audio");
    addDirectSound (kGuidC, std::string (1500, 'W'));
    expectAssociation (0, 0, GUID {}, GUID {}, "neither a cut name nor another case matches");

    // Exactly the 31 characters that remain of the waveOut name. A, B and C are still listed
    // before it and must go on being passed over, so D becomes guid1.
    addDirectSound (kGuidD, longName.substr (0, 31));
    expectAssociation (0, 0, kGuidD, GUID {}, "the name as the caps give it");
}

TEST_F (DirectSoundQuery, AssociationRunsOnlyOnNtFiveAndLater)
{
    ASSERT_TRUE (bench::plugController (1));
    installAudioDevice (instancePrefixOf (controllerPath (1)));
    addDirectSound (kGuidA, "WLX Audio");
    struct Case
    {
        bench::WindowsVersion version;
        bool associated;
    };
    // The numbers are platform, major, minor and build. Platform 2 is the NT line and 1 the
    // Windows 9x line, so 4.90 on platform 1 is refused, and so is NT 4.0. The last case has the
    // numbers of Windows XP and differs from the second only in the flag that makes the reading
    // fail.
    const Case cases[] = {
        { { 2, 5, 0, 2195, "Service Pack 4", false }, true },
        { { 2, 5, 1, 2600, "", false }, true },
        { { 2, 6, 1, 7601, "Service Pack 1", false }, true },
        { { 2, 4, 0, 1381, "Service Pack 6", false }, false },
        { { 1, 4, 10, 2222, " A ", false }, false },
        { { 1, 4, 90, 3000, " ", false }, false },
        { { 2, 5, 1, 2600, "", true }, false }, // the version cannot be read
    };
    for (const auto& c : cases)
    {
        // Nothing but the version changes between cases, so the association must be worked out
        // anew at each query: the fourth case has to lose the GUID that the third one had.
        bench::setWindowsVersion (c.version);
        expectAssociation (0, 0, c.associated ? kGuidA : GUID {}, GUID {},
                           "platform " + std::to_string (c.version.platformId) + " " + std::to_string (c.version.major)
                               + "." + std::to_string (c.version.minor));
    }
}

TEST_F (DirectSoundQuery, EachRebuildClearsWhatTheMachineNoLongerGives)
{
    ASSERT_TRUE (bench::plugController (1));
    installAudioDevice (instancePrefixOf (controllerPath (1)));
    addDirectSound (kGuidA, "WLX Audio");
    addDirectSound (kGuidB, "WLX Audio");
    addDirectSound (kGuidC, "WLX Audio 2");
    // The setup makes the flag and both GUIDs nonzero at first, so any of the three left over from
    // this query would show in the next one.
    expectAssociation (0, 1, kGuidA, kGuidC, "associated");

    bench::resetMachine();
    expectAssociation (0, 0, GUID {}, GUID {}, "after the audio devices left");
}

TEST_F (DirectSoundQuery, WithoutGuid1NothingIsCopiedButTheRepeatFlagIsReturned)
{
    ASSERT_TRUE (bench::plugController (1));
    installAudioDevice (instancePrefixOf (controllerPath (1)));
    addDirectSound (kGuidA, "WLX Audio");
    addDirectSound (kGuidB, "WLX Audio");
    addDirectSound (kGuidC, "WLX Audio 2");

    // The machine does have a device for guid2, namely C, so a zero here means that the copy was
    // left out and not that nothing was found.
    GUID guid2 = kMarked;
    EXPECT_EQ (HID_GetDirectSoundGUID (0, nullptr, &guid2), 1);
    EXPECT_EQ (describe (guid2), describe (GUID {})) << "guid2 is zeroed, and not filled without guid1";

    // The other way round, a null guid2 does not keep guid1 from being filled. The flag is 1 both
    // times because B repeats A's description.
    GUID guid1 = kMarked;
    EXPECT_EQ (HID_GetDirectSoundGUID (0, &guid1, nullptr), 1);
    EXPECT_EQ (describe (guid1), describe (kGuidA));
}

TEST_F (DirectSoundQuery, RunningRefreshesPassOverVanishedEntries)
{
    ASSERT_TRUE (bench::plugController (1));
    ASSERT_TRUE (bench::plugController (2));
    // Every controller's path carries this prefix.
    installAudioDevice ("7&");
    addDirectSound (kGuidA, "WLX Audio");
    // The earlier tests query without starting the library. Here it runs, so entries outlast the
    // devices they were made for, and the refresh has to cope with them.
    HID_Start();
    expectAssociation (0, 0, kGuidA, GUID {}, "port 1 while running");
    expectAssociation (1, 0, kGuidA, GUID {}, "port 2 while running");

    // Both leave and a third comes: it takes HID number 0, and number 1 keeps
    // port 2's path with no device type.
    ASSERT_TRUE (bench::unplug (1));
    ASSERT_TRUE (bench::unplug (2));
    ASSERT_TRUE (bench::plugController (3));
    expectAssociation (0, 0, kGuidA, GUID {}, "port 3 in number 0");
    EXPECT_EQ (HID_GetDeviceType (1), -1);
    // The path kept in number 1 still carries the prefix "7&", so a match by path alone would give
    // it A. The missing device type, shown by the -1 above, must keep it out.
    expectAssociation (1, 0, GUID {}, GUID {}, "vanished port 2");
    HID_Stop();
}

TEST (BoundedText, LongTextsAreCutAndTerminatedWithinTheirBuffer)
{
    // Buffers of exactly the sizes the library gives these texts, each on its
    // own, so that the address sanitizer sees a write past them.
    for (const size_t capacity : { size_t (1024), size_t (256), size_t (1) })
    {
        auto buffer = std::make_unique<char[]> (capacity);
        std::memset (buffer.get(), '#', capacity);
        hidbridge::copyText (buffer.get(), capacity, std::string (1500, 'd'));
        EXPECT_EQ (std::string (buffer.get()), std::string (capacity - 1, 'd')) << capacity;
        // This text fills the buffer exactly, for example 1023 characters and a terminator in 1024
        // bytes, and must arrive whole.
        hidbridge::copyText (buffer.get(), capacity, std::string (capacity - 1, 'e'));
        EXPECT_EQ (std::string (buffer.get()), std::string (capacity - 1, 'e')) << capacity;
    }
    char small[4] = { 'x', 'x', 'x', 'x' };
    hidbridge::copyText (small, sizeof small, "ab");
    EXPECT_EQ (std::string (small), "ab");
    // The literal takes 8 bytes with its final zero. Reading ends at the first zero, so "def" is
    // not part of the text.
    EXPECT_EQ (hidbridge::textWithin ("abc\0def", 8), "abc");
    const char unterminated[3] = { 'a', 'b', 'c' };
    // There is no zero in these three bytes; the given size alone ends the reading.
    EXPECT_EQ (hidbridge::textWithin (unterminated, sizeof unterminated), "abc");
}
