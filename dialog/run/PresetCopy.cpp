#include "dialog/run/PresetCopy.h"

#include "catalogue/PathCheck.h"
#include "dialog/run/Descriptor.h"
#include "dialog/run/ExclusiveCopy.h"
#include "dialog/run/PresetFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

const char* const stillInICloud = "still in iCloud, not downloaded";

/** Why a path the system would not open is not copied (a Mac's paths end at 1,024 bytes). */
const std::string& pathTooLong()
{
    static const std::string reason = "its path is longer than the " + std::to_string (PATH_MAX - 1) + " bytes the system allows";
    return reason;
}

/** A folder, opened to work in by name; a folder the user may search but not list still opens. */
int openFolder (const std::string& path)
{
#if defined(O_PATH)
    constexpr int access = O_PATH;
#else
    constexpr int access = O_RDONLY;
#endif
    return open (path.c_str(), access | O_DIRECTORY | O_CLOEXEC);
}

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

/** A folder's old and new folders, open while its presets are copied. */
struct PresetCopy::OpenFolders
{
    OpenFolders (int fromFd, int toFd)
        : from (fromFd)
        , to (toFd)
    {
    }

    Descriptor from, to;
};

PresetCopy::PresetCopy (juce::File sourceFolder, juce::File targetFolder, bool onlyLookThere)
    : source (std::move (sourceFolder))
    , target (std::move (targetFolder))
    , onlyLook (onlyLookThere)
{
}

PresetCopy::~PresetCopy() = default;

void PresetCopy::run()
{
    walk();
    account();
}

void PresetCopy::walk()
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

    const FolderKey rootKey { info.st_dev, info.st_ino };

    // The new folder and every folder it lies in, as far as they stand.
    for (auto folder = juce::File (juce::String (realTarget));; folder = folder.getParentDirectory())
    {
        struct stat above;

        if (stat (folder.getFullPathName().toRawUTF8(), &above) == 0)
            targetAndAbove.insert ({ above.st_dev, above.st_ino });

        if (folder.getParentDirectory() == folder)
            break;
    }

    // Looking only, nothing is cleared and nothing needs room.
    if (! onlyLook && ! hasRoomFor (sourcePath, rootKey))
        return;

    copyFolder (sourcePath, target.getFullPathName().toStdString(), {}, rootKey);

    // A linked folder whose folder has been copied is named; one the walk never
    // reached as itself (a folder on the way could not be listed) is copied
    // where the link stands. The list may grow meanwhile.
    for (std::size_t i = 0; i < linkedFolders.size(); ++i)
    {
        const auto link = linkedFolders[i];

        if (const auto first = foldersCopied.find (link.key); first != foldersCopied.end())
            notCopied (link.relative, sameFolderAs (first->second).toRawUTF8());
        else
            copyFolder (link.from, link.to, link.relative, link.key);
    }
}

bool PresetCopy::hasRoomFor (const std::string& from, FolderKey key)
{
    // The disk the new folder is on, or will be on: its deepest folder that stands.
    auto onDisk = target;
    struct statvfs disk;

    while (statvfs (onDisk.getFullPathName().toRawUTF8(), &disk) != 0)
    {
        if (onDisk.getParentDirectory() == onDisk)
            return true; // nothing to ask: the copy itself tells what it could not write

        onDisk = onDisk.getParentDirectory();
    }

    const auto blockSize = static_cast<std::uint64_t> (disk.f_frsize != 0 ? disk.f_frsize : disk.f_bsize);
    std::unordered_set<FolderKey, FolderKeyHash> seen;
    std::uint64_t needed = 0;
    survey (from, target.getFullPathName().toStdString(), key, seen, blockSize, needed);

    // Asked again: the unfinished copies cleared meanwhile gave room back.
    if (statvfs (onDisk.getFullPathName().toRawUTF8(), &disk) != 0)
        return true;

    const auto available = static_cast<std::uint64_t> (disk.f_bavail) * static_cast<std::uint64_t> (disk.f_frsize != 0 ? disk.f_frsize : disk.f_bsize);

    if (needed <= available)
        return true;

    tooLittleRoom = "the disk of the new location has room for " + juce::String (available) + " bytes, and they need " + juce::String (needed);
    return false;
}

