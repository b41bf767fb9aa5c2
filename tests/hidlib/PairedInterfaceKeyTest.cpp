// The registry key of the node paired with a device interface path.
#include "DeviceRegistry.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct KeyCase
{
    const char* path;      // already upper case
    const char* productId;
    const char* key;       // null: no key
};

const KeyCase kKeyCases[] = {
    // A composite device's audio interface: its interface number and the
    // instance's last digit become 8.
    { "\\\\?\\USB#VID_1CE8&PID_0140&MI_00#7&2A1B3C4D&0&0000#{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\GLOBAL",
      "PID_0140", "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1CE8&PID_0140&MI_08\\7&2A1B3C4D&0&0008" },
    { "\\\\?\\USB#VID_1CE8&PID_0143&MI_01#6&11&0&0001#{X}", "PID_0143",
      "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1CE8&PID_0143&MI_08\\6&11&0&0008" },
    // Nothing follows the second "#": the text still ends there.
    { "\\\\?\\USB#VID_1CE8&PID_0140&MI_00#7&1&0&0000#", "PID_0140",
      "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1CE8&PID_0140&MI_08\\7&1&0&0008" },
    // The "#" right behind the product ID: its own last character is replaced.
    { "\\\\?\\USB#VID_1CE8&PID_0140#5&ABC&0&2#{X}", "PID_0140",
      "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1CE8&PID_0148\\5&ABC&0&8" },
    // The "#" before the product ID only turns into a backslash.
    { "\\\\?\\HID#VID_1CE8&PID_0140&MI_00#8&33&0&0000#{X}", "PID_0140",
      "SYSTEM\\CurrentControlSet\\Enum\\HID\\VID_1CE8&PID_0140&MI_08\\8&33&0&0008" },
    // Two "#" in a row: the second replacement falls on the first "#".
    { "\\\\?\\USB#VID_1CE8&PID_0140##REST", "PID_0140",
      "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1CE8&PID_01488" },
    // The product ID is searched with its case: the path must be upper case.
    { "\\\\?\\usb#vid_1ce8&pid_0140&mi_00#7&2a&0&0000#{x}", "PID_0140", nullptr },
    { "\\\\?\\USB#VID_1CE8&PID_0141&MI_00#7&2A&0&0000#{X}", "PID_0140", nullptr },
    { "\\\\?\\USB#VID_1CE8&PID_0140&MI_00", "PID_0140", nullptr },            // no "#" behind the product ID
    { "\\\\?\\USB#VID_1CE8&PID_0140&MI_00#7&2A&0&0000", "PID_0140", nullptr }, // no second "#"
    { "", "PID_0140", nullptr },
    { "PID_0140#A#", "", nullptr },                                            // no product ID to look for
};
} // namespace

TEST (PairedInterfaceKey, FoundOrMissing)
{
    for (const auto& c : kKeyCases)
    {
        const auto key = hidbridge::pairedInterfaceKey (c.path, c.productId);
        if (c.key == nullptr)
            EXPECT_FALSE (key.has_value()) << c.path << " gave " << key.value_or ("");
        else
            EXPECT_EQ (key.value_or ("(no key)"), c.key) << c.path;
    }
}

TEST (PairedInterfaceKey, ShortPathsKeepWithinTheText)
{
    // The product ID at the very start: the key takes what lies behind the
    // first three characters.
    EXPECT_EQ (hidbridge::pairedInterfaceKey ("PID_0140#A#", "PID_0140").value_or ("(no key)"),
               "SYSTEM\\CurrentControlSet\\Enum_0148\\8");
}

TEST (DevicePathCase, RegistryPathsLoseOnlyTheLowerRange)
{
    EXPECT_EQ (hidbridge::upperCasePath ("\\\\?\\usb#vid_1ce8&pid_0140#7&2a&0&0000#{6994ad04}"),
               "\\\\?\\USB#VID_1CE8&PID_0140#7&2A&0&0000#[6994AD04]");
    // 0x60 to 0x7F are lowered by 0x20; everything else stays, bytes above 0x7F included.
    EXPECT_EQ (hidbridge::upperCasePath (std::string ("`~\x7F\x80\xE9_") + "AZ09"),
               std::string ("@^_\x80\xE9_") + "AZ09");
}

TEST (DevicePathCase, WidePathsAreUpperCasedAndNarrowed)
{
    const std::u16string wide = u"\\\\?\\usb#vid_1ce8&pid_0140#{ab}\u00e9\u0101";
    std::vector<WCHAR> text (wide.begin(), wide.end());
    text.push_back (0);
    // 0xE9 - 0x20 is 0xC9, 0x101 - 0x20 is 0xE1: neither fits in seven bits.
    EXPECT_EQ (hidbridge::upperCaseNarrowPath (text.data(), text.size()), "\\\\?\\USB#VID_1CE8&PID_0140#[AB]??");
    // The length bounds the read even without a terminator.
    EXPECT_EQ (hidbridge::upperCaseNarrowPath (text.data(), 5), "\\\\?\\U");
}
