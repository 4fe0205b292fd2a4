#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need.
# Does nothing when all are present; otherwise refreshes the package lists first.
set -euo pipefail

PACKAGES=(
    cmake ninja-build ccache g++ clang libclang-rt-dev pkg-config python3
    libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev libfreetype-dev libfontconfig-dev libpng-dev libjpeg62-turbo-dev libsdl2-dev
    libsqlite3-dev sqlite3 libcairo2-dev libcups2-dev netpbm desktop-file-utils
    python3-olefile libgsf-bin libgsf-1-dev
    xdg-utils shared-mime-info libglib2.0-bin
    cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils
    fonts-liberation fonts-dejavu-core ncal
    fonts-urw-base35 python3-fonttools
    libhunspell-dev hunspell-en-us pandoc
    imagemagick giflib-tools libtiff-tools libjpeg-turbo-progs libgif-dev libtiff-dev libmagickcore-dev
    libwpg-tools librsvg2-bin libpixman-1-dev libwmf-bin
    libx11-dev xvfb openbox xdotool x11-utils xclip
    libsane-dev libsane1 sane-utils libcurl4-openssl-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
