#include "SandboxLaunch.h"

#include <stdexcept>
#include <sys/stat.h>

namespace
{
const char* const launcher = E2E_SANDBOX_LAUNCHER;
const char* const buildFolder = E2E_BUILD_FOLDER;

juce::File stateFileIn (const juce::File& work) { return work.getChildFile ("state.tsv"); }
} // namespace

namespace SandboxLaunch
{
juce::String launcherPath() { return launcher; }

void prepareWorkFolder (const SandboxOptions& options)
{
    const auto& work = options.workFolder;

    if (! work.isAChildOf (juce::File (buildFolder)))
        throw std::invalid_argument ("the work folder must lie in the build folder, which the sandbox can see");

    work.deleteRecursively();

    // As bytes: a name in the state need not be UTF-8.
    const auto state = toStateFileText (options.installed);

    const auto stateFile = stateFileIn (work);

    // JUCE deletes a file that is to hold no bytes: an empty state is made as such.
    if (! work.createDirectory() || ! (state.empty() ? stateFile.create().wasOk() : stateFile.replaceWithData (state.data(), state.size())))
        throw std::runtime_error ("cannot write the state into " + work.getFullPathName().toStdString());
}

juce::StringArray commandFor (const SandboxOptions& options, const juce::File& machine)
{
    juce::StringArray command { launcher, "--root", machine.getFullPathName(), "--state", stateFileIn (options.workFolder).getFullPathName(), "--prompt", options.prompt };

    if (options.home.isNotEmpty())
        command.addArray ({ "--home", options.home });

    if (options.caseInsensitive.isNotEmpty())
        command.addArray ({ "--case-insensitive", options.caseInsensitive });

    if (options.secondUser)
        command.add ("--second-user");

    if (options.console.isNotEmpty())
        command.addArray ({ "--console", options.console });

    if (options.receiptTool.isNotEmpty() || options.duringPrompt.isNotEmpty() || options.beforeSudo.isNotEmpty())
        command.addArray ({ "--tools", makeSandboxTools (options.workFolder.getChildFile ("tools"), options).getFullPathName() });

    command.addArray ({ "--bind-ro", buildFolder, "--" });
    return command;
}
} // namespace SandboxLaunch

juce::File makeSandboxTools (const juce::File& tools, const SandboxOptions& options)
{
    const auto& receiptTool = options.receiptTool;
    const auto& duringPrompt = options.duringPrompt;
    const auto standIns = juce::File (buildFolder).getChildFile ("sandbox-tools");
    const auto copied = [&] (const char* name, const char* as)
    { return standIns.getChildFile (name).copyFileTo (tools.getChildFile (as)); };
    const auto written = [&] (const char* name, const juce::String& script)
    { return tools.getChildFile (name).replaceWithText ("#!/bin/sh\n" + script, false, false, "\n"); };

    if (! tools.createDirectory())
        throw std::runtime_error ("cannot make " + tools.getFullPathName().toStdString());

    const auto osascriptMade = duringPrompt.isEmpty() ? copied ("osascript", "osascript")
                                                      : copied ("osascript", "osascript-stand-in") && written ("osascript", duringPrompt + "\nexec /sandbox/bin/osascript-stand-in \"$@\"\n");
    const auto pkgutilMade = receiptTool.isEmpty() ? copied ("pkgutil", "pkgutil") : written ("pkgutil", receiptTool);

    const auto sudoMade = options.beforeSudo.isEmpty() ? copied ("sudo", "sudo")
                                                       : copied ("sudo", "sudo-stand-in") && written ("sudo", options.beforeSudo + "\nexec /sandbox/bin/sudo-stand-in \"$@\"\n");

    if (! osascriptMade || ! sudoMade || ! pkgutilMade)
        throw std::runtime_error ("cannot make the tools in " + tools.getFullPathName().toStdString());

    for (const auto* name : { "osascript", "osascript-stand-in", "sudo", "sudo-stand-in", "pkgutil" })
        if (tools.getChildFile (name).existsAsFile() && chmod (tools.getChildFile (name).getFullPathName().toRawUTF8(), 0755) != 0)
            throw std::runtime_error (std::string ("cannot make ") + name + " executable");

    return tools;
}
