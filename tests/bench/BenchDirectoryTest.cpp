// The bench directory in the test's own process: device files plugged at the
// start and followed while the watcher runs, files it must ignore, and what
// a controller writes into received/<port>/ while the stand-in's HID calls
// drive it through an update.
#include "win32.h"

#include "bench/BenchDirectory.h"
#include "bench/ControllerModel.h"
#include "bench/Locale.h"
#include "bench/Machine.h"
#include "bench/Usb.h"
#include "update/Crc16.h"
#include "update/TransferReports.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
constexpr uint16_t kControllerProduct = 0x000E;

std::string readText (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<unsigned char> readBytes (const std::string& path)
{
    const std::string text = readText (path);
    return std::vector<unsigned char> (text.begin(), text.end());
}

int countOf (const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++count;
    return count;
}

// Polls until the condition holds; false once the generous limit passed.
bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (2ms);
    }
    return true;
}

std::optional<bench::PluggedDevice> pluggedAt (int port)
{
    for (const auto& device : bench::plugged())
        if (device.port == port)
            return device;
    return std::nullopt;
}

std::string revisionAt (int port)
{
    const auto device = pluggedAt (port);
    return device ? device->revision : std::string ("none");
}

// The controller on a port, driven through the stand-in's file calls the
// way the HID library drives it: 65-byte reports behind report ID 0.
class ControllerLink
{
public:
    explicit ControllerLink (int port)
        : file (CreateFileA (bench::interfacePath (port, bench::controllerVendorId(), kControllerProduct).c_str(),
                             GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             0, nullptr))
    {
    }
    ~ControllerLink()
    {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle (file);
    }

    bool isOpen() const { return file != INVALID_HANDLE_VALUE; }

    // Sends the program's 64 bytes; true when the controller took them.
    bool send (const uint8_t* report)
    {
        std::vector<unsigned char> out (65, 0);
        std::copy (report, report + transfer::kReportLength, out.begin() + 1);
        DWORD written = 0;
        return WriteFile (file, out.data(), DWORD (out.size()), &written, nullptr) && written == out.size();
    }

    // Sends and waits for the answer; the answer's code and value.
    std::pair<uint8_t, uint8_t> exchange (const uint8_t* report)
    {
        if (! send (report))
            return { 0, 0 };
        unsigned char in[65] {};
        DWORD read = 0;
        if (! ReadFile (file, in, sizeof in, &read, nullptr) || read < 3)
            return { 0, 0 };
        return { in[1], in[2] };
    }

private:
    HANDLE file;
};

std::string hexOf (const uint8_t* report)
{
    std::vector<unsigned char> bytes (65, 0);
    std::copy (report, report + transfer::kReportLength, bytes.begin() + 1);
    return bench::hexBytes (bytes);
}

class BenchDirectory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bench::reset();
        std::string pattern = "/tmp/vxm-bench-dir-XXXXXX";
        ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
        root = pattern;
        ::mkdir ((root + "/devices").c_str(), 0777);
    }

    void TearDown() override
    {
        bench::stopWatchingBenchDirectory();
        bench::reset();
        bench::resetMachine();
        bench::useSystemLocale();
        std::system (("rm -rf '" + root + "'").c_str());
    }

    void write (const std::string& relative, const std::string& text)
    {
        std::ofstream out (root + "/" + relative, std::ios::binary | std::ios::trunc);
        out << text;
    }

    // Written aside and moved in, as tools that replace files do.
    void moveIn (const std::string& relative, const std::string& text)
    {
        write (relative + ".part", text);
        ASSERT_EQ (std::rename ((root + "/" + relative + ".part").c_str(), (root + "/" + relative).c_str()), 0);
    }

    void remove (const std::string& relative) { ASSERT_EQ (std::remove ((root + "/" + relative).c_str()), 0); }

    void watch()
    {
        std::string error;
        ASSERT_TRUE (bench::watchBenchDirectory (root, &error)) << error;
    }

    // Device files are handled in the order they change: once a file
    // written after others has plugged its device, the others are done.
    void settle (int sentinelPort = 99)
    {
        const std::string name = "devices/" + std::to_string (sentinelPort) + ".json";
        write (name, R"({"kind": "hid", "vendorId": "0x0001", "productId": "0x0001"})");
        ASSERT_TRUE (waitFor ([&] { return pluggedAt (sentinelPort).has_value(); }));
        remove (name);
        ASSERT_TRUE (waitFor ([&] { return ! pluggedAt (sentinelPort).has_value(); }));
    }

    std::string benchLog() const { return readText (root + "/bench.log"); }
    std::string received (int port, const std::string& name) const
    {
        return root + "/received/" + std::to_string (port) + "/" + name;
    }
    std::string exchangeLog (int port) const { return readText (received (port, "exchange.log")); }

    std::string root;
};

