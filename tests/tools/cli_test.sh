#!/usr/bin/env bash
# Runs the qlt tool as a user would and checks its output, errors and exit statuses.
# QLT is the tool, MAKE_MODULE the program that writes the example module.
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
words_of() {  # the words of a case, with the fixtures' paths in place of their names
  words=()
  for word in $1; do
    case $word in
      SONG) words+=("$dir/song.qlt") ;;
      LONG) words+=("$dir/long.qlt") ;;
      BANKED) words+=("$dir/banked.qlt") ;;
      JSON) words+=("$dir/song.json") ;;
      MIDI) words+=("$dir/song.mid") ;;
      BANK) words+=("$dir/bank.json") ;;
      *) words+=("$word") ;;
    esac
  done
}

"$MAKE_MODULE" "$dir/song.qlt" || { echo "cannot write the example module"; exit 1; }

# info: text and JSON.
out=$("$QLT" info "$dir/song.qlt") || fail "info exits 0"
grep -q '^length *0:04.000 (4000 ms)$' <<<"$out" || fail "info shows the length: $out"
grep -q '^tempo events *2$' <<<"$out" || fail "info shows the tempo events"
json=$("$QLT" info --json "$dir/song.qlt") || fail "info --json exits 0"
# The example module: 500000 then 400000 µs a quarter note (120 and 150 BPM), in 4/4; channel 1
# plays 16 notes on program 1, channel 2 four on program 2, channel 16 one on program 0; no
# bank, so no program has a patch.
python3 - "$json" "$(stat -c %s "$dir/song.qlt")" <<'PY' || fail "info --json keys and values"
import json, sys
d = json.loads(sys.argv[1])
assert list(d) == ["timeDivision", "lastTick", "tempoEvents", "lengthMs", "globalsSize",
                   "patchBankSize", "speechSize", "speechTexts", "channels",
                   "fileSize", "tempoBpm", "tempoMinBpm", "tempoMaxBpm", "timeSignature",
                   "timeSignatures", "channelsUsed", "noteOns", "texts"], list(d)
assert (d["timeDivision"], d["lastTick"], d["tempoEvents"], d["lengthMs"]) == (96, 768, 2, 4000)
assert d["speechTexts"] == 1 and d["globalsSize"] == 22
assert len(d["channels"]) == 16
c = d["channels"][0]
assert list(c) == ["notes", "programs", "pitchBends", "controllers", "noteOns", "patches"], list(c)
assert (c["notes"], c["programs"], c["pitchBends"]) == (32, 1, 0), c
assert c["controllers"] == [0, 0, 0, 0, 0, 0, 1], c
assert d["fileSize"] == int(sys.argv[2]), d["fileSize"]
assert (d["tempoBpm"], d["tempoMinBpm"], d["tempoMaxBpm"]) == (120, 120, 150), d
assert (d["timeSignature"], d["timeSignatures"]) == ("4/4", ["4/4"]), d
assert (d["channelsUsed"], d["noteOns"]) == (3, 21), d
assert d["texts"] == ["hel3lou wer2ld"], d["texts"]
played = {n + 1: ([p["program"] for p in ch["patches"]], ch["noteOns"])
          for n, ch in enumerate(d["channels"]) if ch["patches"]}
assert played == {1: ([1], 16), 2: ([2], 4), 16: ([0], 1)}, played
assert all(p["patch"] is None for ch in d["channels"] for p in ch["patches"])
PY
grep -q "^file size *$(stat -c %s "$dir/song.qlt") bytes$" <<<"$out" || fail "info shows the file size"
grep -q '^tempo *120 BPM at the start, 120-150 BPM in all$' <<<"$out" || fail "info shows the tempo"
grep -q '^time signature 4/4$' <<<"$out" || fail "info shows the time signature"
grep -q '^ *16 *0  none: the bank holds no patch for this program$' <<<"$out" \
  || fail "info shows channel 16's program"
grep -A1 '^speech texts$' <<<"$out" | grep -q '^ *0  hel3lou wer2ld$' || fail "info shows the text"

# A module with a bank, made from its JSON form: its patches are told by their oscillators,
# filters and voices; a tempo from 100 to 200 BPM (600000 and 300000 µs), two time signatures.
# Its last step, at tick 144, comes after 96 ticks at 0.6 s and 48 at 0.15 s: 0.75 s.
cat >"$dir/banked.json" <<'JSON'
{"timeDivision": 96, "lastTick": 192,
 "tempo": [{"tick": 0, "tempo": 600000, "signature": [3, 4, 24]},
           {"tick": 96, "tempo": 300000, "signature": [6, 8, 24]}],
 "channels": [{"channel": 0, "notes": [[0, 60, 100], [48, 60, 0], [96, 62, 100], [144, 62, 0]],
               "programs": [[0, 1], [96, 0]]}],
 "bank": {"patches": [{"polyphony": 1, "parameters": {"osc3Wave": 3}},
                      {"polyphony": 4, "parameters": {"osc1Wave": 1, "osc2Wave": 2,
                                                      "filter1Mode": 1, "filter2Mode": 7}}],
          "programs": [0, 1]},
 "texts": ["ah", "!iy_"]}
