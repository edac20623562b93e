#include "TestSupport.h"

#include "dialog/PresetTransfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace
{
using namespace TestSupport;

const juce::String transferred ("\r\n\r\nOld presets transferred to new location");

/** An old preset folder and a new one, as the run hands them over. */
class PresetTransferTest : public ::testing::Test
{
protected:
    void lay (const juce::File& root, const juce::StringPairArray& files) const
    {
        for (const auto& name : files.getAllKeys())
        {
            const auto file = root.getChildFile (name);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (files[name]));
        }
    }

    static juce::StringArray sorted (juce::StringArray array)
    {
        array.sort (false);
        return array;
    }

    TemporaryFolder folder;
    juce::File source = folder / "Documents/marl-beck/lumeno/Presets";
    juce::File target = folder / "Documents/marlbeck/lumeno/Presets";
};

TEST_F (PresetTransferTest, CopiesEverythingIntoAMissingTargetMadeWithItsParents)
{
    juce::StringPairArray presets;
    presets.set ("bright.preset", "bright");
    presets.set ("banks/warm.preset", "warm");
    presets.set ("banks/deep/dark.preset", "dark");
    lay (source, presets);
    ASSERT_TRUE (source.getChildFile ("empty bank").createDirectory());
    ASSERT_FALSE (target.getParentDirectory().getParentDirectory().exists());

    PresetTransfer transfer (source, target);
    transfer.run();

    for (const auto& name : presets.getAllKeys())
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (target.getChildFile (name).loadFileAsString(), presets[name]);
        EXPECT_EQ (source.getChildFile (name).loadFileAsString(), presets[name]) << "the old preset stays";
    }

    EXPECT_TRUE (target.getChildFile ("empty bank").isDirectory());
    EXPECT_TRUE (transfer.getKept().isEmpty());
    EXPECT_TRUE (transfer.getFailures().isEmpty());
    EXPECT_EQ (transfer.describe(), transferred);
}

TEST_F (PresetTransferTest, ANameClashKeepsTheNewPresetAndListsIt)
{
    juce::StringPairArray oldPresets;
    oldPresets.set ("bright.preset", "old bright");
    oldPresets.set ("banks/warm.preset", "old warm");
    oldPresets.set ("only old.preset", "only old");
    lay (source, oldPresets);

    juce::StringPairArray newPresets;
    newPresets.set ("bright.preset", "new bright");
    newPresets.set ("banks/warm.preset", "new warm");
    newPresets.set ("only new.preset", "only new");
    lay (target, newPresets);

    PresetTransfer transfer (source, target);
    transfer.run();

    EXPECT_EQ (target.getChildFile ("bright.preset").loadFileAsString(), "new bright");
    EXPECT_EQ (target.getChildFile ("banks/warm.preset").loadFileAsString(), "new warm");
    EXPECT_EQ (target.getChildFile ("only new.preset").loadFileAsString(), "only new");
    EXPECT_EQ (target.getChildFile ("only old.preset").loadFileAsString(), "only old");

    for (const auto& name : oldPresets.getAllKeys())
        EXPECT_EQ (source.getChildFile (name).loadFileAsString(), oldPresets[name]) << name;

    EXPECT_EQ (sorted (transfer.getKept()), juce::StringArray ("banks/warm.preset", "bright.preset"));
    EXPECT_TRUE (transfer.getFailures().isEmpty());

    const auto text = transfer.describe();
    EXPECT_TRUE (text.startsWith (transferred + "\r\n")) << text;
    EXPECT_TRUE (text.contains ("\r\n    Kept the preset already in the new location: bright.preset")) << text;
    EXPECT_TRUE (text.contains ("\r\n    Kept the preset already in the new location: banks/warm.preset")) << text;
}

TEST_F (PresetTransferTest, ASingleClashIsDescribedExactly)
{
    juce::StringPairArray presets;
    presets.set ("bright.preset", "old");
    lay (source, presets);
    presets.set ("bright.preset", "new");
    lay (target, presets);

    PresetTransfer transfer (source, target);
    transfer.run();

    EXPECT_EQ (transfer.describe(), transferred + "\r\n    Kept the preset already in the new location: bright.preset");
    EXPECT_EQ (target.getChildFile ("bright.preset").loadFileAsString(), "new");
}

