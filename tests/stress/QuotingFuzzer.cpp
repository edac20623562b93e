// libFuzzer on the quoting property: one path per input, taken the whole way
// (removal line, runner wrapping, the real /bin/sh, the osascript stand-in's
// decoder, the real /bin/sh again) and compared byte for byte with what rm got.
// Built and run by run-libfuzzer.sh; not part of CI. Inputs that are not valid
// UTF-8 are skipped: such bytes cannot reach the program as a path.

#include "AppleScriptString.h"
#include "ChildProcess.h"
#include "PlainFiles.h"
#include "StressSupport.h"
#include "TemporaryFolder.h"
#include "dialog/RunCommands.h"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

namespace
{
const std::string& fakeRunnerFolder()
{
    static const TestSupport::TemporaryFolder folder ("quoting-fuzzer");
    static const bool written = []
    {
        const auto runner = folder / "osascript";
        TestSupport::writeFile (runner, "#!/bin/sh\n[ \"$#\" -eq 2 ] && [ \"$1\" = -e ] || exit 64\nprintf '%s' \"$2\"\n");
        return chmod (runner.c_str(), 0755) == 0;
    }();

    if (! written)
        std::abort();

    return folder.path();
}

/** Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF (juce's own check lets these through). */
bool isStrictUtf8 (const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size;)
    {
        const auto lead = data[i];
        const std::size_t extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead < 0xe0 ? 1
                                                : lead >= 0xe0 && lead < 0xf0   ? 2
                                                : lead >= 0xf0 && lead < 0xf5   ? 3
                                                                                : 4;

        if (extra == 4 || i + extra >= size)
            return false;

        std::uint32_t c = extra == 0 ? lead : lead & (0x3fu >> extra);

        for (std::size_t k = 1; k <= extra; ++k)
        {
            if ((data[i + k] & 0xc0) != 0x80)
                return false;

            c = (c << 6) | (data[i + k] & 0x3fu);
        }

        const std::uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };

        if (c < smallest[extra] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

[[noreturn]] void mismatch (const std::string& what)
{
    std::fprintf (stderr, "quoting mismatch: %s\n", what.c_str());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);

    if (size > 4000 || std::string (text, size).find ('\0') != std::string::npos || ! isStrictUtf8 (data, size))
        return 0;

    const auto path = "/" + std::string (text, size);
    const auto command = RunCommands::administratorCommand (RunCommands::removalLine (juce::String::fromUTF8 (path.data(), static_cast<int> (path.size()))));
    const auto outer = TestSupport::run ({ { "/bin/sh", "-c", command.toStdString() }, { { "PATH", fakeRunnerFolder() + ":/usr/bin:/bin" } }, {} });

    const std::string head = "do shell script \"", tail = "\" with administrator privileges";
    const auto& script = outer.out;

    if (outer.exitCode != 0 || script.size() < head.size() + tail.size() || script.compare (0, head.size(), head) != 0
        || script.compare (script.size() - tail.size(), tail.size(), tail) != 0)
        mismatch ("osascript did not get one whole script: " + outer.err);

    const auto decoded = AppleScriptString::decodeBody (std::string_view (script).substr (head.size(), script.size() - head.size() - tail.size()));

    if (! decoded.ok)
        mismatch ("the script does not decode: " + decoded.error);

    const auto inner = TestSupport::run ({ { "/bin/sh", "-c", "sudo () { \"$@\"; }\nrm () { [ \"$#\" -eq 2 ] && [ \"$1\" = -rf ] || exit 65; printf '%s' \"$2\"; }\n" + decoded.text }, {}, {} });

    if (inner.exitCode != 0 || inner.out != path)
        mismatch ("rm got something else (exit " + std::to_string (inner.exitCode) + ")");

    return 0;
}
