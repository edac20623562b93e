#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace PlatformTest
{
/** What a finished program left behind. A program killed by a signal gets 128 + the signal. */
struct Outcome
{
    int exitCode = -1;
    std::string out;
    std::string err;
    std::string terminal; ///< what appeared on its terminal, when it had one
};

struct Launch
{
    std::vector<std::string> arguments; ///< the first one is the program's path
    std::vector<std::pair<std::string, std::optional<std::string>>> environment; ///< changes: a value sets, none unsets
    std::string input; ///< standard input
    bool detachFromTerminal = true; ///< a new session, so /dev/tty names nothing
};

Outcome run (const Launch& launch);

/** Runs the program with a fresh pseudo-terminal as its controlling terminal,
    and types the answer on it once the terminal shows the prompt, as a person would.
*/
Outcome runOnTerminal (const Launch& launch, const std::string& prompt, const std::string& answer);

/** A folder under the temporary folder, removed with all it holds. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const std::string& path() const { return folder; }
    std::string operator/ (const std::string& name) const { return folder + "/" + name; }

private:
    std::string folder;
};

void writeFile (const std::string& path, const std::string& content);
std::optional<std::string> readFile (const std::string& path);
bool exists (const std::string& path); ///< without following a final symbolic link
bool isFolder (const std::string& path);
std::optional<std::string> linkTarget (const std::string& path);
void makeFolders (const std::string& path);
} // namespace PlatformTest
