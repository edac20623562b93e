#include "LogBuilder.h"
#include "ProductPaths.h"
#include "SandboxedMachine.h"

#include "catalogue/PackageReceipt.h"
#include "dialog/run/UninstallRun.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace Sandboxed;
using TestSupport::ScopedEnvironment;
using TestSupport::ScopedNoNewFiles;

const juce::String vst3Bundle (ProductPaths::vst3Bundle);

/** Everything the run does to its log, in order. */
class RecordingLog : public UninstallRun::Log
{
public:
    void start() override { calls.add ("start"); }
    void insert (const juce::String& text) override { calls.add ("insert: " + text); }

    juce::StringArray calls;
};

juce::String inserted (const juce::String& text) { return "insert: " + text; }

class WholeRun : public Machine
{
protected:
    void installVst3AndCommonFiles() const
    {
        layOut ({ folder (vst3Bundle),
                  file (vst3Bundle + "/Contents/Info.plist", "contents"),
                  receipt ("com.marlbeck.lumeno.vst3"),
                  folder ("/opt/Application Support/marlbeck/lumeno"),
                  receipt ("com.marlbeck.lumeno.common") });
    }

    void expectVst3AndCommonFilesStillThere() const
    {
        EXPECT_TRUE (at (vst3Bundle + "/Contents/Info.plist").existsAsFile());
        EXPECT_TRUE (at ("/opt/Application Support/marlbeck/lumeno").isDirectory());
        EXPECT_TRUE (receiptFile ("com.marlbeck.lumeno.vst3").existsAsFile());
        EXPECT_TRUE (receiptFile ("com.marlbeck.lumeno.common").existsAsFile());
    }

    juce::OwnedArray<Payload> payloads;
    RecordingLog log;
};

TEST_F (WholeRun, APipeFailureDuringTheScanRemovesNothing)
{
    installVst3AndCommonFiles();
    const ScopedEnvironment prompt ("OSASCRIPT_PROMPT", std::string ("allow"));

    {
        UninstallRun run (payloads, log);
        ScopedNoNewFiles noFiles;
        ASSERT_TRUE (noFiles.isActive());
        run.run (PresetChoice::leave, PresetChoice::leave);
    }

    EXPECT_EQ (log.calls,
               juce::StringArray ("start",
                                  inserted ("Could not check which components are installed: popen() failed!\r\n\r\nNothing was removed.")));
    expectVst3AndCommonFilesStillThere();
    EXPECT_EQ (receiptQueries(), 0) << "not even the first query reached pkgutil";
}

TEST_F (WholeRun, APipeFailureDuringTheCheckFailsThatComponent)
{
    layOut ({ folder (vst3Bundle),
              receipt ("com.marlbeck.lumeno.vst3") });
    const ScopedEnvironment prompt ("OSASCRIPT_PROMPT", std::string ("allow"));

    const auto real = UninstallRun::thisPlatform();
    bool removalRan = false;
    int checkQueries = 0;
    int scanQueries = -1;

    UninstallRun::Platform platform;
    platform.runPrivileged = [&] (const juce::String& commandText)
    {
        scanQueries = receiptQueries();
        real.runPrivileged (commandText);
        removalRan = true;
    };
    platform.isPackageInstalled = [&] (juce::String identifier)
    {
        ++checkQueries;

        if (! removalRan)
            return ::isPackageInstalled (identifier);

        ScopedNoNewFiles noFiles;
        return ::isPackageInstalled (identifier);
    };

    UninstallRun (payloads, log, platform).run (PresetChoice::leave, PresetChoice::leave);

    EXPECT_EQ (scanQueries, 9) << "one query per component with a receipt";
    EXPECT_TRUE (removalRan);
    EXPECT_EQ (checkQueries, 1);
    EXPECT_EQ (log.calls,
               juce::StringArray ("start",
                                  inserted (runLog.heading ("VST3") + "Unable to check installation package: popen() failed!\r\n\r\n\r\n"),
                                  inserted (runLog.summary (false))));

    // The removal itself went through; only the check could not be made.
    EXPECT_FALSE (at (vst3Bundle).exists());
    EXPECT_FALSE (receiptFile ("com.marlbeck.lumeno.vst3").exists());
}

