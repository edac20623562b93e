#include "cli/ToolRun.h"
#include "dialog/run/ChildPath.h"

int main (int argc, char* argv[])
{
    ChildPath::useTrusted();

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return ToolRun::run (arguments);
}
