#include "dialog/PresetTransfer.h"

#include "catalogue/PathCheck.h"

#include <climits>
#include <cstdlib>

namespace
{
juce::String realPathOf (const juce::File& folder)
{
    char resolved[PATH_MAX];

    if (realpath (folder.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return folder.getFullPathName();

    return juce::String::fromUTF8 (resolved);
}

bool standsThere (const juce::File& file)
{
    return file.exists() || file.isSymbolicLink();
}
} // namespace

PresetTransfer::PresetTransfer (juce::File sourceFolder, juce::File targetFolder)
    : source (std::move (sourceFolder))
    , target (std::move (targetFolder))
{
}

void PresetTransfer::run()
{
    if (source.getFullPathName().isEmpty())
        return;

    if (source.isDirectory())
        copyFolder (source, target);
    else if (cannotExamine (source))
        failures.add (source.getFullPathName());
}

void PresetTransfer::copyFolder (const juce::File& from, const juce::File& to)
{
    // A linked folder that leads back up the tree must not be copied forever.
    const auto realFrom = realPathOf (from);

    if (visitedFolders.contains (realFrom))
        return;

    visitedFolders.add (realFrom);

    if (! to.isDirectory() && (standsThere (to) || to.createDirectory().failed() || ! to.isDirectory()))
    {
        failures.add (to.getFullPathName());
        return;
    }

    for (const auto& child : from.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
    {
        // Not getChildFile: it reads a name starting with "~" as a home folder.
        const juce::File destination (to.getFullPathName() + "/" + child.getFileName());

        if (child.isDirectory())
            copyFolder (child, destination);
        else if (standsThere (destination))
            kept.add (child.getRelativePathFrom (source));
        else if (! child.copyFileTo (destination))
            failures.add (destination.getFullPathName());
    }
}

juce::String PresetTransfer::describe() const
{
    juce::String text ("\r\n\r\n");

    if (failures.isEmpty())
    {
        text << "Old presets transferred to new location";
    }
    else
    {
        text << "Unable to transfer all old presets to new location:";

        for (const auto& failure : failures)
            text << "\r\n    " << failure;
    }

    for (const auto& name : kept)
        text << "\r\n    Kept the preset already in the new location: " << name;

    return text;
}
