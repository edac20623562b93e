#include "dialog/run/PresetTransfer.h"

#include "catalogue/PathCheck.h"
#include "dialog/run/ExclusiveCopy.h"
#include "dialog/run/PresetFolder.h"

#include <cerrno>
#include <sys/stat.h>

namespace
{
std::string realPathOrEmpty (const std::string& path) { return realPathOf (path).value_or (std::string()); }

/** Inside the folder and not the folder itself, under any of its names. */
bool liesInside (const std::string& path, const std::string& folder)
{
    return ! path.empty() && ! isSameFolder (path, folder) && isWithin (path, folder);
}

// What the system answers on a Mac when the user has not let the program into the Documents folder.
const char* const notPermittedText = "Operation not permitted";

/** The real path of a folder that may not exist yet: its deepest existing
    ancestor resolved, with the missing rest appended. */
std::string realPathOfPlanned (juce::File folder)
{
    juce::String missing;

    for (;;)
    {
        if (const auto real = realPathOrEmpty (folder.getFullPathName().toStdString()); ! real.empty())
            return real + missing.toStdString();

        const auto parent = folder.getParentDirectory();

        if (parent == folder)
            return {};

        missing = "/" + folder.getFileName() + missing;
        folder = parent;
    }
}
} // namespace

PresetTransfer::PresetTransfer (juce::File sourceFolder, juce::File targetFolder, bool onlyLookThere)
    : source (std::move (sourceFolder))
    , target (std::move (targetFolder))
    , onlyLook (onlyLookThere)
{
}

void PresetTransfer::run()
{
    const auto sourcePath = source.getFullPathName().toStdString();

    if (sourcePath.empty())
        return;

    struct stat info;

    const auto found = stat (sourcePath.c_str(), &info) == 0;

    if (! found || ! S_ISDIR (info.st_mode))
    {
        if (! found && errno == EPERM)
            notPermitted = escapedForLog (sourcePath);
        else if (cannotExamine (source))
            notCopiedAt (escapedForLog (source.getFullPathName()));

        return;
    }

    realSource = realPathOrEmpty (sourcePath);
    realTarget = realPathOfPlanned (target);

    if (realSource.empty() || realTarget.empty())
    {
        notCopiedAt (escapedForLog ((realSource.empty() ? source : target).getFullPathName()));
        return;
    }

    // Copying a folder into itself, or into a folder inside it, never ends well.
    if (::foldersOverlap (realSource, realTarget))
    {
        overlap = true;
        return;
    }

    copyFolder (sourcePath, target.getFullPathName().toStdString(), {}, { info.st_dev, info.st_ino });
}

void PresetTransfer::copyFolder (const std::string& from, const std::string& to, const std::string& relative, FolderKey key)
{
    // A folder that cannot be listed holds presets nobody can see: it is no empty folder.
    const auto listing = PresetFolder::list (from);

    if (! listing.contents.has_value() && listing.error == EPERM && relative.empty())
    {
        notPermitted = escapedForLog (from);
        return;
    }

    if (! listing.contents.has_value())
        return notCopied (relative, listing.error == EPERM ? "the system does not permit reading it" : nullptr);

    if (! (relative.empty() ? makeTargetRoot() : makeFolder (to)))
        return notCopied (relative);

    const auto childOf = [&] (const std::string& name)
    { return relative.empty() ? name : relative + "/" + name; };

    for (const auto& name : listing.contents->inICloud)
        notCopied (childOf (name), "still in iCloud, not downloaded");

    foldersBeingCopied.insert (key);

    for (const auto& name : listing.contents->names)
    {
        const auto childRelative = childOf (name);

        // A name that cannot be shown could not be named right afterwards either.
        if (! isValidUtf8 (name))
            notCopied (childRelative);
        else
            copyEntry (from + "/" + name, to + "/" + name, childRelative);
    }

    foldersBeingCopied.erase (key);
}

