// The quoting fuzz: generated paths go the whole way a path goes in an
// uninstall. They become removal lines (every other one pinned to its folder), are wrapped for the AppleScript runner,
// pass the real /bin/sh that system() would start (to an osascript of this
// test's own, which hands back the script it was given), are decoded by the
// osascript stand-in's decoder and run by the real /bin/sh again, where rm
// prints the argument it got. That argument must be the path, byte for byte.
//
//     stress_quoting_fuzz [--paths N] [--seed N] [--jobs N]
//
// Names hold every byte but NUL and "/", as valid UTF-8 only: a path reaches
// the program as a juce::String, which holds UTF-8 text, and macOS file names
// (HFS+, APFS) are UTF-8, so other bytes cannot reach it as a path at all.

#include "AppleScriptString.h"
#include "ChildProcess.h"
#include "PlainFiles.h"
#include "Random.h"
#include "StressSupport.h"
#include "TemporaryFolder.h"
#include "dialog/run/RunCommands.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace
{
using TestSupport::Random;

void appendUtf8 (std::string& text, std::uint32_t c)
{
    if (c < 0x80)
    {
        text += static_cast<char> (c);
    }
    else if (c < 0x800)
    {
        text += static_cast<char> (0xc0 | (c >> 6));
        text += static_cast<char> (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        text += static_cast<char> (0xe0 | (c >> 12));
        text += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
        text += static_cast<char> (0x80 | (c & 0x3f));
    }
    else
    {
        text += static_cast<char> (0xf0 | (c >> 18));
        text += static_cast<char> (0x80 | ((c >> 12) & 0x3f));
        text += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
        text += static_cast<char> (0x80 | (c & 0x3f));
    }
}

/** One name: heavy on what shells, AppleScript and printf make something of. */
std::string makeName (Random& random)
{
    static const char awkward[] = { '"', '$', '`', '\\', '\'', '\n', ' ', '-' };
    static const char* const pieces[] = {
        "'\\''",
        "\\\"",
        "\\\\",
        "\\n",
        "\\t",
        "$(",
        "${HOME}",
        "$1",
        "%s",
        "%n",
        "\\0",
        "\r\n",
        "*",
        "?",
        "[a]",
        "~",
        ";",
        "&&",
        "|",
        "#",
        "!",
        "\t",
    };

    std::string name;

    if (random.between (0, 4) == 0)
        name += "-";

    const auto length = random.between (1, 24);

    for (std::uint32_t i = 0; i < length; ++i)
    {
        const auto kind = random.between (0, 99);

        if (kind < 35)
        {
            name += awkward[random.between (0, sizeof (awkward) - 1)];
        }
        else if (kind < 45)
        {
            name += pieces[random.between (0, sizeof (pieces) / sizeof (pieces[0]) - 1)];
        }
        else if (kind < 65)
        {
            const auto c = random.between (0x20, 0x7e);
            name += static_cast<char> (c == '/' ? '_' : c);
        }
        else if (kind < 72)
        {
            const auto c = random.between (0, 32);
            name += static_cast<char> (c == 32 ? 0x7f : c == 0 ? 1
                                                               : c);
        }
        else if (kind < 85)
        {
            appendUtf8 (name, random.between (0x80, 0x7ff));
        }
        else if (kind < 95)
        {
            auto c = random.between (0x800, 0xfffd);

            if (c >= 0xd800 && c <= 0xdfff)
                c -= 0x800;

            appendUtf8 (name, c);
        }
        else
        {
            appendUtf8 (name, random.between (0x10000, 0x10ffff));
        }
    }

    return name;
}

std::string makePath (Random& random)
{
    // The program's paths are always absolute, so a name's leading dash never starts an argument.
    std::string path;
    const auto depth = random.between (1, 4);

    for (std::uint32_t i = 0; i < depth; ++i)
        path += "/" + makeName (random);

    return path;
}

std::string shown (const std::string& bytes)
{
    std::string text;
    const char* const digits = "0123456789abcdef";

    for (const auto c : bytes)
    {
        const auto b = static_cast<unsigned char> (c);

        if (b >= 0x20 && b < 0x7f && b != '\\')
        {
            text += c;
        }
        else
        {
            text += "\\x";
            text += digits[b >> 4];
            text += digits[b & 15];
        }
    }

    return text;
}

struct Tally
{
    std::atomic<std::uint64_t> paths { 0 }, mismatches { 0 }, batches { 0 };
    std::mutex lock;
    std::vector<std::string> examples;

    void mismatch (const std::string& what)
    {
        ++mismatches;
        const std::lock_guard<std::mutex> guard (lock);

        if (examples.size() < 5)
            examples.push_back (what);
    }
};

/** Exactly what administratorCommand makes of a removal line, counted without making it. */
std::size_t wrappedLength (const std::string& line)
{
    std::size_t length = line.size();

    for (const auto c : line)
        length += c == '\\' || c == '"' ? 1 : c == '\'' ? 3
                                                        : 0;

    return length;
}

// rm checks that it got "-rf" and one path, then hands the path back NUL-terminated.
// A pinned line's tools are functions too: cd holds the folder it was given
// (or enters the one mktemp made), mv takes "../NAME" into it, stat gives the
// examined identity only for the name mv took, and rm, after "-rf --", hands
// back the held folder and the name. Anything else is named as an error.
const char* const innerPrelude = "sudo () { \"$@\"; }\n"
                                 "here=/ moved=\n"
                                 "ours=./.lumeno-uninstall.fuzz\n"
                                 "cd () { if [ \"$#\" -eq 3 ] && [ \"$1\" = -P ] && [ \"$2\" = -- ]; then [ \"$3\" = \"$ours\" ] || here=$3; elif [ \"$#\" -eq 1 ] && [ \"$1\" = / ]; then here=/; else printf 'cd got %s arguments\\0' \"$#\"; fi; }\n"
                                 "pwd () { printf '%s\\n' \"$here\"; }\n"
                                 "mktemp () { if [ \"$#\" -eq 2 ] && [ \"$1\" = -d ] && [ \"$2\" = ./.lumeno-uninstall.XXXXXX ]; then printf '%s\\n' \"$ours\"; else printf 'mktemp got %s arguments\\0' \"$#\"; fi; }\n"
                                 "id () { [ \"$*\" = -u ] && echo 0; }\n"
                                 "stat () { if [ \"$*\" = '-c %u %a .' ]; then echo '0 700'; elif [ \"$#\" -eq 4 ] && [ \"$1 $2 $3\" = '-c %d %i --' ]; then [ \"$4\" = \"$moved\" ] && echo '7 42'; else printf 'stat got %s arguments\\0' \"$#\"; fi; }\n"
                                 "mv () { if [ \"$#\" -eq 4 ] && [ \"$1\" = -n ] && [ \"$2\" = -- ] && [ \"$4\" = . ]; then moved=${3#../}; else printf 'mv got %s arguments\\0' \"$#\"; fi; }\n"
                                 "rmdir () { [ \"$#\" -eq 2 ] && [ \"$1\" = -- ] && [ \"$2\" = \"$ours\" ] || printf 'rmdir got %s arguments\\0' \"$#\"; }\n"
                                 "rm () { if [ \"$#\" -eq 3 ] && [ \"$1\" = -rf ] && [ \"$2\" = -- ]; then printf '%s/%s\\0' \"$here\" \"$3\"; return; fi; "
                                 "[ \"$#\" -eq 2 ] && [ \"$1\" = -rf ] || printf 'rm got %s arguments\\0' \"$#\"; shift $(($# - 1)); printf '%s\\0' \"$1\"; }\n";

/** Every other path whose folder is not / goes through a pinned line. */
bool isPinned (const std::string& path, std::size_t index)
{
    return index % 2 == 1 && path.find_last_of ('/') != 0;
}

/** The shell's $(...) drops line feeds at the end, so a pinned line whose folder
    name ends in one finds its folder changed and removes nothing: it fails safe. */
bool pinnedLineRemoves (const std::string& path)
{
    const auto folder = path.substr (0, path.find_last_of ('/'));
    return folder.empty() || folder.back() != '\n';
}

void runBatch (const std::vector<std::string>& paths, const std::string& fakeRunnerFolder, Tally& tally)
{
    juce::StringArray pathTexts;

    for (const auto& path : paths)
    {
        const auto text = juce::String::fromUTF8 (path.data(), static_cast<int> (path.size()));

        if (std::string (text.toRawUTF8()) != path)
            tally.mismatch ("juce::String changed " + shown (path));

        pathTexts.add (text);
    }

    juce::String list;
    std::vector<std::string> expected;

    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        const auto pinned = isPinned (paths[i], i);
        list << (pinned ? RunCommands::pinnedRemovalLine (pathTexts[static_cast<int> (i)], 7, 42) : RunCommands::removalLine (pathTexts[static_cast<int> (i)]));

        if (! pinned || pinnedLineRemoves (paths[i]))
            expected.push_back (paths[i]);
    }

    const std::string command = RunCommands::administratorCommand (list).toRawUTF8();
    const auto outer = TestSupport::run ({ { "/bin/sh", "-c", command }, { { "PATH", fakeRunnerFolder + ":/usr/bin:/bin" } }, {} });
    ++tally.batches;

    const std::string head = "do shell script \"", tail = "\" with administrator privileges";
    const auto& script = outer.out;

    if (outer.exitCode != 0 || script.size() < head.size() + tail.size() || script.compare (0, head.size(), head) != 0
        || script.compare (script.size() - tail.size(), tail.size(), tail) != 0)
    {
        tally.mismatch ("the outer shell did not hand osascript one whole script (exit " + std::to_string (outer.exitCode) + "): " + outer.err.substr (0, 300));
        tally.paths += paths.size();
        return;
    }

    const auto decoded = AppleScriptString::decodeBody (std::string_view (script).substr (head.size(), script.size() - head.size() - tail.size()));

    if (! decoded.ok)
    {
        tally.mismatch ("the script does not decode: " + decoded.error + " at byte " + std::to_string (decoded.errorOffset));
        tally.paths += paths.size();
        return;
    }

    const auto inner = TestSupport::run ({ { "/bin/sh", "-c", innerPrelude + decoded.text }, {}, {} });
    std::vector<std::string> received;
    std::string::size_type start = 0;

    for (auto end = inner.out.find ('\0'); end != std::string::npos; end = inner.out.find ('\0', start))
    {
        received.push_back (inner.out.substr (start, end - start));
        start = end + 1;
    }

    if (inner.exitCode != 0 || received.size() != expected.size() || start != inner.out.size())
        tally.mismatch ("the inner shell ran " + std::to_string (received.size()) + " removals of " + std::to_string (expected.size()) + " (exit " + std::to_string (inner.exitCode) + "): " + inner.err.substr (0, 300));

    for (std::size_t i = 0; i < std::min (received.size(), expected.size()); ++i)
        if (received[i] != expected[i])
            tally.mismatch ("path   " + shown (expected[i]) + "\n    reached rm as " + shown (received[i]));

    tally.paths += paths.size();
}
} // namespace

