#include "dialog/PresetNames.h"

namespace
{
/** The length of the valid sequence starting at index, or 0 when there is none. */
std::size_t validSequenceAt (const std::string& bytes, std::size_t index)
{
    const auto byteAt = [&] (std::size_t i)
    { return i < bytes.size() ? static_cast<unsigned char> (bytes[i]) : 0u; };

    const auto lead = byteAt (index);

    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    unsigned int low = 0x80, high = 0xbf; // the range allowed for the second byte

    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80; // no overlong forms
        high = lead == 0xed ? 0x9f : 0xbf; // no surrogates
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf; // nothing past U+10FFFF
    }
    else
        return 0;

    for (std::size_t i = 1; i < length; ++i)
    {
        const auto byte = byteAt (index + i);

        if (byte < (i == 1 ? low : 0x80u) || byte > (i == 1 ? high : 0xbfu))
            return 0;
    }

    return length;
}
} // namespace

bool PresetNames::isValidUtf8 (const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto length = validSequenceAt (bytes, i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

juce::String PresetNames::forLog (const std::string& bytes)
{
    std::string shown;
    shown.reserve (bytes.size());

    for (std::size_t i = 0; i < bytes.size();)
    {
        if (const auto length = validSequenceAt (bytes, i); length > 0)
        {
            shown.append (bytes, i, length);
            i += length;
            continue;
        }

        static const char* const digits = "0123456789abcdef";
        const auto byte = static_cast<unsigned char> (bytes[i++]);
        shown += "\\x";
        shown += digits[byte >> 4];
        shown += digits[byte & 0x0f];
    }

    return juce::String::fromUTF8 (shown.data(), static_cast<int> (shown.size()));
}
