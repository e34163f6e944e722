# shellcheck shell=bash
# Sourced by the tests of the local services, which run beside the services that
# scripts/run-tests.sh started: a settings file of their own with every port of
# deploy/local/services.env moved up by PORT_OFFSET, a data folder of their own, and helpers.
#
#   . ServicesTestEnv.sh SOURCE_DIR BUILD_DIR PORT_OFFSET
#
# Sets WORK (removed at the end, after its services are stopped), CORV_SERVICES_ENV,
# CORV_SERVICES_STATE, AUTH, DOCUMENT_ROOT and SYNC; start_with_demo sets uid and token,
# register_demo_sync session and identity.
SOURCE_DIR=$1
BUILD_DIR=$(cd "$2" && pwd)
PORT_OFFSET=$3

mkdir -p "$BUILD_DIR/test-env"
WORK=$(mktemp -d "$BUILD_DIR/test-env/services-test.XXXXXX")
# shellcheck source=../../deploy/local/services.env
. "$SOURCE_DIR/deploy/local/services.env"
cat >"$WORK/services.env" <<ENV
CORV_PROJECT_ID=$CORV_PROJECT_ID
CORV_SERVICES_HOST=$CORV_SERVICES_HOST
CORV_AUTH_PORT=$((CORV_AUTH_PORT + PORT_OFFSET))
CORV_FIRESTORE_PORT=$((CORV_FIRESTORE_PORT + PORT_OFFSET))
CORV_SYNC_PORT=$((CORV_SYNC_PORT + PORT_OFFSET))
CORV_EMULATOR_HUB_PORT=$((CORV_EMULATOR_HUB_PORT + PORT_OFFSET))
CORV_EMULATOR_LOGGING_PORT=$((CORV_EMULATOR_LOGGING_PORT + PORT_OFFSET))
ENV
export CORV_SERVICES_ENV=$WORK/services.env CORV_SERVICES_STATE=$WORK/state
# shellcheck source=../../deploy/local/services.env
. "$CORV_SERVICES_ENV"
AUTH=http://$CORV_SERVICES_HOST:$CORV_AUTH_PORT
# shellcheck disable=SC2034 # for the tests that source this
DOCUMENT_ROOT="http://$CORV_SERVICES_HOST:$CORV_FIRESTORE_PORT/v1/projects/$CORV_PROJECT_ID/databases/(default)/documents"
SYNC=https://$CORV_SERVICES_HOST:$CORV_SYNC_PORT

services() { "$SOURCE_DIR/scripts/services.sh" "$1" "$BUILD_DIR" >>"$WORK/services.out" 2>&1; }
finish_services_test() {
  services stop || true
  [ "$1" = 0 ] || { cat "$WORK/services.out"; tail -n 20 "$WORK"/state/*.log; }
  rm -rf "$WORK" # this test's own services and data only
}
trap 'finish_services_test $?' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

field() { # NAME: the first string value of NAME in the JSON on standard input
  { grep -o "\"$1\": *\"[^\"]*\"" || true; } | head -n1 | sed 's/.*: *"\(.*\)"/\1/'
}
# shellcheck disable=SC2120 # the tests that source this pass them
sign_in() { # [EMAIL PASSWORD]: prints "uid idToken" of the account (the demo account by default)
  local answer
  answer=$(curl -sS -X POST "$AUTH/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=test" \
    -H 'Content-Type: application/json' \
    -d "{\"email\":\"${1:-demo@example.com}\",\"password\":\"${2:-corvantis-demo}\",\"returnSecureToken\":true}" | tr -d '\n')
  echo "$(field localId <<<"$answer") $(field idToken <<<"$answer")"
}
sync_call() { # PATH [BODY] [TOKEN]
  local args=(-sS --cacert "$BUILD_DIR/sync-cert/ca.pem" -H "X-Sync-Protocol: 1")
  [ -z "${3:-}" ] || args+=(-H "Authorization: Bearer $3")
  if [ -n "${2:-}" ]; then
    curl "${args[@]}" -H 'Content-Type: application/json' -X POST -d "$2" "$SYNC$1"
  else
    curl "${args[@]}" "$SYNC$1"
  fi
}
start_with_demo() { # starts the services and seeds the demo account; uid and token are its
  services start
  "$SOURCE_DIR/scripts/seed-demo.sh" >>"$WORK/services.out"
  # shellcheck disable=SC2034 # for the tests that source this
  read -r uid token < <(sign_in)
  [ -n "$uid" ] || fail "the demo account does not sign in"
}
register_demo_sync() { # the demo's sync account as the program makes it (password: the user id)
  session=$(sync_call /auth/register "{\"user\":\"demo@example.com\",\"password\":\"$uid\"}")
  identity=$(field identity <<<"$session")
  [ -n "$identity" ] || fail "no sync account: $session"
}
