#pragma once

#include "SweepState.h"
#include "TemporaryFolder.h"

#include <map>
#include <string>

namespace Sweep
{
/** Stand-in folders for the launcher's --tools, one for each broken receipt
    tool: the build's osascript and sudo beside a pkgutil that cannot run. */
class ReceiptTools final
{
public:
    /** standIns: the build's own stand-ins folder. */
    explicit ReceiptTools (const std::string& standIns);

    /** The folder for --tools, or empty for the build's own stand-ins. Swapping:
        one whose osascript first swaps $SWEEP_SWAP for a link to swappedIn, as
        the user, then hands on. */
    std::string folderFor (ReceiptTool tool, bool swapping = false) const;

private:
    TestSupport::TemporaryFolder folder { "sweep-tools" };
    std::map<ReceiptTool, std::string> folders, swappingFolders;
};

/** How many folders deep the tree below root goes, counted up to the limit, without recursion and
    without following links: a copy that ran away can make a tree too deep to list. */
int depthOf (const std::string& root, int limit);
} // namespace Sweep
