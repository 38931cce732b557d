#!/usr/bin/env bash
# Runs the qlt tool as a user would and checks its output, errors and exit statuses.
# QLT is the tool, MAKE_MODULE the program that writes the example module.
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$MAKE_MODULE" "$dir/song.qlt" || { echo "cannot write the example module"; exit 1; }

# info: text and JSON.
out=$("$QLT" info "$dir/song.qlt") || fail "info exits 0"
grep -q '^length *0:04.000 (4000 ms)$' <<<"$out" || fail "info shows the length: $out"
grep -q '^tempo events *2$' <<<"$out" || fail "info shows the tempo events"
json=$("$QLT" info --json "$dir/song.qlt") || fail "info --json exits 0"
python3 - "$json" <<'PY' || fail "info --json keys and values"
import json, sys
d = json.loads(sys.argv[1])
assert list(d) == ["timeDivision", "lastTick", "tempoEvents", "lengthMs", "globalsSize",
                   "patchBankSize", "speechSize", "speechTexts", "channels"], list(d)
assert (d["timeDivision"], d["lastTick"], d["tempoEvents"], d["lengthMs"]) == (96, 768, 2, 4000)
assert d["speechTexts"] == 1 and d["globalsSize"] == 22
assert len(d["channels"]) == 16
c = d["channels"][0]
assert (c["notes"], c["programs"], c["pitchBends"]) == (32, 1, 0), c
assert c["controllers"] == [0, 0, 0, 0, 0, 0, 1], c
PY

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

# Usage errors: status 2.
"$QLT" >/dev/null 2>&1; [ $? -eq 2 ] || fail "no subcommand exits 2"
"$QLT" info >/dev/null 2>&1; [ $? -eq 2 ] || fail "info without a file exits 2"
"$QLT" info --bogus "$dir/song.qlt" >/dev/null 2>&1; [ $? -eq 2 ] || fail "unknown option exits 2"
"$QLT" info --help >/dev/null 2>&1 || fail "info --help exits 0"

[ $failures -eq 0 ] && echo "qlt command-line checks passed"
[ $failures -eq 0 ]
