#pragma once

#include "InstalledState.h"
#include "SandboxGuard.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Sandboxed
{
inline juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

/** A path as the tests write it, with "~" for the sandbox's home folder. */
inline juce::File at (const juce::String& path)
{
    if (path.startsWith ("~/"))
        return home().getChildFile (path.substring (2));

    return juce::File (path);
}

inline juce::File receiptFile (const juce::String& identifier)
{
    return juce::File ("/var/db/receipts").getChildFile (identifier + ".plist");
}

/** The throw-away machine inside the sandbox, emptied before every test. */
class Machine : public ::testing::Test
{
protected:
    void SetUp() override { wipe(); }

    /** Empties the four folders the sandbox lays out, and readies the pkgutil counter. */
    void wipe() const
    {
        // Wiping these folders anywhere but in the sandbox would wipe the machine's own.
        if (! TestSupport::insideSandbox())
        {
            std::fputs ("these tests empty /Library, /opt, the home folder and /var/db/receipts, "
                        "so they run only inside uninstaller-sandbox\n",
                        stderr);
            std::abort();
        }

        for (const auto& folder : { juce::File ("/Library"), juce::File ("/opt"), home(), juce::File ("/var/db/receipts") })
        {
            for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
                ASSERT_TRUE (child.deleteRecursively (false)) << child.getFullPathName();

            ASSERT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << folder.getFullPathName();
        }

        ASSERT_TRUE (countingTools.createDirectory());
        ASSERT_TRUE (TestSupport::writeExecutable (countingTools.getChildFile ("pkgutil"),
                                                   "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + pkgutilCalls.getFullPathName() + "'\nexec /sandbox/bin/pkgutil \"$@\"\n"));
        pkgutilCalls.deleteFile();
    }

    /** Lays STATE out at once, where the program sees it. */
    void layOut (const InstalledState& state) const
    {
        ASSERT_EQ (layOutInPlace (state, home().getFullPathName().toStdString()), "");
    }

    /** How often pkgutil was asked to list receipts since the test began. */
    int receiptQueries() const
    {
        juce::StringArray lines;
        pkgutilCalls.readLines (lines);
        int count = 0;

        for (const auto& line : lines)
            if (line.startsWith ("--pkgs="))
                ++count;

        return count;
    }

    const juce::File countingTools { "/tmp/counting-tools" };
    const juce::File pkgutilCalls { "/tmp/pkgutil-calls" };

    // A pkgutil that notes every call goes first on PATH; it hands each call
    // on to the sandbox's own stand-in.
    TestSupport::ScopedEnvironment countingPath { "PATH", "/tmp/counting-tools:" + std::string (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "/usr/bin:/bin") };
};
} // namespace Sandboxed
