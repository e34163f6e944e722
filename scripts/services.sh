#!/usr/bin/env bash
# Starts, stops, saves or reports the local sign-in and document services (Google's own
# emulators) and the sync server, for the run command and the tests.
#
#   scripts/services.sh start|stop|save|status [BUILD_DIR]
#
# Hosts and ports come from deploy/local/services.env (which the build and the tests read as
# well; CORV_SERVICES_ENV names another file of that form). Everything the services keep lives
# in .services/ at the top of the repository (CORV_SERVICES_STATE names another folder), private
# to the user, and survives every stop and start:
#   auth/       the sign-in emulator's accounts, loaded at start and written at save and stop;
#   firestore/  the document emulator's documents (firestore_export/), the same way;
#   sync/data   the sync server's accounts and databases (it writes them as it goes).
# No command here loses what they hold. A save writes a new copy beside the saved one and
# renames it to NAME.next only once it is complete; the saved copy then becomes NAME.previous
# and NAME.next becomes NAME (the copy before NAME.previous goes). A save cut short anywhere
# leaves a complete copy, and start first finishes such a save, then loads NAME (or, failing
# that, NAME.previous). One save at a time (a lock beside the copies). Sync data is never
# removed; it is moved aside only when every account in it is known to be gone.
# PIDs and logs go there too; stop ends only those PIDs.
# The sync server (built into BUILD_DIR, default build) listens on CORV_SYNC_PORT with the
# certificate that configuring made in BUILD_DIR/sync-cert (the one that build trusts).
set -euo pipefail
cd "$(dirname "$0")/.."

SERVICES_ENV=${CORV_SERVICES_ENV:-deploy/local/services.env}
# shellcheck source=../deploy/local/services.env
. "$SERVICES_ENV"
for setting in CORV_PROJECT_ID CORV_SERVICES_HOST CORV_AUTH_PORT CORV_FIRESTORE_PORT \
  CORV_SYNC_PORT CORV_EMULATOR_HUB_PORT CORV_EMULATOR_LOGGING_PORT; do
  [ -n "${!setting:-}" ] || { echo "services: $SERVICES_ENV does not set $setting" >&2; exit 1; }
done
PROJECT_ID=$CORV_PROJECT_ID
HOST=$CORV_SERVICES_HOST
AUTH_PORT=$CORV_AUTH_PORT
FIRESTORE_PORT=$CORV_FIRESTORE_PORT
SYNC_PORT=$CORV_SYNC_PORT
# What the services keep (accounts, documents, logs with e-mail addresses) is the user's alone.
umask 077
STATE_DIR=$(mkdir -p "${CORV_SERVICES_STATE:-.services}" && cd "${CORV_SERVICES_STATE:-.services}" && pwd)
if [ "$(stat -c %a "$STATE_DIR")" != 700 ]; then
  chmod -R go-rwx "$STATE_DIR"
  echo "services: made $STATE_DIR and everything in it readable by you only (it was open to others)"
fi
AUTH_DATA=$STATE_DIR/auth
FIRESTORE_DATA=$STATE_DIR/firestore
FIRESTORE_EXPORT=$FIRESTORE_DATA/firestore_export
SYNC_DATA=$STATE_DIR/sync/data
# One save (or start's finishing of one) at a time per kind of copy.
AUTH_LOCK=$STATE_DIR/auth.lock
FIRESTORE_LOCK=$STATE_DIR/firestore.lock
BUILD_DIR=${2:-build}
SYNC_SERVER=$BUILD_DIR/libs/sync/server/corv-sync-server
SYNC_CERT_DIR=$BUILD_DIR/sync-cert
START_TIMEOUT_S=60
# A stop saves and then ends each service within this many seconds, however it behaves.
STOP_TIMEOUT_S=5

die() { echo "services: $*" >&2; exit 1; }

port_open() { (exec 3<>"/dev/tcp/$HOST/$1") 2>/dev/null; }

# is_emulator NAME: the service on NAME's port answers as that emulator.
is_emulator() {
  case "$1" in
    auth) curl -sf -o /dev/null "http://$HOST:$AUTH_PORT/emulator/v1/projects/$PROJECT_ID/config" ;;
    firestore) [ "$(curl -sf "http://$HOST:$FIRESTORE_PORT/" 2>/dev/null)" = Ok ] ;;
    sync) curl -sk "https://$HOST:$SYNC_PORT/" 2>/dev/null | grep -q '"not_found"' ;;
    *) return 1 ;;
  esac
}

# ready NAME: the service that opened its port has also loaded its saved data. The sign-in
# emulator listens before it loads its accounts, and says when it has.
ready() {
  case "$1" in
    auth) grep -q "All emulators ready" "$STATE_DIR/auth.log" ;;
    *) true ;;
  esac
}

