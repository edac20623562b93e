#include "AppleScriptString.h"
#include "CaseName.h"
#include "DecodingCases.h"

#include <gtest/gtest.h>

namespace
{
using PlatformTest::CaseName;
using PlatformTest::DecodingCase;
using PlatformTest::RefusedBody;

class Decoding : public ::testing::TestWithParam<DecodingCase>
{
};

TEST_P (Decoding, GivesTheTextAppleScriptWould)
{
    const auto decoded = AppleScriptString::decodeBody (GetParam().body);

    ASSERT_TRUE (decoded.ok) << decoded.error;
    EXPECT_EQ (decoded.text, GetParam().text);
    EXPECT_TRUE (decoded.error.empty());
}

INSTANTIATE_TEST_SUITE_P (Bodies, Decoding, ::testing::ValuesIn (PlatformTest::decodingCases), CaseName());

class Refusing : public ::testing::TestWithParam<RefusedBody>
{
};

TEST_P (Refusing, ReportsWhereTheBodyGoesWrong)
{
    const auto decoded = AppleScriptString::decodeBody (GetParam().body);

    EXPECT_FALSE (decoded.ok);
    EXPECT_FALSE (decoded.error.empty());
    EXPECT_EQ (decoded.errorOffset, GetParam().errorOffset);
    EXPECT_TRUE (decoded.text.empty());
}

INSTANTIATE_TEST_SUITE_P (Bodies, Refusing, ::testing::ValuesIn (PlatformTest::refusedBodies), CaseName());

/** Escapes as the uninstaller does: only the backslash and the quote, line feeds optionally. */
std::string encode (const std::string& text, bool escapeLineFeeds)
{
    std::string body;

    for (const auto c : text)
    {
        if (c == '\\' || c == '"')
            body += '\\';

        if (c == '\n' && escapeLineFeeds)
            body += "\\n";
        else
            body += c;
    }

    return body;
}

TEST (AppleScriptString, EveryByteSurvivesEncoding)
{
    std::string everyByte;

    for (int byte = 0; byte < 256; ++byte)
        everyByte += static_cast<char> (byte);

    for (const auto escapeLineFeeds : { false, true })
    {
        const auto decoded = AppleScriptString::decodeBody (encode (everyByte, escapeLineFeeds));

        ASSERT_TRUE (decoded.ok) << decoded.error;
        EXPECT_EQ (decoded.text, everyByte);
    }
}
} // namespace
