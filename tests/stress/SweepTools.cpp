#include "SweepTools.h"

#include "PlainFiles.h"

#include <algorithm>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace Sweep
{
namespace
{
    void copyTool (const std::string& from, const std::string& to)
    {
        const auto content = TestSupport::readFile (from);

        if (! content.has_value())
            throw std::runtime_error ("cannot read the stand-in " + from);

        TestSupport::writeFile (to, *content);
        chmod (to.c_str(), 0755);
    }

    void makeFolder (const std::string& path)
    {
        if (mkdir (path.c_str(), 0755) != 0 || chmod (path.c_str(), 0755) != 0)
            throw std::runtime_error ("cannot make " + path);
    }

    // Counts the scan's queries in the sandbox's private /tmp, then answers as
    // a shell does for a command it cannot find.
    const char* const breaksAfterScan = R"(#!/bin/sh
case $1 in
--pkgs=*)
    count=$(cat /tmp/sweep-receipt-queries 2> /dev/null || echo 0)
    echo $((count + 1)) > /tmp/sweep-receipt-queries
    [ "$count" -lt SCAN_QUERIES ] || exit 127
    ;;
esac
exec "$(dirname "$0")/pkgutil.real" "$@"
)";
} // namespace

ReceiptTools::ReceiptTools (const std::string& standIns)
{
    // The run is an ordinary user in the sandbox: the folders must be open to it.
    chmod (folder.path().c_str(), 0755);

    for (const auto tool : { ReceiptTool::missing, ReceiptTool::notExecutable, ReceiptTool::killed, ReceiptTool::breaksAfterScan })
    {
        const auto tools = folder / toolName (tool);
        makeFolder (tools);

        for (const auto* name : { "osascript", "sudo" })
            copyTool (standIns + "/" + name, tools + "/" + name);

        const auto pkgutil = tools + "/pkgutil";

        switch (tool)
        {
            case ReceiptTool::notExecutable:
                // Its interpreter is a folder: the system refuses to run it.
                TestSupport::writeFile (pkgutil, "#!/etc\n");
                chmod (pkgutil.c_str(), 0755);
                break;
            case ReceiptTool::killed:
                TestSupport::writeFile (pkgutil, "#!/bin/sh\nkill -KILL $$\n");
                chmod (pkgutil.c_str(), 0755);
                break;
            case ReceiptTool::breaksAfterScan:
            {
                std::string script (breaksAfterScan);
                script.replace (script.find ("SCAN_QUERIES"), 12, std::to_string (scanQueries));
                copyTool (standIns + "/pkgutil", pkgutil + ".real");
                TestSupport::writeFile (pkgutil, script);
                chmod (pkgutil.c_str(), 0755);
                break;
            }
            case ReceiptTool::missing:
            case ReceiptTool::working:
                break;
        }

        folders[tool] = tools;
    }

    for (const auto tool : { ReceiptTool::working, ReceiptTool::missing, ReceiptTool::notExecutable, ReceiptTool::killed, ReceiptTool::breaksAfterScan })
    {
        const auto tools = folder / (std::string (toolName (tool)) + " swapping");
        makeFolder (tools);

        for (const auto* name : { "sudo", "pkgutil", "pkgutil.real" })
        {
            const auto from = tool == ReceiptTool::working ? standIns + "/" + name : folders[tool] + "/" + name;
            struct stat info;

            if (lstat (from.c_str(), &info) == 0)
                copyTool (from, tools + "/" + name);
        }

        copyTool (standIns + "/osascript", tools + "/osascript-stand-in");
        TestSupport::writeFile (tools + "/osascript", std::string ("#!/bin/sh\nif [ -n \"${SWEEP_SWAP:-}\" ]; then mv -- \"$SWEEP_SWAP\" \"$SWEEP_SWAP-aside\" && if [ -n \"${SWEEP_RENAME_FROM:-}\" ]; then mv -- \"$SWEEP_RENAME_FROM\" \"$SWEEP_SWAP\"; else ln -s ") + swappedIn + " \"$SWEEP_SWAP\"; fi; fi\nexec \"$(dirname \"$0\")/osascript-stand-in\" \"$@\"\n");
        chmod ((tools + "/osascript").c_str(), 0755);
        swappingFolders[tool] = tools;
    }
}

std::string ReceiptTools::folderFor (ReceiptTool tool, bool swapping) const
{
    const auto& from = swapping ? swappingFolders : folders;
    const auto found = from.find (tool);
    return found == from.end() ? std::string() : found->second;
}

int depthOf (const std::string& root, int limit)
{
    std::vector<std::pair<std::string, int>> pending { { root, 0 } };
    int deepest = 0;

    while (! pending.empty() && deepest < limit)
    {
        const auto [folder, depth] = pending.back();
        pending.pop_back();
        deepest = std::max (deepest, depth);

        if (auto* stream = opendir (folder.c_str()))
        {
            while (const auto* item = readdir (stream))
            {
                const std::string name (item->d_name);
                struct stat info;

                if (name != "." && name != ".." && lstat ((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR (info.st_mode))
                    pending.emplace_back (folder + "/" + name, depth + 1);
            }

            closedir (stream);
        }
    }

    return deepest;
}
} // namespace Sweep
