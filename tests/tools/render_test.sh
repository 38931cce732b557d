#!/usr/bin/env bash
# `qlt render` as a user runs it: the format each output name and option asks for, read back
# with soxi; usage errors; standard output in pipelines; batches; loops, gain and
# normalization measured on the samples; signals and folders that cannot be written.
# QLT is the tool, MAKE_MODULE the program that writes the example module (a near-silent song
# of 4 s), DEMO the demo song (loud enough to measure levels). Needs sox and python3.
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$MAKE_MODULE" "$dir/song.qlt" || { echo "cannot write the example module"; exit 1; }
cp "$DEMO" "$dir/demo.qlt"
cd "$dir" || exit 1
mkdir out
# The song's frames from the start to its last step; a render adds one second of silence.
song=$("$QLT" events song.qlt | tail -n 1 | cut -d' ' -f3)
one_pass=$((song + 44100))
# Two seconds of the demo from 20 s in: music at a level worth measuring.
slice=(--start 20000 --duration 2)

# samples FILE: the samples of a WAV file (16-bit, 24-bit or float) as numbers, one a line,
# read from its header by python, independently of libsndfile.
cat >samples.py <<'PY'
import struct, sys
def samples(path):
    data = open(path, "rb").read()
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        if kind == b"data":
            code, bits = fmt[0], fmt[5]
            if code == 3:
                return list(struct.unpack("<%df" % (size // 4), body))
            if bits == 16:
                return [v / 32768 for v in struct.unpack("<%dh" % (size // 2), body)]
            return [int.from_bytes(body[i:i + 3], "little", signed=True) / 8388608
                    for i in range(0, size, 3)]
        pos += 8 + size + (size & 1)
PY

# Formats: each output name and option gives a file whose format, read back, is the one asked
# for. Columns: output | options | soxi type | encoding | bits per sample | frames (- : lossy,
# whose encoder may pad).
mp3=yes
"$QLT" render song.qlt -o probe.mp3 --duration 0.1 >/dev/null 2>probe.err || mp3=no
if [ $mp3 = no ]; then
  [ "$(cat probe.err)" = "qlt: probe.mp3: this libsndfile cannot write MP3" ] \
    || fail "an MP3 the library cannot write is named: $(cat probe.err)"
  echo "note: this libsndfile writes no MP3; the MP3 case is skipped"
fi
while IFS='|' read -r output options type encoding bits frames; do
  [ "$type" = mp3 ] && [ $mp3 = no ] && continue
  # shellcheck disable=SC2086
  "$QLT" render song.qlt -o "$output" $options >/dev/null 2>err || { fail "$output $options: $(cat err)"; continue; }
  got="$(soxi -t "$output" 2>/dev/null)|$(soxi -e "$output" 2>/dev/null)|$(soxi -b "$output" 2>/dev/null)"
  got+="|$(soxi -r "$output" 2>/dev/null)|$(soxi -c "$output" 2>/dev/null)"
  [ "$got" = "$type|$encoding|$bits|44100|2" ] || fail "$output $options: $got"
  if [ "$frames" != - ]; then
    [ "$(soxi -s "$output" 2>/dev/null)" = "$frames" ] || fail "$output $options: $(soxi -s "$output") frames"
  fi
done <<CASES
a.wav||wav|Signed Integer PCM|16|$one_pass
b.WAV|--bits 16|wav|Signed Integer PCM|16|$one_pass
c.wav|--bits 24|wav|Signed Integer PCM|24|$one_pass
d.wav|--bits 32f|wav|Floating Point PCM|32|$one_pass
e.wav|--float|wav|Floating Point PCM|32|$one_pass
f.flac||flac|FLAC|16|$one_pass
g.flac|--bits 24|flac|FLAC|24|$one_pass
h.ogg||vorbis|Vorbis|0|$one_pass
i.wav|--format flac|flac|FLAC|16|$one_pass
j.mp3||mp3|MPEG audio (layer I, II or III)|0|-
CASES
# Other rates: the song takes the same time at 48000 Hz (its last step, scaled, within the
# sequencer's rounding of at most a frame a step of the 44100 Hz one), and the silence that
# ends it is one second at that rate too. Opus, which carries no 44100 Hz, is rendered at
# 48000 Hz unless told otherwise.
"$QLT" render song.qlt -o r48.wav --samplerate 48000 >/dev/null 2>err || fail "--samplerate 48000: $(cat err)"
[ "$(soxi -r r48.wav)" = 48000 ] || fail "--samplerate 48000 writes 48000 Hz: $(soxi -r r48.wav)"
steps=$("$QLT" events song.qlt | wc -l)
python3 - "$(soxi -s r48.wav)" "$song" "$steps" <<'PY' || fail "a song at 48000 Hz lasts as long as at 44100 Hz"
import sys
frames, song, steps = map(int, sys.argv[1:])
assert abs((frames - 48000) - song * 48000 / 44100) <= steps, (frames, song, steps)
PY
"$QLT" render demo.qlt -o k.opus --duration 1 >summary 2>err || fail "Opus: $(cat err)"
[ "$(cat summary)" = "k.opus: 48000 frames, 0:01" ] || fail "Opus renders at 48000 Hz: $(cat summary)"
python3 - k.opus <<'PY' || fail "an Ogg Opus stream of two channels at 48000 Hz"
import struct, sys
data = open(sys.argv[1], "rb").read()
head = data.index(b"OpusHead")
channels, rate = data[head + 9], struct.unpack("<I", data[head + 12:head + 16])[0]
assert data[:4] == b"OggS" and (channels, rate) == (2, 48000), (channels, rate)
PY

# Raw: headerless little-endian stereo, the same samples as the WAV of the same size.
for bits in 16 24 32f; do
  "$QLT" render song.qlt -o "raw$bits.raw" --bits $bits --seed 1 >/dev/null || fail "raw --bits $bits"
  "$QLT" render song.qlt -o "raw$bits.wav" --bits $bits --seed 1 >/dev/null || fail "wav --bits $bits"
  python3 - "raw$bits.wav" "raw$bits.raw" <<'PY' || fail "raw --bits $bits holds the WAV's data"
import struct, sys
wav, raw = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
pos = 12
while wav[pos:pos + 4] != b"data":
    pos += 8 + struct.unpack("<I", wav[pos + 4:pos + 8])[0]
size = struct.unpack("<I", wav[pos + 4:pos + 8])[0]
assert raw == wav[pos + 8:pos + 8 + size]
PY
done
[ "$(stat -c %s raw24.raw)" -eq $((one_pass * 6)) ] || fail "raw 24-bit: 6 bytes a frame"

# Usage errors: status 2, the reason, then the hint; nothing written.
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  err=$("$QLT" render $args 2>&1 >/dev/null); status=$?
  [ $status -eq 2 ] || fail "render $args exits 2 (got $status)"
  [ "$err" = "qlt: $message
Run 'qlt render --help' for more." ] || fail "render $args: $err"
done <<CASES
song.qlt -o out/x.xyz|out/x.xyz: .xyz is no sound format qlt writes; end it in .wav, .flac, .ogg, .opus, .mp3 or .raw, or give --format
song.qlt -o out/x|out/x: the name has no extension; end it in .wav, .flac, .ogg, .opus, .mp3 or .raw, or give --format
song.qlt -o out/x.wav --format aiff|--format: aiff not in {wav,flac,ogg,opus,mp3,raw}
song.qlt -o out/x.flac --float|FLAC holds samples of at most 24 bits: --float needs WAV or raw output
song.qlt -o out/x.flac --bits 32f|FLAC holds samples of at most 24 bits: --bits 32f needs WAV or raw output
song.qlt -o out/x.ogg --bits 24|Ogg Vorbis has no sample size to choose: --bits is for WAV, FLAC and raw output
song.qlt -o out/x.wav --float --bits 16|--float means --bits 32f, not --bits 16
song.qlt -o out/x.opus --samplerate 44100|Opus carries 48000 Hz (or 24000, 16000, 12000, 8000), not 44100 Hz: give --samplerate 48000 or none
song.qlt -o out/x.wav --samplerate 22050|--samplerate: 22050 Hz is not a rate qlt renders at: whole hundreds of hertz from 8000 to 96400
song.qlt -o out/x.wav --samplerate 96500|--samplerate: 96500 Hz is not a rate qlt renders at: whole hundreds of hertz from 8000 to 96400
song.qlt|name the output: -o FILE, or -O DIR for one output per input
song.qlt -o out/x.wav -O out|-o and -O exclude each other
song.qlt demo.qlt -o out/x.wav|-o names one output, for one input; give -O DIR for 2 inputs
song.qlt out/../song.qlt -O out|song.qlt and out/../song.qlt would both be written to out/song.wav
- -O out|-O names each output after its input, and standard input has no name to give: use -o for it
song.qlt -o out/x.wav --gain 3 --normalize|--gain and --normalize exclude each other: --normalize sets the level
song.qlt -o out/x.wav --gain 21|--gain: 21 is not between -60 and 20 dB
song.qlt -o out/x.wav --gain -60.5|--gain: -60.5 is not between -60 and 20 dB
song.qlt -o out/x.wav --loops 0|--loops: 0 is not between 1 and 1000000
song.qlt -o out/x.wav --start soon|--start: soon is not a number
song.qlt -o out/x.wav --seed -1|--seed: -1 is not between 0 and 4294967295
CASES
[ -z "$(ls -A out)" ] || fail "usage errors write nothing: $(ls out)"

# Standard output: WAV by default, the same bytes as the file; raw with --format raw, which sox
# reads as a stream.
"$QLT" render song.qlt -o a1.wav --seed 1 >/dev/null
"$QLT" render song.qlt -o - --seed 1 >piped.wav 2>err || fail "render -o - exits 0"
cmp -s a1.wav piped.wav || fail "render -o - writes the WAV file's bytes"
[ "$(cat err)" = "standard output: $one_pass frames, 0:04" ] || fail "the summary goes to stderr: $(cat err)"
"$QLT" render song.qlt -o - --format raw --seed 1 2>/dev/null \
  | sox -t raw -r 44100 -e signed -b 16 -c 2 - viasox.wav 2>/dev/null || fail "raw | sox exits 0"
[ "$(soxi -s viasox.wav 2>/dev/null)" = $one_pass ] || fail "raw | sox: $(soxi -s viasox.wav) frames"
cmp -s raw16.raw <(sox viasox.wav -t raw - 2>/dev/null) || fail "raw | sox keeps every sample"
"$QLT" render song.qlt -o - --seed 1 2>/dev/null | sox -t wav - -t raw viawav.raw 2>/dev/null
cmp -s raw16.raw viawav.raw || fail "WAV | sox keeps every sample"
# A device that fails the write is an error, status 1.
err=$("$QLT" render song.qlt -o /dev/full --duration 0.5 2>&1 >/dev/null); status=$?
[ $status -eq 1 ] && [ "$err" = "qlt: /dev/full: No space left on device" ] || fail "/dev/full: $status $err"

# Batches: one output per input, named after it, in the format asked for (WAV by default); a
# failing input is reported and the others still rendered, with status 1 at the end.
mkdir batch ogg
head -c 100 song.qlt >cut.qlt
cp song.qlt second.song.qlt
out=$("$QLT" render song.qlt cut.qlt second.song.qlt -O batch --duration 0.5 2>err); status=$?
[ $status -eq 1 ] || fail "a batch with a bad input exits 1 (got $status)"
[[ "$(cat err)" == "qlt: cut.qlt: note stream of channel 1 runs past the end of the file"* ]] \
  || fail "the bad input is named: $(cat err)"
[ "$out" = "batch/song.wav: 22050 frames, 0:00
batch/second.song.wav: 22050 frames, 0:00" ] || fail "each output is reported: $out"
[ "$(cd batch && ls | tr '\n' ' ')" = "second.song.wav song.wav " ] || fail "batch outputs: $(ls batch)"
"$QLT" render song.qlt demo.qlt -O ogg/ --format ogg --duration 0.5 >/dev/null 2>&1 || fail "an Ogg batch exits 0"
for name in song demo; do
  [ "$(soxi -t "ogg/$name.ogg" 2>/dev/null)" = vorbis ] || fail "ogg/$name.ogg is Ogg Vorbis"
done
err=$("$QLT" render song.qlt -O missing 2>&1); status=$?
[ $status -eq 1 ] && [ "$err" = "qlt: missing: No such file or directory" ] || fail "a missing -O folder: $err"

# Loops: every pass but the last is the song to its last step and a 2 s fade; the last ends
# as a single render does. With a seed every pass sounds the same.
"$QLT" render song.qlt -o once.wav --float --seed 4 >/dev/null
for n in 1 2 3; do
  "$QLT" render song.qlt -o "loops$n.wav" --loops $n --float --seed 4 >/dev/null || fail "--loops $n exits 0"
  expected=$((n * song + (n - 1) * 88200 + 44100))
  [ "$(soxi -s "loops$n.wav" 2>/dev/null)" = $expected ] || fail "--loops $n: $(soxi -s "loops$n.wav") frames, not $expected"
done
python3 - "$song" <<'PY' || fail "each pass of --loops 3 starts as the song does"
import sys
sys.path.insert(0, ".")
from samples import samples
song, fade = int(sys.argv[1]), 88200
once, loops = samples("once.wav"), samples("loops3.wav")
for start in (0, song + fade, 2 * (song + fade)):
    assert loops[2 * start:2 * (start + song)] == once[:2 * song], start
PY
"$QLT" render song.qlt -o capped.wav --loops 3 --duration 5 >/dev/null
[ "$(soxi -s capped.wav 2>/dev/null)" = 220500 ] || fail "--duration bounds --loops"

# Gain: a factor of 10^(dB/20) on every sample (6.0206 dB doubles); 0 dB touches nothing.
"$QLT" render demo.qlt -o plain.wav "${slice[@]}" --float --seed 2 >/dev/null
"$QLT" render demo.qlt -o zero.wav "${slice[@]}" --float --seed 2 --gain 0 >/dev/null
# (Float WAV headers hold the time of writing: the samples are compared, not the files.)
python3 -c 'import sys; sys.path.insert(0, "."); from samples import samples
assert samples("plain.wav") == samples("zero.wav")' || fail "--gain 0 leaves every sample as it is"
"$QLT" render demo.qlt -o double.wav "${slice[@]}" --float --seed 2 --gain 6.0206 >/dev/null
"$QLT" render demo.qlt -o half.wav "${slice[@]}" --float --seed 2 --gain -6.0206 >/dev/null
python3 - <<'PY' || fail "--gain ±6.0206 dB doubles and halves the samples"
import sys
sys.path.insert(0, ".")
from samples import samples
plain = samples("plain.wav")
assert max(map(abs, plain)) > 0.05, "the slice is music"
for name, factor in (("double.wav", 2.0), ("half.wav", 0.5)):
    got = samples(name)
    assert len(got) == len(plain)
    worst = max(abs(g - factor * p) for g, p in zip(got, plain))
    assert worst <= 1e-5 * max(map(abs, plain)), (name, worst)
PY

# Normalize: the peak at −1 dBFS, from two passes that sound the same even without --seed;
# a silent song is left as it is, with a note.
"$QLT" render demo.qlt -o norm.wav "${slice[@]}" --float --normalize >/dev/null || fail "--normalize exits 0"
"$QLT" render demo.qlt -o norm16.wav "${slice[@]}" --normalize >/dev/null || fail "--normalize 16-bit exits 0"
"$QLT" render demo.qlt -o normseed.wav "${slice[@]}" --float --normalize --seed 2 >/dev/null
python3 - <<'PY' || fail "--normalize brings the peak to -1 dBFS"
import math, sys
sys.path.insert(0, ".")
from samples import samples
target = 10 ** (-1 / 20)
peak = max(map(abs, samples("norm.wav")))
assert abs(peak - target) <= 1e-6, peak  # the second pass is the first, scaled
peak16 = max(map(abs, samples("norm16.wav")))
assert abs(peak16 - target) <= 1 / 32768, peak16
plain, norm = samples("plain.wav"), samples("normseed.wav")
scale = target / max(map(abs, plain))
assert max(abs(n - scale * p) for n, p in zip(norm, plain)) <= 1e-6, "the same sound, scaled"
PY
err=$("$QLT" render song.qlt -o silent.wav --normalize --seed 1 2>&1 >/dev/null) || fail "--normalize of a silent song exits 0"
[ "$err" = "qlt: song.qlt: note: the song is silent; --normalize leaves it as it is" ] || fail "silent song: $err"
cmp -s silent.wav a1.wav || fail "a silent song is left as it is"

# Signals: SIGHUP, SIGINT and SIGTERM end a render with 128 + the signal, leaving no temporary
# file and no output. The render (a day of the demo) runs until the signal comes.
mkdir sig
for signal in HUP INT TERM; do
  set -m  # a job of its own: without job control the shell would start it with SIGINT ignored
  "$QLT" render demo.qlt -o sig/long.wav --duration 86400 >/dev/null 2>sig.err &
  pid=$!
  set +m
  for _ in $(seq 100); do
    [ -n "$(ls sig)" ] && break
    sleep 0.1
  done
  kill -s $signal $pid
  wait $pid
  status=$?
  [ $status -eq $((128 + $(kill -l $signal))) ] || fail "SIG$signal: status $status"
  [ "$(cat sig.err)" = "qlt: sig/long.wav: interrupted, nothing written" ] || fail "SIG$signal: $(cat sig.err)"
  [ -z "$(ls -A sig)" ] || fail "SIG$signal leaves nothing behind: $(ls sig)"
done

# A folder that cannot be written fails before any work: the output is named before the
# input is even read. Root writes anywhere but on a read-only file system, so a read-only bind
# mount of our own stands in, where the system lets us make one; a file in place of a folder
# is refused for everyone.
mkdir locked
printf x >notdir
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  err=$("$QLT" render $args 2>&1); status=$?
  [ $status -eq 1 ] && [ "$err" = "$message" ] || fail "render $args: $status $err"
done <<CASES
missing.qlt -o notdir/x.wav|qlt: notdir/x.wav: Not a directory
missing.qlt -o nofolder/x.wav|qlt: nofolder/x.wav: No such file or directory
song.qlt -O notdir|qlt: notdir: Not a directory
CASES
locked_check() {  # runs the checks with `locked` not writable; $1 is the reason expected
  err=$("$QLT" render missing.qlt -o locked/x.wav 2>&1); status=$?
  [ $status -eq 1 ] && [ "$err" = "qlt: locked/x.wav: $1" ] || fail "an unwritable folder: $status $err"
  err=$("$QLT" render song.qlt demo.qlt -O locked 2>&1); status=$?
  [ $status -eq 1 ] && [ "$err" = "qlt: locked: $1" ] || fail "an unwritable -O folder: $status $err"
}
if [ "$(id -u)" != 0 ]; then
  chmod 555 locked
  locked_check "Permission denied"
  chmod 755 locked
elif unshare -m true 2>/dev/null; then
  export -f locked_check fail
  export QLT
  unshare -m bash -c 'mount --bind locked locked && mount -o remount,bind,ro locked || exit 3
    failures=0; locked_check "Read-only file system"; exit $failures'
  case $? in
    0) ;;
    3) echo "note: no read-only bind mount here; the unwritable-folder case is skipped" ;;
    *) fail "an unwritable folder fails before the render" ;;
  esac
else
  echo "note: root without a mount namespace; the unwritable-folder case is skipped"
fi

[ $failures -eq 0 ] && echo "qlt render checks passed"
[ $failures -eq 0 ]
