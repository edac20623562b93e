#include "catalogue/PathCheck.h"

#include <gtest/gtest.h>

#include "TemporaryFolder.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
TEST (PathCheck, OnlyBytesJuceReadsBackUnchangedCountAsUtf8AndTheRestIsEscaped)
{
    const struct
    {
        const char* description;
        std::string bytes;
        bool valid;
        const char* escaped; ///< as UTF-8
    } cases[] = {
        { "plain", "/Users/tester", true, "/Users/tester" },
        { "two-byte letter", "/Users/zo\xc3\xab", true, "/Users/zo\xc3\xab" },
        { "four-byte character", "/x/\xf0\x9f\x8e\xb9", true, "/x/\xf0\x9f\x8e\xb9" },
        { "lone continuation byte", "/Users/te\x80st", false, "/Users/te\\x80st" },
        { "sequence cut short", "/x/\xe2\x82", false, "/x/\\xe2\\x82" },
        { "sequence cut by a plain byte", "/x/\xe2\x82z", false, "/x/\\xe2\\x82z" },
        { "overlong NUL", "/x/\xc0\x80", false, "/x/\\xc0\\x80" },
        { "overlong slash", "/x/\xe0\x80\xaf", false, "/x/\\xe0\\x80\\xaf" },
        { "surrogate", "/x/\xed\xa0\x80", false, "/x/\\xed\\xa0\\x80" },
        { "past U+10FFFF", "/x/\xf4\x90\x80\x80", false, "/x/\\xf4\\x90\\x80\\x80" },
        { "byte that starts nothing", "/x/\xff", false, "/x/\\xff" },
        { "CR LF that would start a forged line", "/x/a\r\nHoorraah!", true, "/x/a\\r\\nHoorraah!" },
        { "a Mac folder's icon file", "/x/Icon\r", true, "/x/Icon\\r" },
        { "tab and other controls", "/x/a\tb\x1b\x7f", true, "/x/a\\tb\\x1b\\x7f" },
        { "NUL", std::string ("/x/a\0b", 6), false, "/x/a\\x00b" },
        { "backslash", "/x/a\\b", true, "/x/a\\\\b" },
        { "a backslash and n, not a line feed", "/x/a\\nb.preset", true, "/x/a\\\\nb.preset" },
        { "a backslash and x, not a byte", "/x/a\\x80", true, "/x/a\\\\x80" },
        { "C1 controls, CSI among them", "/x/a\xc2\x9b"
                                         "31m\xc2\x85",
          true,
          "/x/a\\xc2\\x9b"
          "31m\\xc2\\x85" },
        { "the first letter past the C1 controls", "/x/\xc2\xa0", true, "/x/\xc2\xa0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        EXPECT_EQ (isValidUtf8 (c.bytes), c.valid);
        EXPECT_EQ (escapedForLog (c.bytes).toStdString(), std::string (c.escaped));
        EXPECT_EQ (unescapedFromLog (escapedForLog (c.bytes)), c.bytes) << "the escaped text gives the bytes back";
    }
}

TEST (PathCheck, NoTwoNamesAreShownAlike)
{
    // Each pair was shown alike while a backslash went unescaped.
    const std::pair<std::string, std::string> pairs[] = {
        { "a\\nb.preset", "a\nb.preset" },
        { "a\\x80", "a\x80" },
        { "a\\x1b", "a\x1b" },
    };

    for (const auto& [one, other] : pairs)
        EXPECT_NE (escapedForLog (one), escapedForLog (other)) << one;
}

TEST (PathCheck, IsWithinComparesWholeNames)
{
    const struct
    {
        const char* path;
        const char* folder;
        bool expected;
    } cases[] = {
        { "/Users/t/Documents/marlbeck/lumeno", "/Users/t/Documents/marlbeck/lumeno", true },
        { "/Users/t/Documents/marlbeck/lumeno/Presets", "/Users/t/Documents/marlbeck/lumeno", true },
        { "/Users/t/Documents/marlbeck/lumeno2", "/Users/t/Documents/marlbeck/lumeno", false },
        { "/Users/t/Documents/marlbeck", "/Users/t/Documents/marlbeck/lumeno", false },
        { "/Library", "/", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.path) + " in " + c.folder);
        EXPECT_EQ (isWithin (c.path, c.folder), c.expected);
    }
}
TEST (PathCheck, OneFolderUnderTwoPathsIsOneFolder)
{
    TestSupport::TemporaryFolder scratch;
    const auto base = scratch.path();
    const auto real = base + "/real";
    const auto other = base + "/other";
    ASSERT_EQ (mkdir (real.c_str(), 0755), 0);
    ASSERT_EQ (mkdir ((real + "/Presets").c_str(), 0755), 0);
    ASSERT_EQ (mkdir (other.c_str(), 0755), 0);
    // A second name that resolves to the same folder, as a bind mount or another letter case does.
    ASSERT_EQ (symlink (real.c_str(), (base + "/twin").c_str()), 0);
    const auto twin = base + "/twin";

    EXPECT_TRUE (isSameFolder (twin, real));
    EXPECT_TRUE (isWithin (twin + "/Presets", real));
    EXPECT_TRUE (isWithin (twin + "/Presets/not-made-yet", real));
    EXPECT_TRUE (foldersOverlap (real, twin + "/Presets"));
    EXPECT_FALSE (isSameFolder (twin, other));
    EXPECT_FALSE (isWithin (other, twin));
    EXPECT_FALSE (foldersOverlap (other, real));
    EXPECT_FALSE (isSameFolder (base + "/missing", base + "/missing-too"));
    // rm -rf of a link removes the link: what it leads to is not inside it.
    EXPECT_FALSE (isWithin (twin, real));
}
} // namespace