pid_alive() { [ -f "$STATE_DIR/$1.pid" ] && kill -0 "$(cat "$STATE_DIR/$1.pid")" 2>/dev/null; }

firestore_jar() {
  dpkg -L google-cloud-cli-firestore-emulator 2>/dev/null | grep 'cloud-firestore-emulator\.jar$' | head -n1 || true
}

# launch NAME PORT COMMAND...: runs COMMAND in a session of its own (so that stop reaches the
# children it spawns), records its PID and waits for PORT.
launch() {
  local name=$1 port=$2
  shift 2
  if pid_alive "$name"; then
    echo "services: $name already running (PID $(cat "$STATE_DIR/$name.pid"))"
    return
  fi
  if port_open "$port"; then
    # Another checkout's emulator serves as well; it is left for its owner to stop.
    if is_emulator "$name"; then
      echo "services: using the $name emulator already on $HOST:$port (not started here, not stopped here)"
      return
    fi
    die "port $port is taken by another program; free it or choose another port in $SERVICES_ENV"
  fi
  setsid "$@" >"$STATE_DIR/$name.log" 2>&1 </dev/null &
  echo $! >"$STATE_DIR/$name.pid"
  local waited=0
  until port_open "$port" && ready "$name"; do
    if ! pid_alive "$name"; then
      rm -f "$STATE_DIR/$name.pid"
      tail -n 20 "$STATE_DIR/$name.log" >&2 || true
      die "$name stopped during start-up; its log is $STATE_DIR/$name.log"
    fi
    if [ "$waited" -ge $((START_TIMEOUT_S * 10)) ]; then
      die "$name was not ready on port $port within ${START_TIMEOUT_S} s; its log is $STATE_DIR/$name.log"
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "services: $name listening on $HOST:$port (PID $(cat "$STATE_DIR/$name.pid"))"
}

# halt NAME SIGNAL: sends SIGNAL to the process group started for NAME, and kills the group if
# it has not gone within STOP_TIMEOUT_S.
halt() {
  local name=$1 signal=$2 pid
  [ -f "$STATE_DIR/$name.pid" ] || return 0
  pid=$(cat "$STATE_DIR/$name.pid")
  if kill -0 "$pid" 2>/dev/null; then
    kill "-$signal" -- "-$pid" 2>/dev/null || kill "-$signal" "$pid" 2>/dev/null || true
    for _ in $(seq 1 $((STOP_TIMEOUT_S * 20))); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
      echo "services: $name did not stop within ${STOP_TIMEOUT_S} s and was killed" >&2
    fi
    echo "services: $name stopped (PID $pid)"
  fi
  rm -f "$STATE_DIR/$name.pid"
}

# The sign-in emulator's settings, made from the env file so that no port is written twice. Its
# hub and logging ports are fixed too: left to the emulator, they clash with other checkouts.
write_firebase_json() {
  cat >"$STATE_DIR/firebase.json" <<JSON
{
  "emulators": {
    "auth": { "host": "$HOST", "port": $AUTH_PORT },
    "hub": { "host": "$HOST", "port": $CORV_EMULATOR_HUB_PORT },
    "logging": { "host": "$HOST", "port": $CORV_EMULATOR_LOGGING_PORT },
    "ui": { "enabled": false },
    "singleProjectMode": true
  }
}
JSON
}

# complete_copy KIND DIR: DIR holds a whole saved copy of KIND (auth or firestore); both
# emulators write the file tested here after everything else.
complete_copy() {
  case "$1" in
    auth) [ -f "$2/firebase-export-metadata.json" ] ;;
    firestore) compgen -G "$2/*.overall_export_metadata" >/dev/null ;;
  esac
}

# settle KIND MAIN: finishes a save whose complete copy MAIN.next is not in place yet: MAIN
# becomes MAIN.previous (the older previous goes) and MAIN.next becomes MAIN. Each step leaves a
# complete copy, and running it again after an interruption finishes the job. Call with the
# copies' lock held.
settle() {
  local kind=$1 main=$2
  [ -d "$main.next" ] || return 0
  if ! complete_copy "$kind" "$main.next"; then
    # Not a copy: what an earlier version of this script left of a save cut short.
    rm -rf "$main.next"
    return 0
  fi
  if complete_copy "$kind" "$main"; then
    rm -rf "$main.previous"
    mv "$main" "$main.previous"
  elif [ -e "$main" ] && ! rmdir "$main" 2>/dev/null; then
    mv "$main" "$main.incomplete.$(date +%Y%m%d-%H%M%S)"
    echo "services: $main was not a complete copy; it is kept as $main.incomplete.* and not loaded" >&2
  fi
  mv "$main.next" "$main"
}