JSON
"$QLT" build "$dir/banked.json" -o "$dir/banked.qlt" || fail "build of the banked module"
out=$("$QLT" info "$dir/banked.qlt") || fail "info of the banked module exits 0"
grep -q '^tempo *100 BPM at the start, 100-200 BPM in all$' <<<"$out" || fail "banked tempo: $out"
grep -q '^time signature 3/4, then 6/8$' <<<"$out" || fail "banked signatures: $out"
grep -q '^ *1 *1  tri-saw + pulse, low-pass, ladder high-pass, 4 voices$' <<<"$out" \
  || fail "banked program 1's patch: $out"
grep -q '^ *1 *0  sine, 1 voice$' <<<"$out" || fail "banked program 0's patch: $out"
"$QLT" info --json "$dir/banked.qlt" | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert (d["tempoBpm"], d["tempoMinBpm"], d["tempoMaxBpm"]) == (100, 100, 200), d
assert (d["timeSignature"], d["timeSignatures"]) == ("3/4", ["3/4", "6/8"]), d
assert d["channels"][0]["patches"] == [
    {"program": 1, "patch": {"polyphony": 4, "oscillators": ["tri-saw", "pulse"],
                             "filters": ["low-pass", "ladder high-pass"]}},
    {"program": 0, "patch": {"polyphony": 1, "oscillators": ["sine"], "filters": []}}], d
assert d["texts"] == ["ah", "!iy_"], d["texts"]
' || fail "info --json of the banked module"

# Several files: a table of one row each within 80 columns, or JSON lines; a file that fails
# is named on stderr, the others are still shown, and the status is 1.
long="$dir/$(printf 'x%.0s' {1..150})-tail.qlt"
cp "$dir/song.qlt" "$long"
size=$(stat -c %s "$dir/song.qlt")
out=$("$QLT" info "$dir/song.qlt" "$dir/missing.qlt" "$long" "$dir/banked.qlt" 2>"$dir/info.err"); status=$?
[ $status -eq 1 ] || fail "info of several files with a bad one exits 1 (got $status)"
[ "$(cat "$dir/info.err")" = "qlt: $dir/missing.qlt: No such file or directory" ] \
  || fail "info of several files names the bad one: $(cat "$dir/info.err")"
[ "$(wc -l <<<"$out")" -eq 4 ] || fail "a header and three rows: $out"
python3 -c 'import sys; assert all(len(l) <= 80 for l in sys.stdin.read().splitlines())' <<<"$out" \
  || fail "the table fits 80 columns: $out"
read -r -a header <<<"$(head -n 1 <<<"$out")"
[ "${header[*]}" = "length ch notes bpm sig bytes file" ] || fail "table header: ${header[*]}"
while IFS='|' read -r row expected; do
  read -r -a fields <<<"$(sed -n "${row}p" <<<"$out")"
  [ "${fields[*]}" = "$expected" ] || fail "table row $row: ${fields[*]}"
done <<CASES
2|0:04.000 3 21 120-150 4/4 $size $dir/song.qlt
4|0:00.750 1 2 100-200 3/4 $(stat -c %s "$dir/banked.qlt") $dir/banked.qlt
CASES
row=$(sed -n 3p <<<"$out")
[[ "$row" == *"0:04.000"*"…"*"xxx-tail.qlt" ]] || fail "a long name keeps its end: $row"
lines=$("$QLT" info --json "$dir/song.qlt" "$dir/missing.qlt" - <"$dir/banked.qlt" 2>/dev/null); status=$?
[ $status -eq 1 ] || fail "info --json of several files with a bad one exits 1"
python3 - "$lines" "$json" "$dir/song.qlt" <<'PY' || fail "info --json of several files: one object a line"
import json, sys
lines = sys.argv[1].split("\n")
assert len(lines) == 2, lines
first, second = json.loads(lines[0]), json.loads(lines[1])
assert first == dict(file=sys.argv[3], **json.loads(sys.argv[2])), first
assert list(first)[0] == "file" and list(first)[1:] == list(json.loads(sys.argv[2]))
assert second["file"] == "standard input" and second["tempoMaxBpm"] == 200, second
PY
rm -f "$long"

# events: text and JSON agree.
events=$("$QLT" events "$dir/song.qlt") || fail "events exits 0"
first=$(head -n 1 <<<"$events")
[ "$first" = "0 0 0 C0 01 B0 07 64 90 3C 64 C1 02 91 24 5A 9F 3C 50 FD" ] || fail "first step: $first"
grep -q '^1 40 9187 90 3C 00 FD$' <<<"$events" || fail "second step at frame 9187"
ejson=$("$QLT" events --json "$dir/song.qlt") || fail "events --json exits 0"
python3 - "$ejson" "$events" <<'PY' || fail "events --json matches the text"
import json, sys
steps = json.loads(sys.argv[1])
lines = sys.argv[2].splitlines()
assert len(steps) == len(lines)
for s, line in zip(steps, lines):
    assert list(s) == ["step", "tick", "frame", "bytes"]
    assert f'{s["step"]} {s["tick"]} {s["frame"]} {s["bytes"]}' == line, (s, line)
PY

