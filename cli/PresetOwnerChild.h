#pragma once

#include "cli/PresetOwnerAnswer.h"
#include "cli/UserAccount.h"
#include "dialog/run/PresetChoice.h"

/** The child that acts as a user: this program started afresh as that user
    (never a fork that goes on running: on a Mac a process that has used
    Foundation or the directory service must exec after fork). It carries out
    the preset choices in its own home, the preset folders only, and answers
    with a PresetOwnerAnswer. */
namespace PresetOwnerChild
{
/** The program's internal option that makes it the child; no person gives it. */
extern const char* const option;

/** The parent's side: the answer, or nothing when the child could not start,
    become the user, or answer. With onlyLook the child changes nothing: it
    answers with the old presets whose names a different preset takes (a dry run). */
std::optional<PresetOwnerAnswer> runAs (const UserAccount& account, PresetChoice oldPresets, PresetChoice newPresets, bool onlyLook = false);

/** The copy of old presets as their owner (in a dry run only the look for
    taken names) through the child, or, when the child gives no answer, a copy
    of nothing that names the old presets as not copied. */
PresetOutcome copyAs (const UserAccount& account, bool onlyLook);

/** The child's side: the run (or with onlyLook the dry run's look) in this
    user's home, the answer on standard output; the exit status. Refused as root. */
int serve (PresetChoice oldPresets, PresetChoice newPresets, bool onlyLook = false);
} // namespace PresetOwnerChild
