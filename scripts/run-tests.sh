#!/usr/bin/env bash
# Installs what is needed, builds, starts the local services the tests talk to, runs every test
# and stops the services again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Configuring makes the local sync CA in the build tree; the program is built trusting it, and
# services.sh starts the sync server with its certificate.
export BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh -DCORV_WERROR=ON "$@"

# The tests' accounts and documents are kept apart from the ones the run command keeps.
export CORV_SERVICES_STATE=$BUILD_DIR/test-env/services
# The stop is set before the start: a start that fails half-way leaves nothing running.
stop_services() {
  trap - EXIT INT TERM HUP
  scripts/services.sh stop "$BUILD_DIR" || true
}
trap stop_services EXIT
trap 'stop_services; exit 130' INT
trap 'stop_services; exit 143' TERM HUP
scripts/services.sh start "$BUILD_DIR"

ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 600
