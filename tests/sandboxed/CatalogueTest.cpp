#include "SandboxedMachine.h"

#include "catalogue/FolderPayloads.h"
#include "catalogue/PluginPayloads.h"

#include <functional>
#include <memory>

namespace
{
using namespace Sandboxed;

struct Component
{
    const char* className;
    std::function<std::unique_ptr<Payload>()> make;
    juce::String label;
    bool old;
    juce::String location; ///< "~" is the home folder
    juce::String receipt; ///< empty for the preset folders
    bool isFolderClass; ///< lists its location only when it is a directory
};

void PrintTo (const Component& c, std::ostream* os) { *os << c.className; }

template <typename PayloadType>
std::function<std::unique_ptr<Payload>()> maker()
{
    return []
    { return std::make_unique<PayloadType>(); };
}

const juce::String aaxBundle ("/Library/Application Support/Avid/Audio/Plug-Ins/lumeno.aaxplugin");
const juce::String auBundle ("/Library/Audio/Plug-Ins/Components/lumeno.component");
const juce::String vst2Bundle ("/Library/Audio/Plug-Ins/VST/lumeno.vst");
const juce::String vst3Bundle ("/Library/Audio/Plug-Ins/VST3/lumeno.vst3");

// On Linux JUCE's common application-data folder is /opt.
const std::vector<Component> components {
    { "AaxOldPayload", maker<AaxOldPayload>(), "AAX (pre 1.1.0)", true, aaxBundle, "com.marl-beck.lumeno.aax", false },
    { "AuOldPayload", maker<AuOldPayload>(), "AU (pre 1.1.0)", true, auBundle, "com.marl-beck.lumeno.au", false },
    { "Vst2OldPayload", maker<Vst2OldPayload>(), "VST2 (pre 1.1.0)", true, vst2Bundle, "com.marl-beck.lumeno.vst", false },
    { "CommonOldPayload", maker<CommonOldPayload>(), "Common files (pre 1.1.0)", true, "/opt/Application Support/marl-beck/lumeno", "com.marl-beck.lumeno.common", true },
    { "LocalOldPayload", maker<LocalOldPayload>(), "User preset files (pre 1.1.0)", true, "~/Documents/marl-beck/lumeno", "", true },
    { "AaxNewPayload", maker<AaxNewPayload>(), "AAX", false, aaxBundle, "com.marlbeck.lumeno.aax", false },
    { "AuNewPayload", maker<AuNewPayload>(), "AU", false, auBundle, "com.marlbeck.lumeno.au", false },
    { "Vst2NewPayload", maker<Vst2NewPayload>(), "VST2", false, vst2Bundle, "com.marlbeck.lumeno.vst", false },
    { "Vst3Payload", maker<Vst3Payload>(), "VST3", false, vst3Bundle, "com.marlbeck.lumeno.vst3", false },
    { "CommonNewPayload", maker<CommonNewPayload>(), "Common files", false, "/opt/Application Support/marlbeck/lumeno", "com.marlbeck.lumeno.common", true },
    { "LocalNewPayload", maker<LocalNewPayload>(), "User preset files", false, "~/Documents/marlbeck/lumeno", "", true },
};

juce::StringArray pathsOf (const Payload& payload)
{
    juce::StringArray paths;

    for (const auto& f : payload.files)
        paths.add (f.getFullPathName());

    return paths;
}

juce::StringArray listOf (const juce::String& entry)
{
    return entry.isEmpty() ? juce::StringArray() : juce::StringArray (entry);
}

/** Every class, asked once after the machine has been laid out. */
class Catalogue : public Machine
{
protected:
    struct Found
    {
        juce::StringArray files, packages;
    };

    std::vector<Found> scanAll() const
    {
        std::vector<Found> found;

        for (const auto& c : components)
        {
            auto payload = c.make();
            payload->findFiles();
            payload->findPackages();
            found.push_back ({ pathsOf (*payload), payload->packages });
        }

        return found;
    }

