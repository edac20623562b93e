#include "cli/ToolOptions.h"

#include <algorithm>
#include <functional>
#include <vector>

const char* const ToolOptions::usage = "usage: lumeno-uninstall [--dry-run] [--old-presets keep|delete|copy] [--new-presets keep|delete]\n"
                                       "                        [--user NAME|console | --all-users] [--check] [--json] [--quiet]\n"
                                       "                        [--log FILE] [--wait SECONDS] [--help] [--version]";

const char* const ToolOptions::consoleUser = "console";

namespace
{
std::optional<PresetChoice> choiceNamed (const juce::String& name, bool copyAllowed)
{
    if (name == "keep")
        return PresetChoice::leave;

    if (name == "delete")
        return PresetChoice::remove;

    if (name == "copy" && copyAllowed)
        return PresetChoice::copy;

    return std::nullopt;
}

/** The options that cannot go together, once all are read. */
ToolOptions::Parsed checkCombinations (ToolOptions::Parsed parsed, const juce::StringArray& given)
{
    if (parsed.options.check)
        for (const auto& name : given)
            if (name != "--check" && name != "--json" && parsed.error.isEmpty())
                parsed.error = "--check scans only: it takes no other option but --json, not " + name;

    if (parsed.options.allUsers && parsed.options.user.has_value())
        parsed.error = "--all-users and --user cannot go together: --all-users is every user";

    return parsed;
}
} // namespace

juce::String ToolOptions::nameOf (PresetChoice choice)
{
    switch (choice)
    {
        case PresetChoice::remove:
            return "delete";
        case PresetChoice::copy:
            return "copy";
        case PresetChoice::leave:
            break;
    }

    return "keep";
}

ToolOptions::Parsed ToolOptions::parse (const juce::StringArray& arguments)
{
    Parsed parsed;
    auto& options = parsed.options;

    // Each option once: a flag sets its field, an option with a value gives an error text or none.
    using Flag = bool ToolOptions::*;
    using Reader = std::function<juce::String (const juce::String& value)>;

    const std::vector<std::pair<const char*, Flag>> flags {
        { "--dry-run", &ToolOptions::dryRun },
        { "--json", &ToolOptions::json },
        { "--quiet", &ToolOptions::quiet },
        { "--help", &ToolOptions::help },
        { "--version", &ToolOptions::version },
        { "--check", &ToolOptions::check },
        { "--all-users", &ToolOptions::allUsers },
        { "--as-preset-owner", &ToolOptions::asPresetOwner },
    };

    const auto presetChoice = [&options] (bool old)
    {
        return [&options, old] (const juce::String& value) -> juce::String
        {
            const auto choice = choiceNamed (value, old);

            if (! choice.has_value())
                return juce::String (old ? "--old-presets takes keep, delete or copy" : "--new-presets takes keep or delete") + ", not '" + value + "'";

            (old ? options.oldPresets : options.newPresets) = *choice;
            (old ? options.oldPresetsGiven : options.newPresetsGiven) = true;
            return {};
        };
    };

    const std::vector<std::pair<const char*, Reader>> withValue {
        { "--old-presets", presetChoice (true) },
        { "--new-presets", presetChoice (false) },
        { "--user", [&options] (const juce::String& value) -> juce::String
          {
              if (value.isEmpty())
                  return "--user needs a user name";

              options.user = value;
              return {};
          } },
        { "--wait", [&options] (const juce::String& value) -> juce::String
          {
              if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 6)
                  return "--wait takes a number of seconds, not '" + value + "'";

              options.waitSeconds = value.getIntValue();
              return {};
          } },
        { "--log", [&options] (const juce::String& value) -> juce::String
          {
              if (value.isEmpty())
                  return "--log needs a file";

              options.logFile = value;
              return {};
          } },
    };

    juce::StringArray given;

    const auto fail = [&] (const juce::String& why)
    {
        parsed.error = why;
        return parsed;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto name = arguments[i];
        std::optional<juce::String> value;

        if (name.startsWith ("--") && name.containsChar ('='))
        {
            value = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
        }

        const auto flag = std::find_if (flags.begin(), flags.end(), [&] (const auto& entry)
                                        { return name == entry.first; });
        const auto reader = std::find_if (withValue.begin(), withValue.end(), [&] (const auto& entry)
                                          { return name == entry.first; });

        if (flag == flags.end() && reader == withValue.end())
            return fail (name.startsWith ("-") ? "unknown option '" + name + "'" : "unexpected argument '" + name + "'");

        if (given.contains (name))
            return fail (name + " is given twice");

        given.add (name);

        if (flag != flags.end())
        {
            if (value.has_value())
                return fail (name + " takes no value");

            options.*(flag->second) = true;
            continue;
        }

        if (! value.has_value())
        {
            if (i + 1 >= arguments.size())
                return fail (name + " needs a value");

            value = arguments[++i];
        }

        if (const auto error = reader->second (*value); error.isNotEmpty())
            return fail (error);
    }

    return checkCombinations (parsed, given);
}

