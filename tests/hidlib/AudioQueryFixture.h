// A simulated PC emptied before and after each test, and helpers that give it
// driver files, ASIO channel tables and audio devices.
#pragma once

#include "hidbridge.h"

#include "bench/Machine.h"
#include "bench/Usb.h"

#include <gtest/gtest.h>

#include <string>

class AudioQueryTest : public ::testing::Test
{
public:
    // A file below the Windows folder with this product version in the 040904B0 block.
    static void installFile (const std::string& relative, const std::string& version);

    // "VID_vvvv&PID_pppp" of vendor B, upper case, as the registry writes device IDs.
    static std::string vendorBDevice (uint16_t productId);

    // The instance-ID prefix in a HID interface path: "7&1a2b3c4d&0" of
    // "\\?\hid#vid_...#7&1a2b3c4d&0&0000#{...}".
    static std::string instancePrefixOf (const std::string& hidPath);

    // The controller's interface path on `port`.
    static std::string controllerPath (int port);

protected:
    void SetUp() override;
    void TearDown() override;
};

// Keeps a GUID readable in failure messages.
std::string describe (const GUID& guid);
bool isZero (const GUID& guid);
