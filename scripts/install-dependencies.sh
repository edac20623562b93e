#!/usr/bin/env bash
# Installs what building, running and testing the uninstaller needs on Debian 12.
set -euo pipefail

packages=(
    build-essential cmake pkg-config clang-format shellcheck git
    juce-modules-source juce-tools
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev fonts-dejavu-core
    libgtest-dev libbenchmark-dev libxdamage-dev python3
    xvfb xdotool xclip x11-utils imagemagick bubblewrap
    libfuse3-dev fuse3
)

# npm, for the workflow validator below: Debian's, unless a Node.js with its
# own npm is there already.
command -v npm > /dev/null || packages+=(nodejs npm)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)

    echo "Installing: ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The validator the format check runs on .github/workflows (GitHub's schema,
# offline), at a pinned version, in the tree's own ignored .cache: whoever runs
# this (root, or a plain user on a copy of the tree) writes it there.
validator_version=0.6.0
validator_folder="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.cache/action-validator"
installed="$(node -p 'require(process.argv[1]).version' \
    "$validator_folder/node_modules/@action-validator/cli/package.json" 2> /dev/null || true)"

if [ "$installed" != "$validator_version" ]; then
    echo "Installing @action-validator/cli@$validator_version in $validator_folder"
    # Installed from inside the folder (its own package.json makes it the
    # project): --prefix would also move npm's global configuration, and with
    # it the machine's settings for reaching the registry.
    mkdir -p "$validator_folder"
    [ -f "$validator_folder/package.json" ] || echo '{ "private": true }' > "$validator_folder/package.json"
    (cd "$validator_folder" && npm install --save-exact --no-audit --no-fund --no-update-notifier --loglevel=error \
        "@action-validator/cli@$validator_version")
fi
