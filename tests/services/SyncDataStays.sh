#!/usr/bin/env bash
# scripts/services.sh keeps the sync data where it is unless its accounts are known to be gone,
# and says where it moved it and how to put it back when they are.
#
#   SyncDataStays.sh SOURCE_DIR BUILD_DIR
#
# Runs beside the services that scripts/run-tests.sh started, with ports and data of its own.
set -euo pipefail
# shellcheck source=ServicesTestEnv.sh
. "$(dirname "$0")/ServicesTestEnv.sh" "$1" "$2" 13000
STATE=$CORV_SERVICES_STATE
ACCOUNTS=$STATE/auth

start_with_demo

# Sync data whose accounts may still exist stays where it is, even when the sign-in emulator's
# saved accounts are lost.
register_demo_sync
services stop
rm -rf "$ACCOUNTS" "$ACCOUNTS".*
services start
"$SOURCE_DIR/scripts/seed-demo.sh" >>"$WORK/services.out"
session=$(sync_call /auth/login "{\"user\":\"demo@example.com\",\"password\":\"$uid\"}")
[ "$(field identity <<<"$session")" = "$identity" ] || fail "the sync data was moved aside: $session"

# Sync data none of whose accounts the saved accounts hold is moved aside, with word of where and
# how to put it back.
sync_call /auth/register '{"user":"gone@example.com","password":"gone"}' >/dev/null
services stop
sqlite3 "$STATE/sync/data/accounts.sqlite" "DELETE FROM users WHERE name = 'demo@example.com'"
services start
grep -q "moved aside" "$WORK/services.out" || fail "no word of the sync data moved aside"
put_back=$(grep -o "mv '.*' '.*' && mv '.*' '.*'" "$WORK/services.out") || fail "no word of how to put it back"
[ "$(field identity <<<"$(sync_call /auth/login '{"user":"gone@example.com","password":"gone"}')")" = "" ] ||
  fail "the sync data is still in place"
services stop
eval "$put_back"
[ "$(sqlite3 "$STATE/sync/data/accounts.sqlite" 'SELECT name FROM users')" = gone@example.com ] ||
  fail "'$put_back' did not put the sync data back"
echo "sync data: kept with its accounts, moved aside without them, and put back as told"
