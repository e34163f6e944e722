#!/usr/bin/env bash
# Installs everything the program and its tests need on Debian 12, from
# Debian's packages and the pinned npm lock file. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-svg-dev qt6-multimedia-dev
  qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools qtkeychain-qt6-dev
  libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev libssl-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
  sound-theme-freedesktop vorbis-tools fonts-dejavu-core fonts-noto-cjk
  xvfb xauth openssl curl
)
# Node.js and Java come with the machine image; take Debian's only where absent.
command -v node >/dev/null || PACKAGES+=(nodejs npm)
command -v java >/dev/null || PACKAGES+=(default-jre-headless)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Node tooling for the local sign-in service, pinned by the lock file.
if [ -f package-lock.json ] && [ ! -d node_modules ]; then
  npm ci --no-audit --no-fund
fi
