# Fish completion for qlt and qlt-player, installed as
# share/fish/vendor_completions.d/qlt.fish (and as qlt-player.fish, as fish loads a command's
# file by the command's name).

# Folders, and the files that end in one of the given suffixes (any case), that complete the
# token under the cursor.
function __qlt_paths_with_suffix
    set -l token (commandline -ct)
    for path in $token*
        if test -d $path
            echo $path/
            continue
        end
        set -l lower (string lower -- $path)
        for suffix in $argv
            if string match -q -- "*$suffix" $lower
                echo $path
                break
            end
        end
    end
end

# Files are offered only where a command takes them.
complete -c qlt -f

# The commands.
complete -c qlt -n __fish_use_subcommand -a info -d 'Show what modules hold and how long they play'
complete -c qlt -n __fish_use_subcommand -a events -d 'List every sequencer step'
complete -c qlt -n __fish_use_subcommand -a render -d 'Render modules to sound files'
complete -c qlt -n __fish_use_subcommand -a play -d 'Play modules in the terminal'
complete -c qlt -n __fish_use_subcommand -a build -d 'Make a module from its JSON form'
complete -c qlt -n __fish_use_subcommand -a dump -d "Write a module's JSON form"
complete -c qlt -n __fish_use_subcommand -a import -d 'Make a module from a Standard MIDI File'
complete -c qlt -n __fish_use_subcommand -l version -d 'Show the version and exit'
complete -c qlt -s h -l help -d 'Show the help and exit'

# The files each command takes.
complete -c qlt -n '__fish_seen_subcommand_from info events render play dump' \
    -a '(__qlt_paths_with_suffix .qlt)'
complete -c qlt -n '__fish_seen_subcommand_from build' -a '(__qlt_paths_with_suffix .json)'
complete -c qlt -n '__fish_seen_subcommand_from import' -a '(__qlt_paths_with_suffix .mid .midi)'

# info and events.
complete -c qlt -n '__fish_seen_subcommand_from info events' -l json -d 'Print JSON'

# render.
set -l render '__fish_seen_subcommand_from render'
complete -c qlt -n $render -s o -l output -r -F -d 'The file to write'
complete -c qlt -n $render -s O -l output-dir -x -a '(__fish_complete_directories)' \
    -d 'Write one file per input into this folder'
complete -c qlt -n $render -l format -x -a 'wav flac ogg opus mp3 raw' -d 'The output format'
complete -c qlt -n $render -l bits -x -a '16 24 32f' -d 'The sample format'
complete -c qlt -n $render -l float -d 'Write 32-bit float samples, as --bits 32f'
complete -c qlt -n $render -l start -x -d 'Start this many milliseconds in'
complete -c qlt -n $render -l duration -x -d 'Render this many seconds'
complete -c qlt -n $render -l tail -x -d 'At most this many seconds after the song ends'
complete -c qlt -n $render -l seed -x -d "Fix the synthesizer's random seeds"
complete -c qlt -n $render -l loops -x -d 'Play the song this many times in all'
complete -c qlt -n $render -l gain -x -d 'Multiply the output by this many dB'
complete -c qlt -n $render -l normalize -d 'Scale the output so its peak is -1 dBFS'
complete -c qlt -n $render -l samplerate -x -d 'Render at this rate, Hz'

# play.
set -l play '__fish_seen_subcommand_from play'
complete -c qlt -n $play -l tail -x -d 'At most this many seconds after a song ends'
complete -c qlt -n $play -l loop -d 'Repeat the current song until n, p or q'
complete -c qlt -n $play -l gain -x -d 'Multiply the output by this many dB'
complete -c qlt -n $play -l volume -x -d 'The volume to start at, percent'
complete -c qlt -n $play -l start -x -d 'Start this many milliseconds into the first song'

# build, dump and import.
complete -c qlt -n '__fish_seen_subcommand_from build import' -s o -l output -r -F \
    -d 'The module to write'
complete -c qlt -n '__fish_seen_subcommand_from dump' -s o -l output -r -F \
    -d 'The JSON file to write'
complete -c qlt -n '__fish_seen_subcommand_from import' -l bank -x \
    -a '(__qlt_paths_with_suffix .json)' -d 'A sound bank in JSON'

# The desktop player.
complete -c qlt-player -f -a '(__qlt_paths_with_suffix .qlt)'
complete -c qlt-player -s h -l help -d 'Show the usage and exit'
