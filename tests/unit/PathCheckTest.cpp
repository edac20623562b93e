#include "catalogue/PathCheck.h"

#include <gtest/gtest.h>

#include <string>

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
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        EXPECT_EQ (isValidUtf8 (c.bytes), c.valid);
        EXPECT_EQ (escapedForLog (c.bytes).toStdString(), std::string (c.escaped));
    }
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
} // namespace