# with_lock FILE COMMAND...: runs COMMAND while holding FILE's lock (waiting for a save that
# holds it, which curl's time limit bounds).
with_lock() {
  local file=$1
  shift
  (
    flock -w $((STOP_TIMEOUT_S * 3)) 9 || { echo "services: $file stays locked; not done now" >&2; exit 0; }
    "$@"
  ) 9>"$file"
}

# loaded_copy KIND MAIN: the copy start loads: MAIN, or MAIN.previous when MAIN is missing or
# incomplete; nothing when there is neither.
loaded_copy() {
  if complete_copy "$1" "$2"; then
    echo "$2"
  elif complete_copy "$1" "$2.previous"; then
    echo "services: $2 is missing or incomplete; loading the copy saved before it, $2.previous" >&2
    echo "$2.previous"
  fi
}

# save_auth: the sign-in emulator writes its accounts into AUTH_DATA.next (a folder of its own
# that it renames into place once complete), which then takes AUTH_DATA's place.
save_auth() {
  pid_alive auth || return 0
  if curl -sf -o /dev/null -m "$STOP_TIMEOUT_S" -X POST "http://$HOST:$CORV_EMULATOR_HUB_PORT/_admin/export" \
    -H 'Content-Type: application/json' -d "{\"path\":\"$AUTH_DATA.next\",\"initiatedBy\":\"services.sh\"}"; then
    settle auth "$AUTH_DATA"
  else
    echo "services: the sign-in emulator's accounts could not be saved now (they are saved when it stops)" >&2
  fi
}

# save_firestore: the document emulator writes its documents into FIRESTORE_EXPORT.partial,
# renamed FIRESTORE_EXPORT.next once complete, which then takes FIRESTORE_EXPORT's place.
save_firestore() {
  pid_alive firestore || return 0
  local partial=$FIRESTORE_EXPORT.partial
  settle firestore "$FIRESTORE_EXPORT"
  rm -rf "$partial" # what a save cut short left unfinished; never a complete copy
  if curl -sf -o /dev/null -m "$STOP_TIMEOUT_S" -X POST \
    "http://$HOST:$FIRESTORE_PORT/emulator/v1/projects/$PROJECT_ID:export" \
    -H 'Content-Type: application/json' \
    -d "{\"database\":\"projects/$PROJECT_ID/databases/(default)\",\"export_directory\":\"$FIRESTORE_DATA\",\"export_name\":\"$(basename "$partial")\"}" &&
    complete_copy firestore "$partial"; then
    mv "$partial" "$FIRESTORE_EXPORT.next"
    settle firestore "$FIRESTORE_EXPORT"
  else
    echo "services: the document emulator's documents could not be saved; the last saved copy stays" >&2
  fi
}

save() {
  mkdir -p "$FIRESTORE_DATA"
  with_lock "$AUTH_LOCK" save_auth &
  with_lock "$FIRESTORE_LOCK" save_firestore &
  wait
}

# move_gone_sync_data ACCOUNTS: moves the sync data aside (never deletes it) when every account
# in it is known to be gone: ACCOUNTS, the sign-in emulator's complete saved copy that start
# loads, holds none of their addresses. The program logs in to sync with the address (and the
# user id as password), so no account of the sign-in emulator reaches them, and one made anew
# with such an address would find it taken. Without a saved copy nothing is known: the data
# stays, as it does while any of its addresses is still an account.
move_gone_sync_data() {
  local accounts=${1:+$1/auth_export/accounts.json} names name aside
  [ -n "$accounts" ] && [ -f "$accounts" ] && [ -f "$SYNC_DATA/accounts.sqlite" ] || return 0
  ! pid_alive sync || return 0
  names=$(sqlite3 "$SYNC_DATA/accounts.sqlite" 'SELECT name FROM users' 2>/dev/null) || return 0
  [ -n "$names" ] || return 0
  while IFS= read -r name; do
    ! grep -qF "\"$name\"" "$accounts" || return 0
  done <<<"$names"
  aside=$SYNC_DATA.accounts-gone.$(date +%Y%m%d-%H%M%S)
  mv "$SYNC_DATA" "$aside"
  cat >&2 <<MOVED
services: no saved account of the sign-in emulator has the address of any sync account here
  ($(tr '\n' ' ' <<<"$names" | sed 's/ $//')), so their sync data was moved aside, to
  $aside
  and the sync server starts with none. To put it back, stop the services (quit the program
  or run scripts/services.sh stop), then:
  mv '$SYNC_DATA' '$SYNC_DATA.new' && mv '$aside' '$SYNC_DATA'
  (it is moved aside again at the next start unless the sign-in emulator's saved accounts
  then hold one of those addresses)
MOVED
}

