#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Plumbing shared by the sweep, the edge tests and the quoting fuzz: reading a
// sandbox's folder from outside without ever following a link (its links point
// at the sandbox's /Library, not the machine's).
namespace Stress
{
/** The cores this process may run on (a CI machine or taskset may give fewer than the machine has). */
int usableCores();

/** 64-bit FNV-1a, as hex. */
std::string hashOf (const std::string& bytes);

//==============================================================================
/** One object of a listing: 'd' folder, 'f' file (data: hash of its content), 'l' link (data: its target). */
struct Entry
{
    char type = 0;
    std::string data;

    bool operator== (const Entry& other) const { return type == other.type && data == other.data; }
    bool operator!= (const Entry& other) const { return ! (*this == other); }
};

/** Paths relative to a sandbox root ("Library/...", "opt/...", "home/...", "receipts/..."). */
using Listing = std::map<std::string, Entry>;

/** Everything below the root, links listed as links. */
Listing listTree (const std::string& root);

std::string describe (const Entry& entry);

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
} // namespace Stress
