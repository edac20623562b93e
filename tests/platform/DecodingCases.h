/*
 * Holds two tables of AppleScript string literal bodies for tests to draw on: bodies that decode,
 * with the text expected from them, and bodies that are refused, with the place of the error. The
 * rows carry a name, and the stream operators print only that, which keeps control bytes and
 * broken UTF-8 out of test reports.
 */
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace PlatformTest
{
/** A string literal body as the uninstaller would send it, and the text AppleScript makes of it. */
struct DecodingCase
{
    const char* name;
    std::string body;
    std::string text;
};

inline std::ostream& operator<< (std::ostream& stream, const DecodingCase& c) { return stream << c.name; }

// Raw strings show the body as it stands in the script: a\nb is four characters there and three
// once decoded. Line breaks, tabs and bytes that are not valid UTF-8 pass through unchanged.
inline const DecodingCase decodingCases[] = {
    { "Empty", "", "" },
    { "PlainWords", "echo hello", "echo hello" },
    { "EscapedQuotes", R"(rm -rf \"/Library/Lumeno\")", R"(rm -rf "/Library/Lumeno")" },
    { "EscapedBackslash", R"(a\\b)", R"(a\b)" },
    { "LineFeedEscape", R"(a\nb)", "a\nb" },
    { "CarriageReturnEscape", R"(a\rb)", "a\rb" },
    { "TabEscape", R"(a\tb)", "a\tb" },
    { "EveryEscapeInARow", R"(\"\\\n\r\t)", "\"\\\n\r\t" },
    { "BackslashThenLetterN", R"(\\n)", R"(\n)" },
    { "BackslashThenQuote", R"(\\\")", R"(\")" },
    { "RawLineBreaks", "one\ntwo\r\nthree", "one\ntwo\r\nthree" },
    { "RawTab", "a\tb", "a\tb" },
    { "Utf8", "Pr\xc3\xa9r\xc3\xa9glages \xe2\x80\x93 \xf0\x9f\x8e\xb9", "Pr\xc3\xa9r\xc3\xa9glages \xe2\x80\x93 \xf0\x9f\x8e\xb9" },
    { "InvalidUtf8Bytes", "\xff\xfe\x80", "\xff\xfe\x80" },
    { "SingleQuote", "it's", "it's" },
    { "Dollar", "$HOME ${x}", "$HOME ${x}" },
    { "Backquote", "`id`", "`id`" },
    { "ShellQuotedPath", R"(sudo rm -rf \"/Users/a\\$b\\`c\\\\d'e\"; )", R"(sudo rm -rf "/Users/a\$b\`c\\d'e"; )" },
    { "UninstallerCommandList",
      R"(sudo rm -rf \"/Library/Audio/Plug-Ins/VST3/Lumeno.vst3\"; sudo pkgutil --forget com.marlbeck.lumeno.vst3; )",
      R"(sudo rm -rf "/Library/Audio/Plug-Ins/VST3/Lumeno.vst3"; sudo pkgutil --forget com.marlbeck.lumeno.vst3; )" },
};

/** A body AppleScript refuses, and the byte where it goes wrong. */
struct RefusedBody
{
    const char* name;
    std::string body;
    // Counted in bytes from the start of the body. A bad escape is reported at its backslash, so
    // ok\q gives 2, and a raw quote at the quote itself.
    std::size_t errorOffset;
};

inline std::ostream& operator<< (std::ostream& stream, const RefusedBody& c) { return stream << c.name; }

inline const RefusedBody refusedBodies[] = {
    { "UnknownEscape", R"(\a)", 0 },
    { "UnknownEscapeLater", R"(ok\q)", 2 },
    { "UnicodeEscape", R"(\u0041)", 0 },
    { "EscapedSingleQuote", R"(\')", 0 },
    { "EscapedDollar", R"(\$HOME)", 0 },
    { "EscapedBlank", R"(\ )", 0 },
    { "EscapedRawLineBreak", "a\\\nb", 1 },
    { "LoneTrailingBackslash", R"(abc\)", 3 },
    { "RawQuote", R"(a"b)", 1 },
    { "RawQuoteAfterEscapedBackslash", R"(\\")", 2 },
    { "RawQuoteAfterEscapedQuote", R"(\"")", 2 },
};
} // namespace PlatformTest
