/*
 * Checks that a temporary folder vanishes with its contents once its object leaves scope, and that
 * two such objects have different paths. The first test links from the folder under test to a
 * second one outside it, ends the inner scope, and then looks at both.
 */
#include "TemporaryFolder.h"
#include "PlainFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace TestSupport;

// Tests leave links and read-only folders in their temporary folders; the
// removal must take all of it and nothing a link leads to.
TEST (TemporaryFolder, GoesWithAllItHoldsAndLeavesWhatItsLinksLeadTo)
{
    TemporaryFolder outside ("outside");
    writeFile (outside / "keep", "kept");
    makeFolders (outside / "folder");
    writeFile (outside / "folder/keep", "kept");

    std::string removedPath;
    {
        // The path is copied out because it is looked up after this object is gone.
        TemporaryFolder folder;
        removedPath = folder.path();
        ASSERT_EQ (symlink ((outside / "keep").c_str(), (folder / "to-file").c_str()), 0);
        ASSERT_EQ (symlink ((outside / "folder").c_str(), (folder / "to-folder").c_str()), 0);
        makeFolders (folder / "locked/inner");
        writeFile (folder / "locked/inner/file", "x");
        // Mode 0500 withholds write permission, so an ordinary user cannot unlink the entries
        // inside until the mode is changed.
        ASSERT_EQ (chmod ((folder / "locked/inner").c_str(), 0500), 0);
        ASSERT_EQ (chmod ((folder / "locked").c_str(), 0500), 0);
    }

    EXPECT_FALSE (exists (removedPath));
    EXPECT_EQ (readFile (outside / "keep"), "kept");
    EXPECT_EQ (readFile (outside / "folder/keep"), "kept");
}

TEST (TemporaryFolder, EachIsANewFolderOfItsOwn)
{
    TemporaryFolder first, second;

    EXPECT_NE (first.path(), second.path());
    EXPECT_TRUE (isFolder (first.path()));
    EXPECT_TRUE (isFolder (second.path()));
}
} // namespace
