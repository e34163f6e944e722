#!/usr/bin/env bash
# Seeds the local services with a verified demo account and its user document
# ("email", "realm_id" empty), as the companion web application does when an
# account is made, then prints how to sign in. Safe to run again: an existing
# account or document is kept as it is. Needs scripts/services.sh start first
# (CORV_SERVICES_ENV names the same settings file as there).
#
# The account is made with a fixed user id: that id is its sync password, so
# even a sign-in service that lost its saved accounts gives it back the same
# sync account and data.
set -euo pipefail

# shellcheck source=../deploy/local/services.env
. "${CORV_SERVICES_ENV:-$(dirname "$0")/../deploy/local/services.env}"
PROJECT_ID=$CORV_PROJECT_ID
AUTH=http://$CORV_SERVICES_HOST:$CORV_AUTH_PORT
FIRESTORE=http://$CORV_SERVICES_HOST:$CORV_FIRESTORE_PORT
DEMO_EMAIL=demo@example.com
DEMO_PASSWORD=corvantis-demo
DEMO_UID=corvantis-demo-user

die() { echo "seed-demo: $*" >&2; exit 1; }

toolkit() { # METHOD JSON: a call of the sign-in service as a client makes it
  curl -sS -X POST "$AUTH/identitytoolkit.googleapis.com/v1/$1?key=seed" \
    -H 'Content-Type: application/json' -d "$2"
}

# The account id in an answer of the sign-in service; nothing when it refused.
local_id() { sed -n 's/.*"localId": *"\([^"]*\)".*/\1/p' | head -n1; }

curl -sS -o /dev/null "$AUTH/emulator/v1/projects/$PROJECT_ID/config" 2>/dev/null ||
  die "the sign-in emulator does not answer at $AUTH: run scripts/services.sh start"
curl -sS -o /dev/null "$FIRESTORE/" 2>/dev/null ||
  die "the document emulator does not answer at $FIRESTORE: run scripts/services.sh start"

# Made as the service's administrator, which may choose the user id; an account that exists
# already (EMAIL_EXISTS, also one made before ids were fixed) is found by signing in.
curl -sS -o /dev/null -X POST "$AUTH/identitytoolkit.googleapis.com/v1/projects/$PROJECT_ID/accounts" \
  -H 'Authorization: Bearer owner' -H 'Content-Type: application/json' \
  -d "{\"localId\":\"$DEMO_UID\",\"email\":\"$DEMO_EMAIL\",\"password\":\"$DEMO_PASSWORD\"}" ||
  die "the sign-in emulator at $AUTH did not answer"
credentials="{\"email\":\"$DEMO_EMAIL\",\"password\":\"$DEMO_PASSWORD\",\"returnSecureToken\":true}"
uid=$(toolkit accounts:signInWithPassword "$credentials" | local_id)
[ -n "$uid" ] || die "could not create or sign in to $DEMO_EMAIL (was its password changed?)"

# Mark the address verified, as following the verification e-mail would.
status=$(curl -sS -o /dev/null -w '%{http_code}' -X POST \
  "$AUTH/identitytoolkit.googleapis.com/v1/projects/$PROJECT_ID/accounts:update" \
  -H 'Authorization: Bearer owner' -H 'Content-Type: application/json' \
  -d "{\"localId\":\"$uid\",\"emailVerified\":true}")
[ "$status" = 200 ] || die "the sign-in service answered HTTP $status when marking $DEMO_EMAIL verified"

document="$FIRESTORE/v1/projects/$PROJECT_ID/databases/(default)/documents/users/$uid"
status=$(curl -sS -o /dev/null -w '%{http_code}' -H 'Authorization: Bearer owner' "$document")
if [ "$status" = 404 ]; then
  status=$(curl -sS -o /dev/null -w '%{http_code}' -X PATCH "$document" \
    -H 'Authorization: Bearer owner' -H 'Content-Type: application/json' \
    -d "{\"fields\":{\"email\":{\"stringValue\":\"$DEMO_EMAIL\"},\"realm_id\":{\"stringValue\":\"\"}}}")
  [ "$status" = 200 ] || die "the document service answered HTTP $status when making users/$uid"
elif [ "$status" != 200 ]; then
  die "the document service answered HTTP $status for users/$uid"
fi

cat <<INFO
Demo account ready (user id $uid) on the local services:
  e-mail:   $DEMO_EMAIL
  password: $DEMO_PASSWORD
Sign in with these in the program's login sheet.
INFO
