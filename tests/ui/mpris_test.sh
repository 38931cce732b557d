#!/usr/bin/env bash
# Drives the player through the desktop's media-control interface on a private session bus, as
# a media key or a desktop applet would, and checks what it answers and announces.
# PLAYER is qlt-player, QLT the tool, MAKE_MODULE the program that writes the example module,
# DEMO the demo song. Exits 77 (skipped) when dbus-run-session is missing.
set -u
if [ -z "${INNER:-}" ]; then
  command -v dbus-run-session >/dev/null && command -v gdbus >/dev/null || {
    echo "dbus-run-session or gdbus missing: skipped"
    exit 77
  }
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  mkdir -m 700 "$dir/runtime"
  export XDG_RUNTIME_DIR="$dir/runtime" QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
  "$MAKE_MODULE" "$dir/short.qlt" || { echo "cannot write the example module"; exit 1; }
  # A name with a space, so the URI carries an escape.
  cp "$DEMO" "$dir/first song.qlt" || exit 1

  # With no session bus at all the player plays as before and says nothing about it.
  DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" "$PLAYER" "$dir/short.qlt" 2>"$dir/err" &
  pid=$!
  sleep 1
  status=0
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: the player ends without a session bus"; status=1; }
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if grep -q 'qlt-player:' "$dir/err"; then
    echo "FAIL: the player complains without a session bus: $(cat "$dir/err")"
    status=1
  fi

  DIR="$dir" INNER=1 dbus-run-session -- bash "$0" 2> >(grep -v 'fd limit' >&2) || status=1
  exit $status
fi

