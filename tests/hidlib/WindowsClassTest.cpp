// The Windows version classes of the driver queries, and which systems run
// the audio association.
#include "WindowsVersion.h"

#include "bench/Machine.h"

#include <gtest/gtest.h>

namespace
{
struct VersionCase
{
    uint32_t platform;
    uint32_t major;
    uint32_t minor;
    const char* service;
    bool queryFails;
    int windowsClass;
    bool runsAudioAssociation;
};

// Platforms: 0 Win32s, 1 the 9x family, 2 the NT family.
const VersionCase kVersionCases[] = {
    { 2, 5, 1, "Service Pack 3", true, 1, false }, // the query fails
    { 0, 3, 10, "", false, 0, false },
    { 0, 5, 1, "", false, 0, false },
    { 1, 3, 95, "", false, 0, false },
    { 1, 4, 0, "", false, 0, false },
    { 1, 4, 0, " A", false, 0, false },
    { 1, 4, 10, " A ", false, 2, false },
    { 1, 4, 10, " A", false, 2, false },
    { 1, 4, 10, "A", false, 0, false },
    { 1, 4, 10, "BA", false, 0, false },
    { 1, 4, 10, " B", false, 0, false },
    { 1, 4, 10, "", false, 0, false },
    { 1, 4, 90, " ", false, 3, false },
    { 1, 4, 3, "", false, 1, false },
    { 1, 5, 0, "", false, 1, false },
    { 2, 3, 51, "", false, 0, false },
    { 2, 4, 0, "Service Pack 6", false, 0, false },
    { 2, 5, 0, "Service Pack 4", false, 4, true },
    { 2, 5, 1, "", false, 5, true },
    { 2, 5, 2, "", false, 1, true },
    { 2, 6, 1, "Service Pack 1", false, 1, true },
    { 2, 10, 0, "", false, 1, true },
    { 3, 5, 1, "", false, 1, false },
    { 7, 0, 0, "", false, 1, false },
};
} // namespace

TEST (WindowsClass, EachPlatformAndVersionGivesItsClass)
{
    for (const auto& c : kVersionCases)
    {
        bench::WindowsVersion version;
        version.platformId = c.platform;
        version.major = c.major;
        version.minor = c.minor;
        version.service = c.service;
        version.queryFails = c.queryFails;
        bench::setWindowsVersion (version);
        const std::string label = "platform " + std::to_string (c.platform) + ", " + std::to_string (c.major) + "."
                                  + std::to_string (c.minor) + " \"" + c.service + "\""
                                  + (c.queryFails ? ", query fails" : "");
        EXPECT_EQ (int (hidbridge::classifyWindows()), c.windowsClass) << label;
        EXPECT_EQ (hidbridge::windowsIsNt5OrLater(), c.runsAudioAssociation) << label;
    }
    bench::resetMachine();
}
