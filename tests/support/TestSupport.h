#pragma once

#include "TemporaryFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

namespace TestSupport
{
/** The shared temporary folder, handed out as juce::File. */
class TemporaryJuceFolder final
{
public:
    TemporaryJuceFolder() = default;

    const juce::File& get() const { return root; }
    juce::File operator/ (const juce::String& relativePath) const { return root.getChildFile (relativePath); }

private:
    TemporaryFolder made;
    juce::File root { juce::String (made.path()) };

    JUCE_DECLARE_NON_COPYABLE (TemporaryJuceFolder)
};

/** Sets or unsets one environment variable, and puts the old value back. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, std::optional<std::string> value)
        : name (variableName)
    {
        if (const auto* old = std::getenv (variableName))
            previous = old;

        apply (value);
    }

    ~ScopedEnvironment() { apply (previous); }

private:
    void apply (const std::optional<std::string>& value) const
    {
        if (value.has_value())
            setenv (name.c_str(), value->c_str(), 1);
        else
            unsetenv (name.c_str());
    }

    std::string name;
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironment)
};

/** While it lives, this process can open no new file descriptor, so no pipe
    can be made: the one failure of popen() that a test can cause for real. */
class ScopedNoNewFiles
{
public:
    ScopedNoNewFiles()
    {
        getrlimit (RLIMIT_NOFILE, &saved);
        auto lowered = saved;
        lowered.rlim_cur = 0;
        active = setrlimit (RLIMIT_NOFILE, &lowered) == 0;
    }

    ~ScopedNoNewFiles() { restore(); }

    void restore()
    {
        if (active)
            setrlimit (RLIMIT_NOFILE, &saved);

        active = false;
    }

    bool isActive() const { return active; }

private:
    rlimit saved {};
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedNoNewFiles)
};

inline bool writeExecutable (const juce::File& file, const juce::String& script)
{
    return file.replaceWithText (script, false, false, "\n")
           && chmod (file.getFullPathName().toRawUTF8(), 0755) == 0;
}

/** Depth-first search below a component, the way a user scans the window. */
template <typename ComponentType, typename Predicate>
ComponentType* findInTree (juce::Component& parent, Predicate&& matches)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            if (matches (*typed))
                return typed;

        if (auto* found = findInTree<ComponentType> (*child, matches))
            return found;
    }

    return nullptr;
}

template <typename ComponentType>
ComponentType* findNamed (juce::Component& parent, const juce::String& name)
{
    return findInTree<ComponentType> (parent, [&] (juce::Component& c)
                                      { return c.getName() == name; });
}

template <typename ComponentType>
int countInTree (juce::Component& parent)
{
    int count = 0;

    for (auto* child : parent.getChildren())
    {
        if (dynamic_cast<ComponentType*> (child) != nullptr)
            ++count;

        count += countInTree<ComponentType> (*child);
    }

    return count;
}
} // namespace TestSupport

namespace juce
{
// Readable failure messages for the lists the tests compare.
inline void PrintTo (const StringArray& array, std::ostream* os)
{
    *os << "{ \"" << array.joinIntoString ("\", \"") << "\" }";
}
} // namespace juce