# Inside the private session bus.
dir=$DIR
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
call() {
  gdbus call --session --dest org.mpris.MediaPlayer2.qlt --object-path /org/mpris/MediaPlayer2 \
    --method "$@"
}
get() { call org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1"; }
# A property's value alone, e.g. 'Playing' or int64 1000.
value() { get "$1" | sed -e 's/^(<//' -e 's/>,)$//'; }
# The position in whole seconds.
seconds() { value Position | sed -e 's/^int64 //' | awk '{ print int($1 / 1000000) }'; }
expect() {  # what, expected, actual
  [ "$2" = "$3" ] || fail "$1: expected $2, got $3"
}
expect_between() {  # what, low, high, actual (all integers)
  [ "$4" -ge "$2" ] && [ "$4" -le "$3" ] || fail "$1: expected $2…$3, got $4"
}

"$PLAYER" "$dir/first song.qlt" 2>"$dir/player-err" &
player=$!
for _ in $(seq 100); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.mpris.MediaPlayer2.qlt 2>/dev/null |
    grep -q true && break
  sleep 0.1
done
gdbus monitor --session --dest org.mpris.MediaPlayer2.qlt >"$dir/signals" &
monitor=$!
sleep 0.3

root=$(call org.freedesktop.DBus.Properties.GetAll org.mpris.MediaPlayer2)
for pair in "'Identity': <'qlt player'>" "'DesktopEntry': <'qlt-player'>" "'CanQuit': <true>" \
            "'HasTrackList': <false>" "'SupportedUriSchemes': <\['file'\]>" \
            "'SupportedMimeTypes': <\['application/x-qlt-module'\]>"; do
  grep -q "$pair" <<<"$root" || fail "root interface lacks $pair: $root"
done

# The module given on the command line plays; its title is the file name and its length the
# one the tool measures.
expect "status at start" "'Playing'" "$(value PlaybackStatus)"
metadata=$(value Metadata)
grep -q "'xesam:title': <'first song.qlt'>" <<<"$metadata" || fail "title: $metadata"
length_ms=$("$QLT" info --json "$dir/first song.qlt" |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["lengthMs"])')
grep -q "'mpris:length': <int64 ${length_ms}000>" <<<"$metadata" || fail "length: $metadata"
first_track=$(grep -o "objectpath '[^']*'" <<<"$metadata")
[ -n "$first_track" ] || fail "no track id: $metadata"
track=$(sed -e "s/objectpath '//" -e "s/'$//" <<<"$first_track")
for property in CanPlay CanPause CanSeek CanControl; do
  expect "$property" "true" "$(value $property)"
done
expect "CanGoNext" "false" "$(value CanGoNext)"

# Pause holds the position; play and play-pause go on.
call org.mpris.MediaPlayer2.Player.Pause >/dev/null
expect "after Pause" "'Paused'" "$(value PlaybackStatus)"
held=$(value Position)
sleep 0.4
expect "position while paused" "$held" "$(value Position)"
call org.mpris.MediaPlayer2.Player.Play >/dev/null
expect "after Play" "'Playing'" "$(value PlaybackStatus)"
call org.mpris.MediaPlayer2.Player.PlayPause >/dev/null
expect "after PlayPause while playing" "'Paused'" "$(value PlaybackStatus)"
call org.mpris.MediaPlayer2.Player.PlayPause >/dev/null
expect "after PlayPause while paused" "'Playing'" "$(value PlaybackStatus)"

# Positions, in microseconds, land on the seek bar's whole seconds (the module resumes at its
# last step before that, so a little earlier): to 30 s, on by 10 s, back before the start; a
# stale track id and a place past the end are ignored.
call org.mpris.MediaPlayer2.Player.SetPosition "$track" 30000000 >/dev/null
expect_between "position after SetPosition 30 s" 29 32 "$(seconds)"
call org.mpris.MediaPlayer2.Player.Seek 10000000 >/dev/null
expect_between "position after Seek +10 s" 39 42 "$(seconds)"
call org.mpris.MediaPlayer2.Player.SetPosition /org/qlt/track/none 5000000 >/dev/null
expect_between "position after SetPosition on another track" 39 45 "$(seconds)"
call org.mpris.MediaPlayer2.Player.SetPosition "$track" $(((length_ms + 1000) * 1000)) >/dev/null
expect_between "position after SetPosition past the end" 39 45 "$(seconds)"
call org.mpris.MediaPlayer2.Player.Seek -- -100000000 >/dev/null
expect_between "position after Seek -100 s" 0 3 "$(seconds)"
seeked=$(grep -o 'Seeked (int64 [0-9]*' "$dir/signals" | head -1 |
  awk '{ print int($3 / 1000000) }')
expect_between "first Seeked signal, s" 29 32 "${seeked:--1}"

# The volume is the volume bar's, in hundredths.
call org.freedesktop.DBus.Properties.Set org.mpris.MediaPlayer2.Player Volume '<0.25>' >/dev/null
expect "volume" "0.25" "$(value Volume)"
call org.freedesktop.DBus.Properties.Set org.mpris.MediaPlayer2.Player Volume '<1.5>' >/dev/null
expect "volume above 1" "1.0" "$(value Volume)"

# Stop, and play the same module again from its start.
call org.mpris.MediaPlayer2.Player.Stop >/dev/null
expect "after Stop" "'Stopped'" "$(value PlaybackStatus)"
expect "position after Stop" "int64 0" "$(value Position)"
call org.mpris.MediaPlayer2.Player.Play >/dev/null
expect "after Play when stopped" "'Playing'" "$(value PlaybackStatus)"
expect_between "position after Play when stopped" 0 3 "$(seconds)"

# Opening another file: a new title, length and track; other schemes change nothing.
call org.mpris.MediaPlayer2.Player.OpenUri "file://$dir/short.qlt" >/dev/null
metadata=$(value Metadata)
grep -q "'xesam:title': <'short.qlt'>" <<<"$metadata" || fail "title after OpenUri: $metadata"
grep -q "'mpris:length': <int64 4000000>" <<<"$metadata" || fail "length after OpenUri: $metadata"
grep -q "$first_track" <<<"$metadata" && fail "the new file has the old track id: $metadata"
expect "after OpenUri" "'Playing'" "$(value PlaybackStatus)"
call org.mpris.MediaPlayer2.Player.OpenUri "file://${dir// /%20}/first%20song.qlt" >/dev/null
grep -q "'xesam:title': <'first song.qlt'>" <<<"$(value Metadata)" || fail "escaped URI"
call org.mpris.MediaPlayer2.Player.OpenUri "http://example.invalid/short.qlt" >/dev/null
grep -q "'xesam:title': <'first song.qlt'>" <<<"$(value Metadata)" || fail "http URI opened"

# Every change above was announced.
sleep 0.5
for change in "'PlaybackStatus': <'Paused'>" "'PlaybackStatus': <'Stopped'>" \
              "'PlaybackStatus': <'Playing'>" "'Volume': <0.25>" "'xesam:title': <'short.qlt'>"; do
  grep "PropertiesChanged ('org.mpris.MediaPlayer2.Player'" "$dir/signals" | grep -q "$change" ||
    fail "no PropertiesChanged with $change"
done

# A second player answers under a name of its own, with its process id.
"$PLAYER" 2>"$dir/second-err" &
second=$!
second_name=org.mpris.MediaPlayer2.qlt.instance$second
for _ in $(seq 100); do
  gdbus call --session --dest "$second_name" --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2 Identity \
    >"$dir/second-identity" 2>/dev/null && break
  sleep 0.1
done
expect "second player's identity" "(<'qlt player'>,)" "$(cat "$dir/second-identity")"
gdbus call --session --dest "$second_name" --object-path /org/mpris/MediaPlayer2 \
  --method org.mpris.MediaPlayer2.Quit >/dev/null
for _ in $(seq 50); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$second" 2>/dev/null && fail "the second player runs on after Quit"
wait "$second"
expect "title of the first player after the second" "'first song.qlt'" \
  "$(value Metadata | grep -o "'xesam:title': <'[^']*'>" | sed -e "s/.*<//" -e "s/>//")"

# Quit ends the player at once with status 0.
call org.mpris.MediaPlayer2.Quit >/dev/null
for _ in $(seq 50); do kill -0 "$player" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$player" 2>/dev/null; then
  fail "the player runs on after Quit"
  kill -KILL "$player"
fi
wait "$player"
expect "exit status after Quit" 0 $?
kill "$monitor" 2>/dev/null
wait "$monitor" 2>/dev/null
if grep -q 'qlt-player:' "$dir/player-err"; then fail "stderr: $(cat "$dir/player-err")"; fi

[ $failures -eq 0 ] && echo "all media-control checks passed"
exit $((failures > 0))
