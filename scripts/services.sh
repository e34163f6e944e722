#!/usr/bin/env bash
# Starts, stops, saves or reports the local sign-in and document services (Google's own
# emulators) and the sync server, for the run command and the tests.
#
#   scripts/services.sh start|stop|save|status [BUILD_DIR]
#
# Hosts and ports come from deploy/local/services.env (which the build and the tests read as
# well; CORV_SERVICES_ENV names another file of that form). Everything the services keep lives
# in .services/ at the top of the repository (CORV_SERVICES_STATE names another folder), and
# survives every stop and start:
#   auth/       the sign-in emulator's accounts, loaded at start and written at save and stop;
#   firestore/  the document emulator's documents, the same way;
#   sync/data   the sync server's accounts and databases (it writes them as it goes).
# No command here loses what they hold: a save replaces the saved documents only with a complete
# newer copy (the copy before it is kept too, older ones go), and sync data is never removed.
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
STATE_DIR=$(mkdir -p "${CORV_SERVICES_STATE:-.services}" && cd "${CORV_SERVICES_STATE:-.services}" && pwd)
AUTH_DATA=$STATE_DIR/auth
FIRESTORE_DATA=$STATE_DIR/firestore
FIRESTORE_EXPORT=$FIRESTORE_DATA/firestore_export
SYNC_DATA=$STATE_DIR/sync/data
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
  until port_open "$port"; do
    if ! pid_alive "$name"; then
      rm -f "$STATE_DIR/$name.pid"
      tail -n 20 "$STATE_DIR/$name.log" >&2 || true
      die "$name stopped during start-up; its log is $STATE_DIR/$name.log"
    fi
    if [ "$waited" -ge $((START_TIMEOUT_S * 10)) ]; then
      die "$name did not open port $port within ${START_TIMEOUT_S} s; its log is $STATE_DIR/$name.log"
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

# save_auth: the sign-in emulator writes its accounts into AUTH_DATA (replacing the folder only
# once the new copy is complete).
save_auth() {
  pid_alive auth || return 0
  curl -sf -o /dev/null -m "$STOP_TIMEOUT_S" -X POST "http://$HOST:$CORV_EMULATOR_HUB_PORT/_admin/export" \
    -H 'Content-Type: application/json' -d "{\"path\":\"$AUTH_DATA\",\"initiatedBy\":\"services.sh\"}" ||
    echo "services: the sign-in emulator's accounts could not be saved now (they are saved when it stops)" >&2
}

# save_firestore: the document emulator writes its documents beside the last saved copy, which
# the new one replaces only once it is complete; the copy before it is kept as well.
save_firestore() {
  pid_alive firestore || return 0
  local next=$FIRESTORE_DATA/firestore_export.next
  mkdir -p "$FIRESTORE_DATA"
  rm -rf "$next" # an unfinished copy of an earlier save
  if curl -sf -o /dev/null -m "$STOP_TIMEOUT_S" -X POST \
    "http://$HOST:$FIRESTORE_PORT/emulator/v1/projects/$PROJECT_ID:export" \
    -H 'Content-Type: application/json' \
    -d "{\"database\":\"projects/$PROJECT_ID/databases/(default)\",\"export_directory\":\"$FIRESTORE_DATA\",\"export_name\":\"firestore_export.next\"}" &&
    ls "$next"/*.overall_export_metadata >/dev/null 2>&1; then
    if [ -d "$FIRESTORE_EXPORT" ]; then
      rm -rf "$FIRESTORE_EXPORT.previous"
      mv "$FIRESTORE_EXPORT" "$FIRESTORE_EXPORT.previous"
    fi
    mv "$next" "$FIRESTORE_EXPORT"
  else
    echo "services: the document emulator's documents could not be saved; the last saved copy stays" >&2
  fi
}

save() {
  save_auth &
  save_firestore &
  wait
}

start() {
  local jar firestore_import=()
  jar=$(firestore_jar)
  [ -n "$jar" ] && [ -f "$jar" ] || die "the document service emulator is missing: install the Debian package google-cloud-cli-firestore-emulator (see README.md)"
  command -v java >/dev/null || die "java is missing; scripts/install-deps.sh installs it"
  [ -x node_modules/.bin/firebase ] || die "firebase-tools is not installed; run scripts/install-deps.sh (npm ci)"
  # The sign-in emulator's hub and logging ports are not waited for like the others: they must
  # be free, or it stops half-way.
  if ! pid_alive auth && ! port_open "$AUTH_PORT"; then
    for port in "$CORV_EMULATOR_HUB_PORT" "$CORV_EMULATOR_LOGGING_PORT"; do
      ! port_open "$port" || die "port $port is taken by another program; free it or choose another port in $SERVICES_ENV"
    done
  fi
  # Sync data left by a start from before the sign-in emulator kept its accounts belongs to
  # accounts that are gone (a sync password is a user id the emulator handed out), and would
  # refuse the same addresses as "taken": it is moved aside, never deleted.
  if [ -d "$SYNC_DATA" ] && [ ! -e "$AUTH_DATA" ] && ! pid_alive sync; then
    local aside
    aside=$SYNC_DATA.from-before-kept-accounts.$(date +%Y%m%d-%H%M%S)
    mv "$SYNC_DATA" "$aside"
    echo "services: the sync data of accounts the sign-in emulator no longer has is kept in $aside"
  fi
  mkdir -p "$AUTH_DATA" "$FIRESTORE_DATA" "$(dirname "$SYNC_DATA")"
  write_firebase_json

  # The emulator finds its hub (also for the export when it stops) through a file named after the
  # project in the temporary folder: a folder of its own keeps other copies' hubs out of reach.
  mkdir -p "$STATE_DIR/tmp"
  launch auth "$AUTH_PORT" env TMPDIR="$STATE_DIR/tmp" \
    npx --no-install firebase --config "$STATE_DIR/firebase.json" emulators:start --only auth \
    --project "$PROJECT_ID" --import "$AUTH_DATA" --export-on-exit "$AUTH_DATA"
  for metadata in "$FIRESTORE_EXPORT"/*.overall_export_metadata; do
    [ -f "$metadata" ] && firestore_import=(--import-data "$metadata")
  done
  launch firestore "$FIRESTORE_PORT" java -Duser.language=en -cp "$jar" \
    com.google.cloud.datastore.emulator.firestore.CloudFirestore \
    --host "$HOST" --port "$FIRESTORE_PORT" --project_id "$PROJECT_ID" --rules firestore.rules \
    "${firestore_import[@]}"
  if [ -x "$SYNC_SERVER" ]; then
    [ -f "$SYNC_CERT_DIR/server.pem" ] && [ -f "$SYNC_CERT_DIR/server.key" ] ||
      die "$SYNC_CERT_DIR has no server certificate: configure the build in $BUILD_DIR again (cmake -S . -B $BUILD_DIR)"
    launch sync "$SYNC_PORT" "$SYNC_SERVER" --data "$SYNC_DATA" --host "$HOST" \
      --cert "$SYNC_CERT_DIR/server.pem" --key "$SYNC_CERT_DIR/server.key" --port "$SYNC_PORT"
  else
    echo "services: $SYNC_SERVER is not built; the sync server is not started"
  fi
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
