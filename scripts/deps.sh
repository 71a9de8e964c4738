#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those not yet installed.
# Idempotent; runs apt-get as root directly or through sudo.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format python3
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
    libqt6sql6-sqlite libqt6sql6-psql libsqlite3-dev
    postgresql postgresql-client
    poppler-utils
    libssl-dev
    libsodium-dev
    fonts-wqy-microhei fonts-dejavu-core
    xvfb xauth xdotool
    help2man man-db desktop-file-utils appstream dpkg-dev fakeroot lintian
    pcscd vsmartcard-vpcd libpcsclite-dev pcsc-tools
    poppler-utils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
