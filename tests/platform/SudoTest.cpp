#include "CaseName.h"
#include "ChildProcess.h"
#include "PlainFiles.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace PlatformTest;
using namespace TestSupport;

struct SudoRun
{
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
    int exitCode;
};

std::ostream& operator<< (std::ostream& stream, const SudoRun& c) { return stream << c.name; }

const SudoRun sudoRuns[] = {
    { "ArgumentsKeptSeparate", { "/usr/bin/printf", "[%s]", "a b", "\"$HOME\"", "`id`", "it's", "" }, "[a b][\"$HOME\"][`id`][it's][]", 0 },
    { "FoundOnPath", { "printf", "found" }, "found", 0 },
    { "ExitStatusKept", { "/bin/sh", "-c", "printf ran; exit 7" }, "ran", 7 },
    { "MissingCommand", { "/nonexistent/tool" }, "", 127 },
};

class Sudo : public ::testing::TestWithParam<SudoRun>
{
};

TEST_P (Sudo, RunsTheCommandAsItIs)
{
    Launch launch;
    launch.arguments = { SUDO_PROGRAM };
    launch.arguments.insert (launch.arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    launch.environment = { { "PATH", std::string ("/usr/bin:/bin") } };
    const auto outcome = run (launch);

    EXPECT_EQ (outcome.out, GetParam().out);
    EXPECT_EQ (outcome.exitCode, GetParam().exitCode) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P (Commands, Sudo, ::testing::ValuesIn (sudoRuns), CaseName());

TEST (SudoWithoutCommand, PrintsUsageAndFails)
{
    Launch launch;
    launch.arguments = { SUDO_PROGRAM };
    const auto outcome = run (launch);

    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_EQ (outcome.out, "");
    EXPECT_NE (outcome.err.find ("usage"), std::string::npos) << outcome.err;
}
} // namespace
