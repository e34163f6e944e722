#!/usr/bin/env bash
# scripts/build.sh configures only when the build folder has not been configured or the
# arguments changed; otherwise it only asks the build tool (which re-runs CMake itself when a
# CMake file changed). Checked with a stand-in cmake that notes its configure calls.
#
#   BuildConfiguresWhenNeeded.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
SOURCE_DIR=$1
mkdir -p "$2/test-env"
work=$(mktemp -d "$(cd "$2" && pwd)/test-env/build-script.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/cmake" <<'CMAKE'
#!/usr/bin/env bash
# A configure leaves what a real one does in the build folder: build.ninja, the cache and the
# sync certificate.
[ "$1" != --build ] || exit 0
echo "$*" >>"$CMAKE_CALLS"
while [ $# -gt 0 ] && [ "$1" != -B ]; do shift; done
mkdir -p "$2/sync-cert"
touch "$2/build.ninja" "$2/CMakeCache.txt" "$2/sync-cert/server.pem" "$2/sync-cert/server.key"
CMAKE
chmod +x "$work/bin/cmake"
export PATH=$work/bin:$PATH CMAKE_CALLS=$work/calls BUILD_DIR=$work/build

# Each line: whether the run configures, what changes before it, and build.sh's arguments.
step=0
while read -r expected before args; do
  step=$((step + 1))
  : >"$CMAKE_CALLS"
  case "$before" in
    other-build-type) export BUILD_TYPE=Debug ;;
    no-build-ninja) rm "$BUILD_DIR/build.ninja" ;;
    no-sync-key) rm "$BUILD_DIR/sync-cert/server.key" ;;
  esac
  # shellcheck disable=SC2086 # the arguments, separated by spaces
  "$SOURCE_DIR/scripts/build.sh" $args >/dev/null
  configured=no
  [ ! -s "$CMAKE_CALLS" ] || configured=yes
  [ "$configured" = "$expected" ] ||
    { echo "FAIL: step $step ($before; build.sh $args) configured: $configured, expected $expected" >&2; exit 1; }
done <<'STEPS'
yes -
no  -
yes -                -DCORV_WERROR=ON
no  -                -DCORV_WERROR=ON
no  -
yes other-build-type
no  -
yes no-build-ninja
yes no-sync-key
no  -
STEPS
echo "build.sh configured only when the build folder was new, changed or asked otherwise"