TEST_F (PresetTransferTest, ATargetThatCannotBeMadeIsReportedAsAFailure)
{
    // Tests run as root, where permissions stop no write: a plain file stands
    // where a folder has to go instead.
    const struct
    {
        const char* description;
        juce::File plainFile;
    } cases[] = {
        { "a plain file at the target", target },
        { "a plain file where the target's parent folder goes", target.getParentDirectory() },
        { "a plain file where the maker folder goes", target.getParentDirectory().getParentDirectory() },
    };

    juce::StringPairArray presets;
    presets.set ("bright.preset", "bright");
    lay (source, presets);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        (folder / "Documents/marlbeck").deleteRecursively();
        ASSERT_TRUE (c.plainFile.getParentDirectory().createDirectory());
        ASSERT_TRUE (c.plainFile.replaceWithText ("in the way"));

        PresetTransfer transfer (source, target);
        transfer.run();

        EXPECT_EQ (transfer.getFailures(), juce::StringArray (target.getFullPathName()));
        EXPECT_EQ (transfer.describe(), "\r\n\r\nUnable to transfer all old presets to new location:\r\n    " + target.getFullPathName());
        EXPECT_FALSE (transfer.describe().contains ("Old presets transferred to new location"));
        EXPECT_EQ (c.plainFile.loadFileAsString(), "in the way");
        EXPECT_EQ (source.getChildFile ("bright.preset").loadFileAsString(), "bright");
    }
}

TEST_F (PresetTransferTest, AFolderBlockedByAPlainFileFailsAndTheRestIsCopied)
{
    juce::StringPairArray presets;
    presets.set ("bright.preset", "bright");
    presets.set ("banks/warm.preset", "warm");
    lay (source, presets);
    ASSERT_TRUE (target.createDirectory());
    ASSERT_TRUE (target.getChildFile ("banks").replaceWithText ("not a folder"));

    PresetTransfer transfer (source, target);
    transfer.run();

    const auto blocked = target.getChildFile ("banks").getFullPathName();
    EXPECT_EQ (transfer.getFailures(), juce::StringArray (blocked));
    EXPECT_EQ (transfer.describe(), "\r\n\r\nUnable to transfer all old presets to new location:\r\n    " + blocked);
    EXPECT_EQ (target.getChildFile ("bright.preset").loadFileAsString(), "bright");
}

TEST_F (PresetTransferTest, NoOldPresetsCopiesNothingAndSaysSoAsBefore)
{
    const struct
    {
        const char* description;
        bool plainFileAtSource;
    } cases[] = { { "missing source", false }, { "plain file at the source", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);

        if (c.plainFileAtSource)
        {
            ASSERT_TRUE (source.getParentDirectory().createDirectory());
            ASSERT_TRUE (source.replaceWithText ("not presets"));
        }

        PresetTransfer transfer (source, target);
        transfer.run();

        EXPECT_EQ (transfer.describe(), "\r\n\r\nOld presets transferred to new location");
        EXPECT_FALSE (target.exists());
        EXPECT_FALSE (target.getParentDirectory().exists());
        EXPECT_TRUE (transfer.getKept().isEmpty());
        EXPECT_TRUE (transfer.getFailures().isEmpty());
    }

    PresetTransfer emptySource (juce::File(), target);
    emptySource.run();
    EXPECT_EQ (emptySource.describe(), transferred);
    EXPECT_FALSE (target.exists());
}

TEST_F (PresetTransferTest, ALinkLoopInTheOldPresetsDoesNotHang)
{
    juce::StringPairArray presets;
    presets.set ("bright.preset", "bright");
    presets.set ("banks/warm.preset", "warm");
    lay (source, presets);
    ASSERT_TRUE (source.createSymbolicLink (source.getChildFile ("banks/loop"), true));
    ASSERT_TRUE (source.getParentDirectory().createSymbolicLink (source.getChildFile ("up"), true));

    auto finished = std::async (std::launch::async, [this]
                                {
        PresetTransfer transfer (source, target);
        transfer.run();
        return transfer.getFailures(); });

    if (finished.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the transfer is still copying after a minute";
        std::_Exit (1);
    }

    EXPECT_TRUE (finished.get().isEmpty());
    EXPECT_EQ (target.getChildFile ("bright.preset").loadFileAsString(), "bright");
    EXPECT_EQ (target.getChildFile ("banks/warm.preset").loadFileAsString(), "warm");
    EXPECT_FALSE (target.getChildFile ("banks/loop/banks").exists());
    EXPECT_FALSE (target.getChildFile ("up/Presets/up").exists());
}
} // namespace