start() {
  local jar firestore_import=()
  jar=$(firestore_jar)
  [ -n "$jar" ] && [ -f "$jar" ] || die "the document service emulator is missing: install the Debian package google-cloud-cli-firestore-emulator (see README.md)"
  command -v java >/dev/null || die "java is missing; scripts/install-deps.sh installs it"
  [ -x node_modules/.bin/firebase ] || die "firebase-tools is not installed; run scripts/install-deps.sh (npm ci)"
  [ ! -x "$SYNC_SERVER" ] || { [ -f "$SYNC_CERT_DIR/server.pem" ] && [ -f "$SYNC_CERT_DIR/server.key" ]; } ||
    die "$SYNC_CERT_DIR has no server certificate: configure the build in $BUILD_DIR again (cmake -S . -B $BUILD_DIR)"
  # The sign-in emulator's hub and logging ports are not waited for like the others: they must
  # be free, or it stops half-way.
  if ! pid_alive auth && ! port_open "$AUTH_PORT"; then
    for port in "$CORV_EMULATOR_HUB_PORT" "$CORV_EMULATOR_LOGGING_PORT"; do
      ! port_open "$port" || die "port $port is taken by another program; free it or choose another port in $SERVICES_ENV"
    done
  fi
  mkdir -p "$FIRESTORE_DATA" "$(dirname "$SYNC_DATA")" "$STATE_DIR/tmp"
  write_firebase_json
  # A save cut short is finished first, so that the newest complete copies are loaded.
  with_lock "$AUTH_LOCK" settle auth "$AUTH_DATA"
  with_lock "$FIRESTORE_LOCK" settle firestore "$FIRESTORE_EXPORT"

  local auth_import=() copy
  if ! pid_alive auth; then
    copy=$(loaded_copy auth "$AUTH_DATA")
    [ -z "$copy" ] || auth_import=(--import "$copy")
    move_gone_sync_data "$copy"
  fi
  # The emulator finds its hub (also for the export when it stops) through a file named after the
  # project in the temporary folder: a folder of its own keeps other copies' hubs out of reach.
  # It also writes each save there first (and its debug log), so it runs in that folder: the
  # finished save is then renamed into place on the same file system, never copied.
  # The three start at once (the sign-in emulator alone takes seconds), each waited for.
  local launches=() launched failed=0
  launch auth "$AUTH_PORT" env -C "$STATE_DIR/tmp" TMPDIR="$STATE_DIR/tmp" \
    "$PWD/node_modules/.bin/firebase" --config "$STATE_DIR/firebase.json" emulators:start \
    --only auth --project "$PROJECT_ID" "${auth_import[@]}" --export-on-exit "$AUTH_DATA.next" &
  launches+=($!)
  if ! pid_alive firestore; then
    copy=$(loaded_copy firestore "$FIRESTORE_EXPORT")
    [ -z "$copy" ] || firestore_import=(--import-data "$(compgen -G "$copy/*.overall_export_metadata" | head -n1)")
  fi
  launch firestore "$FIRESTORE_PORT" java -Duser.language=en -cp "$jar" \
    com.google.cloud.datastore.emulator.firestore.CloudFirestore \
    --host "$HOST" --port "$FIRESTORE_PORT" --project_id "$PROJECT_ID" --rules firestore.rules \
    "${firestore_import[@]}" &
  launches+=($!)
  if [ -x "$SYNC_SERVER" ]; then
    launch sync "$SYNC_PORT" "$SYNC_SERVER" --data "$SYNC_DATA" --host "$HOST" \
      --cert "$SYNC_CERT_DIR/server.pem" --key "$SYNC_CERT_DIR/server.key" --port "$SYNC_PORT" &
    launches+=($!)
  else
    echo "services: $SYNC_SERVER is not built; the sync server is not started"
  fi
  for launched in "${launches[@]}"; do
    wait "$launched" || failed=1
  done
  [ "$failed" = 0 ] || exit 1
}

stop() {
  save
  # All three at once. The sign-in emulator writes its accounts once more as it ends (on SIGINT);
  # the document emulator ignores SIGINT when started in the background, so it gets SIGTERM.
  halt auth INT &
  halt firestore TERM &
  halt sync TERM &
  wait
}

status() {
  local name port rc=0
  for name in auth firestore sync; do
    case "$name" in
      auth) port=$AUTH_PORT ;;
      firestore) port=$FIRESTORE_PORT ;;
      sync) port=$SYNC_PORT ;;
    esac
    if pid_alive "$name" && port_open "$port"; then
      echo "$name: running (PID $(cat "$STATE_DIR/$name.pid"), $HOST:$port)"
    else
      echo "$name: not running"
      rc=1
    fi
  done
  return $rc
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  save) save ;;
  status) status ;;
  *) echo "usage: $0 start|stop|save|status [BUILD_DIR]" >&2; exit 2 ;;
esac
