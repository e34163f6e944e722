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
  # Qt's own texts (its dialogs: the folder chooser) in the user's language.
  qt6-translations-l10n
  libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev libssl-dev
  libcpp-httplib-dev libboost1.81-dev libgtest-dev libgmock-dev libbenchmark-dev
  # Unicode character classes: the sync server escapes format characters in its log.
  libicu-dev
  sound-theme-freedesktop vorbis-tools fonts-dejavu-core fonts-noto-cjk
  xvfb xauth openssl curl
  # The GNOME desktop's theme for Qt programs: the tests draw the window under its dark theme.
  qt6-gtk-platformtheme
  # Reading the sync server's accounts when deciding whether its data belongs to them.
  sqlite3
  appstream desktop-file-utils
  # Opening files, folders and web pages from the program.
  xdg-utils
)
# Node.js and Java come with the machine image; take Debian's only where absent.
command -v node >/dev/null || PACKAGES+=(nodejs)
command -v npm >/dev/null || PACKAGES+=(npm)
command -v java >/dev/null || PACKAGES+=(default-jre-headless)

die() { echo "install-deps: $*" >&2; exit 1; }

# The package lists are read from the network at most once per run.
apt_updated=0
apt_update() {
  [ "$apt_updated" = 1 ] || $SUDO apt-get update -qq
  apt_updated=1
}

# The document service's emulator is Google's Debian package, installed from Google's package
# source where one is configured; without it nothing can run, so say so before anything is built.
FIRESTORE_EMULATOR=google-cloud-cli-firestore-emulator
firestore_emulator_installed() {
  dpkg -L "$FIRESTORE_EMULATOR" 2>/dev/null | grep -q 'cloud-firestore-emulator\.jar$'
}
if ! firestore_emulator_installed; then
  [ -n "$(apt-cache madison "$FIRESTORE_EMULATOR" 2>/dev/null)" ] || apt_update
  [ -n "$(apt-cache madison "$FIRESTORE_EMULATOR" 2>/dev/null)" ] ||
    die "install the Debian package $FIRESTORE_EMULATOR (the local document service) from Google's" \
      "Cloud SDK package source (https://cloud.google.com/sdk/docs/install#deb), then run this again"
  PACKAGES+=("$FIRESTORE_EMULATOR")
fi

# One query for all of them: the run command calls this on every run.
installed=" $(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${PACKAGES[@]}" 2>/dev/null |
  sed -n 's/^installed //p' | tr '\n' ' ')"
missing=()
for p in "${PACKAGES[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt_update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Node tooling for the local sign-in service (firebase-tools), pinned by the
# lock file; installed again whenever the lock file changes.
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
[ "$node_major" -ge 20 ] ||
  die "Node.js 20 or newer is needed for the local sign-in service (firebase-tools); found" \
    "$(node --version 2>/dev/null || echo none). Install a newer Node.js, then run this again"
if [ -f package-lock.json ] && ! cmp -s package-lock.json node_modules/.installed-lock.json; then
  npm ci --no-audit --no-fund
  cp package-lock.json node_modules/.installed-lock.json
fi
