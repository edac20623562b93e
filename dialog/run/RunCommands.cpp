#include "dialog/run/RunCommands.h"

#include <cstring>

namespace
{
juce::String backslashBefore (const juce::String& text, const char* specials)
{
    juce::String escaped;
    escaped.preallocateBytes (text.getNumBytesAsUTF8() + 8);

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c < 128 && std::strchr (specials, static_cast<int> (c)) != nullptr)
            escaped << '\\';

        escaped << juce::String::charToString (c);
    }

    return escaped;
}
} // namespace

namespace RunCommands
{
juce::String quoteForShell (const juce::String& path)
{
    return "\"" + backslashBefore (path, "\\\"$`") + "\"";
}

juce::String removalLine (const juce::String& path)
{
    return "sudo rm -rf " + quoteForShell (path) + "; ";
}

juce::String pinnedRemovalLine (const juce::String& realPath, juce::uint64 device, juce::uint64 inode)
{
    const auto slash = realPath.lastIndexOfChar ('/');
    const auto parent = quoteForShell (slash <= 0 ? juce::String ("/") : realPath.substring (0, slash));
    const auto bareName = realPath.substring (slash + 1);
    const auto name = quoteForShell (bareName);
    const auto identity = "\"" + juce::String (device) + " " + juce::String (inode) + "\"";

#if JUCE_MAC
    // A new folder may inherit an access list that lets others in, which the
    // mode does not show: it is cleared, and seen to be gone (ls -e lists its
    // entries below the folder's own line), before the mode is trusted.
    const juce::String ownFolder = "[ \"$(stat -f '%u' .)\" = \"$(id -u)\" ] && { chmod -N . 2>/dev/null; [ -z \"$(ls -lde . | sed 1d)\" ]; } && [ \"$(stat -f '%u %Lp' .)\" = \"$(id -u) 700\" ]";
    const juce::String identityOf = "stat -f '%d %i' -- ";
#else
    const juce::String ownFolder = "[ \"$(stat -c '%u %a' .)\" = \"$(id -u) 700\" ]";
    const juce::String identityOf = "stat -c '%d %i' -- ";
#endif

    // cd is the shell's own, so it cannot go through sudo; the list runs as root
    // anyway. The subshell keeps the held parent as the working folder for rmdir.
    const auto putBack = "mv -n -- " + name + " ..";
    return "cd -P -- " + parent + " && [ \"$(pwd -P)\" = " + parent + " ] && q=$(mktemp -d ./.lumeno-uninstall.XXXXXX) && { (cd -P -- \"$q\" && "
           + ownFolder + " && mv -n -- " + quoteForShell ("../" + bareName) + " . && if [ \"$(" + identityOf + name + ")\" = " + identity + " ]; then rm -rf -- " + name + " || "
           + putBack + "; else " + putBack + "; fi); rmdir -- \"$q\"; }; cd /; ";
}

/** Each removal's line in order: pinned where its way must be, else the plain line given. */
static juce::String removalLinesOf (const juce::Array<Removal>& removals, juce::String (*plainLine) (const juce::String&))
{
    juce::String list;

    for (const auto& removal : removals)
        list << (removal.pinned ? pinnedRemovalLine (removal.path, removal.device, removal.inode) : plainLine (removal.path));

    return list;
}

juce::String forgetLine (const juce::String& identifier)
{
    return "sudo pkgutil --forget " + identifier + "; ";
}

juce::String ownerRemovalLine (const juce::String& path)
{
    return "rm -rf " + quoteForShell (path) + "; ";
}

juce::String ownerListOf (const juce::Array<Removal>& removals)
{
    return removalLinesOf (removals, ownerRemovalLine);
}

juce::String commandListOf (const juce::Array<Removal>& removals, const juce::StringArray& identifiers)
{
    auto list = removalLinesOf (removals, removalLine);

    for (const auto& identifier : identifiers)
        list << forgetLine (identifier);

    return list;
}

juce::String escapeForAppleScript (const juce::String& commandList)
{
    return backslashBefore (commandList, "\\\"");
}

juce::String administratorCommand (const juce::String& commandList)
{
    // The script is one single-quoted word for the shell that system() starts.
    const auto script = escapeForAppleScript (commandList).replace ("'", "'\\''");
    return "osascript -e 'do shell script \"" + script + "\" with administrator privileges'";
}
} // namespace RunCommands