# Bad input: one line on stderr naming the file, status 1.
expect_error() {  # file, expected text in the message
  local err status
  err=$("$QLT" info "$1" 2>&1 >/dev/null); status=$?
  [ $status -eq 1 ] || fail "info $1 exits 1 (got $status)"
  [ "$(wc -l <<<"$err")" -eq 1 ] || fail "info $1 prints one line: $err"
  [[ "$err" == "qlt: $1: "*"$2"* ]] || fail "info $1 says '$2': $err"
}
head -c 100 "$dir/song.qlt" >"$dir/cut.qlt"
: >"$dir/empty.qlt"
expect_error "$dir/missing.qlt" "No such file or directory"
expect_error "$dir" "is a directory"
expect_error "$dir/empty.qlt" "the file is empty"
expect_error "$dir/cut.qlt" "note stream of channel 1 runs past the end of the file"
"$QLT" events "$dir/cut.qlt" >/dev/null 2>&1; [ $? -eq 1 ] || fail "events of a bad file exits 1"

# render: exactly the song, then one second of silence; or the duration asked for.
frames_of() {  # frames of a WAV or FLAC file, read from its header
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
if data[:4] == b"fLaC":
    info = data[8:8 + 34]
    total = int.from_bytes(info[13:18], "big") & ((1 << 36) - 1)
    print(total)
else:
    pos, channels, width, frames = 12, 0, 0, 0
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if kind == b"fmt ":
            channels, width = struct.unpack("<H", data[pos + 10:pos + 12])[0], \
                struct.unpack("<H", data[pos + 22:pos + 24])[0] // 8
        if kind == b"data":
            frames = size // (channels * width)
        pos += 8 + size + (size & 1)
    print(frames)
PY
}
song_frames=$(tail -n 1 <<<"$events" | cut -d' ' -f3)
"$QLT" render "$dir/song.qlt" -o "$dir/song.wav" >/dev/null || fail "render exits 0"
[ "$(frames_of "$dir/song.wav")" = $((song_frames + 44100)) ] || fail "render: song + 1 s: $(frames_of "$dir/song.wav")"
"$QLT" render "$dir/song.qlt" -o "$dir/tail.wav" --tail 0.5 >/dev/null || fail "render --tail exits 0"
[ "$(frames_of "$dir/tail.wav")" = $((song_frames + 22050)) ] || fail "render --tail 0.5"
"$QLT" render "$dir/song.qlt" -o "$dir/part.flac" --start 1000 --duration 2.5 >/dev/null || fail "render flac exits 0"
[ "$(head -c 4 "$dir/part.flac")" = "fLaC" ] || fail "render writes FLAC for .flac"
[ "$(frames_of "$dir/part.flac")" = 110250 ] || fail "render --duration 2.5: $(frames_of "$dir/part.flac")"
"$QLT" render "$dir/song.qlt" -o "$dir/float.wav" --float --duration 1 >/dev/null || fail "render --float exits 0"
python3 -c "import sys; d=open(sys.argv[1],'rb').read(); assert d[20:22]==b'\x03\x00', d[20:22]" "$dir/float.wav" \
  || fail "render --float writes IEEE float"
"$QLT" render "$dir/song.qlt" -o "$dir/a.wav" --seed 7 >/dev/null && "$QLT" render "$dir/song.qlt" -o "$dir/b.wav" --seed 7 >/dev/null
cmp -s "$dir/a.wav" "$dir/b.wav" || fail "render --seed is reproducible"
"$QLT" render "$dir/song.qlt" -o "$dir/x.flac" --float >/dev/null 2>&1; [ $? -eq 2 ] || fail "--float with FLAC is a usage error"
mkdir "$dir/out"
"$QLT" render "$dir/cut.qlt" -o "$dir/out/cut.wav" >/dev/null 2>&1; [ $? -eq 1 ] || fail "render of a bad module exits 1"
"$QLT" render "$dir/song.qlt" -o "$dir/missing/x.wav" >/dev/null 2>&1; [ $? -eq 1 ] || fail "render into a missing folder exits 1"
[ -z "$(ls -A "$dir/out")" ] || fail "a failed render leaves no file behind"

# play: through SDL's disk driver, without a terminal it plays to the end and prints nothing.
out=$(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/card.raw" SDL_DISKAUDIODELAY=0 "$QLT" play "$dir/song.qlt" --tail 0.1 </dev/null 2>/dev/null)
[ $? -eq 0 ] || fail "play exits 0 at the end of the song"
[ -z "$out" ] || fail "play without a terminal prints nothing: $out"
err=$(SDL_AUDIODRIVER=nosuchdriver "$QLT" play "$dir/song.qlt" 2>&1 </dev/null); status=$?
[ $status -eq 1 ] || fail "play without a sound device exits 1"
[[ "$err" == "qlt: cannot open the sound device: "* ]] || fail "play names the device error: $err"

# dump and build: the JSON form and back, byte for byte; errors name the file and the place.
"$QLT" dump "$dir/song.qlt" -o "$dir/song.json" || fail "dump exits 0"
"$QLT" build "$dir/song.json" -o "$dir/rebuilt.qlt" || fail "build exits 0"
cmp -s "$dir/song.qlt" "$dir/rebuilt.qlt" || fail "build of dump gives back the module"
[ "$("$QLT" dump "$dir/song.qlt")" = "$(cat "$dir/song.json")" ] || fail "dump to standard output"
printf '{"channels": [{"channel": 3, "notes": [[0, 60, 999]]}]}' >"$dir/bad.json"
err=$("$QLT" build "$dir/bad.json" -o "$dir/bad.qlt" 2>&1); status=$?
[ $status -eq 1 ] || fail "build of bad JSON exits 1 (got $status)"
[ "$err" = "qlt: $dir/bad.json: channels[0].notes[0][2]: 999 is out of range 0 … 255" ] || fail "build names the place: $err"
[ ! -e "$dir/bad.qlt" ] || fail "a failed build writes nothing"
"$QLT" build "$dir/song.json" >/dev/null 2>&1; [ $? -eq 2 ] || fail "build without -o exits 2"

# import: a MIDI file with a bank; what is dropped on stderr, the result on stdout.
python3 - "$dir" <<'PY'
import json, struct, sys
d = sys.argv[1]
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)
def chunk(kind, body):
    return kind + struct.pack(">I", len(body)) + body
