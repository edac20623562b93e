#include "cli/PresetOwnerAnswer.h"

#include "catalogue/PathCheck.h"

#include <nlohmann/json.hpp>

namespace
{
using Json = nlohmann::json;

const char* const hexDigits = "0123456789abcdef";

Json textToJson (const juce::String& text)
{
    const auto bytes = text.toStdString();

    if (isValidUtf8 (bytes))
        return bytes;

    std::string hex;
    hex.reserve (bytes.size() * 2);

    for (const auto byte : bytes)
    {
        hex += hexDigits[(static_cast<unsigned char> (byte) >> 4) & 0xf];
        hex += hexDigits[static_cast<unsigned char> (byte) & 0xf];
    }

    return Json { { "bytes", hex } };
}

int hexValue (char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';

    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;

    throw std::invalid_argument ("not a hex digit");
}

juce::String textFromJson (const Json& value)
{
    std::string bytes;

    if (value.is_string())
    {
        bytes = value.get_ref<const std::string&>();
    }
    else
    {
        const auto& hex = value.at ("bytes").get_ref<const std::string&>();

        if (hex.size() % 2 != 0)
            throw std::invalid_argument ("odd hex");

        bytes.reserve (hex.size() / 2);

        for (std::size_t i = 0; i < hex.size(); i += 2)
            bytes += static_cast<char> (hexValue (hex[i]) * 16 + hexValue (hex[i + 1]));
    }

    // JUCE's strings hold UTF-8 alone: other bytes are named as the log names them.
    return isValidUtf8 (bytes) ? juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())) : escapedForLog (bytes);
}

Json listToJson (const juce::StringArray& texts)
{
    auto list = Json::array();

    for (const auto& text : texts)
        list.push_back (textToJson (text));

    return list;
}

juce::StringArray listFromJson (const Json& value)
{
    juce::StringArray texts;
    texts.ensureStorageAllocated (static_cast<int> (value.size()));

    for (const auto& item : value)
        texts.add (textFromJson (item));

    return texts;
}
} // namespace

std::string PresetOwnerAnswer::toJson() const
{
    Json answer { { "scanned", scanned }, { "log", textToJson (log) }, { "allSucceeded", nullptr }, { "presets", nullptr }, { "components", Json::array() } };

    if (allSucceeded.has_value())
        answer["allSucceeded"] = *allSucceeded;

    if (presets.has_value())
        answer["presets"] = Json { { "copied", listToJson (presets->copied) },
                                   { "kept", listToJson (presets->kept) },
                                   { "notTransferred", listToJson (presets->notCopied) },
                                   { "reasons", listToJson (presets->reasons) },
                                   { "nothingTransferred", textToJson (presets->nothingCopied) },
                                   { "unfinishedRemoved", presets->unfinishedRemoved } };

    for (const auto& component : components)
        answer["components"].push_back (Json { { "name", textToJson (component.name) }, { "pathsLeft", listToJson (component.pathsLeft) } });

    // Every text is UTF-8 by now; control characters go out as \u00XX.
    return answer.dump();
}

std::optional<PresetOwnerAnswer> PresetOwnerAnswer::fromJson (const std::string& text)
{
    try
    {
        const auto document = Json::parse (text);
        PresetOwnerAnswer answer;
        answer.scanned = document.at ("scanned").get<bool>();
        answer.log = textFromJson (document.at ("log"));

        if (const auto& succeeded = document.at ("allSucceeded"); ! succeeded.is_null())
            answer.allSucceeded = succeeded.get<bool>();

        if (const auto& presets = document.at ("presets"); ! presets.is_null())
        {
            PresetOutcome outcome;
            outcome.copied = listFromJson (presets.at ("copied"));
            outcome.kept = listFromJson (presets.at ("kept"));
            outcome.notCopied = listFromJson (presets.at ("notTransferred"));
            outcome.reasons = listFromJson (presets.at ("reasons"));
            outcome.nothingCopied = textFromJson (presets.at ("nothingTransferred"));
            outcome.unfinishedRemoved = presets.at ("unfinishedRemoved").get<int>();

            // A reason stands beside each preset not transferred, or none at all.
            if (outcome.reasons.size() > outcome.notCopied.size())
                return std::nullopt;

            answer.presets = std::move (outcome);
        }

        for (const auto& component : document.at ("components"))
            answer.components.push_back ({ textFromJson (component.at ("name")), listFromJson (component.at ("pathsLeft")) });

        return answer;
    }
    catch (const std::exception&)
    {
        // Whatever the child printed that is not its answer counts as no answer.
        return std::nullopt;
    }
}
