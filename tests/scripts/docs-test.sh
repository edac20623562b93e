#!/usr/bin/env bash
# The documents a reader follows: every link between them leads somewhere,
# and docs/command-line.md shows what `lumeno-uninstall --help` prints, line
# for line, so the usage is written once.
#
#     docs-test.sh SOURCE_DIR TOOL
set -euo pipefail

source_dir="$1"
tool="$2"
help_text="$(mktemp)"
trap 'rm -f "$help_text"' EXIT

"$tool" --help > "$help_text"

python3 - "$source_dir" "$help_text" << 'CHECK'
import os, re, subprocess, sys

source, help_file = sys.argv[1], sys.argv[2]
tracked = subprocess.run(["git", "-C", source, "ls-files", "*.md"], capture_output=True, text=True)
documents = tracked.stdout.split() if tracked.returncode == 0 else []
if not documents:
    for folder, folders, names in os.walk(source):
        folders[:] = [f for f in folders if not f.startswith(".") and f not in ("build", "out", "node_modules")]
        documents += [os.path.relpath(os.path.join(folder, n), source) for n in names if n.endswith(".md")]

broken = []
for document in documents:
    text = open(os.path.join(source, document), encoding="utf-8").read()
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"^[a-z]+:", target) or target.startswith("#"):
            continue
        path = os.path.normpath(os.path.join(source, os.path.dirname(document), target.split("#")[0]))
        if not os.path.exists(path):
            broken.append("%s: %s" % (document, target))

assert not broken, "links that lead nowhere:\n  " + "\n  ".join(broken)

usage = open(help_file, encoding="utf-8").read().rstrip("\n").split("\n")
page = open(os.path.join(source, "docs/command-line.md"), encoding="utf-8").read()
blocks = re.findall(r"^```text\n(.*?)^```$", page, re.S | re.M)
shown = [block.rstrip("\n").split("\n") for block in blocks]
assert usage in shown, "docs/command-line.md does not show --help line for line; it prints:\n" + "\n".join(usage)
print("%d documents' links resolve; docs/command-line.md shows --help (%d lines)" % (len(documents), len(usage)))
CHECK
