#include "SweepToolDocument.h"

#include "LogBuilder.h"
#include "StressSupport.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <set>

namespace Sweep
{
namespace
{
    using Json = nlohmann::json;

    // As many kept and failed presets as the log names one by one.
    constexpr std::size_t namedAtMost = 20;

    /** A name in the document as the log shows it: an exact name escaped, or the escaped text beside the bytes. */
    std::string shown (const Json& name)
    {
        return name.is_string() ? Stress::shownInLog (name.get<std::string>()) : name.at ("text").get<std::string>();
    }

    /** The component's section in the log, up to the two empty lines that end it; nothing when it has none. */
    std::optional<std::string> sectionOf (const std::string& log, const std::string& name)
    {
        const auto heading = name + "\n" + std::string (name.size(), '-') + "\n\n";
        const auto start = log.find (heading);

        if (start == std::string::npos)
            return std::nullopt;

        const auto end = log.find ("\n\n\n", start + heading.size());
        return log.substr (start + heading.size(), end == std::string::npos ? std::string::npos : end - start - heading.size());
    }

    std::string disagreementOf (const Json& document, const std::string& log, int exitStatus)
    {
        const auto says = [&] (const std::string& text)
        { return log.find (text) != std::string::npos; };

        if (document.at ("schemaVersion") != 2 || ! document.at ("toolVersion").is_string() || document.at ("toolVersion").get<std::string>().empty())
            return "the document's versions: " + document.at ("schemaVersion").dump() + ", " + document.at ("toolVersion").dump();

        if (document.at ("summary").at ("exitStatus") != exitStatus)
            return "the document says exit status " + document.at ("summary").at ("exitStatus").dump() + ", the tool gave " + std::to_string (exitStatus);

        const auto result = document.at ("summary").at ("result").get<std::string>();
        const char* const resultText = result == "all uninstalled" ? LogTexts::allRemoved
                                       : result == "errors"        ? LogTexts::errors
                                       : result == "scan failed"   ? LogTexts::scanFailed
                                                                   : LogTexts::nothingFound;

        if (! says (resultText))
            return "the document's result is \"" + result + "\", the log does not say \"" + resultText + "\"";

        std::set<std::string> ids;

        for (const auto& component : document.at ("components"))
        {
            const auto name = component.at ("name").get<std::string>();
            const auto outcome = component.at ("outcome").get<std::string>();
            const auto section = sectionOf (log, name);

            if (! ids.insert (component.at ("id").get<std::string>()).second)
                return "the id " + component.at ("id").dump() + " is given twice";

            if (section.has_value() == (outcome == "absent" || outcome == "not removed"))
                return name + " is \"" + outcome + "\" in the document, and the log " + (section.has_value() ? "has" : "has no") + " section of it";

            if (section.has_value() && (section->find (LogTexts::removed) != std::string::npos) != (outcome == "uninstalled"))
                return name + " is \"" + outcome + "\" in the document, its section in the log says otherwise";
        }

        const auto& presets = document.at ("presets");

        if (! presets.contains ("notTransferred"))
            return says (LogTexts::presetsTransferred) || says (LogTexts::presetsNotTransferred) || says (LogTexts::presetsNotTransferredBecause) ? "the log gives an account of the presets, the document none" : "";

        const auto& failed = presets.at ("notTransferred");
        const auto& kept = presets.at ("kept");

        for (std::size_t i = 0; i < failed.size() && i < namedAtMost; ++i)
        {
            const auto reason = failed[i].at ("reason").get<std::string>();
            const auto line = failed[i].at ("path") == "" ? LogTexts::presetsNotTransferredBecause + reason
                                                          : "\n    " + shown (failed[i].at ("path")) + (reason == "could not be copied" ? "" : " (" + reason + ")");

            if (! says (line))
                return "the document's preset not transferred is not named in the log: " + line;
        }

        if (failed.size() > namedAtMost && ! says (LogBuilder::morePresets (failed.size() - namedAtMost, LogTexts::morePresetsNotTransferred)))
            return "the log does not count the " + std::to_string (failed.size()) + " presets not transferred";

        for (std::size_t i = 0; i < kept.size() && i < namedAtMost; ++i)
            if (! says (std::string ("    ") + LogTexts::presetKept + shown (kept[i])))
                return "the document's kept preset is not named in the log: " + shown (kept[i]);

        if (kept.size() > namedAtMost && ! says (LogBuilder::morePresets (kept.size() - namedAtMost, LogTexts::morePresetsKept)))
            return "the log does not count the " + std::to_string (kept.size()) + " presets kept";

        return {};
    }
} // namespace

ToolDocument readToolDocument (const std::string& printed, int exitStatus)
{
    ToolDocument read;

    try
    {
        const auto document = Json::parse (printed);
        read.log = document.at ("log").get<std::string>();
        read.disagreement = disagreementOf (document, read.log, exitStatus);
    }
    catch (const Json::exception& error)
    {
        read.disagreement = std::string ("the output is no document of the tool's: ") + error.what();
    }

    return read;
}
} // namespace Sweep
