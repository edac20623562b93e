#include "catalogue/ComponentList.h"

#include "catalogue/FolderPayloads.h"
#include "catalogue/PluginPayloads.h"

namespace ComponentList
{
void add (juce::OwnedArray<Payload>& list, bool productFiles, bool oldPresets, bool newPresets)
{
    if (productFiles)
    {
        list.add (std::make_unique<AaxOldPayload>());
        list.add (std::make_unique<AuOldPayload>());
        list.add (std::make_unique<Vst2OldPayload>());
        list.add (std::make_unique<CommonOldPayload>());
        list.add (std::make_unique<AaxNewPayload>());
        list.add (std::make_unique<AuNewPayload>());
        list.add (std::make_unique<Vst2NewPayload>());
        list.add (std::make_unique<Vst3Payload>());
        list.add (std::make_unique<CommonNewPayload>());
    }

    if (oldPresets)
        list.add (std::make_unique<LocalOldPayload>());

    if (newPresets)
        list.add (std::make_unique<LocalNewPayload>());
}
} // namespace ComponentList
