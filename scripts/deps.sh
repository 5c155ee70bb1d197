#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; does nothing when all are there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    libyara-dev yara
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
    liblief-dev libcapstone-dev libzydis-dev libsqlite3-dev sqlite3
    googletest libgtest-dev
    fonts-noto-core xvfb xauth dbus openbox xdotool x11-utils xclip
    clang clang-format libclang-rt-14-dev
    python3 python3-pil
    libssl3 zlib1g libllvm15
    # the rule library's corpus: small libraries that hold well-known constants, and two without
    libgcrypt20 libnettle8 libhogweed6 libsodium23 libmbedcrypto7 libgnutls30 libb2-1 libargon2-1
    libxxhash0 libmd0 libbz2-1.0 liblzma5 libzstd1 liblz4-1 libbrotli1 libsnappy1v5 python3.11
    coreutils libqt6widgets6 libtomcrypt1 libcrypto++8 libk5crypto3 libnss3
    # binaries without cryptography, for the rule library's false rows
    gzip bzip2 libstdc++6 libgmp10 libxml2 libicu72 libcapstone4 libpng16-16 libfreetype6
    libharfbuzz0b libjpeg62-turbo libpcre2-8-0 libqt6gui6 libglib2.0-0
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
