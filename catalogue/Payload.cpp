#include "catalogue/Payload.h"

#include "catalogue/PackageReceipt.h"
#include "catalogue/PathCheck.h"
#include "catalogue/ProductNames.h"

void Payload::addIfExists (juce::File file)
{
    if (file.getFullPathName().isEmpty())
        return;

    if (file.exists())
        files.add (file);
    else if (cannotExamine (file))
        leftAlone.add ({ escapedForLog (file.getFullPathName()), {}, Untouched::Reason::cannotExamine });
}

juce::String Payload::receiptIdentifier (const juce::String& makerName, const char* suffix)
{
    return juce::String ("com.") + makerName + "." + ProductNames::product + suffix;
}

void Payload::addIfRegistered (const juce::String& identifier)
{
    if (isPackageInstalled (identifier))
        packages.add (identifier);
}
