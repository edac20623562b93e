#pragma once

#include "MachineListing.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Plumbing shared by the sweep, the edge tests and the quoting fuzz: where a
// sandbox path lands in a listing of the sandbox's folder.
namespace Stress
{
using TestSupport::Entry;
using TestSupport::Listing;

/** The cores this process may run on (a CI machine or taskset may give fewer than the machine has). */
int usableCores();

/** The parts of a sandbox path that the launcher keeps in its root folder. */
class SandboxPaths
{
public:
    explicit SandboxPaths (std::string homeFolder);

    /** "/Library/x" -> "Library/x", home + "/x" -> "home/x"; nothing for paths outside. */
    std::optional<std::string> toRelative (const std::string& sandboxPath) const;
    std::string toSandbox (const std::string& relative) const;

    const std::string& home() const { return homeFolder; }

    /** Where a path really lands in the listing, links followed (the last one only when asked).
        Nothing when the way there leaves the sandbox's folders or runs into a non-folder. */
    std::optional<std::string> resolve (const Listing& listing, const std::string& sandboxPath, bool followLast) const;

    /** The object that File::exists() would find, links followed. */
    const Entry* find (const Listing& listing, const std::string& sandboxPath) const;

private:
    std::string homeFolder;
};

bool isWithin (const std::string& path, const std::string& folder);
std::string parentOf (const std::string& path);
std::string nameOf (const std::string& path);

/** A name as the log shows it, worked out apart from the program: a backslash
    doubled, a control character as \r, \n, \t or \xNN. (The sweep's names are UTF-8.) */
std::string shownInLog (const std::string& name);
} // namespace Stress