    // Things that belong to someone else and must never be taken for the product.
    void layDecoys() const
    {
        layOut ({ folder ("/Library/Audio/Plug-Ins/VST3/other.vst3"),
                  folder ("/Library/Audio/Plug-Ins/Components/lumeno2.component"),
                  folder ("/Library/Audio/Plug-Ins/VST/Lumeno.vst"),
                  folder ("/opt/Application Support/marlbeck/other"),
                  file ("~/Documents/marlbeck/notes.txt", "contents"),
                  receipt ("com.marlbeck.other.vst3"),
                  receipt ("com.marlbeck.lumeno.presets"),
                  receipt ("com.marl-beck.lumeno.presets"),
                  receipt ("com.marlbeck.lumeno.vst3.extra") });
    }
};

class EachComponent : public Catalogue
    , public ::testing::WithParamInterface<Component>
{
};

TEST_P (EachComponent, FindsItsOwnLocationAndReceiptAndNothingElse)
{
    const auto& installed = GetParam();
    layDecoys();
    layOut ({ folder (installed.location),
              file (installed.location + "/Contents/payload", "contents") });

    if (installed.receipt.isNotEmpty())
        layOut ({ receipt (installed.receipt) });

    const auto found = scanAll();

    for (size_t i = 0; i < components.size(); ++i)
    {
        const auto& c = components[i];
        SCOPED_TRACE (c.className);

        // The old and the new class of one format look at the same bundle.
        const auto sharesLocation = c.location == installed.location;
        EXPECT_EQ (found[i].files, sharesLocation ? juce::StringArray (at (c.location).getFullPathName()) : juce::StringArray());
        EXPECT_EQ (found[i].packages, c.className == installed.className ? listOf (c.receipt) : juce::StringArray());
    }
}

TEST_P (EachComponent, APlainFileAtTheLocationCountsOnlyForABundle)
{
    const auto& c = GetParam();
    layOut ({ file (c.location, "not a folder") });

    auto payload = c.make();
    payload->findFiles();

    EXPECT_EQ (pathsOf (*payload), c.isFolderClass ? juce::StringArray() : juce::StringArray (at (c.location).getFullPathName()));
}

TEST_P (EachComponent, ALinkToAFolderIsListedUnderTheLinksPathAndABrokenOneIsNot)
{
    const auto& c = GetParam();
    layOut ({ folder ("/Library/Elsewhere/real"),
              folder ("~/Elsewhere/real") });

    const struct
    {
        const char* description;
        juce::String target;
        bool listed;
    } links[] = {
        { "absolute link to a folder", "/Library/Elsewhere/real", true },
        { "link into the home folder", at ("~/Elsewhere/real").getFullPathName(), true },
        { "broken link", "/Library/Elsewhere/missing", false },
    };

    for (const auto& link : links)
    {
        SCOPED_TRACE (link.description);
        at (c.location).deleteFile();
        layOut ({ symlink (c.location, link.target) });

        auto payload = c.make();
        payload->findFiles();
        EXPECT_EQ (pathsOf (*payload), link.listed ? juce::StringArray (at (c.location).getFullPathName()) : juce::StringArray());
    }
}

TEST_P (EachComponent, FindFilesTwiceListsTheLocationTwice)
{
    const auto& c = GetParam();
    layOut ({ folder (c.location) });

    auto payload = c.make();
    payload->findFiles();
    payload->findFiles();

    const auto path = at (c.location).getFullPathName();
    EXPECT_EQ (pathsOf (*payload), juce::StringArray (path, path));
}

TEST_P (EachComponent, NewObjectIsEmptyAndKnowsItsLabelAndLayout)
{
    const auto& c = GetParam();
    auto payload = c.make();

    EXPECT_TRUE (payload->files.isEmpty());
    EXPECT_TRUE (payload->packages.isEmpty());
    EXPECT_EQ (payload->getName(), c.label);
    EXPECT_EQ (payload->isOld(), c.old);
}

INSTANTIATE_TEST_SUITE_P (Catalogue,
                          EachComponent,
                          ::testing::ValuesIn (components),
                          [] (const ::testing::TestParamInfo<Component>& component)
                          { return std::string (component.param.className); });

//==============================================================================
TEST_F (Catalogue, EverythingInstalledGivesEachClassExactlyItsOwn)
{
    layDecoys();

    for (const auto& c : components)
    {
        layOut ({ folder (c.location) });

        if (c.receipt.isNotEmpty())
            layOut ({ receipt (c.receipt) });
    }

    const auto found = scanAll();

    for (size_t i = 0; i < components.size(); ++i)
    {
        SCOPED_TRACE (components[i].className);
        EXPECT_EQ (found[i].files, juce::StringArray (at (components[i].location).getFullPathName()));
        EXPECT_EQ (found[i].packages, listOf (components[i].receipt));
    }
}

TEST_F (Catalogue, ABundleWithOnlyItsNewReceiptIsListedByBothClasses)
{
    layOut ({ folder (aaxBundle),
              receipt ("com.marlbeck.lumeno.aax") });

    AaxOldPayload old;
    AaxNewPayload current;

    for (auto* payload : { static_cast<Payload*> (&old), static_cast<Payload*> (&current) })
    {
        payload->findFiles();
        payload->findPackages();
        EXPECT_EQ (pathsOf (*payload), juce::StringArray (aaxBundle)) << payload->getName();
    }

    EXPECT_TRUE (old.packages.isEmpty());
    EXPECT_EQ (current.packages, juce::StringArray ("com.marlbeck.lumeno.aax"));
}

TEST_F (Catalogue, MakerFoldersAndLookalikesAreNeverListed)
{
    for (const auto* path : { "/opt/Application Support/marl-beck",
                              "/opt/Application Support/marlbeck",
                              "/opt/Application Support/marlbeck/Lumeno",
                              "/opt/Application Support/marlbeck/lumeno2",
                              "~/Documents/marl-beck",
                              "~/Documents/marlbeck",
                              "~/Documents/marlbeck/lumeno.old",
                              "~/Library/Application Support/marlbeck/lumeno",
                              "/Library/Application Support/Avid/Audio/Plug-Ins",
                              "/Library/Audio/Plug-Ins/Components",
                              "/Library/Audio/Plug-Ins/VST",
                              "/Library/Audio/Plug-Ins/VST3",
                              "/Library/Audio/Plug-Ins/VST3/lumeno.vst" })
        layOut ({ folder (path) });

    const auto found = scanAll();

    for (size_t i = 0; i < components.size(); ++i)
        EXPECT_TRUE (found[i].files.isEmpty()) << components[i].className << " listed " << found[i].files.joinIntoString (", ");
}

TEST_F (Catalogue, PresetClassesNeverAskForAReceipt)
{
    layOut ({ folder ("~/Documents/marl-beck/lumeno"),
              folder ("~/Documents/marlbeck/lumeno") });

    for (const auto* id : { "com.marlbeck.lumeno.presets", "com.marl-beck.lumeno.presets", "com.marlbeck.lumeno.local", "com.marl-beck.lumeno.local", "com.marlbeck.lumeno.user", "com.marlbeck.lumeno" })
        layOut ({ receipt (id) });

    LocalOldPayload old;
    LocalNewPayload current;
    old.findPackages();
    current.findPackages();

    EXPECT_EQ (receiptQueries(), 0);
    EXPECT_TRUE (old.packages.isEmpty());
    EXPECT_TRUE (current.packages.isEmpty());

    // The count does see a real query.
    CommonNewPayload common;
    common.findPackages();
    EXPECT_EQ (receiptQueries(), 1);
}

TEST_F (Catalogue, FindPackagesAsksOnceAndTwiceListsTwice)
{
    layOut ({ receipt ("com.marlbeck.lumeno.vst3") });

    Vst3Payload vst3;
    vst3.findPackages();
    EXPECT_EQ (receiptQueries(), 1);
    vst3.findPackages();
    EXPECT_EQ (receiptQueries(), 2);
    EXPECT_EQ (vst3.packages, juce::StringArray ("com.marlbeck.lumeno.vst3", "com.marlbeck.lumeno.vst3"));
}
} // namespace
