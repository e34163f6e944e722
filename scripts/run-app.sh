#!/usr/bin/env bash
# Installs what is needed, builds the program and the sync server, starts the local services
# (sign-in and document emulators, the sync server), seeds a verified demo account and runs the
# program. The services stop when the program ends, saving what they hold in .services/ for the
# next run; a Ctrl+C or a kill of this script ends the program and stops them the same way.
#
# Runs share the services, which stop only when the last run ends and never while a program a
# run started still runs. Each run notes its PID and its program's in .services/runs/. A run
# killed with no chance to stop (kill -9) leaves its note, its program and the services: a later
# run takes them over. The program exits with status 3 when it found itself running already and
# brought that window to the front; this run then leaves the services to that window's run, or,
# when that run has gone, waits for the window to close (or for a Ctrl+C, which closes it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Configuring makes the local sync CA in the build tree; the program is built trusting it, and
# services.sh starts the sync server with its certificate. The tests are built by run-tests.sh.
export BUILD_DIR=${BUILD_DIR:-build}
BUILD_TARGETS="corvantis corv-sync-server" scripts/build.sh "$@"

# The notes, like all in .services, are the user's alone.
umask 077
RUNS=${CORV_SERVICES_STATE:-.services}/runs
HANDED_OFF=3
mkdir -p "$RUNS"

started() { # PID: the start time of process PID, which with the PID names it for good
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  # shellcheck disable=SC2086 # the fields after the command name, split at spaces
  set -- $stat
  # A killed run whose parent has not reaped it yet (a zombie) has ended all the same.
  case "$1" in Z | X) return 1 ;; esac
  echo "${20}"
}
alive() { [ -n "$1" ] && [ -n "$2" ] && [ "$(started "$1" || true)" = "$2" ]; } # PID START

program="" program_start="" seeding=""
note() { # this run's note: its PID and start, and those of the program it waits for
  printf '%s %s %s %s\n' $$ "$(started $$)" "$program" "$program_start" >"$RUNS/.$$"
  mv "$RUNS/.$$" "$RUNS/$$"
}
# Notes are read and changed, and the services started and stopped, under this lock; what is
# started meanwhile is started without the lock's file (8>&-), so that it never holds it.
lock_runs() { exec 8>"$RUNS/.lock" && flock 8; }
unlock_runs() { exec 8>&-; }

# Sets USERS to who else uses the services: the runs alive and the programs of runs that have
# gone. Notes of runs whose program has ended too are removed. With "adopt", takes over the
# program of a run that has gone (this run waits for it then).
other_users() {
  local note run run_start app app_start
  USERS=""
  for note in "$RUNS"/*; do
    [ -f "$note" ] && [ "$note" != "$RUNS/$$" ] || continue
    read -r run run_start app app_start <"$note" || true
    if alive "$run" "$run_start"; then
      USERS+="${USERS:+, }the run in PID $run"
    elif alive "${app:-}" "${app_start:-}"; then
      if [ "${1:-}" = adopt ]; then
        program=$app program_start=$app_start
        note
        rm -f "$note"
      fi
      USERS+="${USERS:+, }the program in PID $app"
    else
      rm -f "$note"
    fi
  done
}

leave_services=0
finish() { # STATUS: ends the program if it still runs, stops the services if no one else uses them
  trap - EXIT INT TERM HUP
  if alive "$program" "$program_start"; then
    kill -TERM "$program" 2>/dev/null || true
    for _ in $(seq 1 50); do
      alive "$program" "$program_start" || break
      sleep 0.1
    done
  fi
  [ -z "$seeding" ] || wait "$seeding" 2>/dev/null || true
  lock_runs
  rm -f "$RUNS/$$"
  other_users
  if [ -n "$USERS" ]; then
    echo "run-app: the services stay up for $USERS"
  elif [ "$leave_services" = 1 ]; then
    echo "run-app: the services stay up (stop them with: scripts/services.sh stop $BUILD_DIR)"
  else
    scripts/services.sh stop "$BUILD_DIR" 8>&- || true
  fi
  unlock_runs
  exit "$1"
}
trap 'finish $?' EXIT
trap 'finish 130' INT
trap 'finish 143' TERM HUP

lock_runs
note
scripts/services.sh start "$BUILD_DIR" 8>&-
unlock_runs
# The demo account is seeded (and what that made saved) while the program starts: the seeding
# only makes something on a first run, and its first calls wait for the emulators to warm up.
{ scripts/seed-demo.sh && scripts/services.sh save "$BUILD_DIR"; } &
seeding=$!
# The program runs as a child the script waits for, so that a signal to the script (Ctrl+C, a
# kill, a closed terminal) is handled at once, not only after the window has gone.
"$BUILD_DIR"/src/App/corvantis &
program=$!
program_start=$(started "$program" || true)
note
status=0
wait "$program" || status=$?
[ "$status" = "$HANDED_OFF" ] || exit "$status"

# The program told the terminal that it brought the running window to the front.
program="" program_start=""
lock_runs
other_users adopt
unlock_runs
if [ -n "$program" ]; then
  echo "run-app: the run that opened that window has ended; this one takes over: the services" \
    "stop when the window quits (or at a Ctrl+C here, which quits it)"
  while alive "$program" "$program_start"; do
    sleep 0.5 &
    wait $! || true
  done
elif [ -z "$USERS" ]; then
  # Not a window a run here started (another checkout's, or one started by hand): it may use
  # these services all the same.
  leave_services=1
fi
exit 0