track = (vlq(0) + b"\xFF\x51\x03\x07\xA1\x20" + vlq(0) + b"\xB0\x40\x7F" + vlq(0) + b"\x90\x3C\x64"
         + vlq(96) + b"\x3C\x00" + vlq(0) + b"\xFF\x2F\x00")
midi = chunk(b"MThd", struct.pack(">HHH", 0, 1, 96)) + chunk(b"MTrk", track)
open(d + "/song.mid", "wb").write(midi)
open(d + "/cut.mid", "wb").write(midi[:-6])
patch = {"parameters": {"osc1Wave": 1, "osc1Level": 100, "env1Sustain": 100, "env1Depth": 127,
                        "filter1Cutoff": 100, "channelVolume": 100, "pan": 64, "transpose": 64}}
json.dump({"patches": [patch], "programs": [0] * 128, "percussion": 0}, open(d + "/bank.json", "w"))
PY
out=$("$QLT" import "$dir/song.mid" -o "$dir/imported.qlt" --bank "$dir/bank.json" 2>"$dir/import.err") \
  || fail "import exits 0"
[ "$out" = "$dir/imported.qlt: 1 note on 1 channel, 1 patch" ] || fail "import reports: $out"
[ "$(cat "$dir/import.err")" = "qlt: $dir/song.mid: warning: dropped 1 controller event (1 sustain)" ] \
  || fail "import names what it drops: $(cat "$dir/import.err")"
"$QLT" info "$dir/imported.qlt" | grep -q '^length *0:00.500 (500 ms)$' || fail "the imported module plays 0.5 s"
err=$("$QLT" import "$dir/cut.mid" -o "$dir/out/cut.qlt" --bank "$dir/bank.json" 2>&1); status=$?
[ $status -eq 1 ] || fail "import of a cut file exits 1 (got $status)"
[ "$err" = "qlt: $dir/cut.mid: track 1's chunk at byte 14 claims 22 bytes but only 16 follow" ] \
  || fail "import names the fault: $err"
[ -z "$(ls -A "$dir/out")" ] || fail "a failed import leaves no file behind"
err=$("$QLT" import "$dir/song.mid" -o "$dir/x.qlt" --bank "$dir/song.json" 2>&1); status=$?
[ $status -eq 1 ] && [[ "$err" == "qlt: $dir/song.json: "* ]] || fail "import with a bad bank: $err"
"$QLT" import "$dir/song.mid" -o "$dir/default.qlt" >/dev/null 2>&1 || fail "import with the built-in bank"
"$QLT" info "$dir/default.qlt" >/dev/null || fail "the module imported with the built-in bank opens"
"$QLT" import "$dir/song.mid" >/dev/null 2>&1; [ $? -eq 2 ] || fail "import without -o exits 2"
"$QLT" import --help | grep -q -- '--bank' || fail "import --help shows --bank"

# A module whose events fill more than any stdio buffer.
python3 -c '
import json, sys
notes = [[10 * i, 60, 100 if i % 2 == 0 else 0] for i in range(4000)]
json.dump({"lastTick": 40000, "channels": [{"channel": 0, "notes": notes}]}, open(sys.argv[1], "w"))
' "$dir/long.json"
"$QLT" build "$dir/long.json" -o "$dir/long.qlt" || fail "build of the long module"
[ "$("$QLT" events "$dir/long.qlt" | wc -c)" -gt 65536 ] || fail "the long module's events fill 64 KiB"
# "-" is standard input for every command that reads a file: each gives what it gives for the
# file itself, its output written to "-" or to a file.
while IFS='|' read -r command input args; do
  words_of "$args"
  from_file=$("$QLT" $command "$input" "${words[@]}" 2>/dev/null | md5sum; cat "$dir/stdin.out" 2>/dev/null | md5sum)
  from_stdin=$("$QLT" $command - "${words[@]}" <"$input" 2>/dev/null | md5sum; cat "$dir/stdin.out" 2>/dev/null | md5sum)
  [ "$from_file" = "$from_stdin" ] || fail "$command - reads standard input as it reads $input"
  rm -f "$dir/stdin.out"
