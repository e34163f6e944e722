#!/usr/bin/env bash
# Installs what is needed, builds the program and the sync server, starts the local services
# (sign-in and document emulators, the sync server), seeds a verified demo account and runs the
# program. The services stop when the program ends, saving what they hold in .services/ for the
# next run; a Ctrl+C or a kill of this script stops them the same way.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Configuring makes the local sync CA in the build tree; the program is built trusting it, and
# services.sh starts the sync server with its certificate. The tests are built by run-tests.sh.
export BUILD_DIR=${BUILD_DIR:-build}
BUILD_TARGETS="corvantis corv-sync-server" scripts/build.sh "$@"

stop_services() {
  trap - EXIT INT TERM HUP
  scripts/services.sh stop "$BUILD_DIR" || true
}
trap stop_services EXIT
trap 'stop_services; exit 130' INT
trap 'stop_services; exit 143' TERM HUP
scripts/services.sh start "$BUILD_DIR"
scripts/seed-demo.sh
# What the seeding made is on disk before anything else happens.
scripts/services.sh save "$BUILD_DIR"
"$BUILD_DIR"/src/App/corvantis
