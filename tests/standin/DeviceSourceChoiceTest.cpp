// Which device source a process sees, by its environment: each case starts
// a fresh process with STANDIN_DEVICES and STANDIN_BENCH as given and counts
// the bench's controllers among the HID interfaces it lists, before and
// after plugging one through the bench's API. The bench directory holds one
// controller. None after the plug is the host answering (whatever devices
// the host has, none has a bench controller's path); before any plug the
// host and an empty bench look alike.
#include "bench/Usb.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// A variable's value in a case: left out of the environment, empty, or this.
struct Setting
{
    bool present = false;
    std::string value;
};
const Setting unset {};
Setting set (std::string value) { return { true, std::move (value) }; }

constexpr char kBenchDirectoryMark[] = "<bench directory>";
// The ports of the directory's controller and of the probe's.
constexpr int kDirectoryPort = 1;
constexpr int kProbePort = 2;

struct ChoiceCase
{
    const char* name;
    Setting devices; // STANDIN_DEVICES
    Setting bench;   // STANDIN_BENCH; kBenchDirectoryMark stands for a directory with one controller
    const char* listings; // bench controllers listed before and after the plug
};

class DeviceSourceChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxm-choice-XXXXXX").string();
        ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
        directory = pattern;
        std::filesystem::create_directories (directory / "devices");
        std::ofstream (directory / "devices" / (std::to_string (kDirectoryPort) + ".json"))
            << R"({"kind": "controller", "revision": 102})";
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all (directory, ignored);
    }

    // The bench controllers each of the probe's listings held ("0 1"), or
    // what went wrong.
    std::string runProbe (const ChoiceCase& c) const
    {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            if (text.rfind ("STANDIN_DEVICES=", 0) != 0 && text.rfind ("STANDIN_BENCH=", 0) != 0)
                variables.push_back (text);
        }
        if (c.devices.present)
            variables.push_back ("STANDIN_DEVICES=" + c.devices.value);
        if (c.bench.present)
            variables.push_back ("STANDIN_BENCH="
                                 + (c.bench.value == kBenchDirectoryMark ? directory.string() : c.bench.value));
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back (variable.data());
        envp.push_back (nullptr);

        std::string program = DEVICE_SOURCE_PROBE_PATH;
        std::vector<std::string> words { program, "list", "plug", std::to_string (kProbePort), "list" };
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data());
        argv.push_back (nullptr);

        int output[2];
        if (::pipe (output) != 0)
            return "no pipe";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose (&actions, output[0]);
        pid_t child = 0;
        const int spawned = ::posix_spawn (&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        ::close (output[1]);
        std::string text;
        char buffer[256];
        for (ssize_t got; (got = ::read (output[0], buffer, sizeof buffer)) != 0;)
        {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            text.append (buffer, static_cast<size_t> (got));
        }
        ::close (output[0]);
        if (spawned != 0)
            return "not started";
        int status = 0;
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            return "probe failed: " + text;
        return benchControllersPerListing (text);
    }

    static std::string benchControllersPerListing (const std::string& output)
    {
        const std::set<std::string> benchPaths {
            bench::interfacePath (kDirectoryPort, bench::controllerVendorId(), bench::controllerProfile().productId),
            bench::interfacePath (kProbePort, bench::controllerVendorId(), bench::controllerProfile().productId)
        };
        std::string counts;
        std::istringstream lines (output);
        for (std::string line; std::getline (lines, line);)
        {
            int count = 0;
            std::istringstream paths (line);
            for (std::string path; std::getline (paths, path, '\t');)
                count += benchPaths.count (path) != 0 ? 1 : 0;
            counts += (counts.empty() ? "" : " ") + std::to_string (count);
        }
        return counts;
    }

    std::filesystem::path directory;
};

TEST_F (DeviceSourceChoice, EnvironmentDecidesThenTheUseOfTheBench)
{
    const ChoiceCase cases[] = {
        // STANDIN_DEVICES decides over everything else.
        { "devices=bench", set ("bench"), unset, "0 1" },
        { "devices=bench with a bench directory", set ("bench"), set (kBenchDirectoryMark), "1 2" },
        { "devices=host, the bench's API used", set ("host"), unset, "0 0" },
        { "devices=host with a bench directory", set ("host"), set (kBenchDirectoryMark), "0 0" },
        // Any other value is the bench: a mistyped choice never reaches the host's devices.
        { "devices=HOST", set ("HOST"), unset, "0 1" },
        { "devices=hidraw", set ("hidraw"), unset, "0 1" },
        { "devices empty: as not set", set (""), unset, "0 1" },
        // Without it, a bench directory or the use of the bench's API picks the bench.
        { "bench directory", unset, set (kBenchDirectoryMark), "1 2" },
        { "nothing set: the bench once its API is used", unset, unset, "0 1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (runProbe (c), c.listings) << c.name;
}
} // namespace