done <<CASES
info|$dir/banked.qlt|--json
events|$dir/song.qlt|
events|$dir/long.qlt|--json
dump|$dir/song.qlt|
dump|$dir/song.qlt|-o $dir/stdin.out
build|$dir/song.json|-o $dir/stdin.out
build|$dir/song.json|-o -
import|$dir/song.mid|-o $dir/stdin.out --bank BANK
import|$dir/song.mid|-o - --bank BANK
render|$dir/song.qlt|-o $dir/stdin.out --duration 0.5 --seed 3
CASES
"$QLT" info - <"$dir/song.qlt" | grep -q '^file *standard input$' || fail "info - names standard input"
# A bank from standard input, too.
"$QLT" import "$dir/song.mid" -o "$dir/stdin.qlt" --bank - <"$dir/bank.json" >/dev/null 2>&1 \
  && cmp -s "$dir/stdin.qlt" "$dir/imported.qlt" || fail "import --bank - reads the bank from standard input"
# Standard input holds one file: naming it twice is a usage error, before anything is read.
while IFS='|' read -r args; do
  err=$(printf 'unread' | { "$QLT" $args 2>&1 >/dev/null; echo "status $?"; cat; }) 
  [ "$err" = "qlt: - (standard input) can be read only once"$'\n'"Run 'qlt ${args%% *} --help' for more."$'\n'"status 2"$'\n'"unread" ] \
    || fail "'$args' is a usage error: $err"
done <<CASES
info - -
info $dir/song.qlt - $dir/song.qlt -
import - -o $dir/out/twice.qlt --bank -
CASES
# What is wrong with standard input is said of "standard input", in one line that starts so.
while IFS='|' read -r args input message; do
  err=$("$QLT" $args <"$input" 2>&1 >/dev/null); status=$?
  [ $status -eq 1 ] && [ "$(wc -l <<<"$err")" -eq 1 ] && [[ "$err" == "qlt: standard input: $message"* ]] \
    || fail "$args <$input: $err"
done <<CASES
info -|$dir/song.mid|a Standard MIDI File, not a module (qlt import makes a module of it)
events -|/dev/null|the file is empty
dump -|$dir/cut.qlt|note stream of channel 1 runs past the end of the file
build - -o $dir/out/bad.qlt|$dir/bad.json|channels[0].notes[0][2]: 999 is out of range 0 … 255
import - -o $dir/out/cut.qlt|$dir/cut.mid|track 1's chunk at byte 14 claims 22 bytes but only 16 follow
import $dir/song.mid -o $dir/out/bank.qlt --bank -|$dir/song.qlt|line 1, column 1: syntax error while parsing value - invalid literal; last read: '\`'
CASES
[ -z "$(ls -A "$dir/out")" ] || fail "a failed read of standard input writes nothing"
# Pipelines: a module through its JSON form and back, and an import, read by info.
"$QLT" dump "$dir/song.qlt" -o - | "$QLT" build - -o - | cmp -s - "$dir/song.qlt" \
  || fail "dump | build gives back the module"
[ "$("$QLT" dump "$dir/banked.qlt" | "$QLT" build - -o - | "$QLT" info --json -)" = "$("$QLT" info --json "$dir/banked.qlt")" ] \
  || fail "dump | build | info - shows what info of the file shows"
"$QLT" import "$dir/song.mid" -o - --bank "$dir/bank.json" 2>/dev/null | "$QLT" info - \
  | grep -q '^length *0:00.500 (500 ms)$' || fail "import -o - | info - shows the imported module"

# Outputs. A link is followed to its final target, which is replaced while the links stay; a
# FIFO or a device is written in place; standard output named by path is written through the
# descriptor (an append stays an append); a directory is refused before any work. Each writer
# sends the same bytes wherever they go.
write_to() {  # writer, output
  case $1 in
    build) "$QLT" build "$dir/song.json" -o "$2" ;;
    dump) "$QLT" dump "$dir/song.qlt" -o "$2" ;;
    import) "$QLT" import "$dir/song.mid" -o "$2" --bank "$dir/bank.json" ;;
    render) "$QLT" render "$dir/song.qlt" -o "$2" --duration 0.5 --seed 3 --format wav ;;
  esac
}
for writer in build dump import render; do
  write_to $writer "$dir/ref.$writer" >/dev/null 2>&1 || fail "$writer writes a file"
  rm -rf "$dir/a" "$dir/b"
  mkdir "$dir/a" "$dir/b"
  printf old >"$dir/b/real"
  chmod 640 "$dir/b/real"
  ln -s ../b/real "$dir/a/link"
  write_to $writer "$dir/a/link" >/dev/null 2>&1 || fail "$writer through a link exits 0"
  [ "$(readlink "$dir/a/link")" = ../b/real ] || fail "$writer keeps the link"
  cmp -s "$dir/b/real" "$dir/ref.$writer" || fail "$writer writes the link's target"
  [ "$(stat -c %a "$dir/b/real")" = 640 ] || fail "$writer keeps the target's permissions"
  ln -s l2 "$dir/a/l1"
  ln -s "$dir/b/new" "$dir/a/l2"
  write_to $writer "$dir/a/l1" >/dev/null 2>&1 || fail "$writer through a chain of links exits 0"
  [ "$(readlink "$dir/a/l1")" = l2 ] && [ "$(readlink "$dir/a/l2")" = "$dir/b/new" ] \
    || fail "$writer keeps a chain of links"
  cmp -s "$dir/b/new" "$dir/ref.$writer" || fail "$writer writes the end of a chain of links"
  [ -z "$(find "$dir/a" "$dir/b" -name '*.part-*')" ] || fail "$writer leaves no temporary file"

  mkfifo "$dir/b/fifo"
  cat "$dir/b/fifo" >"$dir/got" &
  reader=$!
  write_to $writer "$dir/b/fifo" >/dev/null 2>&1 || fail "$writer into a FIFO exits 0"
  if [ -p "$dir/b/fifo" ]; then
    # Should the writer not have opened it, the reader gets an end of file here.
    exec 3<>"$dir/b/fifo"
    exec 3>&-
  else
    fail "$writer keeps the FIFO"
    kill $reader
  fi
  wait $reader 2>/dev/null
  cmp -s "$dir/got" "$dir/ref.$writer" || fail "$writer writes into the FIFO"
  if [ "$(id -u)" = 0 ]; then
    # A node of the null device, of our own: it stays a device.
    mknod "$dir/b/null" c 1 3
    write_to $writer "$dir/b/null" >/dev/null 2>&1 || fail "$writer to a device exits 0"
    [ -c "$dir/b/null" ] || fail "$writer keeps a device a device"
  fi

  write_to $writer /dev/fd/1 >"$dir/got" 2>/dev/null || fail "$writer to /dev/fd/1 exits 0"
  cmp -s "$dir/got" "$dir/ref.$writer" || fail "$writer writes to standard output named /dev/fd/1"
  printf 'first\n' >"$dir/got"
  write_to $writer /proc/self/fd/1 >>"$dir/got" 2>/dev/null || fail "$writer to /proc/self/fd/1 exits 0"
  cmp -s "$dir/got" <(printf 'first\n'; cat "$dir/ref.$writer") \
    || fail "$writer appends to standard output named /proc/self/fd/1"
  write_to $writer - >"$dir/got" 2>/dev/null || fail "$writer to - exits 0"
  cmp -s "$dir/got" "$dir/ref.$writer" || fail "$writer writes - to standard output"
