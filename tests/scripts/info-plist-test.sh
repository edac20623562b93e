#!/usr/bin/env bash
# Merges the app's Info.plist as a Mac build does (JUCE's juceaide, from the
# Info.txt the configure step wrote) and checks that it parses and gives the
# reason macOS shows before the app may look into ~/Documents.
#
#     info-plist-test.sh JUCEAIDE INFO_TXT
set -euo pipefail

juceaide="$1"
info="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$juceaide" plist App "$info" "$work/Info.plist"

python3 - "$work/Info.plist" << 'CHECK'
import plistlib, sys

entries = plistlib.load(open(sys.argv[1], "rb"))
reason = entries.get("NSDocumentsFolderUsageDescription", "")
assert entries.get("CFBundleExecutable") == "Uninstaller", entries
assert reason.strip(), "no NSDocumentsFolderUsageDescription: %r" % entries
print("Info.plist: NSDocumentsFolderUsageDescription =", reason)
CHECK