TEST_F (WholeRun, TheAdministratorPromptDecidesWhatIsRemoved)
{
    const struct
    {
        const char* prompt;
        juce::StringArray expectedLog;
        bool removed;
    } cases[] = {
        { "allow",
          { "start",
            inserted (runLog.componentRemoved ("VST3")),
            inserted (runLog.componentRemoved ("Common files")),
            inserted (runLog.summary (true)) },
          true },
        { "cancel",
          { "start",
            inserted (juce::String (runLog.heading ("VST3")) + "Unable to remove:\r\n    " + vst3Bundle + "\r\n\r\nUnable to remove installation package\r\n\r\n\r\n"),
            inserted (runLog.heading ("Common files") + "Unable to remove:\r\n    /opt/Application Support/marlbeck/lumeno\r\n\r\nUnable to remove installation package\r\n\r\n\r\n"),
            inserted (runLog.summary (false)) },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.prompt);
        wipe();
        installVst3AndCommonFiles();
        log.calls.clear();

        const ScopedEnvironment prompt ("OSASCRIPT_PROMPT", std::string (c.prompt));
        UninstallRun (payloads, log).run (PresetChoice::leave, PresetChoice::leave);

        EXPECT_EQ (log.calls, c.expectedLog);

        if (c.removed)
        {
            EXPECT_FALSE (at (vst3Bundle).exists());
            EXPECT_FALSE (at ("/opt/Application Support/marlbeck/lumeno").exists());
            EXPECT_FALSE (receiptFile ("com.marlbeck.lumeno.vst3").exists());
            EXPECT_FALSE (receiptFile ("com.marlbeck.lumeno.common").exists());
            EXPECT_TRUE (at ("/opt/Application Support/marlbeck").isDirectory()) << "the maker folder stays";
        }
        else
        {
            expectVst3AndCommonFilesStillThere();
        }
    }
}

/** Replaces the receipt tool the run finds on PATH with a script of the test's own. */
void replaceReceiptTool (const juce::File& tools, const juce::String& body)
{
    ASSERT_TRUE (TestSupport::writeExecutable (tools.getChildFile ("pkgutil"), "#!/bin/sh\n" + body));
}

const juce::String errorsSummary (runLog.summary (false));

TEST_F (WholeRun, AReceiptToolThatCannotRunDuringTheCheckFailsThatComponent)
{
    layOut ({ folder (vst3Bundle),
              receipt ("com.marlbeck.lumeno.vst3") });
    const ScopedEnvironment prompt ("OSASCRIPT_PROMPT", std::string ("allow"));

    auto platform = UninstallRun::thisPlatform();
    const auto removal = platform.runPrivileged;
    platform.runPrivileged = [&] (const juce::String& commandText)
    {
        removal (commandText);
        // Gone after the removal: the receipt tool the check asks can no longer run.
        replaceReceiptTool (countingTools, "exit 126\n");
    };

    UninstallRun (payloads, log, platform).run (PresetChoice::leave, PresetChoice::leave);

    EXPECT_EQ (log.calls,
               juce::StringArray ("start",
                                  inserted (runLog.heading ("VST3") + "Unable to check installation package: the receipt tool could not be run (exit status 126)\r\n\r\n\r\n"),
                                  inserted (errorsSummary)));
    EXPECT_FALSE (at (vst3Bundle).exists());
    EXPECT_FALSE (receiptFile ("com.marlbeck.lumeno.vst3").exists());
}