done
[ -c /dev/null ] || fail "/dev/null is still a character device"
# A directory, or a loop of links, as the output is named first, before the input is even
# looked at.
ln -s loop "$dir/b/loop"
for args in "build missing.json" "dump missing.qlt" "import missing.mid" "render missing.qlt"; do
  set -- $args
  err=$("$QLT" "$1" "$dir/$2" -o "$dir/b" 2>&1); status=$?
  [ $status -eq 1 ] && [ "$err" = "qlt: $dir/b: is a directory" ] || fail "$1 into a directory: $err"
  err=$("$QLT" "$1" "$dir/$2" -o "$dir/b/loop" 2>&1); status=$?
  [ $status -eq 1 ] && [ "$err" = "qlt: $dir/b/loop: Too many levels of symbolic links" ] \
    || fail "$1 into a loop of links: $err"
done
[ "$(readlink "$dir/b/loop")" = loop ] || fail "a loop of links stays"

# Inputs are read as far as they are of use and no further: a module to the end of its fields,
# a MIDI or a JSON file up to a limit. What a command leaves in a pipe is still there after it.
leftover() {  # bytes of zeros after the module (or alone); the command's words follow
  local after=$1 module=$2
  shift 2
  { [ -n "$module" ] && cat "$module"; head -c "$after" /dev/zero; } \
    | { "$@" >/dev/null 2>"$dir/leftover.err"; wc -c; }
}
for input in /dev/stdin -; do
  for command in info events; do
    [ "$(leftover 4194304 "$dir/song.qlt" "$QLT" $command $input)" -eq 4194304 ] \
      || fail "$command $input reads a module from a pipe and no further"
  done
done
[ "$(SDL_AUDIODRIVER=nosuchdriver leftover 1048576 "$dir/song.qlt" "$QLT" play -)" -eq 1048576 ] \
  || fail "play - reads a module and no further"
[ "$(leftover 67108864 "" "$QLT" info /dev/stdin)" -eq 67108860 ] || fail "endless zeros: four bytes read"
[ "$(cat "$dir/leftover.err")" = "qlt: /dev/stdin: time division is 0" ] || fail "zeros: $(cat "$dir/leftover.err")"
[ "$(leftover $((16777216 + 100)) "" "$QLT" import /dev/stdin -o "$dir/out/z.qlt")" -eq 99 ] \
  || fail "import reads a pipe up to its limit"
[ "$(cat "$dir/leftover.err")" = "qlt: /dev/stdin: the file is larger than 16777216 bytes, the most qlt reads of a MIDI file" ] \
  || fail "import names its limit: $(cat "$dir/leftover.err")"
[ "$(leftover $((67108864 + 100)) "" "$QLT" build /dev/stdin -o "$dir/out/z.qlt")" -eq 99 ] \
  || fail "build reads a pipe up to its limit"
[ "$(cat "$dir/leftover.err")" = "qlt: /dev/stdin: the file is larger than 67108864 bytes, the most qlt reads of a JSON file" ] \
  || fail "build names its limit: $(cat "$dir/leftover.err")"
# Regular files beyond a limit are refused by their size.
truncate -s $((16777216 + 1)) "$dir/big.mid"
truncate -s $((67108864 + 1)) "$dir/big.json"
for args in "import $dir/big.mid -o $dir/out/z.qlt" "build $dir/big.json -o $dir/out/z.qlt" \
            "import $dir/song.mid -o $dir/out/z.qlt --bank $dir/big.json"; do
  set -- $args
  err=$("$QLT" "$@" 2>&1); status=$?
  [ $status -eq 1 ] && [[ "$err" == "qlt: $dir/big."*": the file is larger than "*" bytes, the most qlt reads of a "* ]] \
    || fail "$args: $err"
