#!/usr/bin/env bash
# scripts/run-app.sh never stops the services under a program that still uses them. After a
# kill -9 of a run, its program and the services stay up; the next run's program brings that
# window to the front and says so, and the run takes the services over: it stops them when the
# window has gone. A run beside one that is alive (its window hidden) leaves the services to it.
#
#   RunAppSharesServices.sh SOURCE_DIR BUILD_DIR
#
# Runs beside the services that scripts/run-tests.sh started, with ports and data of its own,
# the program headless with a home and runtime folder of its own.
set -euo pipefail
# shellcheck source=ServicesTestEnv.sh
. "$(dirname "$0")/ServicesTestEnv.sh" "$1" "$2" 12000

# A checkout of the scripts whose install and build steps do nothing: the program and the sync
# server are BUILD_DIR's.
checkout=$WORK/checkout
mkdir -p "$checkout"
cp -a "$SOURCE_DIR/scripts" "$checkout/"
for step in install-deps build; do printf '#!/bin/sh\n' >"$checkout/scripts/$step.sh"; done
ln -s "$SOURCE_DIR/node_modules" "$SOURCE_DIR/firestore.rules" "$SOURCE_DIR/deploy" "$checkout/"
export BUILD_DIR QT_QPA_PLATFORM=offscreen HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

runs=() program=""
end_what_is_left() { # the runs and the programs this test started, by PID
  local pid
  for pid in "${runs[@]}"; do program+=" $(program_of "$pid" || true)"; done
  for pid in "${runs[@]}" $program; do kill -KILL "$pid" 2>/dev/null || true; done
}
on_exit() {
  local status=$?
  end_what_is_left
  finish_services_test "$status"
}
trap on_exit EXIT

within() { # SECONDS COMMAND...: COMMAND succeeds within SECONDS
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
start_run() { # NAME: run-app.sh in the background, its output in WORK/NAME.log
  "$checkout/scripts/run-app.sh" >"$WORK/$1.log" 2>&1 &
  runs+=($!)
}
program_of() { pgrep -P "$1" -x corvantis; } # RUN: the PID of the program RUN started
window_up() { compgen -G "$XDG_RUNTIME_DIR/*.socket" >/dev/null; }
running() { kill -0 "$1" 2>/dev/null; }
said() { grep -q "$2" "$WORK/$1.log"; }
services_up() { "$checkout/scripts/services.sh" status "$BUILD_DIR" >/dev/null; }
show() { fail "$1; the runs said: $(tail -n 5 "$WORK"/*.log)"; }

# The first run's parent never reaps it, as a terminal's shell may not at once: killed, it stays
# a zombie, which has ended all the same.
bash -c '"$0" >"$1" 2>&1 & echo $! >"$2"; exec sleep 600' \
  "$checkout/scripts/run-app.sh" "$WORK/first.log" "$WORK/first.pid" &
keeper=$!
runs+=("$keeper")
within 10 test -s "$WORK/first.pid" || show "the first run did not start"
first=$(cat "$WORK/first.pid")
runs+=("$first")
within 120 program_of "$first" >/dev/null || show "the first run started no program"
program=$(program_of "$first")
within 30 window_up || show "the program did not start"
kill -KILL "$first"
within 10 bash -c "grep -q '^State:.Z' /proc/$first/status" || show "the killed first run is not a zombie"
running "$program" || show "the program ended with its run"

start_run second
second=${runs[-1]}
within 60 said second "Corvantis is already running; its window was brought to the front" ||
  show "the second run's program did not say that it handed off"
within 15 bash -c "! kill -0 $second 2>/dev/null || grep -q 'takes over' '$WORK/second.log'" || true
services_up || show "the services were stopped under the running window"
running "$second" || show "the second run ended while the window runs (it did not take the services over)"

# A run beside the second one (the window hidden, say) leaves the services to it.
start_run third
third=${runs[-1]}
within 60 bash -c "! kill -0 $third 2>/dev/null" || show "the third run did not end"
wait "$third" || show "the third run ended with status $?"
said third "already running; its window was brought to the front" || show "the third run said nothing"
services_up || show "the third run stopped the services under the running window"

# The window quits: the run that took the services over stops them, and ends.
kill -TERM "$program"
within 30 bash -c "! kill -0 $second 2>/dev/null" || show "the second run did not end with the window"
wait "$second" || show "the second run ended with status $?"
! services_up || show "the services still run after the last run ended"
echo "the services stayed up under the running window and stopped with the last run"