TEST_F (WholeRun, ALinkSwappedInWhileThePromptIsOpenCannotRedirectRoot)
{
    // The new presets' maker folder is a link into the home; while the prompt
    // is open it is made to lead to another maker's folder instead.
    layOut ({ file ("~/Documents/marlbeck-real/lumeno/Presets/cold.preset", "new cold"),
              symlink (std::string ("~/Documents/marlbeck"), "marlbeck-real"),
              file ("/Library/Application Support/Other/lumeno/settings.xml", "another maker's") });
    const ScopedEnvironment prompt ("OSASCRIPT_PROMPT", std::string ("allow"));

    const auto realFolder = at ("~/Documents/marlbeck-real/lumeno").getFullPathName();
    juce::String commandText;
    auto platform = UninstallRun::thisPlatform();
    const auto removal = platform.runPrivileged;
    platform.runPrivileged = [&] (const juce::String& text)
    {
        commandText = text;
        ASSERT_TRUE (at ("~/Documents/marlbeck").deleteFile());
        ASSERT_TRUE (juce::File::createSymbolicLink (at ("~/Documents/marlbeck"), "/Library/Application Support/Other", false));
        removal (text);
    };

    UninstallRun (payloads, log, platform).run (PresetChoice::leave, PresetChoice::remove);

    EXPECT_TRUE (commandText.contains ("sudo rm -rf \\\"" + realFolder + "\\\"; ")) << commandText;
    EXPECT_EQ (at ("/Library/Application Support/Other/lumeno/settings.xml").loadFileAsString(), "another maker's");
    EXPECT_FALSE (at (realFolder).exists()) << "the folder the scan examined is removed";

    // Through the swapped link something stands at the path again, and the log says so.
    EXPECT_EQ (log.calls,
               juce::StringArray ("start",
                                  inserted (juce::String (runLog.heading ("User preset files")) + "Unable to remove:\r\n    " + at ("~/Documents/marlbeck/lumeno").getFullPathName() + "\r\n\r\n\r\n\r\n"),
                                  inserted (errorsSummary)));
}

TEST_F (WholeRun, WithNoLinkOnTheWayTheCommandTextNamesTheFoundPaths)
{
    installVst3AndCommonFiles();
    layOut ({ file ("~/Documents/marlbeck/lumeno/Presets/cold.preset", "new cold") });

    juce::String commandText;
    auto platform = UninstallRun::thisPlatform();
    platform.runPrivileged = [&] (const juce::String& text)
    { commandText = text; };

    UninstallRun (payloads, log, platform).run (PresetChoice::leave, PresetChoice::remove);

    const auto presets = at ("~/Documents/marlbeck/lumeno").getFullPathName();
    EXPECT_EQ (commandText,
               "osascript -e 'do shell script \"sudo rm -rf \\\"" + vst3Bundle + "\\\"; sudo rm -rf \\\"/opt/Application Support/marlbeck/lumeno\\\"; sudo rm -rf \\\"" + presets
                   + "\\\"; sudo pkgutil --forget com.marlbeck.lumeno.vst3; sudo pkgutil --forget com.marlbeck.lumeno.common; \" with administrator privileges'");
}

