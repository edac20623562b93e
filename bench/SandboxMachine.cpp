#include "SandboxMachine.h"

#include "SandboxGuard.h"

#include "catalogue/ComponentList.h"

#include <cstdlib>

namespace
{
const char* const productName = "lumeno";

juce::Array<juce::File> everythingBelow (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
}

bool isProducts (const juce::File& root, const juce::File& file)
{
    return file.getRelativePathFrom (root).contains (productName);
}
} // namespace

SandboxMachine& SandboxMachine::get()
{
    static SandboxMachine machine;
    return machine;
}

SandboxMachine::SandboxMachine()
{
    // Restoring empties these folders: outside the sandbox they are the real machine's.
    if (! TestSupport::insideSandbox())
    {
        std::fputs ("The run benchmarks remove an installation: run them inside uninstaller-sandbox.\n", stderr);
        std::abort();
    }

    roots = { juce::File ("/Library"),
              juce::File ("/opt"),
              juce::File::getSpecialLocation (juce::File::userHomeDirectory),
              juce::File ("/var/db/receipts") };

    kept = juce::File ("/tmp/bench-machine");
    kept.deleteRecursively();

    for (int i = 0; i < roots.size(); ++i)
    {
        const auto copy = kept.getChildFile (juce::String (i));
        copy.createDirectory();
        roots[i].copyDirectoryTo (copy);

        for (const auto& file : everythingBelow (roots[i]))
            if (! isProducts (roots[i], file))
                othersKept.add (file.getFullPathName());
    }
}

void SandboxMachine::restore()
{
    for (int i = 0; i < roots.size(); ++i)
    {
        for (const auto& child : roots[i].findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            child.deleteRecursively();

        const auto copy = kept.getChildFile (juce::String (i));

        for (const auto& child : copy.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        {
            const auto target = roots[i].getChildFile (child.getFileName());

            if (child.isDirectory())
                child.copyDirectoryTo (target);
            else
                child.copyFileTo (target);
        }
    }
}

juce::StringArray SandboxMachine::differencesFromUninstalled() const
{
    juce::StringArray differences;

    for (const auto& root : roots)
        for (const auto& file : everythingBelow (root))
            if (isProducts (root, file))
                differences.add ("still there: " + file.getFullPathName());

    for (const auto& path : othersKept)
        if (! juce::File (path).exists())
            differences.add ("gone, though not the product's: " + path);

    return differences;
}

int SandboxMachine::countPresentComponents()
{
    juce::OwnedArray<Payload> components;
    ComponentList::add (components, true, true, true);

    int present = 0;

    for (auto* component : components)
    {
        component->findFiles();
        component->findPackages();

        if (component->isPresent())
            ++present;
    }

    return present;
}
