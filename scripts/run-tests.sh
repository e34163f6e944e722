#!/usr/bin/env bash
# Installs what is needed, builds, starts the local services the tests talk
# to, runs every test and stops the services again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The local CA is built into the program, so it must exist before the build.
scripts/make-sync-cert.sh
BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh -DCORV_WERROR=ON "$@"

services_started=0
cleanup() {
  if [ "$services_started" = 1 ]; then scripts/services.sh stop "$BUILD_DIR" || true; fi
}
trap cleanup EXIT
if [ -x scripts/services.sh ]; then
  scripts/services.sh start "$BUILD_DIR"
  services_started=1
fi

ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 600
