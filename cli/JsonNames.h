#pragma once

#include "catalogue/PathCheck.h"

#include <nlohmann/json.hpp>

/** How the tool's JSON documents carry a name read from the machine: exactly. */
namespace JsonNames
{
using Json = nlohmann::ordered_json;

inline std::string hexOf (const std::string& bytes)
{
    static const char* const digits = "0123456789abcdef";
    std::string hex;
    hex.reserve (bytes.size() * 2);

    for (const auto byte : bytes)
    {
        hex += digits[static_cast<unsigned char> (byte) >> 4];
        hex += digits[static_cast<unsigned char> (byte) & 0x0f];
    }

    return hex;
}

/** A string when the name is UTF-8 (JSON writes a control character as \u00XX),
    else its escaped text beside its bytes in hex. */
inline Json nameOf (const std::string& bytes)
{
    if (isValidUtf8 (bytes))
        return bytes;

    return Json { { "text", escapedForLog (bytes).toStdString() }, { "bytes", hexOf (bytes) } };
}

inline Json nameOf (const juce::String& text) { return nameOf (text.toStdString()); }

/** A name the run keeps as the log shows it. */
inline Json nameOfShown (const juce::String& shown) { return nameOf (unescapedFromLog (shown)); }
} // namespace JsonNames