int main (int argc, char* argv[])
{
    std::uint64_t seed = 1;
    std::uint64_t count = 20000;
    auto jobs = static_cast<unsigned> (std::clamp (Stress::usableCores(), 2, 16));

    if (const auto* text = std::getenv ("STRESS_SEED"))
        seed = std::strtoull (text, nullptr, 10);

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string name (argv[i]);
        const auto value = std::strtoull (argv[i + 1], nullptr, 10);

        if (name == "--paths")
            count = value;
        else if (name == "--seed")
            seed = value;
        else if (name == "--jobs")
            jobs = static_cast<unsigned> (std::max<std::uint64_t> (1, value));
        else
            argc = 0;
    }

    if (argc % 2 != 1)
    {
        std::cerr << "usage: stress_quoting_fuzz [--paths N] [--seed N] [--jobs N]\n";
        return 2;
    }

    std::cout << "fuzz seed: " << seed << " (replay with STRESS_SEED=" << seed << ")" << std::endl;

    TestSupport::TemporaryFolder folder ("quoting-fuzz");
    const auto fakeRunner = folder / "osascript";
    TestSupport::writeFile (fakeRunner, "#!/bin/sh\n"
                                        "# Hands back the script it was given, exactly as the shell passed it.\n"
                                        "[ \"$#\" -eq 2 ] && [ \"$1\" = -e ] || { echo \"osascript: $# arguments\" >&2; exit 64; }\n"
                                        "printf '%s' \"$2\"\n");
    chmod (fakeRunner.c_str(), 0755);

    // One argument may be at most 128 KiB long: the batch's whole command must fit in it.
    constexpr std::size_t batchLimit = 100000;
    const std::size_t wrapping = RunCommands::administratorCommand ({}).getNumBytesAsUTF8() + 1;

    Tally tally;
    std::mutex generatorLock;
    Random random (seed);
    std::uint64_t generated = 0;

    const auto work = [&]
    {
        for (;;)
        {
            std::vector<std::string> batch;

            {
                const std::lock_guard<std::mutex> guard (generatorLock);
                std::size_t length = wrapping;

                while (generated < count)
                {
                    auto path = makePath (random);
                    const auto text = juce::String::fromUTF8 (path.data(), static_cast<int> (path.size()));
                    const auto line = wrappedLength ((isPinned (path, batch.size()) ? RunCommands::pinnedRemovalLine (text, 7, 42) : RunCommands::removalLine (text)).toStdString());

                    if (! batch.empty() && length + line > batchLimit)
                        break;

                    length += line;
                    batch.push_back (std::move (path));
                    ++generated;
                }
            }

            if (batch.empty())
                return;

            runBatch (batch, folder.path(), tally);
        }
    };

    std::vector<std::thread> workers;

    for (unsigned i = 0; i < jobs; ++i)
        workers.emplace_back (work);

    for (auto& worker : workers)
        worker.join();

    for (const auto& example : tally.examples)
        std::cout << "mismatch: " << example << "\n";

    std::cout << "fuzz: " << tally.paths << " paths in " << tally.batches << " shell runs, " << tally.mismatches << " mismatches, seed " << seed << std::endl;
    return tally.mismatches == 0 && tally.paths == count ? 0 : 1;
}
