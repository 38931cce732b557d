#!/usr/bin/env bash
# `qlt play` as a user runs it: a list of songs, its options, its errors, and its keys and
# display through a pseudo-terminal. Needs no sound card: SDL's disk driver writes what the
# card would play to a file, its dummy driver plays into nothing at about real time.
# QLT is the tool, MAKE_MODULE the program that writes the example module (4 s, silent).
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$MAKE_MODULE" "$dir/song.qlt" || { echo "cannot write the example module"; exit 1; }
cp "$dir/song.qlt" "$dir/other.qlt"

# play_disk ARGS...: plays through the disk driver as fast as it goes, without a terminal.
play_disk() {
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/card.raw" SDL_DISKAUDIODELAY=0 "$QLT" play "$@"
}

# A list: every song plays; one that fails says so in one line and the list goes on, and the
# status is 1 at the end. Without a terminal nothing goes to standard output.
while IFS='|' read -r args status errors; do
  # shellcheck disable=SC2086
  out=$(cd "$dir" && play_disk $args --tail 0.1 2>"$dir/err" </dev/null); got=$?
  err=$(grep -v '^CRITICAL' "$dir/err")
  [ "$got" -eq "$status" ] || fail "play $args exits $status (got $got): $err"
  [ -z "$out" ] || fail "play $args without a terminal prints nothing: $out"
  [ "$err" = "$(printf '%b' "$errors")" ] || fail "play $args says: $err"
done <<'EOF'
song.qlt other.qlt --start 3900|0|
song.qlt missing.qlt . other.qlt --start 3900|1|qlt: missing.qlt: No such file or directory\nqlt: .: is a directory
song.qlt --start 4001|1|qlt: song.qlt: --start 4001 ms lies past the song's end at 4000 ms
missing.qlt song.qlt --start 4001|1|qlt: missing.qlt: No such file or directory\nqlt: song.qlt: --start 4001 ms lies past the song's end at 4000 ms
EOF

# Standard input is one of the list's songs.
play_disk - "$dir/other.qlt" --start 3900 --tail 0.1 <"$dir/song.qlt" 2>/dev/null \
  || fail "play - other.qlt plays the module from standard input, then the file"

# Without a sound device the list stops at once: one line, status 1.
err=$(SDL_AUDIODRIVER=nosuchdriver "$QLT" play "$dir/song.qlt" "$dir/other.qlt" 2>&1 </dev/null)
status=$?
[ $status -eq 1 ] || fail "play without a sound device exits 1 (got $status)"
[ "$(grep -c 'cannot open the sound device' <<<"$err")" -eq 1 ] \
  || fail "play without a sound device says so once: $err"

# Options out of range are usage errors: one line naming the option, one pointing at help.
for args in "--volume 101" "--volume -1" "--gain 20.5" "--gain -61" "--gain nan" "--start -1" \
            "--start 1.5"; do
  # shellcheck disable=SC2086
  err=$(SDL_AUDIODRIVER=nosuchdriver "$QLT" play "$dir/song.qlt" $args 2>&1 </dev/null)
  status=$?
  [ $status -eq 2 ] || fail "play $args exits 2 (got $status)"
  [ "$(wc -l <<<"$err")" -eq 2 ] && [ "$(tail -n 1 <<<"$err")" = "Run 'qlt play --help' for more." ] \
    || fail "play $args prints the usage error and the hint: $err"
done

# --gain multiplies what reaches the card: -60 dB divides the demo's levels by 1000 (the
# 99.9th percentile of the 16-bit samples' magnitude, which the disk driver's rare torn
# writes cannot move). --volume 0 silences it.
percentile() {
  python3 - "$dir/card.raw" <<'PY'
import array, sys
samples = array.array("h")
data = open(sys.argv[1], "rb").read()
samples.frombytes(data[:len(data) // 2 * 2])
# The card plays silence before the song and after it, for as long as the driver runs: only
# the sound is measured, every 5th sample of it.
levels = sorted(abs(s) for s in samples[::5] if s)
print(levels[len(levels) * 999 // 1000] if levels else 0)
PY
}
play_disk --start 98000 --tail 0.2 </dev/null 2>/dev/null || fail "the demo plays"
loud=$(percentile)
play_disk --start 98000 --tail 0.2 --gain -60 </dev/null 2>/dev/null || fail "the demo plays at -60 dB"
quiet=$(percentile)
[ "$loud" -ge 2000 ] || fail "the demo's end is loud enough to measure: $loud"
[ $((quiet * 1000)) -ge $((loud - 3000)) ] && [ $((quiet * 1000)) -le $((loud + 3000)) ] \
  || fail "--gain -60 divides the level by 1000: $loud then $quiet"
play_disk --start 98000 --tail 0.2 --volume 0 </dev/null 2>/dev/null || fail "the demo plays at volume 0"
[ "$(percentile)" -eq 0 ] || fail "--volume 0 is silent"

# The keys and the display, through a pseudo-terminal 80 columns wide. Each step types a key
# once the display shows what the previous one should have brought.
SDL_AUDIODRIVER=dummy python3 - "$QLT" "$dir/song.qlt" "$dir/other.qlt" <<'PY' || fail "keys"
import os, pty, re, select, struct, sys, fcntl, termios, time

qlt, first, second = sys.argv[1:4]
pid, fd = pty.fork()
if pid == 0:
    os.execv(qlt, [qlt, "play", first, second, "--loop", "--volume", "50"])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
seen = b""

def wait_for(pattern, what):
    global seen
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if select.select([fd], [], [], 0.2)[0]:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            seen += chunk
            tail = seen[-4000:]
            if re.search(pattern, tail):
                seen = b""
                return
    sys.exit(f"no {what}: {seen[-600:]!r}")

def lines_fit():
    for line in re.split(rb"\r|\n|\x1b\[\d*[A-Z]", seen):
        if len(line) > 80:
            sys.exit(f"a line is {len(line)} long: {line!r}")

wait_for(rb"> 1/2 song\.qlt", "first song")
wait_for(rb"vol 50% loop", "volume and loop")
lines_fit()
os.write(fd, b"+")
wait_for(rb"vol 60%", "volume up")
os.write(fd, b"--")
wait_for(rb"vol 40%", "volume down")
os.write(fd, b" ")
wait_for(rb"\|\| 1/2 song\.qlt", "pause")
os.write(fd, b" ")
wait_for(rb"> 1/2 song\.qlt", "resume")
os.write(fd, b"n")
wait_for(rb"> 2/2 other\.qlt", "next song")
wait_for(rb"vol 40%", "the volume kept across songs")
os.write(fd, b"p")
wait_for(rb"> 1/2 song\.qlt", "previous song")
os.write(fd, b"q")
_, status = os.waitpid(pid, 0)
if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
    sys.exit(f"q ends play with status 0, got {status}")
PY

[ "$failures" -eq 0 ]
