#include "dialog/run/PresetReach.h"

#include "catalogue/PathCheck.h"

#include <gtest/gtest.h>

#include "TemporaryFolder.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class PresetReachTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = realPathOf (scratch.path()).value();

        for (const auto* folder : { "/kept", "/kept/Bank", "/other", "/other/Bank" })
            ASSERT_EQ (mkdir ((root + folder).c_str(), 0755), 0);

        for (const auto* file : { "/kept/Bank/cold.preset", "/other/warm.preset", "/other/soft.preset", "/other/Bank/bright.preset" })
            std::ofstream (root + file) << "preset";
    }

    void link (const std::string& at, const std::string& target) { ASSERT_EQ (symlink (target.c_str(), (root + at).c_str()), 0); }

    TestSupport::TemporaryFolder scratch;
    std::string root;
};

TEST_F (PresetReachTest, ALinkToOneFileKeepsThatFileAndWhatHoldsItAndNothingBeside)
{
    link ("/kept/warm.preset", root + "/other/warm.preset");
    const PresetReach reach (root + "/kept");

    EXPECT_EQ (reach.takenBy (root + "/other"), root + "/other/warm.preset");
    EXPECT_EQ (reach.takenBy (root + "/other/warm.preset"), root + "/other/warm.preset");
    EXPECT_EQ (reach.takenBy (root + "/other/soft.preset"), std::nullopt);
    EXPECT_EQ (reach.takenBy (root + "/kept/Bank/cold.preset"), root + "/kept/Bank/cold.preset");
    EXPECT_FALSE (reach.unseen().has_value());
}

TEST_F (PresetReachTest, LinksInCyclesEndAndWhatTheyReachCounts)
{
    link ("/kept/Bank/Up", "..");
    link ("/kept/Bank/Self", ".");
    link ("/kept/A", "B");
    link ("/kept/B", "A");
    link ("/kept/Other Bank", root + "/other/Bank");
    link ("/other/Bank/Back", root + "/kept");
    const PresetReach reach (root + "/kept");

    EXPECT_EQ (reach.takenBy (root + "/other"), root + "/other/Bank");
    EXPECT_EQ (reach.takenBy (root + "/other/Bank/bright.preset"), root + "/other/Bank/bright.preset");
    EXPECT_EQ (reach.takenBy (root + "/other/warm.preset"), std::nullopt);
    EXPECT_FALSE (reach.unseen().has_value());
}

TEST_F (PresetReachTest, AWalkPastItsLimitHasNotSeenAll)
{
    const PresetReach reach (root + "/other", 2);

    ASSERT_TRUE (reach.unseen().has_value());
    EXPECT_EQ (reach.unseen()->error, 0);
}
} // namespace
