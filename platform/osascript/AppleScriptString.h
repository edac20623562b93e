#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace AppleScriptString
{
/** The outcome of decoding: the text when it worked, otherwise why not and where. */
struct Decoded
{
    bool ok = false;
    std::string text;
    std::string error;
    std::size_t errorOffset = 0; ///< byte offset of the offending character within the body
};

/** Decodes what lies between the quotes of an AppleScript string literal.

    Only \", \\, \n, \r and \t are escapes; any other backslash sequence is an
    error, as AppleScript refuses to compile it. A raw quote is an error too,
    because it would have ended the literal. Every other byte, raw line breaks
    and UTF-8 included, is kept as it is.
*/
Decoded decodeBody (std::string_view body);
} // namespace AppleScriptString
