#!/usr/bin/env bash
# A second harness for the quoting property, on clang's libFuzzer: builds it
# into its own folder and fuzzes for SECONDS (default 60). Not part of CI.
# Usage: tests/stress/run-libfuzzer.sh [SECONDS]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="${UNINSTALLER_FUZZ_DIR:-$root/build-libfuzzer}"
modules=/usr/share/juce/modules
mkdir -p "$out/corpus" "$out/tmp"

# libFuzzer ends the process without running destructors: keep its temporary files here.
export TMPDIR="$out/tmp"

# JUCE's core module once, as one translation unit, with the fuzzer's coverage.
cat > "$out/juce_core_unit.cpp" << 'UNIT'
#include <juce_core/juce_core.cpp>
UNIT

flags=(-std=c++17 -O1 -g -fsanitize=fuzzer-no-link,address
    -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=1 -DJUCE_USE_CURL=0 -DNDEBUG=1
    -I"$modules" -I"$root" -I"$root/platform/osascript" -I"$root/tests/stress")

if [[ ! -f $out/juce_core_unit.o ]]; then
    clang++ "${flags[@]}" -c "$out/juce_core_unit.cpp" -o "$out/juce_core_unit.o"
fi

clang++ "${flags[@]}" -fsanitize=fuzzer \
    "$root/tests/stress/QuotingFuzzer.cpp" "$root/tests/stress/StressSupport.cpp" \
    "$root/dialog/RunCommands.cpp" "$root/platform/osascript/AppleScriptString.cpp" \
    "$out/juce_core_unit.o" -o "$out/quoting_fuzzer" -lpthread -ldl -lz

printf '%s' "Library/Audio/Plug-Ins/VST3/lumeno.vst3" > "$out/corpus/bundle"
printf '%s' "Users/o'brien \"\$HOME\" \`id\` \\\\/Documents" > "$out/corpus/quotes"

exec "$out/quoting_fuzzer" -max_total_time="${1:-60}" -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus"
