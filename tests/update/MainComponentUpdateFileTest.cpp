#include "UpdateTestFiles.h"

#include "main/MainComponent.h"
#include "main/MainComponentProbe.h"

namespace
{
class MainComponentUpdateFile : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
    TempFolder temp;

    std::unique_ptr<MainComponent> makeComponent()
    {
        MainComponentSeams seams;
        seams.updateFolder = temp.folder;
        return std::make_unique<MainComponent> (seams);
    }
};

TEST_F (MainComponentUpdateFile, ValidFileFillsTheFields)
{
    auto layout = exampleLayout();
    layout.sections[1].flag = 'N';
    layout.trailingBytes = 10;
    temp.write (MainComponent::kUpdateFileName, updfile::buildUpdateFile (layout));

    const auto component = makeComponent();
    EXPECT_EQ (MainComponentProbe::fileValid (*component), 1);
    EXPECT_EQ (MainComponentProbe::fileVersion (*component), 102);
    EXPECT_EQ (MainComponentProbe::totalSize (*component), 130);
    const int lengths[] = { 100, 0, 20 };
    const bool flags[] = { true, false, true };
    for (int k = 0; k < 3; ++k)
    {
        const auto& data = layout.sections[static_cast<std::size_t> (k)].data;
        EXPECT_EQ (MainComponentProbe::sectionLength (*component, k), lengths[k]);
        EXPECT_EQ (MainComponentProbe::sectionCrc (*component, k), updfile::referenceCrc16 (data.data(), data.size()));
        EXPECT_EQ (MainComponentProbe::sectionUpdate (*component, k), flags[k]);
    }
}

TEST_F (MainComponentUpdateFile, InvalidOrMissingFileLeavesNoVersionAndNoSize)
{
    auto badCrc = exampleLayout();
    badCrc.wrongCrcSection = 2;
    auto zeroVersion = exampleLayout();
    updfile::setVersion (zeroVersion, 0);
    auto versionBeyondTheAnnounce = exampleLayout(); // 8658: the announce would carry 466
    versionBeyondTheAnnounce.versionBytes = { '~', '~', '~' };

    for (const auto* layout : { &badCrc, &zeroVersion, &versionBeyondTheAnnounce, static_cast<updfile::FileLayout*> (nullptr) })
    {
        temp.folder.getChildFile (MainComponent::kUpdateFileName).deleteFile();
        if (layout != nullptr)
            temp.write (MainComponent::kUpdateFileName, updfile::buildUpdateFile (*layout));

        const auto component = makeComponent();
        EXPECT_EQ (MainComponentProbe::fileValid (*component), 0);
        EXPECT_EQ (MainComponentProbe::fileVersion (*component), -1);
        EXPECT_EQ (MainComponentProbe::totalSize (*component), 0);
    }
}

TEST_F (MainComponentUpdateFile, ReaderResultAndVersionTarget)
{
    const auto component = makeComponent(); // no file yet
    int version = 77;

    // Missing: version target -1, result 0, nothing of a table.
    EXPECT_EQ (component->readUpdateFile (MainComponent::kUpdateFileName, updatefile::kModelTag, &version), 0);
    EXPECT_EQ (version, -1);

    // Version 000: the reader still returns the payload size; only the
    // constructor's rule makes such a file invalid.
    auto layout = exampleLayout();
    updfile::setVersion (layout, 0);
    temp.write ("zero.upd", updfile::buildUpdateFile (layout));
    version = 77;
    EXPECT_EQ (component->readUpdateFile ("zero.upd", updatefile::kModelTag, &version), 120);
    EXPECT_EQ (version, 0);
    EXPECT_EQ (MainComponentProbe::sectionLength (*component, 0), 100);

    // A CRC failure in section 2: version read, table filled as far as read.
    auto bad = exampleLayout();
    bad.wrongCrcSection = 2;
    bad.sections[2].data = updfile::patternData (5, 9);
    temp.write ("bad.upd", updfile::buildUpdateFile (bad));
    EXPECT_EQ (component->readUpdateFile ("bad.upd", updatefile::kModelTag, &version), 0);
    EXPECT_EQ (version, 102);
    EXPECT_EQ (MainComponentProbe::sectionLength (*component, 1), 0);
    EXPECT_EQ (MainComponentProbe::sectionLength (*component, 2), 0); // not read

    // Without a version target.
    EXPECT_EQ (component->readUpdateFile ("zero.upd", updatefile::kModelTag, nullptr), 120);
}
} // namespace