TEST_F (BenchDirectory, StartAppliesTheMachineAndPlugsEveryDeviceFile)
{
    write ("machine.json", R"({"language": "0x040C", "locales": ["00000409", "0000040C"]})");
    write ("devices/1.json", R"({"kind": "controller", "revision": 102})");
    write ("devices/7.json", R"({"kind": "hid", "vendorId": "0x1234", "productId": 1, "revision": 5})");
    write ("devices/12.json", "{}"); // every setting at its default
    watch();

    const auto controller = pluggedAt (1);
    ASSERT_TRUE (controller);
    EXPECT_EQ (controller->vendorId, bench::controllerVendorId());
    EXPECT_EQ (controller->productId, kControllerProduct);
    EXPECT_EQ (controller->revision, "0102");
    const auto other = pluggedAt (7);
    ASSERT_TRUE (other);
    EXPECT_EQ (other->vendorId, 0x1234);
    EXPECT_EQ (other->productId, 0x0001);
    EXPECT_EQ (other->revision, "0005");
    EXPECT_EQ (revisionAt (12), "0102");
    EXPECT_EQ (bench::plugged().size(), 3u);

    EXPECT_EQ (GetUserDefaultLangID(), 0x040C);
    EXPECT_NE (benchLog().find ("applied machine.json"), std::string::npos) << benchLog();
}

TEST_F (BenchDirectory, FilesThatAreNoDeviceDescriptionAreIgnoredWithTheReason)
{
    struct Case
    {
        const char* content;
        const char* reason; // part of the line in bench.log
    };
    const std::vector<Case> cases {
        { "{", "parse error" },
        { "[]", "must be an object" },
        { R"({"revison": 102})", "unknown key \"revison\"" },
        { R"({"revision": 10000})", "revision: must be a whole number from 0 to 9999" },
        { R"({"revision": "102"})", "revision: must be a whole number" },
        { R"({"kind": "mouse"})", "kind: must be \"controller\" or \"hid\"" },
        { R"({"latencyMs": -1})", "latencyMs: must be a whole number" },
        { R"({"fullSpeedBus": 1})", "fullSpeedBus: must be true or false" },
        { R"({"busyPolls": -2})", "busyPolls: must be a whole number from -1" },
        { R"({"faults": {"at": "announce"}})", "faults: must be a list" },
        { R"({"faults": [{"at": "announce"}]})", "faults[0]: needs \"at\" and \"fault\"" },
        { R"({"faults": [{"at": "announce", "fault": "explode"}]})", "faults[0].fault: must be" },
        { R"({"faults": [{"at": "reboot", "fault": "noAnswer"}]})", "faults[0].at: must be \"announce\"" },
        { R"({"faults": [{"at": {}, "fault": "noAnswer"}]})", "faults[0].at: names no exchange" },
        { R"({"faults": [{"at": {"kind": "announce", "index": 1}, "fault": "noAnswer"}]})",
          "faults[0].at.index: only a chunk or a finish poll" },
        { R"({"faults": [{"at": {"kind": "chunk", "section": 4}, "fault": "noAnswer"}]})",
          "faults[0].at.section: must be a whole number from 1 to 3" },
        { R"({"faults": [{"at": "announce", "fault": "noAnswer", "code": 1}]})",
          "faults[0].code: only a wrongCode fault" },
        { R"({"faults": [{"at": "announce", "fault": "wrongCode", "code": "0x100"}]})",
          "faults[0].code: must not be above 255" },
        { R"({"faults": [{"at": "announce", "fault": "unplug", "replugAfterMs": 5}]})",
          "faults[0].replugAfterMs: only a replug or replugElsewhere fault" },
        { R"({"faults": [{"at": "announce", "fault": "replug", "replugAfterMs": -1}]})",
          "faults[0].replugAfterMs: must be a whole number from 0" },
        { R"({"faults": [{"at": "announce", "fault": "replug", "port": 3}]})",
          "faults[0].port: only a replugElsewhere fault has a port" },
        { R"({"faults": [{"at": "announce", "fault": "replugElsewhere", "port": 10000}]})",
          "faults[0].port: must be a whole number from 0 to 9999" },
        { R"({"kind": "hid", "vendorId": "0x1234"})", "a hid device needs \"vendorId\" and \"productId\"" },
        { R"({"kind": "hid", "vendorId": "12", "productId": 1})", "vendorId: must be a number or hexadecimal" },
        { R"({"kind": "hid", "vendorId": 1, "productId": 1, "latencyMs": 1})", "unknown key \"latencyMs\"" },
        { R"({"kind": "hid", "vendorId": 1, "productId": 1, "fullSpeedBus": true})", "unknown key \"fullSpeedBus\"" },
    };
    for (size_t i = 0; i < cases.size(); ++i)
        write ("devices/" + std::to_string (10 + i) + ".json", cases[i].content);
    write ("devices/controller.json", "{}");
    write ("devices/.5.json.swp", "{}");
    write ("machine.json", R"({"language": "English"})");
    watch();

    EXPECT_TRUE (bench::plugged().empty());
    const std::string log = benchLog();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const std::string expected = "ignored devices/" + std::to_string (10 + i) + ".json: ";
        const auto line = log.find (expected);
        ASSERT_NE (line, std::string::npos) << cases[i].content << "\n" << log;
        const std::string text = log.substr (line, log.find ('\n', line) - line);
        EXPECT_NE (text.find (cases[i].reason), std::string::npos) << cases[i].content << " gave: " << text;
    }
    EXPECT_NE (log.find ("ignored devices/controller.json: not named <port>.json"), std::string::npos) << log;
    EXPECT_EQ (log.find (".5.json.swp"), std::string::npos) << "a hidden file is somebody's work in progress";
    EXPECT_NE (log.find ("ignored machine.json: language"), std::string::npos) << log;
}

