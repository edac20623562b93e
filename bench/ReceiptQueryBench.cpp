// The receipt query: isPackageInstalled beside the bare command it wraps.

#include "BenchSupport.h"

#include "catalogue/PackageReceipt.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
const char* const registeredIdentifier = "com.marlbeck.lumeno.vst3";
const char* const missingIdentifier = "com.marl-beck.lumeno.vst";

/** A receipts folder of our own, so the query never depends on the machine's. */
class ReceiptsFolder
{
public:
    ReceiptsFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("bench-receipts-" + juce::String (static_cast<int> (getpid()))))
    {
        folder.deleteRecursively();
        folder.createDirectory();

        for (const auto* identifier : { registeredIdentifier, "com.marlbeck.lumeno.vst", "com.marlbeck.lumeno.aax", "com.marlbeck.other.vst3", "com.apple.pkg.Core" })
            folder.getChildFile (juce::String (identifier) + ".plist").replaceWithText ("<plist/>\n");

        setenv ("PKGUTIL_RECEIPTS_DIR", folder.getFullPathName().toRawUTF8(), 1);
        BenchSupport::putStandInsFirstOnPath();
    }

    ~ReceiptsFolder()
    {
        unsetenv ("PKGUTIL_RECEIPTS_DIR");
        folder.deleteRecursively();
    }

private:
    juce::File folder;
};

const char* identifierFor (const benchmark::State& state)
{
    return state.range (0) != 0 ? registeredIdentifier : missingIdentifier;
}

void receiptQueryProduct (benchmark::State& state)
{
    ReceiptsFolder receipts;
    const juce::String identifier (identifierFor (state));
    const auto expected = state.range (0) != 0;

    for (auto _ : state)
    {
        BenchSupport::Stopwatch stopwatch;
        const auto installed = isPackageInstalled (identifier);
        state.SetIterationTime (stopwatch.seconds());

        if (installed != expected)
        {
            state.SkipWithError ("isPackageInstalled gave the wrong answer");
            break;
        }
    }
}

void receiptQueryFloor (benchmark::State& state)
{
    ReceiptsFolder receipts;
    const auto command = std::string ("pkgutil --pkgs=") + identifierFor (state);
    const auto expected = state.range (0) != 0 ? std::string (registeredIdentifier) + "\n" : std::string();

    for (auto _ : state)
    {
        BenchSupport::Stopwatch stopwatch;
        const auto result = BenchSupport::runShell (command);
        state.SetIterationTime (stopwatch.seconds());

        if (result.out != expected)
        {
            state.SkipWithError ("the receipt tool printed something else");
            break;
        }
    }
}
} // namespace

BENCHMARK (receiptQueryProduct)->Name ("receipt/isPackageInstalled")->Arg (1)->Arg (0)->ArgName ("registered")->UseManualTime()->Unit (benchmark::kMillisecond)->Apply (BenchSupport::withSpread);
BENCHMARK (receiptQueryFloor)->Name ("receipt/floor")->Arg (1)->Arg (0)->ArgName ("registered")->UseManualTime()->Unit (benchmark::kMillisecond)->Apply (BenchSupport::withSpread);