done
[ -z "$(ls -A "$dir/out")" ] || fail "inputs beyond their limits leave no file behind"
# Bytes after a module: info ignores them; dump keeps up to 1 MiB of them, which come back.
cp "$dir/song.qlt" "$dir/tail.qlt"
printf 'trailing bytes' >>"$dir/tail.qlt"
"$QLT" dump "$dir/tail.qlt" -o "$dir/tail.json" 2>/dev/null && "$QLT" build "$dir/tail.json" -o "$dir/tail2.qlt" \
  && cmp -s "$dir/tail.qlt" "$dir/tail2.qlt" || fail "a module with bytes after it comes back"
cp "$dir/song.qlt" "$dir/tail.qlt"
truncate -s +1048576 "$dir/tail.qlt"
"$QLT" dump "$dir/tail.qlt" -o "$dir/tail.json" 2>/dev/null && "$QLT" build "$dir/tail.json" -o "$dir/tail2.qlt" \
  && cmp -s "$dir/tail.qlt" "$dir/tail2.qlt" || fail "a module with 1 MiB after it comes back"
truncate -s +1 "$dir/tail.qlt"
"$QLT" info "$dir/tail.qlt" >/dev/null || fail "info of a module with 1 MiB after it"
err=$("$QLT" dump "$dir/tail.qlt" 2>&1 >/dev/null); status=$?
[ $status -eq 1 ] && [ "$err" = "qlt: $dir/tail.qlt: more than 1048576 bytes follow the module's last block, the most qlt keeps of them" ] \
  || fail "dump refuses more than 1 MiB after a module: $err"
# A module of more events than the largest JSON form build reads could hold (at least 8 bytes an
# event): 8388609 notes at tick 0, all zero bytes after the note count.
python3 - "$dir/events.qlt" <<'PY'
import struct, sys
notes = 8388609
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<iiii", 96, 0, 0, notes))
    f.truncate(16 + 5 * notes + 9 * 4 + 15 * 4 + 3 * 4)
PY
"$QLT" info "$dir/events.qlt" >/dev/null || fail "info of a module of 8388609 notes"
err=$("$QLT" dump "$dir/events.qlt" -o "$dir/out/events.json" 2>&1); status=$?
[ $status -eq 1 ] && [ "$err" = "qlt: $dir/events.qlt: its JSON form would take more than 67108864 bytes, the most qlt reads of a JSON file" ] \
  || fail "dump refuses a module too large for the JSON form: $err"
rm -f "$dir/events.qlt"

# Whatever a command writes to standard output must arrive: a full device is an error, named once.
for args in "info SONG" "info --json SONG" "info SONG BANKED LONG" "info --json SONG BANKED LONG" \
            "events SONG" "events --json SONG" "events LONG" "events --json LONG" "dump SONG" \
            "dump LONG -o -" "build JSON -o -" "import MIDI -o - --bank BANK" \
            "render SONG -o $dir/full.wav --duration 0.1" "import MIDI -o $dir/full.qlt --bank BANK" \
            "info --help"; do
  words_of "$args"
  err=$("$QLT" "${words[@]}" 2>&1 >/dev/full); status=$?
  [ $status -eq 1 ] || fail "$args to a full device exits 1 (got $status)"
  [ "$(tail -n 1 <<<"$err")" = "qlt: standard output: No space left on device" ] \
    || fail "$args to a full device says so: $err"
  [ "$(grep -c "standard output" <<<"$err")" -eq 1 ] || fail "$args names the failure once: $err"
done
# The same for an output named by its path.
for args in "dump SONG -o /dev/full" "dump LONG -o /dev/full" "build JSON -o /dev/full" \
            "import MIDI -o /dev/full --bank BANK"; do
  words_of "$args"
  err=$("$QLT" "${words[@]}" 2>&1 >/dev/null); status=$?
  [ $status -eq 1 ] || fail "$args exits 1 (got $status)"
  [ "$(grep -v ': warning: ' <<<"$err")" = "qlt: /dev/full: No space left on device" ] \
    || fail "$args says so in one line: $err"
done

# A start past the song's end is an error that names the length; at the end itself it renders.
length=$("$QLT" info --json "$dir/song.qlt" | python3 -c 'import json, sys; print(json.load(sys.stdin)["lengthMs"])')
err=$("$QLT" render "$dir/song.qlt" -o "$dir/out/late.wav" --start $((length + 1)) 2>&1); status=$?
[ $status -eq 1 ] && [ "$err" = "qlt: $dir/song.qlt: --start $((length + 1)) ms lies past the song's end at $length ms" ] \
  || fail "a start past the end names the length: $err"
[ ! -e "$dir/out/late.wav" ] || fail "a start past the end writes nothing"
"$QLT" render "$dir/song.qlt" -o "$dir/late.wav" --start "$length" --duration 0.1 >/dev/null 2>&1 \
  || fail "a start at the song's end renders"
rm -f "$dir/late.wav"

