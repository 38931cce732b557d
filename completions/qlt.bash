# Bash completion for qlt and qlt-player. Installed as
# share/bash-completion/completions/qlt and .../qlt-player (bash-completion loads a command's
# file when the command is first completed); it may also be sourced by hand. It needs nothing
# from the bash-completion package.

# The commands of qlt, and each command's options.
_qlt_commands="info events render play build dump import"
_qlt_options_info="--json"
_qlt_options_events="--json"
_qlt_options_render="-o --output -O --output-dir --format --bits --float --start --duration --tail --seed
  --loops --gain --normalize --samplerate"
_qlt_options_play="--tail --loop --gain --volume --start"
_qlt_options_build="-o --output"
_qlt_options_dump="-o --output"
_qlt_options_import="-o --output --bank"

# Adds to COMPREPLY the words of $1 that start with $2, one per line.
_qlt_add_words() {
  local word
  while IFS= read -r word; do
    [[ -n $word ]] && COMPREPLY+=("$word")
  done < <(compgen -W "$1" -- "$2")
}

# Adds to COMPREPLY the folders that start with $1 and, unless $2 is "dirs", the files that
# start with it and end in one of the suffixes $2... (any case; none given: every file).
_qlt_add_paths() {
  local cur=$1 path suffix lower
  shift
  # Quoted and marked as folders by bash, when called during completion.
  compopt -o filenames 2>/dev/null
  while IFS= read -r path; do
    if [[ -d $path ]]; then
      COMPREPLY+=("$path")
    elif [[ $1 != dirs ]]; then
      if [[ $# -eq 0 ]]; then
        COMPREPLY+=("$path")
        continue
      fi
      lower=${path,,}
      for suffix in "$@"; do
        if [[ $lower == *"$suffix" ]]; then
          COMPREPLY+=("$path")
          break
        fi
      done
    fi
  done < <(compgen -f -- "$cur")
}

_qlt() {
  COMPREPLY=()
  local cword=$COMP_CWORD
  local cur=${COMP_WORDS[cword]} prev=""
  ((cword > 0)) && prev=${COMP_WORDS[cword - 1]}
  # "--format=" splits into "--format", "=" and the value.
  if [[ $cur == = ]]; then
    cur=""
  elif [[ $prev == = ]] && ((cword > 1)); then
    prev=${COMP_WORDS[cword - 2]}
  fi

  # The command is the first word after qlt that is no option.
  local command="" i
  for ((i = 1; i < cword; i++)); do
    if [[ ${COMP_WORDS[i]} != -* ]]; then
      command=${COMP_WORDS[i]}
      break
    fi
  done
  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      _qlt_add_words "-h --help --version" "$cur"
    else
      _qlt_add_words "$_qlt_commands" "$cur"
    fi
    return 0
  fi

  # The value of the option before the cursor.
  case $prev in
    --format)
      [[ $command == render ]] && _qlt_add_words "wav flac ogg opus mp3 raw" "$cur"
      return 0
      ;;
    --bits)
      [[ $command == render ]] && _qlt_add_words "16 24 32f" "$cur"
      return 0
      ;;
    -O | --output-dir)
      _qlt_add_paths "$cur" dirs
      return 0
      ;;
    -o | --output)
      _qlt_add_paths "$cur"
      return 0
      ;;
    --bank)
      _qlt_add_paths "$cur" .json
      return 0
      ;;
    --start | --duration | --tail | --seed | --loops | --gain | --volume | --samplerate)
      return 0  # a number
      ;;
  esac

  if [[ $cur == -* ]]; then
    local options=_qlt_options_$command
    [[ -n ${!options+set} ]] && _qlt_add_words "-h --help ${!options}" "$cur"
    return 0
  fi
  case $command in
    info | events | render | play | dump) _qlt_add_paths "$cur" .qlt ;;
    build) _qlt_add_paths "$cur" .json ;;
    import) _qlt_add_paths "$cur" .mid .midi ;;
  esac
  return 0
}

_qlt_player() {
  COMPREPLY=()
  local cur=${COMP_WORDS[COMP_CWORD]}
  if [[ $cur == -* ]]; then
    _qlt_add_words "-h --help" "$cur"
  elif ((COMP_CWORD == 1)); then
    _qlt_add_paths "$cur" .qlt
  fi
  return 0
}

complete -F _qlt qlt
complete -F _qlt_player qlt-player
