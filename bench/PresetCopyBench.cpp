// The copy of old presets at scale: 100,000 presets in banks of 10 copied into
// an empty new folder, beside `cp -R --preserve=mode,timestamps,xattr` (which
// keeps what the copy keeps) doing the same; 10,000 whose names are all taken
// in the new folder by different presets, beside 10,000 copied afresh; 2,000
// for the brief run that CI makes. Inside uninstaller-sandbox only.

#include "BenchSupport.h"
#include "LogBuilder.h"
#include "SandboxGuard.h"
#include "SandboxMachine.h"

#include "dialog/run/PresetCopy.h"
#include "dialog/run/RunReport.h"

#include <map>
#include <memory>

namespace
{
constexpr int presetsPerBank = 10;

/** Old presets of one count, laid out once (untimed) and removed when the benchmarks end. */
class OldPresets
{
public:
    static const OldPresets& get (int count)
    {
        static std::map<int, std::unique_ptr<OldPresets>> laidOut;
        auto& presets = laidOut[count];

        if (presets == nullptr)
            presets.reset (new OldPresets (count));

        return *presets;
    }

    ~OldPresets() { folder.deleteRecursively(); }

    juce::File folder;
    juce::File source = folder.getChildFile ("marl-beck/lumeno/Presets");
    juce::File target = folder.getChildFile ("marlbeck/lumeno/Presets");
    juce::String error;
    int count = 0;

private:
    explicit OldPresets (int presetCount)
        : folder (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("bench-presets-" + juce::String (presetCount)))
        , count (presetCount)
    {
        for (int i = 0; i < presetCount && error.isEmpty(); ++i)
        {
            const auto file = source.getChildFile ("Bank " + juce::String (i / presetsPerBank)).getChildFile ("preset " + juce::String (i) + ".preset");

            if (! file.getParentDirectory().createDirectory() || ! file.replaceWithText ("<preset number=\"" + juce::String (i) + "\" gain=\"0.5\" tone=\"warm\"/>\n"))
                error = "cannot lay out " + file.getFullPathName();
        }
    }
};

int filesBelow (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFiles, "*") + [&]
    {
        int inBanks = 0;

        for (const auto& bank : folder.findChildFiles (juce::File::findDirectories, false, "*"))
            inBanks += bank.getNumberOfChildFiles (juce::File::findFiles, "*");

        return inBanks;
    }();
}

/** Set up for one repetition: the presets there, the target gone. Empty when all is well. */
juce::String prepare (const OldPresets& presets)
{
    if (! TestSupport::insideSandbox())
        return "the preset benchmarks write into the home folder: run them inside uninstaller-sandbox";

    presets.target.getParentDirectory().deleteRecursively();
    return presets.error;
}

void presetCopyOfTheProduct (benchmark::State& state)
{
    const auto& presets = OldPresets::get (static_cast<int> (state.range (0)));

    for (auto _ : state)
    {
        if (const auto error = prepare (presets); error.isNotEmpty())
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }

        BenchSupport::Stopwatch stopwatch;
        PresetCopy transfer (presets.source, presets.target);
        transfer.run();
        const auto log = RunReport::presetAccount (transfer.outcome());
        state.SetIterationTime (stopwatch.seconds());

        if (log != juce::String (runLog.presetsTransferred()) || filesBelow (presets.target) != presets.count)
        {
            state.SkipWithError ("the presets did not all arrive");
            break;
        }
    }

    presets.target.getParentDirectory().deleteRecursively();
}

void presetCopyByCp (benchmark::State& state)
{
    const auto& presets = OldPresets::get (static_cast<int> (state.range (0)));

    for (auto _ : state)
    {
        if (const auto error = prepare (presets); error.isNotEmpty() || ! presets.target.getParentDirectory().createDirectory())
        {
            state.SkipWithError (error.isNotEmpty() ? error.toRawUTF8() : "cannot make the new preset folder's parent");
            break;
        }

        BenchSupport::Stopwatch stopwatch;
        const auto result = TestSupport::run (BenchSupport::asTheCLibraryStartsIt ({ "cp", "-R", "--preserve=mode,timestamps,xattr", presets.source.getFullPathName().toStdString(), presets.target.getFullPathName().toStdString() }));
        state.SetIterationTime (stopwatch.seconds());

        if (result.exitCode != 0 || filesBelow (presets.target) != presets.count)
        {
            state.SkipWithError ("cp -R did not copy every preset");
            break;
        }
    }

    presets.target.getParentDirectory().deleteRecursively();
}
/** The new folder holds a different preset under each old preset's name: each is compared and named. */
void presetCopyOfTakenNames (benchmark::State& state)
{
    const auto& presets = OldPresets::get (static_cast<int> (state.range (0)));

    for (auto _ : state)
    {
        if (const auto error = prepare (presets); error.isNotEmpty())
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }

        bool laid = true;

        for (int i = 0; i < presets.count && laid; ++i)
        {
            const auto file = presets.target.getChildFile ("Bank " + juce::String (i / presetsPerBank)).getChildFile ("preset " + juce::String (i) + ".preset");
            laid = file.getParentDirectory().createDirectory() && file.replaceWithText ("<preset number=\"" + juce::String (i) + "\" gain=\"0.7\" tone=\"cold\"/>\n");
        }

        if (! laid)
        {
            state.SkipWithError ("cannot lay out the new presets");
            break;
        }

        BenchSupport::Stopwatch stopwatch;
        PresetCopy transfer (presets.source, presets.target);
        transfer.run();
        const auto log = RunReport::presetAccount (transfer.outcome());
        state.SetIterationTime (stopwatch.seconds());

        if (transfer.getFailures().size() != presets.count || ! transfer.getCopied().isEmpty() || ! log.contains ("more presets not transferred"))
        {
            state.SkipWithError ("the presets were not all named as taken");
            break;
        }
    }

    presets.target.getParentDirectory().deleteRecursively();
}
} // namespace

BENCHMARK (presetCopyOfTakenNames)->Name ("presets/taken")->Arg (2000)->Arg (10000)->ArgName ("presets")->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Apply (BenchSupport::withSpread);
BENCHMARK (presetCopyOfTheProduct)->Name ("presets/PresetCopy")->Arg (2000)->Arg (10000)->Arg (100000)->ArgName ("presets")->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Apply (BenchSupport::withSpread);
BENCHMARK (presetCopyByCp)->Name ("presets/cp")->Arg (2000)->Arg (100000)->ArgName ("presets")->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Apply (BenchSupport::withSpread);
