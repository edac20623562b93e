#include "cli/ToolOptions.h"

const char* const ToolOptions::usage = "usage: lumeno-uninstall [--dry-run] [--old-presets keep|delete|copy] [--new-presets keep|delete]\n"
                                       "                        [--user NAME|console | --all-users] [--check] [--json] [--help] [--version]";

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

        const bool takesValue = name == "--old-presets" || name == "--new-presets" || name == "--user";
        const bool isFlag = name == "--dry-run" || name == "--json" || name == "--help" || name == "--version" || name == "--check" || name == "--all-users"
                            || name == "--as-preset-owner";

        if (! takesValue && ! isFlag)
            return fail (name.startsWith ("-") ? "unknown option '" + name + "'" : "unexpected argument '" + name + "'");

        if (given.contains (name))
            return fail (name + " is given twice");

        given.add (name);

        if (isFlag)
        {
            if (value.has_value())
                return fail (name + " takes no value");

            options.dryRun |= name == "--dry-run";
            options.json |= name == "--json";
            options.help |= name == "--help";
            options.version |= name == "--version";
            options.check |= name == "--check";
            options.allUsers |= name == "--all-users";
            options.asPresetOwner |= name == "--as-preset-owner";
            continue;
        }

        if (! value.has_value())
        {
            if (i + 1 >= arguments.size())
                return fail (name + " needs a value");

            value = arguments[++i];
        }

        if (name == "--user")
        {
            if (value->isEmpty())
                return fail ("--user needs a user name");

            options.user = *value;
            continue;
        }

        const bool old = name == "--old-presets";

        if (const auto choice = choiceNamed (*value, old))
            (old ? options.oldPresets : options.newPresets) = *choice;
        else
            return fail (name + " takes " + (old ? "keep, delete or copy" : "keep or delete") + ", not '" + *value + "'");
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
                                  "                               as root without it, the presets are kept (exit status 2)\n"
                                  "  --user console               as root: the user at the console; with nobody there\n"
                                  "                               (or root, loginwindow, _mbsetupuser) the presets are kept\n"
                                  "  --all-users                  as root: the preset choices in the home of every account\n"
                                  "                               in /Users and of the console user, each done as that user;\n"
                                  "                               the product itself is removed once\n"
                                  "  --check                      scan only, change nothing, say what is installed:\n"
                                  "                               exit status 0 when any component is, 1 when none is\n"
                                  "  --json                       one JSON document instead of the log\n"
                                  "  --help, --version\n"
                                  "\n"
                                  "Run as a user, it asks for administrator rights once (osascript). Run as root\n"
                                  "(Munki, Jamf, sudo), it asks nobody. It never runs beside the Uninstaller window\n"
                                  "or another lumeno-uninstall.\n"
                                  "\n"
                                  "Exit status: 0 everything present removed (or nothing present); 1 a component\n"
                                  "failed or a preset was not transferred; 2 a usage error or another uninstall\n"
                                  "running (nothing done), or a refused preset choice (presets kept, the rest run);\n"
                                  "3 the administrator prompt was cancelled.\n";
}
