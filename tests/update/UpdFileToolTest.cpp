// The updfile tool as a user runs it.
#include "UpdateTestFiles.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace
{
struct Run
{
    int status = -1;
    std::string out;
};

Run runTool (const std::string& arguments)
{
    Run run;
    const std::string command = std::string (UPDFILE_PATH) + " " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen (command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0)
        run.out.append (buffer, got);
    const int status = ::pclose (pipe);
    run.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return run;
}

class UpdFileTool : public ::testing::Test
{
protected:
    TempFolder temp;
    std::string path (const char* name) const { return temp.folder.getChildFile (name).getFullPathName().toStdString(); }

    nlohmann::json info (const std::string& file, int expectedStatus)
    {
        const auto run = runTool ("info --json " + file);
        EXPECT_EQ (run.status, expectedStatus) << run.out;
        return nlohmann::json::parse (run.out, nullptr, false);
    }
};

TEST_F (UpdFileTool, BuildsTheWorkedExampleAndReportsIt)
{
    const auto file = path ("a.upd");
    ASSERT_EQ (runTool ("build --version 102 --out " + file + " --section1-size 100 --section3-size 20 --flag2 N").status, 0);

    const auto j = info (file, 0);
    ASSERT_TRUE (j.is_object());
    EXPECT_EQ (j.size(), 7u);
    EXPECT_EQ (j["fileValid"], true);
    EXPECT_EQ (j["fileVersion"], 102);
    EXPECT_EQ (j["totalSize"], 120);
    EXPECT_EQ (j["sectionLength"], nlohmann::json::parse ("[100, 0, 20]"));
    EXPECT_EQ (j["sectionUpdate"], nlohmann::json::parse ("[true, false, true]"));
    EXPECT_TRUE (j["failure"].is_null());

    // The CRCs are those of the file's bytes.
    std::vector<unsigned char> bytes;
    ASSERT_TRUE (updfile::readBytes (file, bytes));
    ASSERT_EQ (bytes.size(), 270u);
    EXPECT_EQ (j["sectionCrc"][0], updfile::referenceCrc16 (bytes.data() + 72, 100));
    EXPECT_EQ (j["sectionCrc"][1], 0);
    EXPECT_EQ (j["sectionCrc"][2], updfile::referenceCrc16 (bytes.data() + 248, 20));
}

TEST_F (UpdFileTool, BrokenVariants)
{
    struct Case
    {
        std::string options;
        int status;
        const char* failure; // nullptr: valid
        int totalSize;
        int sectionsRead;
        int crcs;
    };
    const Case cases[] = {
        { "--trailing 10", 0, nullptr, 130, 3, 3 },
        { "--version-bytes 1A0", 0, nullptr, 120, 3, 3 },
        { "--flag1 y --flag3 0x20", 0, nullptr, 120, 3, 3 },
        { "--version 0", 1, "version", 0, 3, 3 },
        { "--wrong-tag 2", 1, "tag", 0, 1, 1 },
        { "--wrong-crc 3", 1, "crc", 0, 3, 3 },
        { "--truncate 269", 1, "short-section", 0, 3, 2 },
        { "--truncate 20", 1, "short-header", 0, 0, 0 },
        { "--length-past-end 1", 1, "short-section", 0, 1, 0 },
        { "--length2 0xFFFFFFFF", 1, "short-section", 0, 2, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options);
        const auto file = path ("v.upd");
        ASSERT_EQ (runTool ("build --version 102 --out " + file + " --section1-size 100 --section3-size 20 " + c.options).status, 0);
        const auto j = info (file, c.status);
        ASSERT_TRUE (j.is_object());
        EXPECT_EQ (j["fileValid"], c.failure == nullptr);
        if (c.failure == nullptr)
        {
            EXPECT_TRUE (j["failure"].is_null());
        }
        else
        {
            EXPECT_EQ (j["failure"], c.failure);
            EXPECT_EQ (j["fileVersion"], -1);
        }
        EXPECT_EQ (j["totalSize"], c.totalSize);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ (j["sectionLength"][k].is_null(), k >= c.sectionsRead) << k;
            EXPECT_EQ (j["sectionUpdate"][k].is_null(), k >= c.sectionsRead) << k;
            EXPECT_EQ (j["sectionCrc"][k].is_null(), k >= c.crcs) << k;
        }
    }
}

TEST_F (UpdFileTool, SectionFromAPayloadFile)
{
    const auto payload = updfile::patternData (63, 5);
    ASSERT_TRUE (updfile::writeBytes (path ("payload.bin"), payload));
    const auto file = path ("p.upd");
    ASSERT_EQ (runTool ("build --version 123 --out " + file + " --section2 " + path ("payload.bin")).status, 0);
    const auto j = info (file, 0);
    EXPECT_EQ (j["sectionLength"], nlohmann::json::parse ("[0, 63, 0]"));
    EXPECT_EQ (j["sectionCrc"][1], updfile::referenceCrc16 (payload.data(), payload.size()));
    EXPECT_EQ (j["fileVersion"], 123);
}

TEST_F (UpdFileTool, MissingFileIsInvalid)
{
    const auto j = info (path ("absent.upd"), 1);
    EXPECT_EQ (j["failure"], "open");
    EXPECT_EQ (j["fileVersion"], -1);
    EXPECT_EQ (j["totalSize"], 0);
    EXPECT_EQ (j["sectionLength"], nlohmann::json::parse ("[null, null, null]"));
}

TEST_F (UpdFileTool, TextReportNamesTheFailedSection)
{
    const auto file = path ("t.upd");
    ASSERT_EQ (runTool ("build --version 102 --out " + file + " --section1-size 10 --wrong-crc 1").status, 0);
    const auto run = runTool ("info " + file);
    EXPECT_EQ (run.status, 1);
    EXPECT_NE (run.out.find ("failure:    crc (section 1)"), std::string::npos) << run.out;
}

TEST_F (UpdFileTool, UsageErrorsExitWith2)
{
    const std::string out = path ("u.upd");
    const std::string usageErrors[] = {
        "",
        "frobnicate",
        "info",
        "info --bogus " + out,
        "info a b",
        "build --version 102",
        "build --out " + out,
        "build --out " + out + " --version 1000",
        "build --out " + out + " --version-bytes 12",
        "build --out " + out + " --version 102 --wrong-crc 4",
        "build --out " + out + " --version 102 --flag1 YES",
        "build --out " + out + " --version 102 --section4-size 3",
        "build --out " + out + " --version 102 --seed",
    };
    for (const auto& arguments : usageErrors)
        EXPECT_EQ (runTool (arguments).status, 2) << "'" << arguments << "'";
    EXPECT_FALSE (juce::File (out).exists());
}
} // namespace
