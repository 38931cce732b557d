#!/usr/bin/env bash
# Installs the build as a packager (DESTDIR with --prefix /usr) and as a user (a prefix of
# their own) would, and checks the installed tree: every file in its place and nothing more,
# copies identical to their sources, icons of the size their folder names, a desktop entry
# that validates and opens the module type, a module type the MIME database resolves x.qlt
# to, and manual pages that man finds.
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=$1 build=$2 src=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for tool in desktop-file-validate update-mime-database xmllint; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done

type=application/x-qlt-module
sizes=(16 22 24 32 48 64 128 256)

# The tree under a prefix, and the source of each copied file ("-" for the built programs).
expected() {
  echo "bin/qlt -"
  echo "bin/qlt-player -"
  echo "share/applications/qlt-player.desktop desktop/qlt-player.desktop"
  echo "share/mime/packages/qlt-player.xml desktop/qlt-player.xml"
  echo "share/icons/hicolor/scalable/apps/qlt-player.svg assets/icons/qlt-player.svg"
  for n in "${sizes[@]}"; do
    echo "share/icons/hicolor/${n}x${n}/apps/qlt-player.png assets/icons/qlt-player-$n.png"
  done
  echo "share/doc/qlt/README.md README.md"
  echo "share/doc/qlt/LICENSE LICENSE"
  echo "share/doc/qlt/DSEG-LICENSE.txt assets/DSEG-LICENSE.txt"
  for doc in "$src"/docs/*.md; do
    echo "share/doc/qlt/docs/${doc##*/} docs/${doc##*/}"
  done
  echo "share/qlt/bank.json assets/bank.json"
  # The manual pages, where the build made them (it does when scdoc is installed).
  for page in qlt.1 qlt-player.1; do
    [ -f "$build/man/$page" ] && echo "share/man/man1/$page $build/man/$page"
  done
  # The shell completions, under each program's name where the shell looks them up by name.
  for command in qlt qlt-player; do
    echo "share/bash-completion/completions/$command completions/qlt.bash"
    echo "share/fish/vendor_completions.d/$command.fish completions/qlt.fish"
  done
  echo "share/zsh/site-functions/_qlt completions/_qlt"
}

# A PNG's width and height from its header (bytes 16..23, big-endian).
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }

check_tree() {  # ROOT: the installed prefix
  local root=$1 what=$2
  diff <(expected | cut -d' ' -f1 | sort) <(cd "$root" && find . -type f | sed 's|^\./||' | sort) \
    >"$dir/tree.diff" || fail "$what: the installed files differ from the list: $(cat "$dir/tree.diff")"
  while read -r path source; do
    [ -f "$root/$path" ] || continue
    if [ "$source" = - ]; then
      [ -x "$root/$path" ] || fail "$what: $path is not executable"
    else
      [[ $source == /* ]] || source=$src/$source  # a built file, or one from the sources
      cmp -s "$source" "$root/$path" || fail "$what: $path is not a copy of $source"
    fi
  done < <(expected)
  for n in "${sizes[@]}"; do
    local png="$root/share/icons/hicolor/${n}x${n}/apps/qlt-player.png"
    [ -f "$png" ] && { [ "$(png_size "$png")" = "${n}x${n}" ] || fail "$what: $png is $(png_size "$png")"; }
  done
}

# A packager's install and a user's install into a prefix of their own.
DESTDIR="$dir/stage" "$cmake" --install "$build" --prefix /usr >"$dir/log" 2>&1 \
  || fail "install with DESTDIR: $(cat "$dir/log")"
check_tree "$dir/stage/usr" "DESTDIR install"
"$cmake" --install "$build" --prefix "$dir/home/.local" >"$dir/log" 2>&1 \
  || fail "install into a prefix: $(cat "$dir/log")"
check_tree "$dir/home/.local" "prefix install"
root=$dir/stage/usr

# The desktop entry: valid, starting the installed program on the file it is given, offering
# itself for the module type the MIME package defines, with an icon that is installed and the
# window class the program sets.
entry=$root/share/applications/qlt-player.desktop
desktop-file-validate "$entry" >"$dir/validate" 2>&1 || fail "desktop-file-validate: $(cat "$dir/validate")"
[ ! -s "$dir/validate" ] || fail "desktop-file-validate warns: $(cat "$dir/validate")"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Exec)" = "qlt-player %f" ] || fail "Exec is '$(key Exec)'"
[ -x "$root/bin/$(key Exec | cut -d' ' -f1)" ] || fail "Exec names no installed program"
[ "$(key Type)" = Application ] || fail "Type is '$(key Type)'"
[ "$(key StartupWMClass)" = qlt-player ] || fail "StartupWMClass is '$(key StartupWMClass)'"
[ -f "$root/share/icons/hicolor/scalable/apps/$(key Icon).svg" ] || fail "Icon '$(key Icon)' is not installed"
tr ';' '\n' <<<"$(key Categories)" | grep -qx Audio || fail "Categories lack Audio"
tr ';' '\n' <<<"$(key Categories)" | grep -qx Player || fail "Categories lack Player"
defined=$(xmllint --xpath 'string(//*[local-name()="mime-type"]/@type)' "$root/share/mime/packages/qlt-player.xml")
[ "$defined" = "$type" ] || fail "the MIME package defines '$defined'"
tr ';' '\n' <<<"$(key MimeType)" | grep -qx "$type" || fail "MimeType '$(key MimeType)' lacks $type"

# The MIME package and the icon are well-formed XML; the database built from the package
# alone (beside the system's) resolves *.qlt to the module type, by name, as the file has no
# magic bytes.
xmllint --noout "$root/share/mime/packages/qlt-player.xml" || fail "the MIME package is not XML"
xmllint --noout "$root/share/icons/hicolor/scalable/apps/qlt-player.svg" || fail "the SVG is not XML"
mkdir -p "$dir/mime/packages"
cp "$root/share/mime/packages/qlt-player.xml" "$dir/mime/packages/"
update-mime-database "$dir/mime" >"$dir/log" 2>&1 || fail "update-mime-database: $(cat "$dir/log")"
grep -qx "[0-9]*:$type:\*\.qlt" "$dir/mime/globs2" 2>/dev/null || fail "globs2 does not map *.qlt to $type"
[ -f "$dir/mime/$type.xml" ] || fail "the database has no entry for $type"

# man finds the pages in the installed tree, by name and section.
if [ -f "$build/man/qlt.1" ]; then
  for page in qlt qlt-player; do
    found=$(man -M "$root/share/man" -w 1 "$page" 2>&1)
    [ "$found" = "$root/share/man/man1/$page.1" ] || fail "man does not find $page(1): $found"
  done
fi

# The installed bank is a template `qlt import --bank` takes: a one-note MIDI file imports
# with it.
python3 - "$dir/song.mid" <<'PY'
import struct, sys
def chunk(kind, body):
    return kind + struct.pack(">I", len(body)) + body
track = b"\x00\x90\x3C\x64" + b"\x60\x3C\x00" + b"\x00\xFF\x2F\x00"
open(sys.argv[1], "wb").write(chunk(b"MThd", struct.pack(">HHH", 0, 1, 96)) + chunk(b"MTrk", track))
PY
"$root/bin/qlt" import "$dir/song.mid" -o "$dir/song.qlt" --bank "$root/share/qlt/bank.json" \
  >"$dir/log" 2>&1 || fail "import with the installed bank: $(cat "$dir/log")"
"$root/bin/qlt" info "$dir/song.qlt" >/dev/null 2>&1 || fail "the imported module does not open"

[ "$failures" -eq 0 ] && echo "install: all checks passed"
exit $((failures > 0))
