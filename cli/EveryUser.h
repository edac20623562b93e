#pragma once

#include "cli/PresetOwnerAnswer.h"
#include "cli/UserAccount.h"
#include "dialog/run/PresetChoice.h"

#include <functional>

/** A run for every user: root removes the product once, then the preset
    choices are carried out in each user's home by a child that has become
    that user. Each user's part is a section of its own in the log and the
    JSON document. */
namespace EveryUser
{
struct Section
{
    UserAccount account;
    std::optional<PresetOwnerAnswer> answer; ///< none when the child gave no answer

    /** The home as the log names it. */
    juce::String homeText() const;
};

/** One child after the other, in the accounts' order; said is told each user's name as their part starts. */
std::vector<Section> carryOut (const std::vector<UserAccount>& accounts, PresetChoice oldPresets, PresetChoice newPresets, const std::function<void (const juce::String&)>& said);

/** True when the user's part left something that was to go, or failed a preset for an error. */
bool failed (const Section& section, const std::function<bool (const PresetOutcome&)>& presetsFailed);

/** "tester (/Users/tester), ..." for the choice lines; "nobody" for none. */
juce::String ownersText (const std::vector<UserAccount>& accounts);

/** Every section of the log, with LF line ends. */
juce::String logText (const std::vector<Section>& sections);

/** The document with a "users" list holding each section, or the document as it
    was with a note on standard error when it is not JSON. */
std::string withSections (const juce::String& document, const std::vector<Section>& sections, const std::function<int (const Section&)>& exitStatusOf);
} // namespace EveryUser
