#pragma once

#include <map>
#include <string>

// A folder tree listed from outside without ever following a link: a
// sandbox's links point at the sandbox's /Library, not the machine's.
namespace TestSupport
{
/** 64-bit FNV-1a, as hex. */
std::string hashOf (const std::string& bytes);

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

/** Everything below the root, links listed as links; an entry of the caller's
    own that its mode shuts out is read all the same, as root would read it. */
Listing listTree (const std::string& root);

std::string describe (const Entry& entry);
} // namespace TestSupport
