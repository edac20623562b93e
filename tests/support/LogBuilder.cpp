#include "LogBuilder.h"

#include <algorithm>

std::string LogBuilder::heading (const std::string& name) const
{
    // The program counts characters: a UTF-8 continuation byte starts none.
    const auto characters = std::count_if (name.begin(), name.end(), [] (char c)
                                           { return (static_cast<unsigned char> (c) & 0xc0) != 0x80; });
    return line (name) + line (std::string (static_cast<std::size_t> (characters), '-')) + lineEnd;
}

std::string LogBuilder::section (const std::string& name, const std::vector<std::string>& lines) const
{
    auto text = heading (name);

    for (const auto& each : lines)
        text += line (each);

    return text + sectionEnd();
}

std::string LogBuilder::summary (bool allRemoved) const
{
    return line (LogTexts::bannerLine) + lineEnd + (allRemoved ? line (LogTexts::allRemoved) : line (LogTexts::errors) + line (LogTexts::errorsHint)) + sectionEnd();
}
