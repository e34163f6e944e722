#!/usr/bin/env bash
# Installs what is needed, builds, starts the local services (sign-in and
# document emulators, the sync server), seeds a verified demo account and runs
# the program. The services stop when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Configuring makes the local sync CA in the build tree; the program is built
# trusting it, and services.sh starts the sync server with its certificate.
BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh "$@"

trap 'scripts/services.sh stop "$BUILD_DIR" || true' EXIT
scripts/services.sh start "$BUILD_DIR"
scripts/seed-demo.sh
"$BUILD_DIR"/src/App/corvantis
