#include "cli/PresetOwnerAnswer.h"
#include "catalogue/PathCheck.h"

#include <gtest/gtest.h>

namespace
{
juce::String fromBytes (const std::string& bytes) { return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())); }

// Names the log may hold, as the copy gives them: beyond U+FFFF, escaped bytes
// beside a real backslash, control characters, quotes.
const std::vector<std::string> awkwardNames { "\xf0\x9d\x84\x9e Clef.preset", "\\xff Raw.preset", "a\\nb.preset", "a\nb.preset", "bell\a\x1b[31m.preset", "\"quoted\".preset", "" };
} // namespace

TEST (PresetOwnerAnswer, CarriesEveryTextUnchangedThroughItsJson)
{
    PresetOwnerAnswer answer;
    answer.scanned = true;
    answer.allSucceeded = false;
    answer.log = fromBytes ("User preset files\r\n\xf0\x9f\x8e\xb9");
    PresetOutcome presets;

    for (const auto& name : awkwardNames)
    {
        presets.copied.add (fromBytes (name));
        presets.kept.add (fromBytes ("Bank/" + name));
        presets.notCopied.add (fromBytes ("/Users/u/Documents/" + name));
        presets.reasons.add (fromBytes ("because " + name));
    }

    presets.nothingCopied = fromBytes ("\xf0\x9d\x84\x9e");
    presets.unfinishedRemoved = 2;
    answer.presets = presets;
    answer.components.push_back ({ "User preset files (pre 1.1.0)", presets.notCopied });

    const auto json = answer.toJson();
    EXPECT_EQ (json.find ('\a'), std::string::npos) << "a control character goes out as \\u00XX";

    const auto back = PresetOwnerAnswer::fromJson (json);
    ASSERT_TRUE (back.has_value()) << json;
    EXPECT_TRUE (back->scanned);
    EXPECT_EQ (back->allSucceeded, std::optional<bool> (false));
    EXPECT_EQ (back->log.toStdString(), answer.log.toStdString());
    ASSERT_TRUE (back->presets.has_value());
    EXPECT_EQ (back->presets->copied, presets.copied);
    EXPECT_EQ (back->presets->kept, presets.kept);
    EXPECT_EQ (back->presets->notCopied, presets.notCopied);
    EXPECT_EQ (back->presets->reasons, presets.reasons);
    EXPECT_EQ (back->presets->nothingCopied, presets.nothingCopied);
    EXPECT_EQ (back->presets->unfinishedRemoved, 2);
    ASSERT_EQ (back->components.size(), 1u);
    EXPECT_EQ (back->components[0].pathsLeft, presets.notCopied);
}

TEST (PresetOwnerAnswer, ReadsTextThatIsNotUtf8FromItsBytes)
{
    const auto back = PresetOwnerAnswer::fromJson (R"({"scanned":true,"log":{"bytes":"ff41"},"allSucceeded":null,"presets":null,"components":[]})");
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->log, escapedForLog ("\xff"
                                         "A"));
}

TEST (PresetOwnerAnswer, TakesWhatIsNoAnswerForNone)
{
    for (const auto* text : { "", "Segmentation fault", R"({"scanned":true})", R"({"scanned":1,"log":"","allSucceeded":null,"presets":null,"components":[]})", R"({"scanned":true,"log":{"bytes":"f"},"allSucceeded":null,"presets":null,"components":[]})", R"({"scanned":true,"log":"","allSucceeded":null,"presets":{"copied":[],"kept":[],"notTransferred":[],"reasons":["x"],"nothingTransferred":""},"components":[]})" })
        EXPECT_FALSE (PresetOwnerAnswer::fromJson (text).has_value()) << text;
}
