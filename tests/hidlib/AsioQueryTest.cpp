// HID_GetHIDnoForASIO: from an ASIO channel to the device interface path its
// driver keeps, to the paired node's ParentIdPrefix, to the HID numbers.
#include "AudioQueryFixture.h"

#include <functional>

namespace
{
using bench::RegistryRoot;

const char* const kWlxAsioKey = "SOFTWARE\\WLX-5151 ASIO";
const char* const kZqtAsioKey = "SOFTWARE\\ZQT-818 ASIO";
const char* const kAudioInterfaceClass = "{6994ad04-93ef-11d0-a3cc-00a0c9223196}";

std::string lowerCase (std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char (c - 'A' + 'a');
    return text;
}

// The device interface path of a composite device's audio interface, as an
// ASIO driver keeps it (lower case).
std::string audioInterfacePath (uint16_t productId, const std::string& instance)
{
    return "\\\\?\\usb#" + lowerCase (AudioQueryTest::vendorBDevice (productId)) + "&mi_00#" + instance + "#"
           + kAudioInterfaceClass + "\\global";
}

// The node paired with that path: interface 08, instance digit 8.
std::string pairedNodeKey (uint16_t productId, const std::string& instance)
{
    std::string upper = instance;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char (c - 'a' + 'A');
    upper.back() = '8';
    return "SYSTEM\\CurrentControlSet\\Enum\\USB\\" + AudioQueryTest::vendorBDevice (productId) + "&MI_08\\" + upper;
}
} // namespace

class AsioQuery : public AudioQueryTest
{
protected:
    static constexpr const char* kInstance = "7&1a2b3c4d&0&0000";

    // The whole chain for `type`'s channel value `valueName`, ending in a
    // prefix that the controller on port 1 carries.
    void installChain (const char* asioKey, uint16_t productId, const std::string& valueName)
    {
        bench::setRegistryText (RegistryRoot::currentUser, asioKey, valueName, audioInterfacePath (productId, kInstance));
        bench::setRegistryText (RegistryRoot::localMachine, pairedNodeKey (productId, kInstance), "ParentIdPrefix",
                                instancePrefixOf (controllerPath (1)));
    }

    // An empty table and a controller plugged in behind it: only a refresh
    // shows the controller.
    void armRefreshProbe()
    {
        bench::unplug (1);
        ASSERT_EQ (HID_GetDeviceCount(), 0);
        ASSERT_TRUE (bench::plugController (1));
        ASSERT_EQ (HID_GetDeviceType (0), -1);
    }

    static bool tableWasRefreshed() { return HID_GetDeviceType (0) == 16; }
};

TEST_F (AsioQuery, TypesOtherThanOneAndThreeGiveMinusOneAtOnce)
{
    installChain (kWlxAsioKey, 0x0140, "0");
    installChain (kZqtAsioKey, 0x0143, "0");
    for (const int type : { 2, 0, -1, 4, 16 })
    {
        armRefreshProbe();
        const size_t opensBefore = bench::registryKeysOpened();
        EXPECT_EQ (HID_GetHIDnoForASIO (type, 0), -1) << type;
        EXPECT_FALSE (tableWasRefreshed()) << "type " << type << " ran the query";
        EXPECT_EQ (bench::registryKeysOpened(), opensBefore) << "type " << type << " read the registry";
    }
}

TEST_F (AsioQuery, TheWholeChainRunsAndFindsNoDeviceOfTheType)
{
    installChain (kWlxAsioKey, 0x0140, "2");
    // The prefix is in the controller's path, but the controller is of type 16.
    ASSERT_NE (controllerPath (1).find (instancePrefixOf (controllerPath (1))), std::string::npos);
    for (const unsigned channel : { 4u, 5u })
    {
        armRefreshProbe();
        const size_t opensBefore = bench::registryKeysOpened();
        EXPECT_EQ (HID_GetHIDnoForASIO (1, channel), -1) << channel;
        // SOFTWARE, the driver's key, the paired node.
        EXPECT_EQ (bench::registryKeysOpened() - opensBefore, 3u) << channel;
        EXPECT_TRUE (tableWasRefreshed()) << "channel " << channel << " stopped before the refresh";
    }
    // Channel 6 is pair 3, which the driver does not list.
    armRefreshProbe();
    EXPECT_EQ (HID_GetHIDnoForASIO (1, 6), -1);
    EXPECT_FALSE (tableWasRefreshed());
    // Type 3 has its own key.
    armRefreshProbe();
    EXPECT_EQ (HID_GetHIDnoForASIO (3, 4), -1);
    EXPECT_FALSE (tableWasRefreshed());
}

TEST_F (AsioQuery, TypeThreeReadsItsOwnDriversTable)
{
    installChain (kZqtAsioKey, 0x0143, "0");
    armRefreshProbe();
    EXPECT_EQ (HID_GetHIDnoForASIO (3, 1), -1);
    EXPECT_TRUE (tableWasRefreshed());

    // Its table names a device of the other product: no paired key.
    bench::resetMachine();
    bench::setRegistryText (RegistryRoot::currentUser, kZqtAsioKey, "0", audioInterfacePath (0x0140, kInstance));
    bench::setRegistryText (RegistryRoot::localMachine, pairedNodeKey (0x0140, kInstance), "ParentIdPrefix", "7&");
    armRefreshProbe();
    EXPECT_EQ (HID_GetHIDnoForASIO (3, 1), -1);
    EXPECT_FALSE (tableWasRefreshed());
}

