#include "UpdateTestFiles.h"

#include <chrono>
#include <filesystem>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using updatefile::Failure;

int allocations = 0;

std::unique_ptr<unsigned char[]> countingAllocator (std::size_t size)
{
    ++allocations;
    return updatefile::allocateBytes (size);
}

std::unique_ptr<unsigned char[]> failingAllocator (std::size_t)
{
    ++allocations;
    return nullptr;
}

class UpdateFileRead : public ::testing::Test
{
protected:
    void SetUp() override { allocations = 0; }
    TempFolder temp;
};

TEST_F (UpdateFileRead, ReadsAndValidatesAFile)
{
    auto layout = exampleLayout();
    layout.trailingBytes = 10;
    const auto bytes = updfile::buildUpdateFile (layout);
    const auto file = temp.write ("VXM-Q4_UP.upd", bytes);

    const auto r = updatefile::readUpdateFileAt (file, updatefile::kModelTag, countingAllocator);
    EXPECT_TRUE (r.fileValid());
    EXPECT_EQ (r.version, 102);
    EXPECT_EQ (r.payloadSize, 130);
    EXPECT_EQ (r.sectionCrc[0], updfile::referenceCrc16 (layout.sections[0].data.data(), 100));
    EXPECT_EQ (allocations, 1);
}

TEST_F (UpdateFileRead, MissingFileOrFolderFailsToOpen)
{
    for (const auto& file : { temp.folder.getChildFile ("absent.upd"), temp.folder })
    {
        const auto r = updatefile::readUpdateFileAt (file, updatefile::kModelTag, countingAllocator);
        EXPECT_EQ (r.failure, Failure::open) << file.getFullPathName();
        EXPECT_FALSE (r.headerRead);
        EXPECT_EQ (r.version, -1);
        EXPECT_EQ (r.payloadSize, 0);
    }
    EXPECT_EQ (allocations, 0);
}

TEST_F (UpdateFileRead, TooLargeFileIsRefusedBeforeAnyAllocation)
{
    const auto file = temp.folder.getChildFile ("huge.upd");
    ASSERT_TRUE (file.create().wasOk());
    // A sparse file: one byte beyond the largest payload that can be announced.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), updatefile::kMaxFileSize + 1);

    const auto r = updatefile::readUpdateFileAt (file, updatefile::kModelTag, countingAllocator);
    EXPECT_EQ (r.failure, Failure::tooLarge);
    EXPECT_EQ (r.payloadSize, 0);
    EXPECT_EQ (allocations, 0);
}

TEST_F (UpdateFileRead, FailedAllocationIsACleanFailure)
{
    const auto file = temp.write ("VXM-Q4_UP.upd", updfile::buildUpdateFile (exampleLayout()));
    const auto r = updatefile::readUpdateFileAt (file, updatefile::kModelTag, failingAllocator);
    EXPECT_EQ (r.failure, Failure::memory);
    EXPECT_FALSE (r.headerRead);
    EXPECT_EQ (r.payloadSize, 0);
    EXPECT_EQ (allocations, 1);
}

// A FIFO under the update file's name would block the open until a writer
// came: it is refused like a missing file, before anything is opened.
TEST_F (UpdateFileRead, FifoIsRefusedWithoutBlocking)
{
    const auto fifo = temp.folder.getChildFile ("VXM-Q4_UP.upd");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const int lengths[3] = { 10, 0, 0 };

    auto reads = std::async (std::launch::async, [&]
    {
        const auto r = updatefile::readUpdateFileAt (fifo, updatefile::kModelTag, countingAllocator);
        const auto data = updatefile::readSectionData (fifo, lengths, 0, countingAllocator);
        return std::make_pair (r.failure, data.ok);
    });
    if (reads.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        // Releases the blocked open, so that the test can end and say why.
        const int writer = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close (writer);
        FAIL() << "reading a FIFO blocked";
    }
    const auto [failure, sectionRead] = reads.get();
    EXPECT_EQ (failure, Failure::open);
    EXPECT_FALSE (sectionRead);
    EXPECT_EQ (allocations, 0);
}

TEST_F (UpdateFileRead, EmptyFileHasNoHeader)
{
    const auto file = temp.write ("empty.upd", {});
    EXPECT_EQ (updatefile::readUpdateFileAt (file, updatefile::kModelTag).failure, Failure::shortHeader);
}

TEST (UpdateFileLocation, SeamFolderOrTheExecutablesFolder)
{
    const juce::File folder ("/some/where");
    EXPECT_EQ (updatefile::locateUpdateFile (folder, "VXM-Q4_UP.upd").getFullPathName(), "/some/where/VXM-Q4_UP.upd");

    const auto self = std::filesystem::canonical ("/proc/self/exe");
    const auto expected = (self.parent_path() / "VXM-Q4_UP.upd").string();
    EXPECT_EQ (updatefile::locateUpdateFile (juce::File(), "VXM-Q4_UP.upd").getFullPathName().toStdString(), expected);
}
} // namespace