# An output that is the input itself, by its name, a link or a hard link, is refused and the
# input stays as it was.
cp "$dir/song.qlt" "$dir/self.qlt"
"$QLT" dump "$dir/song.qlt" -o "$dir/self.json" >/dev/null 2>&1
cp "$dir/song.mid" "$dir/self.mid"
ln -s "$dir/self.qlt" "$dir/self-link.qlt"
ln "$dir/self.json" "$dir/self-hard.json"
before=$(cat "$dir/self.qlt" "$dir/self.json" "$dir/self.mid" | md5sum)
while IFS='|' read -r command input output; do
  err=$("$QLT" $command "$input" -o "$output" 2>&1 >/dev/null); status=$?
  [ $status -eq 1 ] && [ "$err" = "qlt: $output: this is the input file; name another output" ] \
    || fail "$command $input -o $output is refused: $err"
done <<CASES
render|$dir/self.qlt|$dir/self.qlt
render|$dir/self.qlt|$dir/self-link.qlt
dump|$dir/self.qlt|$dir/self-link.qlt
build|$dir/self.json|$dir/self-hard.json
import|$dir/self.mid|$dir/self.mid
CASES
[ "$(cat "$dir/self.qlt" "$dir/self.json" "$dir/self.mid" | md5sum)" = "$before" ] \
  || fail "a refused output leaves the input as it was"
rm -f "$dir"/self*

# A file of another kind, given where a module belongs, is named for what it is, with the
# command that takes it.
"$QLT" render "$dir/song.qlt" -o "$dir/foreign.wav" --duration 0.1 >/dev/null 2>&1
"$QLT" dump "$dir/song.qlt" -o "$dir/foreign.json" >/dev/null 2>&1
while IFS='|' read -r command file what; do
  err=$("$QLT" $command "$file" 2>&1 >/dev/null </dev/null); status=$?
  [ $status -eq 1 ] && [ "$err" = "qlt: $file: $what" ] || fail "$command of $file says what it is: $err"
done <<CASES
info|$dir/song.mid|a Standard MIDI File, not a module (qlt import makes a module of it)
events|$dir/bank.json|a JSON file, not a module (qlt build makes a module of a module's JSON form)
info|$dir/foreign.json|a JSON file, not a module (qlt build makes a module of a module's JSON form)
info|$dir/foreign.wav|a WAV file, not a module
CASES
err=$("$QLT" render "$dir/song.mid" -o "$dir/out/foreign.wav" 2>&1); status=$?
[ $status -eq 1 ] && [ "$err" = "qlt: $dir/song.mid: a Standard MIDI File, not a module (qlt import makes a module of it)" ] \
  || fail "render of a MIDI file says what it is: $err"
err=$(SDL_AUDIODRIVER=dummy "$QLT" play - <"$dir/song.mid" 2>&1); status=$?
[ $status -eq 1 ] && [ "$err" = "qlt: standard input: a Standard MIDI File, not a module (qlt import makes a module of it)" ] \
  || fail "play of a MIDI file says what it is: $err"
rm -f "$dir/foreign.wav" "$dir/foreign.json"

# Usage errors: status 2, one line naming the fault and one pointing at the command's help.
while IFS='|' read -r args first hint; do
  err=$("$QLT" $args 2>&1 >/dev/null); status=$?
  [ $status -eq 2 ] || fail "'$args' is a usage error (got $status)"
  [ "$err" = "$first"$'\n'"$hint" ] || fail "'$args' says what is wrong in one line, then where help is: $err"
done <<CASES
|qlt: A subcommand is required|Run 'qlt --help' for more.
bogus|qlt: unknown command 'bogus'|Run 'qlt --help' for more.
info|qlt: FILE is required|Run 'qlt info --help' for more.
info --bogus $dir/song.qlt|qlt: The following argument was not expected: --bogus|Run 'qlt info --help' for more.
render $dir/song.qlt|qlt: name the output: -o FILE, or -O DIR for one output per input|Run 'qlt render --help' for more.
CASES
"$QLT" info --help >/dev/null 2>&1 || fail "info --help exits 0"
# The version is the project's, as CMake states it.
[ "$("$QLT" --version)" = "qlt $QLT_VERSION" ] || fail "--version prints qlt $QLT_VERSION"

# A number that is not finite is a usage error, named in the first line, before any work.
for args in "render --start nan" "render --duration nan" "render --duration NaN" \
            "render --tail nan" "render --tail -nan" "render --duration inf" "render --start -inf" \
            "render --tail infinity" "play --tail nan" "play --tail inf"; do
  set -- $args
  command=$1 option=$2 value=$3
  if [ "$command" = render ]; then
    # A duration bounds the render should the number get through.
    bound=(--duration 1)
    [ "$option" = --duration ] && bound=()
    err=$("$QLT" render "$dir/song.qlt" -o "$dir/out/nan.wav" "${bound[@]}" "$option" "$value" 2>&1 >/dev/null)
    status=$?
  else
    err=$(SDL_AUDIODRIVER=nosuchdriver "$QLT" play "$dir/song.qlt" "$option" "$value" 2>&1 </dev/null); status=$?
  fi
  [ $status -eq 2 ] || fail "$args is a usage error (got $status)"
  [ "$(head -n 1 <<<"$err")" = "qlt: $option: $value is not a finite number" ] || fail "$args names the option: $err"
done
[ -z "$(ls -A "$dir/out")" ] || fail "a render with a number that is not finite writes nothing"

[ $failures -eq 0 ] && echo "qlt command-line checks passed"
[ $failures -eq 0 ]
