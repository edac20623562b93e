#pragma once

#include "dialog/run/RunFindings.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/** Copies the old presets into the new preset folder without ever replacing a
    file that is already there; the old folder is left as it is. Every regular
    file below the source is copied, kept (the same preset, byte for byte, was
    there under its name) or named as not copied, with the reason where one
    helps. Finder's own files are no presets. Each folder (by device and inode)
    is copied once, however many links lead to it. Nothing is copied when the
    new location's disk lacks room for it all; what killed copies left there is
    cleared first. Below the two roots names are handled as bytes. */
class PresetCopy final
{
public:
    /** With onlyLook nothing is written: run() then only finds the presets whose
        names a different preset already takes in the target, and names them as
        not copied, as the copy would. */
    PresetCopy (juce::File sourceFolder, juce::File targetFolder, bool onlyLook = false);
    ~PresetCopy();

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

    /** A link to a folder inside the old presets, taken after the walk: the folder itself comes first. */
    struct LinkedFolder
    {
        std::string from, to, relative;
        FolderKey key;
    };

    bool hasRoomFor (const std::string& from, FolderKey key);
    void survey (const std::string& from, const std::string& to, FolderKey key, std::unordered_set<FolderKey, FolderKeyHash>& seen, std::uint64_t blockSize, std::uint64_t& needed);
    void copyFolder (const std::string& from, const std::string& to, const std::string& relative, FolderKey key);
    struct OpenFolders;

    /** The two folders a folder's presets go from and to, opened. */
    struct Place
    {
        std::shared_ptr<const OpenFolders> folders;
        bool madeNow; // the new one was made by this copy
    };

    /** What became of one preset, in the order of the walk; a copy's is filled in by the job that copies it. */
    struct Fate
    {
        enum class Kind
        {
            copied,
            kept,
            notCopied, // at relative, in the target
            notCopiedAt, // at path, in full
            looked // only looked at: a free name, or the same preset
        };

        Kind kind;
        juce::String path; // relative and escaped for the log, or in full
        std::string relative; // as the machine names it
        juce::String reason;
    };

    void walk();
    void account();
    void decide (const Place& place, const std::string& name, bool isLink, Fate& fate) const;

    enum class Made
    {
        no,
        now,
        before // it was there
    };

    void copyEntry (const Place& place, const std::string& from, const std::string& to, const std::string& name, const std::string& relative, bool listedAsFile);
    void copyPresetNamed (const Place& place, const std::string& name, const std::string& relative, bool isLink = false);
    void copyPreset (const Place& place, const std::string& name, const std::string& relative, bool isLink);
    juce::String sameFolderAs (const std::string& relative) const;
    Made makeTargetRoot();
    Made makeFolder (const std::string& to);
    bool leadsIntoSource (const std::string& path) const;
    void notCopied (const std::string& relative, const char* reason = nullptr);
    void notCopiedAt (const juce::String& shownPath, const char* reason = nullptr);

    juce::File source, target;
    bool onlyLook;
    std::string realSource, realTarget;
    std::unordered_map<FolderKey, std::string, FolderKeyHash> foldersCopied; // each folder copied or being copied, with where (relative)
    std::unordered_set<FolderKey, FolderKeyHash> targetAndAbove; // the new folder and the folders it lies in
    std::vector<LinkedFolder> linkedFolders;
    juce::StringArray kept, failures, copied;
    juce::StringArray failureReasons; // beside failures, one each
    bool overlap = false;
    juce::String notPermitted; // the old presets' folder the system refused to let the user read
    juce::String tooLittleRoom; // why the new location's disk cannot hold the presets
    int unfinishedRemoved = 0; // what killed copies had left in the new location
    std::deque<Fate> fates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCopy)
};
