#!/usr/bin/env bash
# Every option that the built vellomar-sum lists in its --help is offered by
# both shell completions, so that a new option cannot be forgotten there.
# bash: the options its completion function offers for "-". zsh: the option
# specifications that the completion hands to _arguments, read through a
# stand-in _arguments that prints them.
#
# Usage: CompletionCoverage.sh VELLOMAR_SUM BASH_COMPLETION ZSH_COMPLETION
set -euo pipefail

program=$1
bash_script=$2
zsh_script=$3

help=$("$program" --help)
# Long options anywhere, short ones as words of their own ("-s," or "-s ").
mapfile -t options < <(
  {
    grep -oE -- '--[A-Za-z][A-Za-z0-9-]*' <<<"$help"
    grep -oE -- '(^|[^A-Za-z0-9-])-[A-Za-z]([^A-Za-z0-9-]|$)' <<<"$help" | grep -oE -- '-[A-Za-z]'
  } | LC_ALL=C sort -u
)
((${#options[@]} >= 4)) || { echo "FAIL: found only ${#options[@]} options in --help:" >&2; echo "$help" >&2; exit 1; }

bash_offers=$(
  source "$bash_script"
  COMP_WORDS=(vellomar-sum -)
  COMP_CWORD=1
  _vellomar_sum
  printf '%s\n' "${COMPREPLY[@]}"
)

zsh_offers=$(zsh -f -c '
  _arguments() { print -rl -- "$@" }
  source "$1"' zsh "$zsh_script" |
  grep -F '[' |
  sed -E 's/^\([^)]*\)//; s/^\*//' |
  grep -oE -- '^--?[A-Za-z0-9][A-Za-z0-9-]*'
)

missing=0
for option in "${options[@]}"; do
  if ! grep -qxF -- "$option" <<<"$bash_offers"; then
    echo "FAIL: the bash completion does not offer $option" >&2
    missing=$((missing + 1))
  fi
  if ! grep -qxF -- "$option" <<<"$zsh_offers"; then
    echo "FAIL: the zsh completion does not offer $option" >&2
    missing=$((missing + 1))
  fi
done
((missing == 0)) || exit 1
echo "PASS: both completions offer all ${#options[@]} options of --help: ${options[*]}"
