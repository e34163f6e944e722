#!/usr/bin/env bash
# Installs what is needed, builds, starts the local services the tests talk
# to, runs every test and stops the services again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Configuring makes the local sync CA in the build tree; the program is built
# trusting it, and services.sh starts the sync server with its certificate.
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
