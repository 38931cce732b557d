#!/usr/bin/env bash
# The manual pages, the README and the shell completions against the built qlt: the pages
# render without a warning and within 80 columns, and the commands and options that
# `qlt --help` and `qlt CMD --help` list are exactly those each page section, the README's
# tables and each shell offer; then the completions complete, as bash, zsh and fish do on a
# press of Tab, option values and the files each argument takes.
# Usage (environment): QLT=built qlt, MAN_DIR=the built pages, SOURCE_DIR=the sources.
set -u
shopt -s lastpipe  # fail() counts in the last command of a pipeline too
completions=$SOURCE_DIR/completions
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for tool in man groff zsh fish; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done
for page in qlt.1 qlt-player.1; do
  [ -f "$MAN_DIR/$page" ] || { echo "FAIL: $MAN_DIR/$page was not built (is scdoc installed?)"; exit 1; }
done

# What the built qlt says it takes. A help text's options are the names before the first
# space of each line of its Options: section ("-o,--output TEXT" gives -o and --output).
help_options() {  # [COMMAND]
  "$QLT" "$@" --help | awk '
    /^[A-Za-z].*:$/ { inOptions = ($0 == "Options:") ; next }
    inOptions && /^  -/ { n = split($1, names, ","); for (i = 1; i <= n; i++) print names[i] }' |
    sort -u
}
"$QLT" --help |
  awk '/^Subcommands:$/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { on = 0 }' |
  sort -u >"$dir/commands"
[ -s "$dir/commands" ] || fail "qlt --help lists no commands"
mapfile -t commands <"$dir/commands"
for command in "${commands[@]}"; do
  help_options "$command" >"$dir/options.$command"
  grep -qx -- --help "$dir/options.$command" || fail "qlt $command --help lists no --help"
done

# Compares the words on standard input, as a set, with the lines of FILE: what qlt's help
# says, or what a case expects.
same_set() {  # WHAT FILE
  grep -v '^$' | sort -u >"$dir/got"
  diff <(grep -v '^$' "$2" | sort -u) "$dir/got" >"$dir/diff" ||
    fail "$1: $(sed -n 's/^< / missing /p; s/^> / unexpected /p' "$dir/diff" | tr '\n' ';')"
}

## The manual pages.
# They render at 80 columns with no warning, and no line of the result is wider.
for page in qlt.1 qlt-player.1; do
  MANWIDTH=80 LC_ALL=C.UTF-8 man --nh --nj -l "$MAN_DIR/$page" >"$dir/$page.txt" 2>"$dir/warnings" ||
    fail "man -l $page fails: $(cat "$dir/warnings")"
  [ -s "$dir/$page.txt" ] || fail "man -l $page shows nothing"
  [ ! -s "$dir/warnings" ] || fail "man -l $page warns: $(cat "$dir/warnings")"
  groff -ww -z -man "$MAN_DIR/$page" >"$dir/warnings" 2>&1
  [ ! -s "$dir/warnings" ] || fail "groff -ww warns about $page: $(cat "$dir/warnings")"
  wide=$(awk 'length($0) > 80' "$dir/$page.txt")
  [ -z "$wide" ] || fail "$page has lines wider than 80 columns: $wide"
done
page=$dir/qlt.1.txt

# qlt(1): every command heads a part of COMMANDS (indented 7 columns) whose option entries
# (indented 11) are that command's options; -h and --help stand under GENERAL OPTIONS.
section() {  # NAME: the lines of a top-level section of the page
  awk -v name="$1" '/^[A-Z]/ { on = ($0 == name); next } on' "$page"
}
section COMMANDS | awk '/^       [a-z]/ { print $1 }' | same_set "commands in qlt(1)" "$dir/commands"
for command in "${commands[@]}"; do
  section COMMANDS | awk -v command="$command" '
    /^       [a-z]/ { on = ($1 == command); next }
    on && /^           -/ { sub(/^ +/, ""); n = split($0, words, /[ ,]+/)
                            for (i = 1; i <= n && words[i] ~ /^-/; i++) print words[i] }' |
    grep -vx -e -h -e --help | same_set "options of $command in qlt(1)" \
    <(grep -vx -e -h -e --help "$dir/options.$command")
done
section "GENERAL OPTIONS" | awk '/^       -/ { gsub(/,/, ""); for (i = 1; i <= NF; i++) print $i }' |
  same_set "general options in qlt(1)" <(help_options)
grep -q 'qlt-player(1)' <(section "SEE ALSO") || fail "qlt(1) does not refer to qlt-player(1)"
grep -q 'qlt(1)' <(awk '/^SEE ALSO/ { on = 1; next } /^[A-Z]/ { on = 0 } on' "$dir/qlt-player.1.txt") ||
  fail "qlt-player(1) does not refer to qlt(1)"

