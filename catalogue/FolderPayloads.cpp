#include "catalogue/FolderPayloads.h"

#include "catalogue/PathCheck.h"

namespace
{
const char* const oldMaker = "marl-beck";
const char* const newMaker = "marlbeck";

juce::File commonFolder (const char* makerName)
{
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile (juce::String (makerName))
        .getChildFile ("lumeno");
}

void addIfFolder (Payload& payload, const juce::File& folder)
{
    if (folder.isDirectory())
        payload.addIfExists (folder);
    else if (cannotExamine (folder))
        payload.files.add (folder);
}

juce::File presetFolder (const char* makerName)
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (juce::String (makerName))
        .getChildFile ("lumeno");
}
} // namespace

juce::String CommonOldPayload::getName() const { return "Common files (pre 1.1.0)"; }

void CommonOldPayload::findFiles()
{
    addIfFolder (*this, commonFolder (oldMaker));
}

void CommonOldPayload::findPackages() { addIfRegistered (receiptIdentifier (oldMaker, ".common")); }

juce::String CommonNewPayload::getName() const { return "Common files"; }

void CommonNewPayload::findFiles()
{
    addIfFolder (*this, commonFolder (newMaker));
}

void CommonNewPayload::findPackages() { addIfRegistered (receiptIdentifier (newMaker, ".common")); }

juce::String LocalOldPayload::getName() const { return "User preset files (pre 1.1.0)"; }
juce::File LocalOldPayload::location() { return presetFolder (oldMaker); }

void LocalOldPayload::findFiles()
{
    addIfFolder (*this, location());
}

juce::String LocalNewPayload::getName() const { return "User preset files"; }
juce::File LocalNewPayload::location() { return presetFolder (newMaker); }

void LocalNewPayload::findFiles()
{
    addIfFolder (*this, location());
}