void PresetTransfer::copyEntry (const std::string& from, const std::string& to, const std::string& relative)
{
    struct stat info;

    if (lstat (from.c_str(), &info) != 0)
        return notCopied (relative);

    const bool isLink = S_ISLNK (info.st_mode);

    if (isLink && stat (from.c_str(), &info) != 0)
        return notCopied (relative);

    if (S_ISDIR (info.st_mode))
    {
        const FolderKey key { info.st_dev, info.st_ino };

        // A linked folder is copied when it lies inside the old presets and is
        // not one of the folders this one lies in; anything else would copy
        // foreign folders, or run away. Any folder that is the new presets
        // under another name (a bind mount), or holds them, would copy them into themselves.
        const auto real = realPathOrEmpty (from);

        if (foldersBeingCopied.count (key) > 0 || (isLink && ! liesInside (real, realSource)) || real.empty() || ::foldersOverlap (real, realTarget))
            return notCopied (relative);

        return copyFolder (from, to, relative, key);
    }

    // Pipes, devices and sockets are never opened: a pipe blocks, a device never ends.
    if (! S_ISREG (info.st_mode))
        return notCopied (relative);

    copyPreset (from, to, relative, isLink);
}

void PresetTransfer::copyPreset (const std::string& from, const std::string& to, const std::string& relative, bool isLink)
{
    struct stat existing;
    const bool nameIsTaken = lstat (to.c_str(), &existing) == 0;

    if (onlyLook)
    {
        // The copy's own rule of the same preset: sizes first, the bytes only when they agree.
        if (nameIsTaken && ExclusiveCopy::compare (from, to, isLink) == ExclusiveCopy::Comparison::different)
            notCopied (relative, PresetOutcome::nameTaken);

        return;
    }

    const auto outcome = nameIsTaken ? ExclusiveCopy::Outcome::alreadyThere : ExclusiveCopy::copyFile (from, to, isLink);

    if (outcome == ExclusiveCopy::Outcome::failed)
        return notCopied (relative);

    if (outcome == ExclusiveCopy::Outcome::copied)
    {
        copied.add (escapedForLog (relative));
        return;
    }

    // Its name is taken (on a folder that ignores letter case, perhaps by a name
    // that differs in case only). Only the same bytes there make it the same
    // preset: anything else, a link included, would not stay when the old
    // presets go.
    switch (ExclusiveCopy::compare (from, to, isLink))
    {
        case ExclusiveCopy::Comparison::same:
            kept.add (escapedForLog (relative));
            break;
        case ExclusiveCopy::Comparison::different:
            notCopied (relative, PresetOutcome::nameTaken);
            break;
        case ExclusiveCopy::Comparison::cannotTell:
            notCopied (relative);
            break;
    }
}

bool PresetTransfer::makeTargetRoot()
{
    const auto path = target.getFullPathName().toStdString();
    struct stat info;

    if (stat (path.c_str(), &info) == 0)
        return S_ISDIR (info.st_mode);

    if (onlyLook)
        return false;

    if (lstat (path.c_str(), &info) == 0)
        return false; // a link that leads nowhere is not replaced

    return target.createDirectory().wasOk() && target.isDirectory();
}

bool PresetTransfer::makeFolder (const std::string& to)
{
    if (! onlyLook && mkdir (to.c_str(), 0777) == 0)
        return true;

    struct stat info;

    if ((! onlyLook && errno != EEXIST) || stat (to.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return false;

    // A folder in the new location may be a link; it must not lead back into the old presets.
    return ! leadsIntoSource (to);
}

bool PresetTransfer::leadsIntoSource (const std::string& path) const
{
    const auto real = realPathOrEmpty (path);
    return real.empty() || ::foldersOverlap (real, realSource);
}

void PresetTransfer::notCopied (const std::string& relative, const char* reason)
{
    auto path = target.getFullPathName().toStdString();

    if (! relative.empty())
        path += "/" + relative;

    notCopiedAt (escapedForLog (path), reason);
}

void PresetTransfer::notCopiedAt (const juce::String& shownPath, const char* reason)
{
    // Looking only, no copy has failed; a folder not in the target yet holds no taken name.
    if (onlyLook && reason != PresetOutcome::nameTaken)
        return;

    failures.add (shownPath);
    failureReasons.add (reason != nullptr ? juce::String (reason) : juce::String());
}

PresetOutcome PresetTransfer::outcome() const
{
    PresetOutcome presets { copied, kept, failures, failureReasons, {} };

    if (overlap)
        presets.nothingTransferred = "the old and the new preset folder are the same folder, or one lies inside the other";
    else if (notPermitted.isNotEmpty())
        presets.nothingTransferred = "the system does not permit reading " + notPermitted + " (" + notPermittedText + ")";

    return presets;
}