TEST_F (WholeRun, AFullInstallationIsRemovedByOneListOfAllRemovalsThenAllForgets)
{
    // Both layouts of every component: the old and the new class of a format
    // find the same bundle, and each finding gives its own removal line.
    const juce::String bundles[] = { "/Library/Application Support/Avid/Audio/Plug-Ins/lumeno.aaxplugin",
                                     "/Library/Audio/Plug-Ins/Components/lumeno.component",
                                     "/Library/Audio/Plug-Ins/VST/lumeno.vst",
                                     vst3Bundle };

    for (const auto& bundle : bundles)
        layOut ({ file (bundle + "/Contents/Info.plist", "contents") });

    for (const auto* folderPath : { "/opt/Application Support/marl-beck/lumeno", "/opt/Application Support/marlbeck/lumeno", "~/Documents/marl-beck/lumeno", "~/Documents/marlbeck/lumeno" })
        layOut ({ folder (folderPath) });

    const juce::StringArray receipts { "com.marl-beck.lumeno.aax", "com.marl-beck.lumeno.au", "com.marl-beck.lumeno.vst", "com.marl-beck.lumeno.common", "com.marlbeck.lumeno.aax", "com.marlbeck.lumeno.au", "com.marlbeck.lumeno.vst", "com.marlbeck.lumeno.vst3", "com.marlbeck.lumeno.common" };

    for (const auto& identifier : receipts)
        layOut ({ receipt (identifier) });

    juce::String commandText;
    auto platform = UninstallRun::thisPlatform();
    platform.runPrivileged = [&] (const juce::String& text)
    { commandText = text; };

    UninstallRun (payloads, log, platform).run (PresetChoice::remove, PresetChoice::remove);

    juce::String list;

    for (const auto& path : { bundles[0], bundles[1], bundles[2], juce::String ("/opt/Application Support/marl-beck/lumeno"), bundles[0], bundles[1], bundles[2], bundles[3], juce::String ("/opt/Application Support/marlbeck/lumeno"), at ("~/Documents/marl-beck/lumeno").getFullPathName(), at ("~/Documents/marlbeck/lumeno").getFullPathName() })
        list << "sudo rm -rf \\\"" << path << "\\\"; ";

    for (const auto& identifier : receipts)
        list << "sudo pkgutil --forget " << identifier << "; ";

    EXPECT_EQ (commandText, "osascript -e 'do shell script \"" + list + "\" with administrator privileges'");
}

