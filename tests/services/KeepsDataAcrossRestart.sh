#!/usr/bin/env bash
# The local services started and stopped by scripts/services.sh keep what was made in them: the
# demo account with its user id, its user document, and a record in its sync database.
#
#   KeepsDataAcrossRestart.sh SOURCE_DIR BUILD_DIR
#
# Runs beside the services that scripts/run-tests.sh started: a settings file of its own with
# every port of deploy/local/services.env moved up by 10000, and a data folder of its own.
set -euo pipefail
SOURCE_DIR=$1
BUILD_DIR=$(cd "$2" && pwd)

mkdir -p "$BUILD_DIR/test-env"
work=$(mktemp -d "$BUILD_DIR/test-env/services-restart.XXXXXX")
# shellcheck source=../../deploy/local/services.env
. "$SOURCE_DIR/deploy/local/services.env"
cat >"$work/services.env" <<ENV
CORV_PROJECT_ID=$CORV_PROJECT_ID
CORV_SERVICES_HOST=$CORV_SERVICES_HOST
CORV_AUTH_PORT=$((CORV_AUTH_PORT + 10000))
CORV_FIRESTORE_PORT=$((CORV_FIRESTORE_PORT + 10000))
CORV_SYNC_PORT=$((CORV_SYNC_PORT + 10000))
CORV_EMULATOR_HUB_PORT=$((CORV_EMULATOR_HUB_PORT + 10000))
CORV_EMULATOR_LOGGING_PORT=$((CORV_EMULATOR_LOGGING_PORT + 10000))
ENV
export CORV_SERVICES_ENV=$work/services.env CORV_SERVICES_STATE=$work/state
. "$CORV_SERVICES_ENV"
AUTH=http://$CORV_SERVICES_HOST:$CORV_AUTH_PORT
DOCUMENT_ROOT="http://$CORV_SERVICES_HOST:$CORV_FIRESTORE_PORT/v1/projects/$CORV_PROJECT_ID/databases/(default)/documents"
SYNC=https://$CORV_SERVICES_HOST:$CORV_SYNC_PORT

services() { "$SOURCE_DIR/scripts/services.sh" "$1" "$BUILD_DIR" >>"$work/services.out" 2>&1; }
finish() {
  services stop || true
  [ "$1" = 0 ] || { cat "$work/services.out"; tail -n 20 "$work"/state/*.log; }
  rm -rf "$work" # this test's own services and data only
}
trap 'finish $?' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

field() { # NAME: the first string value of NAME in the JSON on standard input
  { grep -o "\"$1\": *\"[^\"]*\"" || true; } | head -n1 | sed 's/.*: *"\(.*\)"/\1/'
}
sign_in() { # prints "uid idToken" of the demo account
  local answer
  answer=$(curl -sS -X POST "$AUTH/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=test" \
    -H 'Content-Type: application/json' \
    -d '{"email":"demo@example.com","password":"corvantis-demo","returnSecureToken":true}' | tr -d '\n')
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

services start
"$SOURCE_DIR/scripts/seed-demo.sh" >>"$work/services.out"
read -r uid token < <(sign_in)
[ -n "$uid" ] || fail "the demo account does not sign in"
# As the program does at its first sign-in: the sync account (password: the user id), a record,
# and the sync identity in the user document.
session=$(sync_call /auth/register "{\"user\":\"demo@example.com\",\"password\":\"$uid\"}")
identity=$(field identity <<<"$session")
[ -n "$identity" ] || fail "no sync account: $session"
record=kept-$RANDOM-$RANDOM
pushed=$(sync_call /realms/~/ZiZov/push \
  "{\"client\":\"restart-test\",\"changesets\":[{\"seq\":1,\"ops\":[{\"op\":\"create\",\"class\":\"ClientItem\",\"pk\":\"$record\",\"fields\":{\"name\":\"Kept\"}}]}]}" \
  "$(field access_token <<<"$session")")
grep -q '"acked": *1' <<<"$pushed" || fail "the record was not stored: $pushed"
status=$(curl -sS -o /dev/null -w '%{http_code}' -X PATCH "$DOCUMENT_ROOT/users/$uid?updateMask.fieldPaths=realm_id" \
  -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
  -d "{\"fields\":{\"realm_id\":{\"stringValue\":\"$identity\"}}}")
[ "$status" = 200 ] || fail "the user document was not written (HTTP $status)"

services stop
services start

read -r uid_after token_after < <(sign_in)
[ "$uid_after" = "$uid" ] || fail "the demo account's id was $uid and is now '${uid_after}'"
document=$(curl -sS -H "Authorization: Bearer $token_after" "$DOCUMENT_ROOT/users/$uid" | tr -d '\n')
[ "$(field stringValue <<<"$(sed 's/.*"realm_id"//' <<<"$document")")" = "$identity" ] ||
  fail "the user document lost its realm_id: $document"
session=$(sync_call /auth/login "{\"user\":\"demo@example.com\",\"password\":\"$uid\"}")
[ "$(field identity <<<"$session")" = "$identity" ] || fail "the sync account is gone: $session"
changes=$(sync_call "/realms/~/ZiZov/changes?after=0&wait=0" "" "$(field access_token <<<"$session")")
grep -q "\"$record\"" <<<"$changes" || fail "the record is gone: $changes"
echo "kept: account $uid, its document, sync identity $identity and record $record"
