# Asks zsh's completion system, as an interactive shell on a press of Tab, what it offers at
# the end of each of the given command lines.
# Usage: zsh zsh_complete.zsh COMPLETIONS_DIR OUT_DIR LINE...
# Writes the matches for the n-th LINE (from 1), one per line, to OUT_DIR/n. The lines are
# typed into one interactive zsh on a pseudo-terminal whose start-up file loads the completion
# system from COMPLETIONS_DIR and wraps compadd to note each match it adds; after the Tab,
# Ctrl-T writes the notes down and abandons the line.
zmodload zsh/zpty || exit 1
local dir=$1 out_dir=$2 home
shift 2
home=$(mktemp -d) || exit 1
cat >$home/.zshrc <<RC
fpath=(${(q)dir} \$fpath)
autoload -Uz compinit && compinit -u -D  # no dump file: it would be moved over its path
typeset -ga noted
typeset -gi asked=0
compadd() { local -a m; builtin compadd -O m "\$@"; noted+=(\$m); builtin compadd "\$@" }
finish() {
  print -rl -- \${(Q)\${(u)noted}} >${(q)out_dir}/\$((++asked))
  noted=()
  print -r -- END\${:-}OFMATCHES
  zle send-break
}
zle -N finish
bindkey '^T' finish  # a key that starts no other binding: no wait for a second key
PS1='READY> '
RC
export ZDOTDIR=$home
zpty shell zsh -i
local screen line result=0
for line in "$@"; do
  # Keys typed before the line editor is ready may be discarded: wait for its prompt.
  zpty -r -m shell screen '*READY> ' || { result=1; break }
  zpty -n -w shell "$line"$'\t'$'\C-t'
  zpty -r -m shell screen '*ENDOFMATCHES*' || { result=1; break }
done
zpty -d shell
rm -rf $home
exit $result