TEST_F (BenchDirectory, AddingChangingAndRemovingFilesPlugsAndUnplugs)
{
    watch();
    EXPECT_TRUE (bench::plugged().empty());

    write ("devices/3.json", R"({"revision": 101})");
    ASSERT_TRUE (waitFor ([] { return revisionAt (3) == "0101"; }));
    moveIn ("devices/4.json", R"({"revision": 95})");
    ASSERT_TRUE (waitFor ([] { return revisionAt (4) == "0095"; }));

    remove ("devices/3.json");
    ASSERT_TRUE (waitFor ([] { return ! pluggedAt (3).has_value(); }));
    EXPECT_EQ (revisionAt (4), "0095");

    // Another description on the port: another device.
    write ("devices/4.json", R"({"revision": 96})");
    ASSERT_TRUE (waitFor ([] { return revisionAt (4) == "0096"; }));

    // The same description in another layout, then a broken one: the
    // device stays as it is.
    write ("devices/4.json", "{\n  \"revision\" : 96\n}\n");
    write ("devices/4.json", R"({"revision": 97)");
    settle();
    EXPECT_EQ (revisionAt (4), "0096");
    EXPECT_EQ (countOf (benchLog(), "unplugged port 4"), 1) << benchLog();
    EXPECT_NE (benchLog().find ("ignored devices/4.json"), std::string::npos);

    // Watching anew takes the files as they are then.
    bench::stopWatchingBenchDirectory();
    bench::reset();
    write ("devices/4.json", R"({"revision": 98})");
    watch();
    EXPECT_EQ (revisionAt (4), "0098");
    EXPECT_FALSE (pluggedAt (3).has_value());
}

// An update with sections 1 and 3 flagged, driven through the stand-in.
struct SmallUpdate
{
    static constexpr int kVersion = 103;
    std::vector<unsigned char> data[3];
    transfer::SectionTable table;

    SmallUpdate()
    {
        const int lengths[3] = { 100, 40, 62 };
        for (int k = 0; k < 3; ++k)
        {
            for (int i = 0; i < lengths[k]; ++i)
                data[k].push_back (static_cast<unsigned char> (i * 7 + k * 31 + 1));
            table.length[k] = lengths[k];
            table.crc[k] = calcCrc16 (data[k].data(), lengths[k]);
            table.update[k] = k != 1;
        }
    }
    int totalSize() const { return table.length[0] + table.length[1] + table.length[2]; }
};

