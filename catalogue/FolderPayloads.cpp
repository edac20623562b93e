#include "catalogue/FolderPayloads.h"

#include "catalogue/PathCheck.h"
#include "catalogue/PresetHome.h"
#include "catalogue/ProductNames.h"

#include <cerrno>
#include <sys/stat.h>

namespace
{
using ProductNames::newMaker;
using ProductNames::oldMaker;

juce::File commonFolder (const char* makerName)
{
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile (juce::String (makerName))
        .getChildFile (ProductNames::product);
}

void addIfFolder (Payload& payload, const juce::File& folder)
{
    if (folder.isDirectory())
        payload.addIfExists (folder);
    else if (cannotExamine (folder))
        payload.leftAlone.add ({ escapedForLog (folder.getFullPathName()), {}, Payload::Untouched::Reason::cannotExamine });
}

/** JUCE cannot look up a home folder whose path is not valid UTF-8, so the
    preset folder is then looked at through the system's bytes, and only named. */
bool findInHomeThatIsNotUtf8 (Payload& payload, const char* makerName)
{
    const auto home = homeThatIsNotUtf8();

    if (! home.has_value())
        return false;

    const auto path = ProductNames::presetFolderIn (*home, makerName == oldMaker);
    struct stat info;

    if (stat (path.c_str(), &info) == 0 ? S_ISDIR (info.st_mode) : (errno != ENOENT && errno != ENOTDIR))
        payload.leftAlone.add ({ escapedForLog (path), {}, Payload::Untouched::Reason::notUtf8 });

    return true;
}

/** A preset folder lies in the Documents folder, which the system may refuse
    to let the program look into (a Mac asks the user first): that is said as
    such, and nothing there is touched. */
void addIfPresetFolder (Payload& payload, const juce::File& folder)
{
    struct stat info;

    if (stat (folder.getFullPathName().toRawUTF8(), &info) == 0)
    {
        if (S_ISDIR (info.st_mode))
            payload.addIfExists (folder);
    }
    else if (errno == EPERM || errno == EACCES)
    {
        payload.leftAlone.add ({ escapedForLog (folder.getFullPathName()), {}, Payload::Untouched::Reason::refused, errno });
    }
    else if (errno != ENOENT && errno != ENOTDIR)
    {
        payload.leftAlone.add ({ escapedForLog (folder.getFullPathName()), {}, Payload::Untouched::Reason::cannotExamine });
    }
}

juce::File presetFolder (const char* makerName)
{
    return PresetHome::documentsFolder()
        .getChildFile (juce::String (makerName))
        .getChildFile (ProductNames::product);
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
    if (! findInHomeThatIsNotUtf8 (*this, oldMaker))
        addIfPresetFolder (*this, location());
}

juce::String LocalNewPayload::getName() const { return "User preset files"; }
juce::File LocalNewPayload::location() { return presetFolder (newMaker); }

void LocalNewPayload::findFiles()
{
    if (! findInHomeThatIsNotUtf8 (*this, newMaker))
        addIfPresetFolder (*this, location());
}
