#!/usr/bin/env bash
# Which programs link SDL: sdl_linkage_test.sh --without PROGRAM... --with PROGRAM...
# A program listed after --without must not name libSDL2 among the shared libraries it needs
# (the player core, the synthesizer and the build-time converter play through no sound
# system); one listed after --with must, which shows the check can see SDL at all.
set -u
mode=""
status=0
for arg in "$@"; do
  case "$arg" in
    --with | --without) mode=$arg; continue ;;
  esac
  if ! needed=$(readelf -d "$arg" 2>&1); then
    echo "cannot read $arg: $needed" >&2
    status=1
    continue
  fi
  if grep -q 'NEEDED.*libSDL2' <<<"$needed"; then links=yes; else links=no; fi
  if [[ $mode == --without && $links == yes ]]; then
    echo "$arg links SDL2, which only the programs that play aloud may" >&2
    status=1
  elif [[ $mode == --with && $links == no ]]; then
    echo "$arg does not link SDL2: the check cannot tell" >&2
    status=1
  fi
done
exit $status
