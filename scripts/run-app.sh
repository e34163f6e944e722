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

app=""
stop_all() { # STATUS: ends the program if it still runs, stops the services and exits
  trap - EXIT INT TERM HUP
  if [ -n "$app" ] && kill -0 "$app" 2>/dev/null; then
    kill -TERM "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
  fi
  scripts/services.sh stop "$BUILD_DIR" || true
  exit "$1"
}
trap 'stop_all $?' EXIT
trap 'stop_all 130' INT
trap 'stop_all 143' TERM HUP
scripts/services.sh start "$BUILD_DIR"
scripts/seed-demo.sh
# What the seeding made is on disk before anything else happens.
scripts/services.sh save "$BUILD_DIR"
# The program runs as a child the script waits for, so that a signal to the script (Ctrl+C, a
# kill, a closed terminal) is handled at once, not only after the window has gone.
"$BUILD_DIR"/src/App/corvantis &
app=$!
wait "$app"
