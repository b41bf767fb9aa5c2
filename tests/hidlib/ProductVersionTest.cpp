// Product versions read from the version resources of installed files.
#include "AudioQueryFixture.h"

#include "ProductVersion.h"

namespace
{
const char* const kFile = "C:\\WINDOWS\\System32\\Drivers\\Probe.sys";

struct VersionCase
{
    const char* label;
    bench::MachineFile file;
    std::string expected;
};

bench::MachineFile withBlocks (std::map<std::string, std::string> blocks)
{
    bench::MachineFile file;
    file.productVersions = std::move (blocks);
    return file;
}

bench::MachineFile refusingToOpen()
{
    auto file = bench::fileWithProductVersion ("1.0.0.1");
    file.opens = false;
    return file;
}

bench::MachineFile withoutResource()
{
    bench::MachineFile file;
    file.hasVersionResource = false;
    return file;
}
} // namespace

using ProductVersion = AudioQueryTest;

TEST_F (ProductVersion, ReadFromTheUnicodeBlockElseTheCodePageZeroBlock)
{
    const VersionCase cases[] = {
        { "Unicode block", withBlocks ({ { "040904B0", "1.0.3.0" } }), "1.0.3.0" },
        { "code page 0 block only", withBlocks ({ { "04090000", "2.1" } }), "2.1" },
        { "both blocks", withBlocks ({ { "04090000", "9.9" }, { "040904B0", "1.1" } }), "1.1" },
        { "an empty Unicode block's text is taken", withBlocks ({ { "040904B0", "" }, { "04090000", "9.9" } }), "" },
        { "another language only", withBlocks ({ { "040704B0", "3.0" } }), "" },
        { "a resource without product version", withBlocks ({}), "" },
        { "no version resource", withoutResource(), "" },
        { "the file does not open", refusingToOpen(), "" },
    };
    for (const auto& c : cases)
    {
        bench::resetMachine();
        bench::addFile (kFile, c.file);
        EXPECT_EQ (hidbridge::readProductVersion (kFile), c.expected) << c.label;
        EXPECT_EQ (bench::openFileHandles(), 0u) << c.label;
    }
    bench::resetMachine();
    EXPECT_EQ (hidbridge::readProductVersion (kFile), "") << "no such file";
}

TEST_F (ProductVersion, LongVersionsAreCutTo255Characters)
{
    const std::string longVersion (300, '7');
    bench::addFile (kFile, bench::fileWithProductVersion (longVersion + "x", "04090000"));
    EXPECT_EQ (hidbridge::readProductVersion (kFile), std::string (255, '7'));

    bench::addFile (kFile, bench::fileWithProductVersion (std::string (255, 'v')));
    EXPECT_EQ (hidbridge::readProductVersion (kFile), std::string (255, 'v'));
}
