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

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
