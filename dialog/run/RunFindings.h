#pragma once

#include "catalogue/Payload.h"

#include <optional>
#include <string>

/** What the check after the removal found of one present component: the
    run's account of it, from which the log's section is written. */
struct ComponentCheck
{
    /** A receipt the system still holds, or could not be asked about. */
    struct Receipt
    {
        juce::String identifier;
        std::optional<std::string> checkFailed; ///< why it could not be asked about, as the error said
    };

    juce::String name; ///< the component's label
    bool old = false; ///< a component of the layout before 1.1.0
    juce::StringArray pathsLeft; ///< its locations that still stand or cannot be examined, as the machine names them
    juce::Array<Payload::Untouched> leftAlone; ///< what the scan and the guard left alone, and why
    juce::Array<Receipt> receiptsLeft; ///< in the order of the component's receipts
    juce::Array<Payload::Link> linksRemoved; ///< links that went, where what they led to stays

    /** Something of it is still there, was left alone, or could not be checked. */
    bool failed() const { return ! pathsLeft.isEmpty() || ! leftAlone.isEmpty() || ! receiptsLeft.isEmpty(); }
};

/** What became of the copy of the old presets. */
struct PresetOutcome
{
    juce::StringArray copied, kept, notCopied; ///< relative, relative, full target paths as the log names them
    juce::StringArray reasons; ///< beside notCopied, the reason of each one, or an empty text where none helps

    /** The reason given for the one not transferred at index i, or an empty text. */
    juce::String reasonAt (int i) const { return reasons[i]; }
    juce::String nothingCopied; ///< why no preset was transferred at all, as the log says
    int unfinishedRemoved = 0; ///< unfinished copies that killed runs had left in the new location, cleared

    /** The reason of an old preset whose name a different preset already has in
        the new folder: nothing is lost, it stays where it was and is named. */
    static constexpr const char* nameTaken = "a different preset is already there under this name";

    /** How the reason of a link to a folder copied already begins: the folder's presets arrived under its own name. */
    static constexpr const char* sameFolderAs = "the same folder as ";

    /** A preset could not be copied for an error (rights, space, I/O), not only
        for a taken name. Read from the texts alone, so it holds for an outcome
        that came back from the child that copied as the presets' owner. */
    bool failedForAnError() const
    {
        if (nothingCopied.isNotEmpty())
            return true;

        for (int i = 0; i < notCopied.size(); ++i)
            if (reasonAt (i) != nameTaken && ! reasonAt (i).startsWith (sameFolderAs))
                return true;

        return false;
    }
};
