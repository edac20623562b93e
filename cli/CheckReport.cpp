#include "cli/InstallCheck.h"
#include "cli/ToolReport.h"

#include <nlohmann/json.hpp>

namespace ToolReport
{
juce::String checkJson (const juce::OwnedArray<Payload>& payloads, const juce::String& scanFailure, int exitStatus)
{
    using Json = nlohmann::json;
    auto components = Json::array();
    bool any = false;

    for (const auto* payload : payloads)
    {
        auto paths = Json::array(), receipts = Json::array();

        for (const auto& file : payload->files)
            paths.push_back (file.getFullPathName().toStdString());

        for (const auto& untouched : payload->leftAlone)
            paths.push_back (untouched.path.toStdString());

        for (const auto& identifier : payload->packages)
            receipts.push_back (identifier.toStdString());

        const auto installed = InstallCheck::isInstalled (*payload);
        any |= installed;
        components.push_back ({ { "name", payload->getName().toStdString() }, { "layout", payload->isOld() ? "pre-1.1.0" : "current" }, { "installed", installed }, { "paths", paths }, { "receipts", receipts } });
    }

    Json document { { "program", "lumeno-uninstall" }, { "check", true }, { "scanned", scanFailure.isEmpty() }, { "installed", scanFailure.isEmpty() && any }, { "components", components }, { "exitStatus", exitStatus } };

    if (scanFailure.isNotEmpty())
        document["error"] = scanFailure.toStdString();

    return juce::String::fromUTF8 (document.dump (2).c_str());
}
} // namespace ToolReport
