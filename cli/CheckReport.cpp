#include "cli/InstallCheck.h"
#include "cli/JsonNames.h"
#include "cli/ToolReport.h"

namespace ToolReport
{
juce::String checkJson (const juce::OwnedArray<Payload>& payloads, const juce::String& scanFailure, int exitStatus)
{
    using JsonNames::Json;
    auto components = Json::array();
    bool any = false;

    for (const auto* payload : payloads)
    {
        auto paths = Json::array(), receipts = Json::array();

        for (const auto& file : payload->files)
            paths.push_back (JsonNames::nameOf (file.getFullPathName()));

        for (const auto& untouched : payload->leftAlone)
            paths.push_back (JsonNames::nameOfShown (untouched.path));

        for (const auto& identifier : payload->packages)
            receipts.push_back (identifier.toStdString());

        const auto installed = payload->isPresent();
        any |= installed;
        components.push_back ({ { "id", payload->getId() }, { "name", payload->getName().toStdString() }, { "layout", payload->isOld() ? "pre-1.1.0" : "current" }, { "installed", installed }, { "paths", paths }, { "receipts", receipts } });
    }

    Json document { { "schemaVersion", ToolReport::schemaVersion }, { "toolVersion", LUMENO_UNINSTALL_VERSION }, { "program", "lumeno-uninstall" }, { "check", true }, { "scanned", scanFailure.isEmpty() }, { "installed", scanFailure.isEmpty() && any }, { "components", components }, { "exitStatus", exitStatus } };

    if (scanFailure.isNotEmpty())
        document["error"] = scanFailure.toStdString();

    return juce::String::fromUTF8 (document.dump (2).c_str());
}
} // namespace ToolReport