TEST_F (BenchDirectory, ControllerWritesItsExchangesAndWhatItReceivedAsItGoes)
{
    write ("devices/1.json", R"({"revision": 102, "busyPolls": 1})");
    watch();
    ControllerLink link (1);
    ASSERT_TRUE (link.isOpen());
    const SmallUpdate update;
    uint8_t report[transfer::kReportLength];

    transfer::buildUpdateStart (report, SmallUpdate::kVersion, update.totalSize(), update.table);
    ASSERT_EQ (link.exchange (report).first, transfer::AnsStartAccepted);
    // In the log before the next report goes: both directions, in hex.
    const std::string announceLog = exchangeLog (1);
    EXPECT_NE (announceLog.find ("plugged into port 1 with revision 102"), std::string::npos) << announceLog;
    EXPECT_NE (announceLog.find ("> " + std::string ("   0 ") + hexOf (report) + "  announce"), std::string::npos)
        << announceLog;
    EXPECT_NE (announceLog.find ("<    0 00 F8 00"), std::string::npos) << announceLog;

    for (int k : { 1, 3 })
    {
        transfer::buildSectionStart (report, k);
        ASSERT_EQ (link.exchange (report).first, transfer::AnsReady);
        const auto& data = update.data[k - 1];
        const int chunks = transfer::chunkCount (int (data.size()));
        for (int j = 0; j < chunks; ++j)
        {
            transfer::buildSectionData (report, k, data.data(), int (data.size()), j);
            const uint8_t expected = j + 1 < chunks ? transfer::AnsReady : transfer::AnsSectionEndA;
            ASSERT_EQ (link.exchange (report).first, expected) << "section " << k << " chunk " << j;
        }
        EXPECT_EQ (readBytes (received (1, "section" + std::to_string (k) + ".bin")), data)
            << "section " << k << " is written once its last chunk is in";
    }
    transfer::buildUpdateEnd (report);
    ASSERT_EQ (link.exchange (report).first, transfer::AnsBusy);
    ASSERT_EQ (link.exchange (report).first, transfer::AnsDone);

    EXPECT_EQ (readBytes (received (1, "section1.bin")), update.data[0]);
    EXPECT_TRUE (readBytes (received (1, "section2.bin")).empty()) << "section 2 was not flagged";
    EXPECT_EQ (readBytes (received (1, "section3.bin")), update.data[2]);
    const std::string log = exchangeLog (1);
    EXPECT_NE (log.find ("installed revision 103"), std::string::npos) << log;
    // Every report in both directions: 1 announce, 2 section starts, 2 + 1
    // chunks and 2 polls, each answered.
    int sent = 0;
    int answered = 0;
    std::istringstream lines (log);
    for (std::string line; std::getline (lines, line);)
    {
        sent += line.find (" > ") != std::string::npos;
        answered += line.find (" < ") != std::string::npos;
    }
    EXPECT_EQ (sent, 8);
    EXPECT_EQ (answered, 8);

    const auto state = nlohmann::json::parse (readText (received (1, "controller.json")));
    EXPECT_EQ (state["revision"], 103);
    EXPECT_EQ (state["installed"], true);
    EXPECT_EQ (state["announced"]["version"], 103);
    EXPECT_EQ (state["sections"][0]["complete"], true);
    EXPECT_EQ (state["sections"][1]["bytes"], 0);
    EXPECT_EQ (state["sections"][2]["complete"], true);

    // The same description plugged back in is the same controller, now at
    // the installed revision; another description is another controller.
    remove ("devices/1.json");
    ASSERT_TRUE (waitFor ([] { return ! pluggedAt (1).has_value(); }));
    // The port is free before the controller hears of it: wait for the log too.
    EXPECT_TRUE (waitFor ([this] { return exchangeLog (1).find ("unplugged") != std::string::npos; }))
        << exchangeLog (1);
    write ("devices/1.json", R"({"busyPolls": 1, "revision": 102})");
    ASSERT_TRUE (waitFor ([] { return revisionAt (1) == "0103"; })) << revisionAt (1);
    remove ("devices/1.json");
    ASSERT_TRUE (waitFor ([] { return ! pluggedAt (1).has_value(); }));
    write ("devices/1.json", R"({"revision": 102})");
    ASSERT_TRUE (waitFor ([] { return revisionAt (1) == "0102"; })) << revisionAt (1);
    // The controller notes its plug after the machine lists it.
    EXPECT_TRUE (waitFor ([this] { return countOf (exchangeLog (1), "plugged into port 1") >= 3; }));
    EXPECT_EQ (countOf (exchangeLog (1), "plugged into port 1"), 3) << "one log per port, appended";
}