## The README's tables of commands and options in "The qlt command": a row per command, and
## a row per option with the commands that take it ("every command": all, and qlt itself).
readme_section() {
  # A | within a cell is written \|: it divides no cells here.
  awk '/^## / { on = ($0 == "## The qlt command"); next } on' "$SOURCE_DIR/README.md" | sed 's/\\|/ or /g'
}
readme_section | awk -F'|' '$2 ~ /^ `qlt [a-z]/ { split($2, words, /[ `]+/); print words[3] }' |
  same_set "commands in the README" "$dir/commands"
readme_options() {  # COMMAND, or "qlt" for qlt's own
  readme_section | awk -F'|' -v command="$1" '
    $2 ~ /^ `-/ {
      n = split($3, takers, /, */); takes = 0
      for (i = 1; i <= n; i++) {
        gsub(/^ +| +$/, "", takers[i])
        if (takers[i] == command || takers[i] == "every command") takes = 1
      }
      if (!takes) next
      gsub(/[`,]/, "", $2); n = split($2, words, / +/)
      for (i = 1; i <= n; i++) if (words[i] ~ /^-/) print words[i]
    }'
}
readme_options qlt | same_set "qlt's options in the README" <(help_options)
for command in "${commands[@]}"; do
  readme_options "$command" | same_set "options of $command in the README" "$dir/options.$command"
done

## The completions, asked as each shell asks on a press of Tab. Each prints the matches for
## the end of LINE, one per line, folders without their trailing slash.
bash_complete() {  # LINE
  bash --norc --noprofile -c '
    source "$1" || exit 1
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$2 COMP_POINT=${#2}
    # The function bash would call: the one `complete` registered for the command.
    registered=$(complete -p "${COMP_WORDS[0]}") || exit 1
    function=$(sed -n "s/.* -F \([^ ]*\) .*/\1/p" <<<"$registered")
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$completions/qlt.bash" "$1" | sed 's|/$||' | grep -v '^$'
}
# zsh is asked every line at once, in one interactive shell (see zsh_complete.zsh), before
# the checks: zsh_complete looks the answer up.
declare -A zsh_answer
zsh_ask() {  # LINE...
  mkdir -p "$dir/zsh"
  timeout 60 zsh -f "$SOURCE_DIR/tests/docs/zsh_complete.zsh" "$completions" "$dir/zsh" "$@" ||
    fail "zsh did not complete every line"
  local i=1 line
  for line in "$@"; do
    zsh_answer[$line]=$dir/zsh/$i
    i=$((i + 1))
  done
}
zsh_complete() {
  [ -f "${zsh_answer[$1]:-}" ] && sed 's|/$||' "${zsh_answer[$1]}" | grep -v '^$'
}
fish_complete() {
  fish --no-config -c 'source $argv[1]; and complete -C $argv[2]' "$completions/qlt.fish" "$1" |
    cut -f1 | sed 's|/$||'
}

zsh -n "$completions/_qlt" 2>"$dir/log" || fail "zsh -n _qlt: $(cat "$dir/log")"
fish --no-execute "$completions/qlt.fish" 2>"$dir/log" || fail "fish --no-execute: $(cat "$dir/log")"
bash -n "$completions/qlt.bash" 2>"$dir/log" || fail "bash -n qlt.bash: $(cat "$dir/log")"

# A folder with a file of each kind the commands take, and one of none.
cd "$dir" && mkdir work && cd work || exit 1
mkdir "my songs" && touch a.qlt B.QLT song.mid tune.MIDI bank.json notes.txt

# LINE | the matches, as a table.
cases=(
  "qlt re|render"
  "qlt render --fo|--format"
  "qlt render --format |wav,flac,ogg,opus,mp3,raw"
  "qlt render a.qlt --bits |16,24,32f"
  "qlt info |a.qlt,B.QLT,my songs"
  "qlt render b.qlt --format ogg |a.qlt,B.QLT,my songs"
  "qlt render a.qlt -O |my songs"
  "qlt build |bank.json,my songs"
  "qlt import |song.mid,tune.MIDI,my songs"
  "qlt import song.mid -o song.qlt --bank |bank.json,my songs"
  "qlt dump a.qlt -o |a.qlt,B.QLT,bank.json,my songs,notes.txt,song.mid,tune.MIDI"
  "qlt render a.qlt --start |"  # a number: nothing to offer
  "qlt-player |a.qlt,B.QLT,my songs"
)
lines=("qlt ")
for command in "${commands[@]}"; do lines+=("qlt $command -"); done
for case in "${cases[@]}"; do lines+=("${case%%|*}"); done
zsh_ask "${lines[@]}"
for shell in bash zsh fish; do
  # The commands, and each command's options, are exactly those of qlt's help.
  ${shell}_complete "qlt " | same_set "$shell: qlt <Tab>" "$dir/commands"
  for command in "${commands[@]}"; do
    ${shell}_complete "qlt $command -" | same_set "$shell: qlt $command -<Tab>" "$dir/options.$command"
  done
  for case in "${cases[@]}"; do
    line=${case%%|*}
    ${shell}_complete "$line" |
      same_set "$shell: '$line<Tab>'" <(tr , '\n' <<<"${case#*|}" | sort -u)
  done
done

[ "$failures" -eq 0 ] && echo "man pages and completions: all checks passed"
exit $((failures > 0))
