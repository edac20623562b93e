#pragma once

#include <string>

namespace TestSupport
{
/** A fresh folder under $TMPDIR (or /tmp), removed with all it holds.

    mkdtemp makes it atomically, so tests in parallel processes are never handed
    the same one. The removal never follows a link out of the folder, and makes
    read-only folders writable first (a sandbox may leave some behind).
*/
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const std::string& prefix = "uninstaller-test");
    ~TemporaryFolder();

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const std::string& path() const { return folder; }
    std::string operator/ (const std::string& name) const { return folder + "/" + name; }

private:
    std::string folder;
};

/** Removes a file, link or folder tree without following any link. */
void removeTree (const std::string& path);
} // namespace TestSupport
