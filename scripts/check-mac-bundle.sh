#!/usr/bin/env bash
# Checks a Mac build before it ships: the app bundle and each command-line tool
# given are executable, hold both architectures and name the oldest macOS they
# run on; the app's Info.plist gives the reason macOS shows before the app may
# look into ~/Documents. Runs on a Mac with Xcode's command-line tools, after the
# workflow's build or by hand:
#
#     scripts/check-mac-bundle.sh build/Uninstaller_artefacts/Release/Uninstaller.app [build/lumeno-uninstall]
#
# The oldest macOS expected is $MACOSX_DEPLOYMENT_TARGET, else 11.0.
set -euo pipefail

minimum="${MACOSX_DEPLOYMENT_TARGET:-11.0}"
architectures=(arm64 x86_64)
failures=0

pass() { echo "ok      $*"; }
fail() {
    echo "FAILED  $*" >&2
    failures=$((failures + 1))
}

# The oldest macOS one architecture of a Mach-O file names: minos of
# LC_BUILD_VERSION, or version of the older LC_VERSION_MIN_MACOSX.
minimum_macos_of() {
    local file="$1" architecture="$2" commands
    if command -v vtool > /dev/null; then
        commands="$(vtool -arch "$architecture" -show-build "$file")"
    else
        commands="$(otool -arch "$architecture" -l "$file")"
    fi
    awk '$1 == "cmd" { build = ($2 == "LC_BUILD_VERSION" || $2 == "LC_VERSION_MIN_MACOSX") }
         build && ($1 == "minos" || $1 == "version") { print $2; exit }' <<< "$commands"
}

# One string of an Info.plist, or nothing where the key is missing or holds no
# string. plutil's "raw" format needs macOS 12, so the value is taken out of
# the one-value XML plist that "xml1" gives on macOS 11 too.
plist_value() {
    { plutil -extract "$2" xml1 -o - "$1" 2> /dev/null || true; } | awk '
        /^<plist version="1.0">$/ { inside = 1; next }
        /^<\/plist>$/ { inside = 0; next }
        inside { text = text (lines++ ? "\n" : "") $0 }
        END {
            if (text !~ /^<string>/ || text !~ /<\/string>$/)
                exit
            text = substr(text, 9, length(text) - 17)
            gsub(/&lt;/, "<", text)
            gsub(/&gt;/, ">", text)
            gsub(/&amp;/, "\\&", text)
            print text
        }'
}

check_executable() {
    local file="$1"

    if [[ ! -f "$file" || ! -x "$file" ]]; then
        fail "$file: no executable file there"
        return
    fi
    pass "$file is executable"

    local held
    held="$(lipo -archs "$file" 2> /dev/null || true)"
    for architecture in "${architectures[@]}"; do
        if [[ " $held " == *" $architecture "* ]]; then
            local oldest
            oldest="$(minimum_macos_of "$file" "$architecture")"
            if [[ "$oldest" == "$minimum" ]]; then
                pass "$file ($architecture) runs on macOS $oldest and later"
            else
                fail "$file ($architecture) names macOS '${oldest:-nothing}' as its oldest, not $minimum"
            fi
        else
            fail "$file holds '${held:-nothing}', not $architecture"
        fi
    done
}

check_app() {
    local app="$1"
    local plist="$app/Contents/Info.plist"

    if [[ ! -f "$plist" ]]; then
        fail "$app: no Contents/Info.plist"
        return
    fi

    local reason
    reason="$(plist_value "$plist" NSDocumentsFolderUsageDescription)"
    if [[ -n "$reason" ]]; then
        pass "$plist gives the Documents folder reason: $reason"
    else
        fail "$plist has no NSDocumentsFolderUsageDescription"
    fi

    local listed_minimum
    listed_minimum="$(plist_value "$plist" LSMinimumSystemVersion)"
    if [[ "$listed_minimum" == "$minimum" ]]; then
        pass "$plist asks for macOS $listed_minimum"
    else
        fail "$plist asks for macOS '${listed_minimum:-nothing}' (LSMinimumSystemVersion), not $minimum"
    fi

    local executable
    executable="$(plist_value "$plist" CFBundleExecutable)"
    if [[ -z "$executable" ]]; then
        fail "$plist names no CFBundleExecutable"
        return
    fi
    check_executable "$app/Contents/MacOS/$executable"
}

if [[ $# -eq 0 ]]; then
    echo "usage: $0 APP.app [TOOL...]" >&2
    exit 2
fi

for product in "$@"; do
    if [[ "$product" == *.app || "$product" == *.app/ ]]; then
        check_app "${product%/}"
    else
        check_executable "$product"
    fi
done

if [[ $failures -gt 0 ]]; then
    echo "$failures check(s) failed." >&2
    exit 1
fi
echo "All checks passed."
