#pragma once

#include <string>
#include <utility>
#include <vector>

// One way for every suite to describe a machine: the lines of the sandbox
// launcher's state file (platform/README.md), typed. Paths are written as the
// program sees them: "/Library/...", "/opt/..." or "~/...". The launcher lays a
// state out before the sandbox starts; a test that runs inside the sandbox lays
// it out in place.

/** The text of a state line's field: a C string, a std::string, or any string
    that has toStdString() (so a juce::String), without this header needing JUCE. */
struct StateText
{
    StateText (const char* text)
        : value (text)
    {
    }
    StateText (std::string text)
        : value (std::move (text))
    {
    }

    template <typename Text, typename = decltype (std::declval<const Text&>().toStdString())>
    StateText (const Text& text)
        : value (text.toStdString())
    {
    }

    std::string value;
};

/** One line of the state file. */
struct StateLine
{
    enum class Kind
    {
        folder,
        file,
        symlink,
        fifo,
        receipt,
        readOnly,
        access
    };

    Kind kind;
    std::string path; ///< a receipt's identifier for a receipt line
    std::string argument = {}; ///< a file's text or a link's target
    std::string owner = {}; ///< "root" or "user", for an access line
    std::string mode = {}; ///< octal, such as "000", for an access line

    /** The kind as the state file spells it. */
    const char* kindName() const;

    /** The line as the state file has it, without its line end. */
    std::string text() const;

    bool operator== (const StateLine& other) const;
};

StateLine folder (StateText path);
StateLine file (StateText path, StateText text = "");
StateLine symlink (StateText path, StateText target);
StateLine receipt (StateText identifier);

/** The folder is mounted read-only, so nothing in it can be removed, not even by root. */
StateLine readOnly (StateText path);

/** A named pipe. */
StateLine fifo (StateText path);

/** Gives an entry laid out before to "root" or "user", with an octal mode such as "000". */
StateLine access (StateText path, StateText owner, StateText mode);

/** An installed machine as the launcher lays it out, line by line in order. */
using InstalledState = std::vector<StateLine>;

InstalledState operator+ (InstalledState first, const InstalledState& second);

/** The state file's text: tab-separated fields, one line each, each ended by "\n". */
std::string toStateFileText (const InstalledState& state);

/** A program path with "~" spelt out as HOME. */
std::string expandHome (const std::string& programPath, const std::string& home);

/** Where a program's path lies in the sandbox folder, relative to it:
    "/Library/x" is "Library/x", "/opt/x" is "Library/x", "~/x" is "home/x". */
std::string machineRelativePath (StateText programPath);

/** Where the receipt tool keeps an identifier, relative to the sandbox folder. */
std::string receiptRelativePath (StateText identifier);

/** Lays STATE out where the program sees it, for a test that runs inside the
    sandbox (with one uid, so an access line sets the mode only): "~/" is HOME,
    receipts go to /var/db/receipts. Parents are made as needed. A read-only
    mount needs the launcher, so a readonly line is refused. Answers what could
    not be laid out, or nothing. */
std::string layOutInPlace (const InstalledState& state, const std::string& home);
