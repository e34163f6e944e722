#!/usr/bin/env bash
# Starts, stops or reports the local sign-in and document services (Google's
# own emulators) and the sync server on 127.0.0.1, for the run command and
# the tests.
#
#   scripts/services.sh start|stop|status [BUILD_DIR]
#
# The project id and the ports come from deploy/local/services.env (which the
# build and the tests read as well): by default the sign-in service listens on
# 127.0.0.1:9099 and the document service on 127.0.0.1:8080, both for the
# project "demo-corvantis". PIDs and logs go to .services/ at the top of the
# repository; stop ends only those PIDs.
# The sync server (built into BUILD_DIR, default build) listens on the port of
# the build's CORV_SYNC_HOST with the certificate that configuring made in
# BUILD_DIR/sync-cert (the one that build trusts) and keeps its data in
# .services/sync/data.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=../deploy/local/services.env
. deploy/local/services.env
PROJECT_ID=$CORV_PROJECT_ID
AUTH_PORT=$CORV_AUTH_PORT
FIRESTORE_PORT=$CORV_FIRESTORE_PORT
STATE_DIR=.services
BUILD_DIR=${2:-build}
SYNC_SERVER=$BUILD_DIR/libs/sync/server/corv-sync-server
SYNC_CERT_DIR=$BUILD_DIR/sync-cert
SYNC_PORT=$(sed -n 's/^CORV_SYNC_HOST:STRING=.*:\([0-9]*\)$/\1/p' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null || true)
SYNC_PORT=${SYNC_PORT:-$CORV_SYNC_PORT}
START_TIMEOUT_S=60

die() { echo "services: $*" >&2; exit 1; }

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# is_emulator NAME: the service on NAME's port answers as that emulator.
is_emulator() {
  case "$1" in
    auth) curl -sf -o /dev/null "http://127.0.0.1:$AUTH_PORT/emulator/v1/projects/$PROJECT_ID/config" ;;
    firestore) [ "$(curl -sf "http://127.0.0.1:$FIRESTORE_PORT/" 2>/dev/null)" = Ok ] ;;
    sync) curl -sk "https://127.0.0.1:$SYNC_PORT/" 2>/dev/null | grep -q '"not_found"' ;;
    *) return 1 ;;
  esac
}

pid_alive() { [ -f "$STATE_DIR/$1.pid" ] && kill -0 "$(cat "$STATE_DIR/$1.pid")" 2>/dev/null; }

firestore_jar() {
  dpkg -L google-cloud-cli-firestore-emulator 2>/dev/null | grep 'cloud-firestore-emulator\.jar$' | head -n1 || true
}

# launch NAME PORT COMMAND...: runs COMMAND in a session of its own (so that
# stop reaches the children it spawns), records its PID and waits for PORT.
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
      echo "services: using the $name emulator already on 127.0.0.1:$port (not started here, not stopped here)"
      return
    fi
    die "port $port is taken by another program; free it and start again"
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
  echo "services: $name listening on 127.0.0.1:$port (PID $(cat "$STATE_DIR/$name.pid"))"
}

# halt NAME: interrupts the process group started for NAME, then kills it
# if it has not gone after a few seconds.
halt() {
  local name=$1 pid
  [ -f "$STATE_DIR/$name.pid" ] || return 0
  pid=$(cat "$STATE_DIR/$name.pid")
  if kill -0 "$pid" 2>/dev/null; then
    kill -INT -- "-$pid" 2>/dev/null || kill -INT "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
    fi
    echo "services: $name stopped (PID $pid)"
  fi
  rm -f "$STATE_DIR/$name.pid"
}

start() {
  local jar
  jar=$(firestore_jar)
  [ -n "$jar" ] && [ -f "$jar" ] || die "the document service emulator is missing: the Debian package google-cloud-cli-firestore-emulator (cloud-firestore-emulator.jar) is not installed on this machine, and nothing is downloaded in its place"
  command -v java >/dev/null || die "java is missing; scripts/install-deps.sh installs it"
  [ -x node_modules/.bin/firebase ] || die "firebase-tools is not installed; run scripts/install-deps.sh (npm ci)"
  # The sign-in emulator takes its port from firebase.json.
  grep -Eq "\"auth\": *\\{[^}]*\"port\": *$AUTH_PORT\\b" firebase.json ||
    die "firebase.json does not give the auth emulator port $AUTH_PORT of deploy/local/services.env"
  mkdir -p "$STATE_DIR"

  # The sign-in emulator starts empty, so every account it makes gets a new user id, which is
  # the password of its sync account: sync accounts kept from an earlier start could never be
  # logged in to again ("user name taken"). A fresh sign-in service gets a fresh sync store.
  if ! pid_alive auth && ! port_open "$AUTH_PORT" && ! pid_alive sync && [ -d "$STATE_DIR/sync/data" ]; then
    rm -rf "$STATE_DIR/sync/data"
    echo "services: the sign-in emulator starts empty, so the sync server's data starts anew too"
  fi

  launch auth "$AUTH_PORT" npx --no-install firebase emulators:start --only auth --project "$PROJECT_ID"
  launch firestore "$FIRESTORE_PORT" java -Duser.language=en -cp "$jar" \
    com.google.cloud.datastore.emulator.firestore.CloudFirestore \
    --host 127.0.0.1 --port "$FIRESTORE_PORT" --project_id "$PROJECT_ID" --rules firestore.rules
  if [ -x "$SYNC_SERVER" ]; then
    [ -f "$SYNC_CERT_DIR/server.pem" ] && [ -f "$SYNC_CERT_DIR/server.key" ] ||
      die "$SYNC_CERT_DIR has no server certificate: configure the build in $BUILD_DIR again (cmake -S . -B $BUILD_DIR)"
    mkdir -p "$STATE_DIR/sync"
    launch sync "$SYNC_PORT" "$SYNC_SERVER" --data "$STATE_DIR/sync/data" \
      --cert "$SYNC_CERT_DIR/server.pem" --key "$SYNC_CERT_DIR/server.key" --port "$SYNC_PORT"
  else
    echo "services: $SYNC_SERVER is not built; the sync server is not started"
  fi
}

stop() {
  halt auth
  halt firestore
  halt sync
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
      echo "$name: running (PID $(cat "$STATE_DIR/$name.pid"), 127.0.0.1:$port)"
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
  status) status ;;
  *) echo "usage: $0 start|stop|status [BUILD_DIR]" >&2; exit 2 ;;
esac
