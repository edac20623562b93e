#include "catalogue/Payload.h"

#include "catalogue/PackageReceipt.h"

void Payload::addIfExists (juce::File file)
{
    if (file.getFullPathName().isEmpty() || ! file.exists())
        return;

    files.add (file);
}

juce::String Payload::receiptIdentifier (const juce::String& makerName, const char* suffix)
{
    return juce::String ("com.") + makerName + "." + "lumeno" + suffix;
}

void Payload::addIfRegistered (const juce::String& identifier)
{
    if (isPackageInstalled (identifier))
        packages.add (identifier);
}
