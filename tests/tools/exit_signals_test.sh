#!/bin/bash
# SIGTERM and SIGINT end `qlt play` and qlt-player within 2 s, SIGHUP (the terminal closed)
# ends `qlt play` likewise, each after closing its audio
# output, and the process dies of the signal, so that the shell sees status 128 + its number.
# Needs no display and no sound card: SDL's dummy audio driver and Qt's offscreen platform.
# QLT and PLAYER are the programs, MAKE_MODULE the program that writes the example module.
set -u
export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$MAKE_MODULE" "$dir/song.qlt" || { echo "cannot write the example module"; exit 1; }

startup_s=1.5  # the program has started and is playing by then
patience_tenths=20  # 2 s, in tenths of a second
failures=0

# check SIGNAL COMMAND...: starts the command, sends the signal, checks how and when it ended.
check() {
  local signal=$1
  shift
  local what="$* ($signal)"
  # A job of its own: a shell without job control would start it with SIGINT ignored.
  set -m
  "$@" >"$dir/out" 2>"$dir/err" &
  local pid=$!
  set +m
  sleep "$startup_s"
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "FAIL $what: ended by itself with status $? before the signal"
    cat "$dir/err"
    failures=$((failures + 1))
    return
  fi
  kill -s "$signal" "$pid"
  local tenths=0
  while kill -0 "$pid" 2>/dev/null && [ "$tenths" -lt "$patience_tenths" ]; do
    sleep 0.1
    tenths=$((tenths + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL $what: still running 2 s after the signal"
    kill -s KILL "$pid"
    wait "$pid"
    failures=$((failures + 1))
    return
  fi
  wait "$pid"
  local status=$?
  local expected=$((128 + $(kill -l "$signal")))
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL $what: status $status, expected $expected"
    cat "$dir/err"
    failures=$((failures + 1))
    return
  fi
  echo "ok   $what: status $status"
}

for signal in TERM INT; do
  check "$signal" "$QLT" play                  # the built-in demo
  check "$signal" "$QLT" play "$dir/song.qlt"
  check "$signal" "$PLAYER" "$dir/song.qlt"
done
check HUP "$QLT" play "$dir/song.qlt" "$dir/song.qlt"
[ "$failures" -eq 0 ]
