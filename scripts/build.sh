#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR). Extra arguments go to cmake. BUILD_TARGETS
# (names separated by spaces) builds only those targets and what they need; by default, all.
#
# CMake runs only when the build folder has not been configured yet or the arguments (with
# BUILD_TYPE) differ from the last configure's; otherwise the build tool runs it itself when a
# CMakeLists.txt or another file configuring reads has changed. Arguments left out keep the
# cached settings, so a run without arguments after one with them does not configure again.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
configure_args=(-G Ninja "-DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}" "$@")
stamp=$BUILD_DIR/.configure-args
requested=$(printf '%s\n' "${configure_args[@]}")
# Configuring also makes the local sync certificate (see cmake/LocalServices.cmake).
if [ ! -f "$BUILD_DIR/build.ninja" ] || [ ! -f "$BUILD_DIR/CMakeCache.txt" ] ||
  [ ! -f "$BUILD_DIR/sync-cert/server.pem" ] || [ ! -f "$BUILD_DIR/sync-cert/server.key" ] ||
  { { [ $# -gt 0 ] || [ -n "${BUILD_TYPE:-}" ]; } && [ "$requested" != "$(cat "$stamp" 2>/dev/null)" ]; }; then
  cmake -S . -B "$BUILD_DIR" "${configure_args[@]}"
  printf '%s\n' "$requested" >"$stamp"
fi
targets=()
for target in ${BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$BUILD_DIR" --parallel "$(nproc)" "${targets[@]}"
