#pragma once

#include <juce_core/juce_core.h>

/** One removable component of the product: where it lives, which installer
    receipt it was registered under, and what the uninstall run found of it. */
class Payload
{
public:
    Payload() = default;
    virtual ~Payload() = default;

    /** The label that heads the component's section of the log. */
    virtual juce::String getName() const = 0;

    /** A short name for programs that read the tool's report, as stable as the component itself. */
    virtual const char* getId() const = 0;

    /** Appends the component's location to files when it exists. */
    virtual void findFiles() = 0;

    /** Appends the component's receipt identifier to packages when it is registered. */
    virtual void findPackages() = 0;

    /** True for a component of the layout before 1.1.0. */
    virtual bool isOld() const { return false; }

    /** What a component is decides how the run guards and removes it. */
    enum class Kind
    {
        bundle, ///< a plug-in bundle
        commonFiles, ///< the folder of files all plug-in formats share
        presets ///< a user's preset folder
    };

    virtual Kind kind() const = 0;

    /** True when the scan found anything of the component: a location, a
        receipt, or a location it had to leave alone. */
    bool isPresent() const { return ! files.isEmpty() || ! packages.isEmpty() || ! leftAlone.isEmpty(); }

    /** Appends the file to files when its path names an existing object (links
        followed). A path the system cannot examine goes to leftAlone instead. */
    void addIfExists (juce::File file);

    /** A location that was found but is not to be removed, and why. */
    struct Untouched
    {
        enum class Reason
        {
            cannotExamine, ///< nobody can tell what stands there
            leadsIntoPresetsThatStay, ///< it is, holds or lies in a preset folder that is kept
            leadsOutOfHome, ///< a preset folder that resolves outside the home folder
            notUtf8, ///< its path cannot be named unchanged
            leadsIntoAHome, ///< a bundle or common-files location that resolves into a home folder
            leadsOutOfItsFolder, ///< a bundle or common-files location that resolves out of the folder it belongs in
            refused, ///< the system refused to let the user look there
            presetsNotAllSeen ///< a preset folder while a kept one could not be looked into all through (leadsTo names where)
        };

        juce::String path; ///< the location, as the log names it (escaped)
        juce::String leadsTo; ///< what removing it would remove, links on the way resolved, as the log names it
        Reason reason;
        int error = 0; ///< the system's error number, for a refusal
    };

    /** A location that is itself a link: removing it leaves what it leads to. */
    struct Link
    {
        juce::String path; ///< the location itself
        juce::String leadsTo; ///< where what it leads to is, as the log names it (escaped)
    };

    juce::Array<juce::File> files;
    juce::StringArray packages;
    juce::Array<Untouched> leftAlone;
    juce::Array<Link> links;

protected:
    /** "com." + maker + ".lumeno" + suffix, the form of every receipt of the product. */
    static juce::String receiptIdentifier (const juce::String& makerName, const char* suffix);

    /** Asks the receipt tool and appends the identifier to packages when it is registered. */
    void addIfRegistered (const juce::String& identifier);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Payload)
};
