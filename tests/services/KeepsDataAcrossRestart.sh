#!/usr/bin/env bash
# The local services started and stopped by scripts/services.sh keep what was made in them: the
# demo account with its user id, its user document, and a record in its sync database.
#
#   KeepsDataAcrossRestart.sh SOURCE_DIR BUILD_DIR
#
# Runs beside the services that scripts/run-tests.sh started, with ports and data of its own.
set -euo pipefail
# shellcheck source=ServicesTestEnv.sh
. "$(dirname "$0")/ServicesTestEnv.sh" "$1" "$2" 10000

start_with_demo
# As the program does at its first sign-in: the sync account (password: the user id), a record,
# and the sync identity in the user document.
register_demo_sync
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
