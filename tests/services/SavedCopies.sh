#!/usr/bin/env bash
# What scripts/services.sh saves survives a save cut short at any point and two saves at once,
# and is private to the user.
#
#   SavedCopies.sh SOURCE_DIR BUILD_DIR
#
# Runs beside the services that scripts/run-tests.sh started, with ports and data of its own.
set -euo pipefail
# shellcheck source=ServicesTestEnv.sh
. "$(dirname "$0")/ServicesTestEnv.sh" "$1" "$2" 11000
STATE=$CORV_SERVICES_STATE
DOCS=$STATE/firestore/firestore_export
ACCOUNTS=$STATE/auth

# A data folder that others could read is made private at the first start, and says so.
mkdir -m 755 "$STATE"
install -m 644 /dev/null "$STATE/left-open"
start_with_demo
grep -q "made $STATE and everything in it readable by you only" "$WORK/services.out" ||
  fail "no word of making $STATE private"

mark() { # VALUE: the user document's field "mark" becomes VALUE
  local status
  status=$(curl -sS -o /dev/null -w '%{http_code}' -X PATCH "$DOCUMENT_ROOT/users/$uid?updateMask.fieldPaths=mark" \
    -H 'Authorization: Bearer owner' -H 'Content-Type: application/json' \
    -d "{\"fields\":{\"mark\":{\"stringValue\":\"$1\"}}}")
  [ "$status" = 200 ] || fail "the user document was not written (HTTP $status)"
}
marked() { # the user document's field "mark"
  curl -sS -H 'Authorization: Bearer owner' "$DOCUMENT_ROOT/users/$uid" | tr -d '\n' |
    sed -n 's/.*"mark": *{ *"stringValue": *"\([^"]*\)".*/\1/p'
}
sign_up() { # EMAIL: makes an account; prints its id
  curl -sS -X POST "$AUTH/identitytoolkit.googleapis.com/v1/accounts:signUp?key=test" \
    -H 'Content-Type: application/json' \
    -d "{\"email\":\"$1\",\"password\":\"secret-$1\",\"returnSecureToken\":true}" | tr -d '\n' | field localId
}

# Two saved states: "older" (documents marked so, no second account) and "newer" (marked so, with
# the account later@example.com).
mark older
services save
cp -a "$DOCS" "$WORK/docs-older"
cp -a "$ACCOUNTS" "$WORK/accounts-older"
mark newer
later=$(sign_up later@example.com)
[ -n "$later" ] || fail "no second account"
services save
cp -a "$DOCS" "$WORK/docs-newer"
cp -a "$ACCOUNTS" "$WORK/accounts-newer"
services stop
open=$(find "$STATE" -perm /077 -printf '%m %p\n')
[ -z "$open" ] || fail "readable by others: $open"

# Each case: the copies a save cut short may leave (COPY=STATE), and the state start must load.
# "none" is no copy; "partial" a folder a save left unfinished.
arrange() { # NAME=STATE...
  local copy state
  rm -rf "$DOCS" "$DOCS".* "$ACCOUNTS" "$ACCOUNTS".*
  for copy in "$@"; do
    state=${copy#*=}
    copy=${copy%=*}
    case "$state" in
      partial) mkdir -p "$DOCS$copy/all_namespaces" "$ACCOUNTS$copy/auth_export" ;;
      *) cp -a "$WORK/docs-$state" "$DOCS$copy" && cp -a "$WORK/accounts-$state" "$ACCOUNTS$copy" ;;
    esac
  done
}
while read -r expected copies; do
  # shellcheck disable=SC2086 # the copies, separated by spaces
  arrange $copies
  services start
  [ "$(marked)" = "$expected" ] || fail "with $copies, the documents are '$(marked)', not '$expected'"
  read -r later_after _ < <(sign_in later@example.com secret-later@example.com)
  if [ "$expected" = newer ]; then
    [ "$later_after" = "$later" ] || fail "with $copies, later@example.com is '$later_after', not $later"
  else
    [ -z "$later_after" ] || fail "with $copies, later@example.com exists (the newer accounts were loaded)"
  fi
  services stop
done <<'CASES'
newer  .next=newer .previous=older
newer  =older .next=newer
older  .previous=older
newer  =newer .next=partial .partial=partial
newer  =partial .next=newer .previous=older
CASES

# Saves after a start from a save cut short between its renames, two at a time, keep what was
# loaded: none of them removes the last complete copy or shares another's unfinished one.
arrange .next=newer .previous=older
services start
for _ in 1 2 3 4; do
  services save & services save & wait
done
! grep -E "could not be saved|cannot stat|No such file" "$WORK/services.out" || fail "a save failed"
services stop
services start
[ "$(marked)" = newer ] || fail "after saves and a restart the documents are '$(marked)', not 'newer'"
services stop

echo "saved copies: the newest complete one loaded in every case, private to the user"