juce::String ToolOptions::helpText()
{
    return juce::String (usage) + "\n"
                                  "\n"
                                  "Removes the lumeno audio processor (AAX, AU, VST2, VST3, common files, and\n"
                                  "presets as chosen) in both layouts, forgets its installer receipts, checks\n"
                                  "what is really gone and prints the log the Uninstaller window shows.\n"
                                  "\n"
                                  "  --dry-run                    scan only: what was found, the exact list root\n"
                                  "                               would run, what would happen to the presets; changes nothing\n"
                                  "  --old-presets keep|delete|copy   old (1.0.7 or earlier) presets; default copy\n"
                                  "                               (to the new location; none already there is replaced)\n"
                                  "  --new-presets keep|delete    new (1.1.0 and later) presets; default keep\n"
                                  "  --user NAME                  as root: whose presets (home from the user database);\n"
                                  "                               as root without it, every preset is kept, and asking\n"
                                  "                               to copy or delete presets is a usage error\n"
                                  "  --user console               as root: the user at the console; with nobody there\n"
                                  "                               (or root, loginwindow, _mbsetupuser) the presets are kept\n"
                                  "  --all-users                  as root: the preset choices in the home of every account\n"
                                  "                               in /Users and of the console user, each done as that user;\n"
                                  "                               the product itself is removed once\n"
                                  "  --check                      scan only, change nothing, say what is installed:\n"
                                  "                               exit status 0 when any component is, 1 when none is\n"
                                  "  --json                       one JSON document instead of the log\n"
                                  "  --quiet                      print nothing but errors\n"
                                  "  --log FILE                   append the run's log, with a header, to FILE (never\n"
                                  "                               through a link there), e.g. /Library/Logs/lumeno-uninstall.log\n"
                                  "  --wait SECONDS               wait so long for another uninstall to finish\n"
                                  "  --help, --version\n"
                                  "\n"
                                  "Run as a user, it asks for administrator rights once (osascript). Run as root\n"
                                  "(Munki, Jamf, sudo), it asks nobody. It never runs beside another uninstall\n"
                                  "(the Uninstaller window's run, or another lumeno-uninstall).\n"
                                  "\n"
                                  "Exit status:\n"
                                  "  0      every component that was present is gone (or none was present); every old\n"
                                  "         preset to be copied is in the new folder, or a different preset has its\n"
                                  "         name there and the log names it\n"
                                  "  1      a component still stands, a preset could not be copied for an error\n"
                                  "         (rights, space, I/O), or the output could not be written\n"
                                  "  2      a usage error: nothing was done\n"
                                  "  3      the administrator prompt was cancelled\n"
                                  "  75     another uninstall holds the lock, or the lock's path is not a plain\n"
                                  "         file: nothing was done, try again later (EX_TEMPFAIL)\n"
                                  "  128+N  stopped by signal N (SIGINT, SIGTERM, SIGHUP): what it started has\n"
                                  "         ended, a list that had begun ran to its end\n";
}
