#pragma once

#include "dialog/run/RunFindings.h"

#include <string>
#include <sys/types.h>
#include <unordered_set>

/** Copies the old presets into the new preset folder without ever replacing a
    file that is already there; the old folder is left as it is. Every regular
    file below the source is copied, kept (the same preset, byte for byte, was
    there under its name) or named as not copied, with the reason where one
    helps. Finder's own files are no presets. Below the two roots names are
    handled as bytes. */
class PresetTransfer final
{
public:
    /** With onlyLook nothing is written: run() then only finds the presets whose
        names a different preset already takes in the target, and names them as
        not copied, as the copy would. */
    PresetTransfer (juce::File sourceFolder, juce::File targetFolder, bool onlyLook = false);

    /** Copies what the target lacks. A source that is not a folder copies nothing. */
    void run();

    /** What became of the presets, for the log and the tool's report. */
    PresetOutcome outcome() const;

    /** Presets not copied because the target already held the same preset under that name, relative to the target. */
    const juce::StringArray& getKept() const { return kept; }

    /** Presets copied, relative to the target (bytes that are no UTF-8 escaped). */
    const juce::StringArray& getCopied() const { return copied; }

    /** What was not copied, as full target paths (bytes that are no UTF-8 escaped). */
    const juce::StringArray& getFailures() const { return failures; }

    /** Beside getFailures(), the reason of each failure, or an empty text where none helps. */
    const juce::StringArray& getFailureReasons() const { return failureReasons; }

private:
    struct FolderKey
    {
        dev_t device;
        ino_t inode;
        bool operator== (const FolderKey& other) const { return device == other.device && inode == other.inode; }
    };

    struct FolderKeyHash
    {
        std::size_t operator() (const FolderKey& key) const
        {
            return std::hash<std::uint64_t>() ((static_cast<std::uint64_t> (key.device) << 32) ^ static_cast<std::uint64_t> (key.inode));
        }
    };

    void copyFolder (const std::string& from, const std::string& to, const std::string& relative, FolderKey key);
    void copyEntry (const std::string& from, const std::string& to, const std::string& relative);
    void copyPreset (const std::string& from, const std::string& to, const std::string& relative, bool isLink);
    bool makeTargetRoot();
    bool makeFolder (const std::string& to);
    bool leadsIntoSource (const std::string& path) const;
    void notCopied (const std::string& relative, const char* reason = nullptr);
    void notCopiedAt (const juce::String& shownPath, const char* reason = nullptr);

    juce::File source, target;
    bool onlyLook;
    std::string realSource, realTarget;
    std::unordered_set<FolderKey, FolderKeyHash> foldersBeingCopied; // the source folder and the ones below it being copied now
    juce::StringArray kept, failures, copied;
    juce::StringArray failureReasons; // beside failures, one each
    bool overlap = false;
    juce::String notPermitted; // the old presets' folder the system refused to let the user read

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetTransfer)
};
