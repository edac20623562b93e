#pragma once

#include "catalogue/Payload.h"
#include "dialog/PresetChoice.h"
#include "dialog/RunReport.h"

class RemovalGuard;

/** One uninstall: finds what is present, removes it with one privileged command
    list, checks what is really gone, writes the log and carries presets over. */
class UninstallRun final
{
public:
    /** Where the run writes its log. */
    class Log
    {
    public:
        virtual ~Log() = default;
        virtual void clear() = 0;
        virtual void useReportFont() = 0;
        virtual void insert (const juce::String& text) = 0;
    };

    /** What the run asks of the machine beyond its files. */
    struct Platform
    {
        RunReport::ReceiptQuery isPackageInstalled;
        std::function<void (const juce::String& commandText)> runPrivileged;
    };

    static Platform thisPlatform();

    UninstallRun (juce::OwnedArray<Payload>& payloads, Log& log, Platform platform = thisPlatform());

    void run (PresetChoice oldPresets, PresetChoice newPresets);

private:
    void makeComponentList (PresetChoice oldPresets, PresetChoice newPresets);
    bool scan();
    juce::String commandList (RemovalGuard& guard);
    void checkAndReport();
    void transferOldPresets();

    juce::OwnedArray<Payload>& payloads;
    Log& log;
    Platform platform;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UninstallRun)
};