TEST_F (BenchDirectory, FaultsAndLatencyOfTheFileReachTheController)
{
    struct Case
    {
        const char* device;
        const char* expectedInLog; // after the announce
        bool answers;
        bool staysPlugged;
    };
    const std::vector<Case> cases {
        { R"({"faults": [{"at": "announce", "fault": "wrongCode", "code": "0xE0"}]})", "<    0 00 E0 00", true, true },
        { R"({"faults": [{"at": {"exchange": 0}, "fault": "wrongCode"}]})", "<    0 00 FD 00", true, true },
        { R"({"faults": [{"at": {"kind": "announce"}, "fault": "noAnswer"}]})", "announce, fault: no answer", false,
          true },
        { R"({"faults": [{"at": "announce", "fault": "unplug"}]})", "announce, fault: unplug", false, false },
        { R"({"latencyMs": 30})", "<    0 00 F8 00", true, true },
        { R"({"latencyMs": 30})", "after 30 ms", true, true },
        { R"({"fullSpeedBus": true})", " 00  frame ", true, true }, // the answer stamped with its frame on the bus
    };
    watch();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].device);
        const int port = 20 + int (i);
        write ("devices/" + std::to_string (port) + ".json", cases[i].device);
        ASSERT_TRUE (waitFor ([port] { return pluggedAt (port).has_value(); }));
        ControllerLink link (port);
        ASSERT_TRUE (link.isOpen());
        const SmallUpdate update;
        uint8_t report[transfer::kReportLength];
        transfer::buildUpdateStart (report, SmallUpdate::kVersion, update.totalSize(), update.table);
        if (cases[i].answers)
            EXPECT_NE (link.exchange (report).first, 0);
        else
            EXPECT_TRUE (link.send (report));
        EXPECT_TRUE (waitFor ([&] { return pluggedAt (port).has_value() == cases[i].staysPlugged; }));
        const std::string log = exchangeLog (port);
        EXPECT_NE (log.find (cases[i].expectedInLog), std::string::npos) << log;
        EXPECT_EQ (log.find (" < ") != std::string::npos, cases[i].answers) << log;
    }
}

// A controller that leaves at an exchange and comes back, on its own port or
// on another: one controller all along, one log in its file's port's folder.
TEST_F (BenchDirectory, ReplugFaultsOfTheFileBringTheSameControllerBack)
{
    struct Case
    {
        const char* device;
        int port;
        int backOn;
        const char* note;
    };
    const std::vector<Case> cases {
        { R"({"faults": [{"at": "announce", "fault": "replug", "replugAfterMs": 0}]})", 30, 30,
          "announce, fault: unplug, plug into the same port after 0 ms" },
        { R"({"faults": [{"at": "announce", "fault": "replug"}]})", 31, 31,
          "announce, fault: unplug, plug into the same port after 100 ms" },
        { R"({"faults": [{"at": "announce", "fault": "replugElsewhere", "replugAfterMs": 20, "port": 42}]})", 32, 42,
          "announce, fault: unplug, plug into another port after 20 ms" },
        { R"({"faults": [{"at": "announce", "fault": "replugElsewhere"}]})", 33, 34,
          "announce, fault: unplug, plug into another port after 100 ms" },
    };
    watch();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        write ("devices/" + std::to_string (c.port) + ".json", c.device);
        ASSERT_TRUE (waitFor ([&] { return pluggedAt (c.port).has_value(); }));
        const std::string pathBefore = pluggedAt (c.port)->interfacePath;
        {
            ControllerLink link (c.port);
            ASSERT_TRUE (link.isOpen());
            const SmallUpdate update;
            uint8_t report[transfer::kReportLength];
            transfer::buildUpdateStart (report, SmallUpdate::kVersion, update.totalSize(), update.table);
            EXPECT_TRUE (link.send (report));
        }
        const std::string back = "plugged into port " + std::to_string (c.backOn);
        const int plugsExpected = c.backOn == c.port ? 2 : 1;
        EXPECT_TRUE (waitFor ([&] { return countOf (exchangeLog (c.port), back) == plugsExpected; })) << exchangeLog (c.port);
        const std::string log = exchangeLog (c.port);
        EXPECT_NE (log.find (c.note), std::string::npos) << log;
        EXPECT_LT (log.find ("unplugged"), log.rfind (back)) << log;
        const auto device = pluggedAt (c.backOn);
        ASSERT_TRUE (device.has_value());
        EXPECT_EQ (device->interfacePath == pathBefore, c.backOn == c.port) << device->interfacePath;
        if (c.backOn != c.port)
        {
            EXPECT_FALSE (pluggedAt (c.port).has_value());
        }

        // The same controller: it goes on with the update it had.
        ControllerLink again (c.backOn);
        ASSERT_TRUE (again.isOpen());
        uint8_t poll[transfer::kReportLength];
        transfer::buildUpdateEnd (poll);
        EXPECT_EQ (again.exchange (poll).first, transfer::AnsBusy);
        EXPECT_NE (exchangeLog (c.port).find ("finish poll.0"), std::string::npos) << exchangeLog (c.port);
    }
}
} // namespace
