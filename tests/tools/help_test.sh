#!/usr/bin/env bash
# Every help text of the qlt tool fits an 80-column terminal, names option values by what they
# are (never by the parser's type or range) and shows an example. QLT is the tool.
set -u
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

commands=$("$QLT" --help | awk '/^Subcommands:/ {on = 1; next} on && /^  [a-z]/ {print $1}')
[ -n "$commands" ] || fail "qlt --help lists its commands"
for command in "" $commands; do
  help=$("$QLT" $command --help) || fail "qlt $command --help exits 0"
  name="qlt${command:+ $command} --help"
  long=$(awk 'length($0) > 79' <<<"$help")
  [ -z "$long" ] || fail "$name has lines over 79 columns: $long"
  for raw in TEXT FLOAT INT UINT REQUIRED ' in [' 'Excludes' 'Needs'; do
    ! grep -qF -- "$raw" <<<"$help" || fail "$name shows the parser's '$raw'"
  done
  if [ -n "$command" ]; then
    grep -q "^  qlt $command" <<<"$help" || fail "$name shows an example of qlt $command"
  fi
done
[ $failures -eq 0 ] && echo "all help checks passed"
exit $((failures > 0))