void PresetCopy::survey (const std::string& from, const std::string& to, FolderKey key, std::unordered_set<FolderKey, FolderKeyHash>& seen, std::uint64_t blockSize, std::uint64_t& needed)
{
    if (! seen.insert (key).second)
        return;

    const auto listing = PresetFolder::list (from);

    if (! listing.contents.has_value())
        return;

    // The names the new folder already holds take no room; what killed copies left there is cleared.
    std::vector<std::string> taken;

    if (auto* const stream = opendir (to.c_str()))
    {
        std::vector<std::string> unfinished;

        while (const auto* entry = readdir (stream))
            (ExclusiveCopy::isUnfinishedCopy (entry->d_name) ? unfinished : taken).push_back (entry->d_name);

        // Only in a folder of the new presets: one that leads into the old ones holds old presets.
        if (! unfinished.empty() && ! leadsIntoSource (to))
            for (const auto& name : unfinished)
                unfinishedRemoved += ExclusiveCopy::removeLeftover (dirfd (stream), name) ? 1 : 0;

        closedir (stream);
        std::sort (taken.begin(), taken.end());
    }
    else
    {
        needed += blockSize; // the folder to make
    }

    Descriptor folder (openFolder (from));

    if (! folder.isOpen())
        return;

    for (const auto& name : listing.contents->names)
    {
        struct stat info;

        if (fstatat (folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;

        // Linked folders are not followed: the folders they lead to inside the old presets are reached as themselves.
        if (S_ISLNK (info.st_mode) && (fstatat (folder.get(), name.c_str(), &info, 0) != 0 || S_ISDIR (info.st_mode)))
            continue;

        if (S_ISDIR (info.st_mode) && targetAndAbove.count ({ info.st_dev, info.st_ino }) == 0)
            survey (from + "/" + name, to + "/" + name, { info.st_dev, info.st_ino }, seen, blockSize, needed);
        else if (S_ISREG (info.st_mode) && ! std::binary_search (taken.begin(), taken.end(), name))
            needed += (static_cast<std::uint64_t> (info.st_size) + blockSize - 1) / blockSize * blockSize;
    }
}

void PresetCopy::copyFolder (const std::string& from, const std::string& to, const std::string& relative, FolderKey key)
{
    foldersCopied.emplace (key, relative);

    // A folder that cannot be listed holds presets nobody can see: it is no empty folder.
    const auto listing = PresetFolder::list (from);

    if (! listing.contents.has_value() && listing.error == EPERM && relative.empty())
    {
        notPermitted = escapedForLog (from);
        return;
    }

    if (! listing.contents.has_value())
        return notCopied (relative, listing.error == EPERM ? "the system does not permit reading it" : nullptr);

    const auto made = relative.empty() ? makeTargetRoot() : makeFolder (to);

    if (made == Made::no)
        return notCopied (relative);

    const auto folders = std::make_shared<const OpenFolders> (openFolder (from), openFolder (to));

    if (! folders->from.isOpen() || ! folders->to.isOpen())
        return notCopied (relative);

    const Place place { folders, made == Made::now };

    const auto childOf = [&] (const std::string& name)
    { return relative.empty() ? name : relative + "/" + name; };

    for (const auto& name : listing.contents->inICloud)
        notCopied (childOf (name), stillInICloud);

    for (std::size_t i = 0; i < listing.contents->names.size(); ++i)
    {
        const auto& name = listing.contents->names[i];
        const auto childRelative = childOf (name);

        // A name that cannot be shown could not be named right afterwards either.
        if (! isValidUtf8 (name))
            notCopied (childRelative);
        else if (std::max (from.size(), to.size()) + 1 + name.size() >= PATH_MAX)
            notCopied (childRelative, pathTooLong().c_str());
        else
            copyEntry (place, from, to, name, childRelative, listing.contents->listedAsFile[i]);
    }
}

void PresetCopy::copyEntry (const Place& place, const std::string& from, const std::string& to, const std::string& name, const std::string& relative, bool listedAsFile)
{
#if ! defined(SF_DATALESS)
    // The copy opens it without following a link and copies only a regular file:
    // what the listing calls one needs no look of its own first.
    if (listedAsFile)
        return copyPresetNamed (place, name, relative);
#else
    juce::ignoreUnused (listedAsFile);
#endif

    const auto fromFolder = place.folders->from.get();
    struct stat info;

    if (fstatat (fromFolder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return notCopied (relative);

    const bool isLink = S_ISLNK (info.st_mode);

    if (isLink && fstatat (fromFolder, name.c_str(), &info, 0) != 0)
        return notCopied (relative);

#if defined(SF_DATALESS)
    // An evicted iCloud file keeps its name; reading it would wait for the download.
    if ((info.st_flags & SF_DATALESS) != 0)
        return notCopied (relative, stillInICloud);
#endif

    if (S_ISDIR (info.st_mode))
    {
        const FolderKey key { info.st_dev, info.st_ino };
        const auto sameFolder = foldersCopied.find (key);

        // A folder below is copied once: it is copied already, or is being copied
        // (a folder this one lies in, mounted here too). A folder that is the new
        // presets under another name (a bind mount), or holds them, would copy
        // them into themselves.
        if (! isLink)
        {
            if (sameFolder != foldersCopied.end())
                return notCopied (relative, sameFolderAs (sameFolder->second).toRawUTF8());

            if (targetAndAbove.count (key) > 0)
                return notCopied (relative);

            return copyFolder (from + "/" + name, to + "/" + name, relative, key);
        }

        // A linked folder is copied when it lies inside the old presets; anything
        // else would copy foreign folders, or run away. One inside them is
        // mostly reached as itself too: it waits until the walk is done.
        const auto real = realPathOrEmpty (from + "/" + name);

        if (real.empty())
            return notCopied (relative);

        if (sameFolder != foldersCopied.end())
            return notCopied (relative, sameFolderAs (sameFolder->second).toRawUTF8());

        if (! liesInside (real, realSource) || ::foldersOverlap (real, realTarget))
            return notCopied (relative);

        linkedFolders.push_back ({ from + "/" + name, to + "/" + name, relative, key });
        return;
    }

    // Pipes, devices and sockets are never opened: a pipe blocks, a device never ends.
    if (! S_ISREG (info.st_mode))
        return notCopied (relative);

    copyPresetNamed (place, name, relative, isLink);
}

void PresetCopy::copyPresetNamed (const Place& place, const std::string& name, const std::string& relative, bool isLink)
{
    // Under that name the next run would take its copy for one a killed copy left.
    if (ExclusiveCopy::isUnfinishedCopy (name))
        return notCopied (relative, "this program gives that name to its unfinished copies");

    copyPreset (place, name, relative, isLink);
}

void PresetCopy::copyPreset (const Place& place, const std::string& name, const std::string& relative, bool isLink)
{
    fates.push_back ({ Fate::Kind::notCopied, escapedForLog (relative), relative, {} });
    decide (place, name, isLink, fates.back());
}

void PresetCopy::decide (const Place& place, const std::string& name, bool isLink, Fate& fate) const
{
    const auto fromFolder = place.folders->from.get();
    const auto toFolder = place.folders->to.get();

    // A folder made a moment ago holds nothing yet, or whatever comes meanwhile stops the copy's link.
    struct stat existing;
    const auto taken = ! place.madeNow && fstatat (toFolder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;

    // Looking only, a name is free or taken, and nothing is written.
    if (onlyLook && ! taken)
    {
        fate.kind = Fate::Kind::looked;
        return;
    }

    const auto outcome = taken ? ExclusiveCopy::Outcome::alreadyThere : ExclusiveCopy::copyFile (fromFolder, name, toFolder, name, isLink);

    if (outcome != ExclusiveCopy::Outcome::alreadyThere)
    {
        fate.kind = outcome == ExclusiveCopy::Outcome::copied ? Fate::Kind::copied : Fate::Kind::notCopied;
        return;
    }

    // Its name is taken (on a folder that ignores letter case, perhaps by a name
    // that differs in case only). Only the same bytes there make it the same
    // preset: anything else, a link included, would not stay when the old
    // presets go.
    switch (ExclusiveCopy::compare (fromFolder, name, toFolder, name, isLink))
    {
        case ExclusiveCopy::Comparison::same:
            fate.kind = onlyLook ? Fate::Kind::looked : Fate::Kind::kept;
            break;
        case ExclusiveCopy::Comparison::different:
            fate.reason = PresetOutcome::nameTaken;
            fate.kind = Fate::Kind::notCopied;
            break;
        case ExclusiveCopy::Comparison::cannotTell:
            fate.kind = onlyLook ? Fate::Kind::looked : Fate::Kind::notCopied;
            break;
    }
}

juce::String PresetCopy::sameFolderAs (const std::string& relative) const
{
    auto path = target.getFullPathName().toStdString();

    if (! relative.empty())
        path += "/" + relative;

    return PresetOutcome::sameFolderAs + escapedForLog (path);
}

PresetCopy::Made PresetCopy::makeTargetRoot()
{
    const auto path = target.getFullPathName().toStdString();
    struct stat info;

    if (stat (path.c_str(), &info) == 0)
        return S_ISDIR (info.st_mode) ? Made::before : Made::no;

    if (onlyLook)
        return Made::no;

    if (lstat (path.c_str(), &info) == 0)
        return Made::no; // a link that leads nowhere is not replaced

    return target.createDirectory().wasOk() && target.isDirectory() ? Made::now : Made::no;
}

PresetCopy::Made PresetCopy::makeFolder (const std::string& to)
{
    if (! onlyLook && mkdir (to.c_str(), 0777) == 0)
        return Made::now;

    struct stat info;

    if ((! onlyLook && errno != EEXIST) || stat (to.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return Made::no;

    // A folder in the new location may be a link; it must not lead back into the old presets.
    return leadsIntoSource (to) ? Made::no : Made::before;
}

bool PresetCopy::leadsIntoSource (const std::string& path) const
{
    const auto real = realPathOrEmpty (path);
    return real.empty() || ::foldersOverlap (real, realSource);
}

void PresetCopy::notCopied (const std::string& relative, const char* reason)
{
    auto path = target.getFullPathName().toStdString();

    if (! relative.empty())
        path += "/" + relative;

    notCopiedAt (escapedForLog (path), reason);
}

void PresetCopy::notCopiedAt (const juce::String& shownPath, const char* reason)
{
    // Looking only, no copy has failed; a folder not in the target yet holds no taken name.
    if (onlyLook && reason != PresetOutcome::nameTaken)
        return;

    fates.push_back ({ Fate::Kind::notCopiedAt, shownPath, {}, reason != nullptr ? juce::String (reason) : juce::String() });
}

void PresetCopy::account()
{
    const auto targetPath = target.getFullPathName().toStdString();

    for (const auto& fate : fates)
    {
        switch (fate.kind)
        {
            case Fate::Kind::copied:
                copied.add (fate.path);
                break;
            case Fate::Kind::kept:
                kept.add (fate.path);
                break;
            case Fate::Kind::notCopied:
            case Fate::Kind::notCopiedAt:
                // A whole path is escaped once, as every path the log shows.
                failures.add (fate.kind == Fate::Kind::notCopiedAt ? fate.path : escapedForLog (fate.relative.empty() ? targetPath : targetPath + "/" + fate.relative));
                failureReasons.add (fate.reason);
                break;
            case Fate::Kind::looked:
                break;
        }
    }

    fates.clear();
}

PresetOutcome PresetCopy::outcome() const
{
    PresetOutcome presets { copied, kept, failures, failureReasons, {}, unfinishedRemoved };

    if (overlap)
        presets.nothingCopied = "the old and the new preset folder are the same folder, or one lies inside the other";
    else if (notPermitted.isNotEmpty())
        presets.nothingCopied = "the system does not permit reading " + notPermitted + " (" + notPermittedText + ")";
    else if (tooLittleRoom.isNotEmpty())
        presets.nothingCopied = tooLittleRoom;

    return presets;
}
