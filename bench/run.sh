#!/usr/bin/env bash
# Builds and runs the benchmarks and prints one table, also written to
# OUT/results.md: the receipt query, the whole run and its scale inside
# uninstaller-sandbox, the start-up under Xvfb.
#
#   bench/run.sh [--repetitions N] [--build DIR] [--out DIR]
#   bench/run.sh --smoke --build DIR --out DIR   (each benchmark once, no build)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
out="$root/out/bench"
repetitions=15
receipt_time=0.2
smoke=false
presets=100000

while (($# > 0)); do
    case $1 in
        --smoke) smoke=true repetitions=1 receipt_time=0.01 presets=2000 ;;
        --repetitions) repetitions=$2 && shift ;;
        --build) build=$2 && shift ;;
        --out) out=$2 && shift ;;
        *) echo "usage: $0 [--smoke] [--repetitions N] [--build DIR] [--out DIR]" >&2 && exit 2 ;;
    esac
    shift
done

if ! $smoke; then
    "$root/scripts/install-dependencies.sh"
    UNINSTALLER_BUILD_DIR="$build" "$root/scripts/build.sh" -DUNINSTALLER_BUILD_BENCH=ON -DUNINSTALLER_BUILD_TESTS=OFF \
        > "$build.bench.log" 2>&1 || { tail -n 40 "$build.bench.log" >&2; exit 1; }
fi

bench="$build/bench/uninstaller_bench"
sandbox="$build/uninstaller-sandbox"
if [ ! -x "$bench" ] || [ ! -x "$sandbox" ]; then
    echo "No benchmarks in $build: build with -DUNINSTALLER_BUILD_BENCH=ON" >&2
    exit 1
fi

rm -rf "$out"
mkdir -p "$out/states"

common=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true --benchmark_format=json)

in_sandbox() {
    local name=$1 state=$2
    shift 2
    local arguments=(--root "$out/machine-$name" --bind-ro "$build" --bind-ro "$root/bench")
    [ -z "$state" ] || arguments+=(--state "$state")
    # The run benchmarks put the machine back between runs themselves, which
    # takes root inside.
    [[ $name != run-* ]] || arguments+=(--as-root)
    if ! "$sandbox" "${arguments[@]}" -- "$bench" "${common[@]}" "$@" > "$out/$name.json" 2> "$out/$name.log"; then
        echo "The benchmarks of '$name' failed; see $out/$name.log" >&2
        tail -n 20 "$out/$name.log" >&2
        exit 1
    fi
}

# The receipt query and the start-up, under an X server of our own.
# shellcheck source=scripts/xvfb.sh
. "$root/scripts/xvfb.sh"
trap stop_xvfb EXIT
start_xvfb "$out"

DISPLAY="$xvfb_display" in_sandbox startup "" --benchmark_filter='^(receipt|startup)/' --benchmark_min_time="$receipt_time"
if $smoke; then
    in_sandbox presets "" --benchmark_filter="^presets/.*/presets:$presets/"
else
    in_sandbox presets "" --benchmark_filter="^presets/(PresetCopy|cp)/presets:$presets/|^presets/(PresetCopy|taken)/presets:10000/"
fi
stop_xvfb
trap - EXIT

# The whole run on machines with 1, 3, 6 and 11 of the components present; 11
# is the demo's sample installation of both layouts, with the things that must stay.
sample="$root/demo/sample-installation.tsv"
declare -A present=(
    [1]="lumeno.vst3"
    [3]="lumeno.vst3|lumeno.aax"
    [6]="lumeno.vst3|lumeno.aax|lumeno.component|lumeno.au|/opt/Application Support/marlbeck/lumeno|com.marlbeck.lumeno.common"
)

for count in 1 3 6 11; do
    state="$out/states/$count.tsv"
    if [ "$count" -eq 11 ]; then
        cp "$sample" "$state"
    else
        # Lines not of the product always stay; of the product only the chosen ones.
        awk -v keep="${present[$count]}" '
            BEGIN { n = split (keep, patterns, "|") }
            /^#/ { next }
            index ($0, "lumeno") == 0 { print; next }
            { for (i = 1; i <= n; ++i) if (index ($0, patterns[i]) > 0) { print; next } }
        ' "$sample" > "$state"
    fi
    in_sandbox "run-$count" "$state" --benchmark_filter='^run/'
done

sizes=()
for program in "$build/Uninstaller_artefacts/Release/Uninstaller" "$build/bench/MinimalWindow_artefacts/Release/MinimalWindow"; do
    strip -o "$out/stripped" "$program"
    sizes+=("$(stat -c %s "$program")" "$(stat -c %s "$out/stripped")")
    rm -f "$out/stripped"
done

command="bench/run.sh"
$smoke && command="bench/run.sh --smoke"
[ "$repetitions" -eq 15 ] || $smoke || command="bench/run.sh --repetitions $repetitions"

python3 "$root/bench/table.py" --out "$out" --command "$command" --repetitions "$repetitions" \
    --sizes "${sizes[@]}" | tee "$out/results.md"
