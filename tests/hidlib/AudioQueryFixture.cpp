#include "AudioQueryFixture.h"

#include <cstdio>
#include <cstring>

void AudioQueryTest::SetUp()
{
    bench::reset();
    bench::resetMachine();
}

void AudioQueryTest::TearDown()
{
    HID_Stop();
    EXPECT_EQ (bench::openRegistryKeys(), 0u) << "a registry key was left open";
    EXPECT_EQ (bench::openFileHandles(), 0u) << "a file was left open";
    bench::reset();
    bench::resetMachine();
}

void AudioQueryTest::installFile (const std::string& relative, const std::string& version)
{
    bench::addFile (bench::inWindowsFolder (relative), bench::fileWithProductVersion (version));
}

std::string AudioQueryTest::vendorBDevice (uint16_t productId)
{
    char text[32];
    std::snprintf (text, sizeof text, "VID_%04X&PID_%04X", unsigned (TEST_VENDOR_B), unsigned (productId));
    return text;
}

std::string AudioQueryTest::instancePrefixOf (const std::string& hidPath)
{
    const size_t second = hidPath.find ('#', hidPath.find ('#') + 1);
    const size_t third = hidPath.find ('#', second + 1);
    const std::string instance = hidPath.substr (second + 1, third - second - 1);
    return instance.substr (0, instance.rfind ('&'));
}

std::string AudioQueryTest::controllerPath (int port)
{
    return bench::interfacePath (port, bench::controllerVendorId(), 0x000E);
}

std::string describe (const GUID& guid)
{
    char text[64];
    std::snprintf (text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned (guid.Data1),
                   unsigned (guid.Data2), unsigned (guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                   guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

bool isZero (const GUID& guid)
{
    static const GUID zero {};
    return std::memcmp (&guid, &zero, sizeof guid) == 0;
}
