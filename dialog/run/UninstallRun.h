#pragma once

#include "catalogue/Payload.h"
#include "dialog/run/PresetChoice.h"
#include "dialog/run/RemovalCheck.h"

#include <optional>

class RemovalGuard;

/** One uninstall: finds what is present, removes it with one privileged command
    list, checks what is really gone, carries presets over, and writes the log
    that RunReport makes of what it found. */
class UninstallRun final
{
public:
    /** Where the run writes its log. */
    class Log
    {
    public:
        virtual ~Log() = default;

        /** The log starts afresh: what was there before goes. */
        virtual void start() = 0;

        virtual void insert (const juce::String& text) = 0;
    };

    /** The log kept as text as the run writes it, for a caller that passes it on. */
    class KeptLog final : public Log
    {
    public:
        KeptLog() = default;

        void start() override { text.clear(); }
        void insert (const juce::String& piece) override { text << piece; }

        juce::String text;

    private:
        JUCE_DECLARE_NON_COPYABLE (KeptLog)
    };

    /** What the run asks of the machine beyond its files. */
    struct Platform
    {
        RemovalCheck::ReceiptQuery isPackageInstalled;
        std::function<void (const juce::String& commandText)> runPrivileged;

        /** When set, the run asks nobody: it hands over the list for root as it
            is, without the runner's wrapping, and apart from it the removals of
            the preset folders, which run as the presets' owner (no sudo). */
        std::function<void (const juce::String& rootList, const juce::String& ownerList)> runLists;

        /** When set, the copy of old presets runs through it: as the presets' owner. */
        std::function<PresetOutcome (const std::function<PresetOutcome()>& copy)> asPresetOwner;

        /** One user's part of a run that removes the product once for every user:
            only that home's preset folders, and nothing said when none is there. */
        bool presetFoldersOnly = false;
    };

    /** What the run did, besides its text: for callers that report it otherwise. */
    struct Outcome
    {
        bool scanned = false;
        juce::String rootList, ownerList;
        juce::Array<ComponentCheck> checks; ///< what the check after the removal found, one per present component
        std::optional<bool> allSucceeded; ///< the summary, when one was written
        std::optional<PresetOutcome> presets; ///< when old presets were to be copied

        /** The check of the component, when it was present and checked. */
        const ComponentCheck* checkOf (const Payload& payload) const;
    };

    /** Found and decided, nothing run: whether the scan worked and the lists
        for root and for the presets' owner. What each component found is in the
        payloads the run was given. */
    struct Plan
    {
        bool scanned = false;
        juce::String rootList, ownerList;
        std::optional<PresetOutcome> presets; ///< when old presets were to be copied: the names a different preset takes, as not transferred
    };

    static Platform thisPlatform();

    UninstallRun (juce::OwnedArray<Payload>& payloads, Log& log, Platform platform = thisPlatform());

    /** Carries out what decide() found: the dry run and the run share every step up to the lists. */
    void run (PresetChoice oldPresets, PresetChoice newPresets);

    /** Scans and decides as run() does, looks at what copying old presets would
        do, and runs nothing: a scan failure is in the log. */
    Plan plan (PresetChoice oldPresets, PresetChoice newPresets);

    const Outcome& getOutcome() const { return outcome; }

private:
    Plan decide (PresetChoice oldPresets, PresetChoice newPresets);
    void makeComponentList (PresetChoice oldPresets, PresetChoice newPresets);
    bool scan();
    void makeCommandLists (RemovalGuard& guard);
    void checkAndReport();
    void copyOldPresetsAndReport();
    PresetOutcome copyOldPresets (bool onlyLook) const;
    void runCommands (const juce::String& rootList);

    juce::OwnedArray<Payload>& payloads;
    Log& log;
    Platform platform;
    Outcome outcome;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UninstallRun)
};