TEST_F (WholeRun, RootNeverRemovesPresetsThatStayThroughALink)
{
    const auto tilde = [] (const juce::String& text)
    { return text.replace ("~", home().getFullPathName()); };
    const juce::String oldPresets ("~/Documents/marl-beck/lumeno"), newPresets ("~/Documents/marlbeck/lumeno");
    const juce::String presetsOld (runLog.heading ("User preset files (pre 1.1.0)"));
    const juce::String commonNew (runLog.heading ("Common files"));
    const juce::String presetsNew (runLog.heading ("User preset files"));
    const juce::String removed (runLog.removed() + runLog.sectionEnd());
    const juce::String allRemoved (runLog.summary (true));
    const auto leftAlone = [&] (const juce::String& line)
    { return tilde (line) + runLog.lineEnd + runLog.lineEnd + runLog.sectionEnd(); };
    const auto banner = [] (const char* title)
    { return juce::String (runLog.banner (title)); };
    const auto linkRemoved = [&] (const juce::String& link, const juce::String& leadsTo)
    { return juce::String (runLog.removed()) + "Only a link was removed: " + tilde (link) + "; what it led to is still at " + tilde (leadsTo) + runLog.lineEnd + runLog.sectionEnd(); };

    const struct
    {
        const char* description;
        InstalledState layout;
        PresetChoice oldChoice, newChoice;
        juce::String expectedLog;
        juce::StringArray staying, gone;
        int removalLines = -1; ///< how many rm lines root gets; -1 for any
    } cases[] = {
        { "new presets behind a link within the home go, under their real path",
          { file ("~/Documents/marlbeck-real/lumeno/Presets/cold.preset", "new cold"), symlink (std::string ("~/Documents/marlbeck"), "marlbeck-real") },
          PresetChoice::leave,
          PresetChoice::remove,
          presetsNew + removed + allRemoved,
          { "~/Documents/marlbeck" },
          { "~/Documents/marlbeck-real/lumeno" } },
        { "common files that hold the new presets stay",
          { file ("/opt/Application Support/marlbeck/lumeno/user/Presets/cold.preset", "new cold"), symlink (newPresets, "/opt/Application Support/marlbeck/lumeno/user") },
          PresetChoice::leave,
          PresetChoice::leave,
          commonNew + leftAlone ("Left alone, as it leads to presets that stay: /opt/Application Support/marlbeck/lumeno") + errorsSummary,
          { "/opt/Application Support/marlbeck/lumeno/user/Presets/cold.preset" },
          {} },
        { "common files that are themselves a link to the new presets: the link goes, the presets stay, and the log says so",
          { file (newPresets + "/Presets/cold.preset", "new cold"), symlink (std::string ("/opt/Application Support/marlbeck/lumeno"), tilde (newPresets)) },
          PresetChoice::leave,
          PresetChoice::leave,
          commonNew + linkRemoved ("/opt/Application Support/marlbeck/lumeno", newPresets) + allRemoved,
          { newPresets + "/Presets/cold.preset" },
          { "/opt/Application Support/marlbeck/lumeno" } },
        { "one folder for both generations, both deleted: the one real folder goes, once",
          { file (oldPresets + "/Presets/warm.preset", "old warm"), symlink (std::string ("~/Documents/marlbeck"), "marl-beck") },
          PresetChoice::remove,
          PresetChoice::remove,
          banner ("# pre-1.1.0 version") + presetsOld + removed + banner ("# Current version") + presetsNew + removed + allRemoved,
          { "~/Documents/marlbeck" },
          { oldPresets },
          1 },
        { "a new preset folder that is a link, deleted: only the link goes, and the log says so",
          { file ("~/Documents/elsewhere/Presets/cold.preset", "new cold"), symlink (newPresets, tilde ("~/Documents/elsewhere")) },
          PresetChoice::leave,
          PresetChoice::remove,
          presetsNew + linkRemoved (newPresets, "~/Documents/elsewhere") + allRemoved,
          { "~/Documents/elsewhere/Presets/cold.preset" },
          { newPresets } },
        { "an old maker folder of the common files linked into the home stays",
          { file ("~/Documents/lumeno/project.txt", "the user's own"), symlink (std::string ("/opt/Application Support/marl-beck"), tilde ("~/Documents")) },
          PresetChoice::leave,
          PresetChoice::leave,
          banner ("# pre-1.1.0 version") + runLog.heading ("Common files (pre 1.1.0)")
              + leftAlone ("Left alone, as it leads into a home folder: /opt/Application Support/marl-beck/lumeno -> ~/Documents/lumeno") + errorsSummary,
          { "~/Documents/lumeno/project.txt" },
          {} },
        { "a maker folder of the common files linked out of the folder it belongs in stays",
          { file ("/Library/Shared/theirs/lumeno/settings.xml", "someone else's"), symlink (std::string ("/opt/Application Support/marlbeck"), "/Library/Shared/theirs") },
          PresetChoice::leave,
          PresetChoice::leave,
          commonNew
              + leftAlone ("Left alone, as it leads out of the folder it belongs in: /opt/Application Support/marlbeck/lumeno -> /Library/Shared/theirs/lumeno") + errorsSummary,
          { "/Library/Shared/theirs/lumeno/settings.xml" },
          {} },
        { "old presets behind a link out of the home stay",
          { file ("/Library/Shared/elsewhere/lumeno/Presets/warm.preset", "old warm"), symlink (std::string ("~/Documents/marl-beck"), "/Library/Shared/elsewhere") },
          PresetChoice::remove,
          PresetChoice::leave,
          banner ("# pre-1.1.0 version") + presetsOld + leftAlone ("Left alone, as it leads out of the home folder: " + oldPresets + " -> /Library/Shared/elsewhere/lumeno") + errorsSummary,
          { "/Library/Shared/elsewhere/lumeno/Presets/warm.preset" },
          {} },
        { "a kept link to one preset file keeps the folder that holds it",
          { file (oldPresets + "/Presets/warm.preset", "old warm"), symlink (newPresets + "/Presets/warm.preset", tilde (oldPresets + "/Presets/warm.preset")) },
          PresetChoice::remove,
          PresetChoice::leave,
          banner ("# pre-1.1.0 version") + presetsOld + leftAlone ("Left alone, as it leads to presets that stay: " + oldPresets + " -> " + oldPresets + "/Presets/warm.preset") + errorsSummary,
          { oldPresets + "/Presets/warm.preset" },
          {} },
        { "links in a cycle through both folders end, and keep the old bank the kept ones reach",
          { file (oldPresets + "/Presets/Bank/bright.preset", "old bright"),
            symlink (newPresets + "/Presets/Up", ".."),
            symlink (newPresets + "/Presets/Old Bank", tilde (oldPresets + "/Presets/Bank")),
            symlink (oldPresets + "/Presets/Bank/Back", tilde (newPresets + "/Presets")) },
          PresetChoice::remove,
          PresetChoice::leave,
          banner ("# pre-1.1.0 version") + presetsOld + leftAlone ("Left alone, as it leads to presets that stay: " + oldPresets + " -> " + oldPresets + "/Presets/Bank") + errorsSummary,
          { oldPresets + "/Presets/Bank/bright.preset" },
          {} },
        { "links that go round inside the kept folder end, and the old presets they do not reach go",
          { file (oldPresets + "/Presets/warm.preset", "old warm"),
            file (newPresets + "/Presets/cold.preset", "new cold"),
            symlink (newPresets + "/Presets/Up", ".."),
            symlink (newPresets + "/Presets/Self", "."),
            symlink (newPresets + "/Presets/A", "B"),
            symlink (newPresets + "/Presets/B", "A") },
          PresetChoice::remove,
          PresetChoice::leave,
          banner ("# pre-1.1.0 version") + presetsOld + removed + allRemoved,
          { newPresets + "/Presets/cold.preset" },
          { oldPresets } },
        { "a kept link to an old preset that is not there keeps the folder where it would be",
          { file (oldPresets + "/Presets/warm.preset", "old warm"), symlink (newPresets + "/Presets/gone.preset", tilde (oldPresets + "/Presets/gone.preset")) },
          PresetChoice::remove,
          PresetChoice::leave,
          banner ("# pre-1.1.0 version") + presetsOld + leftAlone ("Left alone, as it leads to presets that stay: " + oldPresets + " -> " + oldPresets + "/Presets/gone.preset") + errorsSummary,
          { oldPresets + "/Presets/warm.preset" },
          {} },
        { "kept old presets that reach the new ones through a link keep them",
          { file (newPresets + "/Presets/cold.preset", "new cold"), symlink (oldPresets + "/Presets/New", tilde (newPresets + "/Presets")) },
          PresetChoice::leave,
          PresetChoice::remove,
          presetsNew + leftAlone ("Left alone, as it leads to presets that stay: " + newPresets + " -> " + newPresets + "/Presets") + errorsSummary,
          { newPresets + "/Presets/cold.preset" },
          {} },
    };

    const ScopedEnvironment prompt ("OSASCRIPT_PROMPT", std::string ("allow"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        wipe();
        log.calls.clear();

        layOut (c.layout);

        juce::String commandText;
        auto platform = UninstallRun::thisPlatform();
        const auto removal = platform.runPrivileged;
        platform.runPrivileged = [&] (const juce::String& text)
        {
            commandText = text;
            removal (text);
        };

        UninstallRun (payloads, log, platform).run (c.oldChoice, c.newChoice);

        if (c.removalLines >= 0)
        {
            EXPECT_EQ ((commandText.length() - commandText.replace ("rm -rf", "").length()) / 6, c.removalLines) << commandText;
        }

        juce::String written;

        for (const auto& call : log.calls)
            if (call.startsWith ("insert: "))
                written << call.fromFirstOccurrenceOf ("insert: ", false, false);

        EXPECT_EQ (written, c.expectedLog);

        for (const auto& path : c.staying)
            EXPECT_TRUE (at (path).exists() || at (path).isSymbolicLink()) << path;

        for (const auto& path : c.gone)
            EXPECT_FALSE (at (path).exists() || at (path).isSymbolicLink()) << path;
    }
}

TEST_F (WholeRun, OneFolderUnderTwoNamesIsSeenByDeviceAndInode)
{
    // The new preset folder bind-mounted onto the old one: two real paths, one
    // folder. Deleting the old presets must not delete the new ones kept.
    layOut ({ file ("~/Documents/marlbeck/lumeno/Presets/cold.preset", "new cold"),
              folder ("~/Documents/marl-beck/lumeno") });
    const auto oldFolder = at ("~/Documents/marl-beck/lumeno").getFullPathName();

    if (mount (at ("~/Documents/marlbeck/lumeno").getFullPathName().toRawUTF8(), oldFolder.toRawUTF8(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a bind mount needs the sandbox's root with the right to mount: " << std::strerror (errno);

    struct Unmount
    {
        ~Unmount() { umount2 (path.toRawUTF8(), MNT_DETACH); }
        juce::String path;
    } unmount { oldFolder };

    const ScopedEnvironment prompt ("OSASCRIPT_PROMPT", std::string ("allow"));
    UninstallRun (payloads, log).run (PresetChoice::remove, PresetChoice::leave);

    EXPECT_EQ (log.calls,
               juce::StringArray ("start",
                                  inserted (runLog.oldVersionBanner()),
                                  inserted (juce::String (runLog.heading ("User preset files (pre 1.1.0)")) + "Left alone, as it leads to presets that stay: " + oldFolder + "\r\n\r\n\r\n\r\n"),
                                  inserted (errorsSummary)));
    EXPECT_EQ (at ("~/Documents/marlbeck/lumeno/Presets/cold.preset").loadFileAsString(), "new cold");
}

TEST_F (WholeRun, TheRunLooksIntoTheDocumentsFolderOnlyWhenAChoiceNeedsIt)
{
    // Following a link marks its access time, so each maker folder is a link
    // whose access time the test sets far back, and reads after the run.
    for (const auto* maker : { "marl-beck", "marlbeck" })
    {
        layOut ({ folder ("~/Documents/real-" + juce::String (maker) + "/lumeno"),
                  symlink ("~/Documents/" + juce::String (maker), "real-" + juce::String (maker)) });
    }

    const ScopedEnvironment prompt ("OSASCRIPT_PROMPT", std::string ("allow"));

    const auto lookedAt = [] (const char* maker)
    {
        struct stat info;
        const auto link = at ("~/Documents/" + juce::String (maker)).getFullPathName();
        return lstat (link.toRawUTF8(), &info) == 0 && info.st_atime != 1;
    };
    const auto run = [&] (PresetChoice oldChoice, PresetChoice newChoice)
    {
        for (const auto* maker : { "marl-beck", "marlbeck" })
        {
            const struct timespec times[2] = { { 1, 0 }, { 0, UTIME_OMIT } };
            const auto link = at ("~/Documents/" + juce::String (maker)).getFullPathName();
            EXPECT_EQ (utimensat (AT_FDCWD, link.toRawUTF8(), times, AT_SYMLINK_NOFOLLOW), 0);
        }

        layOut ({ receipt ("com.marlbeck.lumeno.vst3") });
        UninstallRun (payloads, log).run (oldChoice, newChoice);
    };

    run (PresetChoice::leave, PresetChoice::remove);

    if (! lookedAt ("marlbeck"))
        GTEST_SKIP() << "this file system does not mark a link's access time when it is followed";

    run (PresetChoice::leave, PresetChoice::leave);
    EXPECT_FALSE (lookedAt ("marl-beck"));
    EXPECT_FALSE (lookedAt ("marlbeck"));

    run (PresetChoice::remove, PresetChoice::leave);
    EXPECT_TRUE (lookedAt ("marl-beck"));
}

TEST_F (WholeRun, ALocationBehindALinkLoopIsNamedAndNeverCountsAsRemoved)
{
    // Nobody can tell what stands at such a path, so root is not sent there,
    // and the log says the location could not be removed.
    const struct
    {
        const char* loopingFolder;
        const char* receiptId;
        juce::String expectedSection;
    } cases[] = {
        { "/Library/Audio/Plug-Ins/VST3", "com.marlbeck.lumeno.vst3", juce::String (runLog.heading ("VST3")) + "Unable to remove:\r\n    " + vst3Bundle + "\r\n\r\n\r\n\r\n" },
        { "/opt/Application Support/marlbeck", "com.marlbeck.lumeno.common", runLog.heading ("Common files") + "Unable to remove:\r\n    /opt/Application Support/marlbeck/lumeno\r\n\r\n\r\n\r\n" },
    };

    const ScopedEnvironment prompt ("OSASCRIPT_PROMPT", std::string ("allow"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.loopingFolder);
        wipe();
        log.calls.clear();
        layOut ({ symlink (c.loopingFolder, juce::File (c.loopingFolder).getFileName()),
                  receipt (c.receiptId) });

        juce::String commandText;
        auto platform = UninstallRun::thisPlatform();
        const auto removal = platform.runPrivileged;
        platform.runPrivileged = [&] (const juce::String& text)
        {
            commandText = text;
            removal (text);
        };

        UninstallRun (payloads, log, platform).run (PresetChoice::leave, PresetChoice::leave);

        EXPECT_EQ (log.calls, juce::StringArray ("start", inserted (c.expectedSection), inserted (errorsSummary)));
        EXPECT_FALSE (commandText.contains ("rm -rf")) << commandText;
        EXPECT_FALSE (receiptFile (c.receiptId).exists()) << "the receipt is still forgotten";
    }
}

TEST_F (WholeRun, ALinkOnTheWayToANameThatIsNotUtf8IsNamedAndLeftAlone)
{
    // The real path cannot be written into the removal line unchanged, so the
    // bundle is not removed under any other spelling of it.
    const std::string realFolder = "/Library/Audio/Plug-Ins/V\x80";
    layOut ({ folder ("/Library/Audio/Plug-Ins") });
    ASSERT_EQ (mkdir (realFolder.c_str(), 0755), 0);
    ASSERT_EQ (mkdir ((realFolder + "/lumeno.vst3").c_str(), 0755), 0);
    ASSERT_EQ (::symlink ("V\x80", "/Library/Audio/Plug-Ins/VST3"), 0);
    layOut ({ receipt ("com.marlbeck.lumeno.vst3") });
    const ScopedEnvironment prompt ("OSASCRIPT_PROMPT", std::string ("allow"));

    UninstallRun (payloads, log).run (PresetChoice::leave, PresetChoice::leave);

    EXPECT_EQ (log.calls,
               juce::StringArray ("start",
                                  inserted (juce::String (runLog.heading ("VST3")) + "Left alone, as its path is not valid UTF-8: " + vst3Bundle + " -> /Library/Audio/Plug-Ins/V\\x80/lumeno.vst3\r\n\r\n\r\n\r\n"),
                                  inserted (errorsSummary)));

    struct stat info;
    EXPECT_EQ (stat ((realFolder + "/lumeno.vst3").c_str(), &info), 0) << "the bundle is still there";
    EXPECT_FALSE (receiptFile ("com.marlbeck.lumeno.vst3").exists());

    // Gone before the next test's wipe, whose JUCE folder walk cannot take such a name.
    unlink ("/Library/Audio/Plug-Ins/VST3");
    rmdir ((realFolder + "/lumeno.vst3").c_str());
    rmdir (realFolder.c_str());
}
} // namespace
