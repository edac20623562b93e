#!/usr/bin/env bash
# Runs scripts/check-mac-bundle.sh on made-up products. Linux has no lipo, vtool
# or plutil: small stand-ins answer as Apple's do, from a text "Mach-O" that
# lists one architecture and its minos a line; the plists are real XML.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

cat > "$work/bin/lipo" << 'TOOL'
#!/usr/bin/env bash
[[ "$1" == -archs ]] || exit 64
awk '{ printf "%s%s", (NR > 1 ? " " : ""), $1 } END { print "" }' "$2"
TOOL
cat > "$work/bin/vtool" << 'TOOL'
#!/usr/bin/env bash
[[ "$1" == -arch && "$3" == -show-build ]] || exit 64
minos="$(awk -v a="$2" '$1 == a { print $2 }' "$4")"
[[ -n "$minos" ]] || { echo "vtool: no $2 in $4" >&2; exit 1; }
printf '%s (architecture %s):\nLoad command 9\n      cmd LC_BUILD_VERSION\n  cmdsize 32\n platform MACOS\n    minos %s\n      sdk 15.0\n' "$4" "$2" "$minos"
TOOL
# As macOS 11's: "-extract KEY xml1" gives the value as a plist of its own; the
# "raw" format (macOS 12 and later) is not known.
cat > "$work/bin/plutil" << 'TOOL'
#!/usr/bin/env bash
[[ "$1" == -extract && "$4" == -o && "$5" == - ]] || exit 64
[[ "$3" == xml1 ]] || { echo "plutil: unknown format '$3'" >&2; exit 1; }
exec python3 -c 'import plistlib, sys
value = plistlib.load(open(sys.argv[2], "rb")).get(sys.argv[1])
sys.exit(1) if value is None else sys.stdout.buffer.write(plistlib.dumps(value))' "$2" "$6"
TOOL
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH"
export MACOSX_DEPLOYMENT_TARGET=11.0

# make_app NAME [KEY=VALUE...]: an app whose Info.plist holds the given keys.
make_app() {
    local app="$work/$1.app"
    shift
    mkdir -p "$app/Contents/MacOS"
    python3 -c 'import plistlib, sys
plistlib.dump(dict(a.split("=", 1) for a in sys.argv[2:]), open(sys.argv[1], "wb"))' "$app/Contents/Info.plist" "$@"
    printf 'arm64 11.0\nx86_64 11.0\n' > "$app/Contents/MacOS/Uninstaller"
    chmod +x "$app/Contents/MacOS/Uninstaller"
}

# make_tool NAME MODE LINES: a command-line tool.
make_tool() {
    printf '%b' "$3" > "$work/$1"
    chmod "$2" "$work/$1"
}

make_app Good CFBundleExecutable=Uninstaller LSMinimumSystemVersion=11.0 "NSDocumentsFolderUsageDescription=To find your presets."
make_app NoReason CFBundleExecutable=Uninstaller LSMinimumSystemVersion=11.0
make_app Escaped CFBundleExecutable=Uninstaller LSMinimumSystemVersion=11.0 "NSDocumentsFolderUsageDescription=To find <your> presets & &lt;more&gt;
on two lines."
make_tool good 755 'arm64 11.0\nx86_64 11.0\n'
make_tool armOnly 755 'arm64 11.0\n'
make_tool newerMacos 755 'arm64 15.0\nx86_64 11.0\n'
make_tool notExecutable 644 'arm64 11.0\nx86_64 11.0\n'

failures=0

# expect STATUS TEXT PRODUCT...: the check ends with STATUS and its output holds TEXT.
expect() {
    local status="$1" text="$2"
    shift 2
    local output got=0
    output="$("$root/scripts/check-mac-bundle.sh" "$@" 2>&1)" || got=$?
    if [[ $got -ne $status || "$output" != *"$text"* ]]; then
        echo "FAILED: check-mac-bundle.sh ${*#"$work/"} ended with $got (expected $status), without '$text':" >&2
        echo "$output" >&2
        failures=$((failures + 1))
    fi
}

expect 0 "All checks passed." "$work/Good.app" "$work/good"
expect 0 "gives the Documents folder reason: To find your presets." "$work/Good.app/"
expect 1 "has no NSDocumentsFolderUsageDescription" "$work/NoReason.app" "$work/good"
expect 0 "gives the Documents folder reason: To find <your> presets & &lt;more&gt;
on two lines." "$work/Escaped.app"
expect 1 "holds 'arm64', not x86_64" "$work/Good.app" "$work/armOnly"
expect 1 "(arm64) names macOS '15.0' as its oldest, not 11.0" "$work/newerMacos"
expect 1 "notExecutable: no executable file there" "$work/Good.app" "$work/notExecutable"
expect 1 "no Contents/Info.plist" "$work/Missing.app"
expect 2 "usage:"

[[ $failures -eq 0 ]] && echo "check-mac-bundle.sh: every case as expected."
exit "$failures"
