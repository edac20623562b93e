/*
 * Builds typed lines that describe a machine's folders, files, links, pipes, receipts and access
 * modes, then either prints them as state file text or creates the entries on disk. The small
 * factory functions fill StateLine values, operator+ joins states, and toStateFileText() prints
 * each line through StateLine::text(). layOutInPlace() instead reorders the lines and passes them
 * one by one to layOutLine(), stopping at the first that fails. From both of these an empty string
 * means success.
 */
#include "InstalledState.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>

StateLine folder (StateText path) { return { StateLine::Kind::folder, path.value }; }
StateLine file (StateText path, StateText text) { return { StateLine::Kind::file, path.value, text.value }; }
StateLine symlink (StateText path, StateText target) { return { StateLine::Kind::symlink, path.value, target.value }; }
StateLine receipt (StateText identifier) { return { StateLine::Kind::receipt, identifier.value }; }
StateLine readOnly (StateText path) { return { StateLine::Kind::readOnly, path.value }; }
StateLine fifo (StateText path) { return { StateLine::Kind::fifo, path.value }; }
// The argument stays empty, so text() leaves that field out: access ("~/a", "root", "000") prints
// as access, ~/a, root, 000 with tabs between.
StateLine access (StateText path, StateText owner, StateText mode) { return { StateLine::Kind::access, path.value, {}, owner.value, mode.value }; }

const char* StateLine::kindName() const
{
    // In the order of Kind.
    static constexpr const char* names[] = { "folder", "file", "symlink", "fifo", "receipt", "readonly", "access" };
    return names[static_cast<int> (kind)];
}

std::string StateLine::text() const
{
    auto line = std::string (kindName()) + "\t" + path;

    // A file line always carries its text field, so an empty file is still said to be one.
    if (kind == Kind::file || ! argument.empty())
        line += "\t" + argument;

    if (kind == Kind::access)
        line += "\t" + owner + "\t" + mode;

    return line;
}

bool StateLine::operator== (const StateLine& other) const
{
    return kind == other.kind && path == other.path && argument == other.argument && owner == other.owner && mode == other.mode;
}

// The first state is a copy, so adding a state to itself never inserts a vector's own range into
// it. Order and duplicates are kept.
InstalledState operator+ (InstalledState first, const InstalledState& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

std::string toStateFileText (const InstalledState& state)
{
    std::string text;

    for (const auto& line : state)
        text += line.text() + "\n";

    return text;
}

std::string expandHome (const std::string& programPath, const std::string& home)
{
    // substr (1) drops only the tilde and keeps the slash: "~/a" with home "/home/u" gives
    // "/home/u/a". A bare "~" comes back unchanged.
    return programPath.rfind ("~/", 0) == 0 ? home + programPath.substr (1) : programPath;
}

std::string machineRelativePath (StateText path)
{
    const auto& programPath = path.value;

    // Each prefix includes its closing slash, so "/Library" alone matches nothing and ends in the
    // exception below.
    for (const auto* prefix : { "/Library/", "/opt/" })
        if (programPath.rfind (prefix, 0) == 0)
            return "Library/" + programPath.substr (std::strlen (prefix)); // the sandbox shows its Library folder at /opt too

    if (programPath.rfind ("~/", 0) == 0)
        return "home/" + programPath.substr (2);

    throw std::invalid_argument ("not a sandbox path: " + programPath);
}

std::string receiptRelativePath (StateText identifier)
{
    return "receipts/" + identifier.value + ".plist";
}

namespace
{
namespace fs = std::filesystem;

bool writeExactly (const fs::path& path, const std::string& text)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered bytes may fail only when they reach the disk, so the stream is flushed before its
    // state is read. A failed open also gives false here.
    return static_cast<bool> (out.flush());
}

/** Lays out one line; answers what went wrong, or nothing. */
std::string layOutLine (const StateLine& line, const std::string& home)
{
    // Handled before any path work because a receipt's path field holds an identifier. No parent
    // folder is made for it.
    if (line.kind == StateLine::Kind::receipt)
        return writeExactly ("/var/db/receipts/" + line.path + ".plist",
                             "<plist><dict><key>PackageIdentifier</key><string>" + line.path + "</string></dict></plist>\n")
                   ? std::string()
                   : "cannot write the receipt";

    const fs::path path = expandHome (line.path, home);
    std::error_code error;

    // An access line creates nothing, so a missing entry is reported by fchmodat() below.
    if (line.kind != StateLine::Kind::access)
        fs::create_directories (line.kind == StateLine::Kind::folder ? path : path.parent_path(), error);

    if (error)
        return error.message();

    switch (line.kind)
    {
        case StateLine::Kind::folder:
            return {};
        case StateLine::Kind::file:
            return writeExactly (path, line.argument) ? std::string() : "cannot write the file";
        case StateLine::Kind::symlink:
            // The target is stored as written, so "~/" in it is not expanded. An entry already at
            // the path is an error.
            fs::create_symlink (line.argument, path, error);
            return error ? error.message() : std::string();
        case StateLine::Kind::fifo:
            return ::mkfifo (path.c_str(), 0644) == 0 ? std::string() : std::strerror (errno);
        // The mode is read as octal, so "755" becomes 493. Text that is no number makes std::stoul
        // throw instead of returning a message.
        case StateLine::Kind::access:
            // With one uid there is no other owner: only the mode is set, as the launcher does.
            return ::fchmodat (AT_FDCWD, path.c_str(), static_cast<mode_t> (std::stoul (line.mode, nullptr, 8)), 0) == 0 ? std::string() : std::strerror (errno);
        case StateLine::Kind::readOnly:
            return "a read-only folder needs the launcher's mount";
        case StateLine::Kind::receipt:
            break;
    }

    return "unknown kind";
}
} // namespace

std::string layOutInPlace (const InstalledState& state, const std::string& home)
{
    // Two passes keep the order within each group. A folder set to "000" too early could block the
    // creation of entries inside it.
    InstalledState accessLast;
    // Access lines take effect after every other line, as the launcher applies them.
    for (const auto& line : state)
        if (line.kind != StateLine::Kind::access)
            accessLast.push_back (line);

    for (const auto& line : state)
        if (line.kind == StateLine::Kind::access)
            accessLast.push_back (line);

    // Lines laid out before a failure stay on disk.
    for (const auto& line : accessLast)
        if (const auto failed = layOutLine (line, home); ! failed.empty())
            return line.text() + ": " + failed;

    return {};
}