TEST_F (AsioQuery, TheChannelPairIsNamedInDecimal)
{
    installChain (kWlxAsioKey, 0x0140, "2147483647");
    armRefreshProbe();
    EXPECT_EQ (HID_GetHIDnoForASIO (1, 0xFFFFFFFFu), -1);
    EXPECT_TRUE (tableWasRefreshed());

    installChain (kWlxAsioKey, 0x0140, "12");
    armRefreshProbe();
    EXPECT_EQ (HID_GetHIDnoForASIO (1, 25), -1);
    EXPECT_TRUE (tableWasRefreshed());
}

TEST_F (AsioQuery, EachMissingLinkEndsTheQueryBeforeTheRefresh)
{
    const std::string prefix = instancePrefixOf (controllerPath (1));
    const std::string pathValue = audioInterfacePath (0x0140, kInstance);
    const std::string nodeKey = pairedNodeKey (0x0140, kInstance);
    struct Link
    {
        const char* label;
        std::function<void()> install;
    };
    const Link brokenChains[] = {
        { "no ASIO key", [&] { bench::setRegistryText (RegistryRoot::localMachine, nodeKey, "ParentIdPrefix", prefix); } },
        { "the key under HKEY_LOCAL_MACHINE instead",
          [&]
          {
              bench::setRegistryText (RegistryRoot::localMachine, kWlxAsioKey, "0", pathValue);
              bench::setRegistryText (RegistryRoot::localMachine, nodeKey, "ParentIdPrefix", prefix);
          } },
        { "no value for the channel pair",
          [&]
          {
              bench::setRegistryText (RegistryRoot::currentUser, kWlxAsioKey, "1", pathValue);
              bench::setRegistryText (RegistryRoot::localMachine, nodeKey, "ParentIdPrefix", prefix);
          } },
        { "an empty path",
          [&]
          {
              bench::setRegistryText (RegistryRoot::currentUser, kWlxAsioKey, "0", "");
              bench::setRegistryText (RegistryRoot::localMachine, nodeKey, "ParentIdPrefix", prefix);
          } },
        { "a number instead of a path",
          [&]
          {
              bench::setRegistryNumber (RegistryRoot::currentUser, kWlxAsioKey, "0", 0x30);
              bench::setRegistryText (RegistryRoot::localMachine, nodeKey, "ParentIdPrefix", prefix);
          } },
        { "the path stored as binary data",
          [&]
          {
              bench::setRegistryData (RegistryRoot::currentUser, kWlxAsioKey, "0", REG_BINARY,
                                      std::vector<unsigned char> (pathValue.begin(), pathValue.end()));
              bench::setRegistryText (RegistryRoot::localMachine, nodeKey, "ParentIdPrefix", prefix);
          } },
        { "a path longer than 259 characters",
          [&]
          {
              bench::setRegistryText (RegistryRoot::currentUser, kWlxAsioKey, "0", pathValue + std::string (260, 'x'));
              bench::setRegistryText (RegistryRoot::localMachine, nodeKey, "ParentIdPrefix", prefix);
          } },
        { "a path of another product",
          [&]
          {
              bench::setRegistryText (RegistryRoot::currentUser, kWlxAsioKey, "0", audioInterfacePath (0x0141, kInstance));
              bench::setRegistryText (RegistryRoot::localMachine, pairedNodeKey (0x0141, kInstance), "ParentIdPrefix",
                                      prefix);
          } },
        { "a path without its instance part",
          [&]
          {
              bench::setRegistryText (RegistryRoot::currentUser, kWlxAsioKey, "0",
                                      "\\\\?\\usb#" + lowerCase (vendorBDevice (0x0140)) + "&mi_00#7&1a2b3c4d&0&0000");
              bench::setRegistryText (RegistryRoot::localMachine, nodeKey, "ParentIdPrefix", prefix);
          } },
        { "no paired node",
          [&] { bench::setRegistryText (RegistryRoot::currentUser, kWlxAsioKey, "0", pathValue); } },
        { "no ParentIdPrefix",
          [&]
          {
              bench::setRegistryText (RegistryRoot::currentUser, kWlxAsioKey, "0", pathValue);
              bench::setRegistryText (RegistryRoot::localMachine, nodeKey, "Driver", prefix);
          } },
        { "an empty ParentIdPrefix",
          [&]
          {
              bench::setRegistryText (RegistryRoot::currentUser, kWlxAsioKey, "0", pathValue);
              bench::setRegistryText (RegistryRoot::localMachine, nodeKey, "ParentIdPrefix", "");
          } },
    };
    for (const auto& link : brokenChains)
    {
        bench::resetMachine();
        link.install();
        armRefreshProbe();
        EXPECT_EQ (HID_GetHIDnoForASIO (1, 0), -1) << link.label;
        EXPECT_FALSE (tableWasRefreshed()) << link.label;
        EXPECT_EQ (bench::openRegistryKeys(), 0u) << link.label;
    }

    // And the complete chain does reach the refresh.
    bench::resetMachine();
    bench::setRegistryText (RegistryRoot::currentUser, kWlxAsioKey, "0", pathValue);
    bench::setRegistryText (RegistryRoot::localMachine, nodeKey, "ParentIdPrefix", prefix);
    armRefreshProbe();
    EXPECT_EQ (HID_GetHIDnoForASIO (1, 0), -1);
    EXPECT_TRUE (tableWasRefreshed());
}
