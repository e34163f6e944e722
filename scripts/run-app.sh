#!/usr/bin/env bash
# Installs what is needed, builds, starts the local services (the sign-in and document
# emulators and the sync server), seeds the demo account and runs the program. The services
# stop again when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The program trusts the local sync server's certificate authority, built in at configure time.
scripts/make-sync-cert.sh
BUILD_DIR=${BUILD_DIR:-build}
export BUILD_DIR
scripts/build.sh "$@"

cleanup() { scripts/services.sh stop "$BUILD_DIR" || true; }
trap cleanup EXIT
scripts/services.sh start "$BUILD_DIR"
scripts/seed-demo.sh
"$BUILD_DIR/src/corvantis"
