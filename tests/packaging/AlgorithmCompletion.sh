#!/usr/bin/env bash
# --algorithm's completions in bash and zsh: the names the built program
# lists (every model, alias and family), read from it when asked, matched
# in either case.
#
# Usage: AlgorithmCompletion.sh VELLOMAR_SUM BASH_COMPLETION ZSH_COMPLETION
set -euo pipefail

program=$(realpath "$1")
bash_script=$2
zsh_script=$3
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every name: the bracketed aliases, the models' names, the other lines.
expected=$("$program" --list-algorithms | sed -E 's/^(\[[^]]*\] )?.*name="([^"]*)"$/\1\2/; s/^\[([^]]*)\] (.*)/\1, \2/' |
  sed 's/, /\n/g' | LC_ALL=C sort)
[ "$(wc -l <<<"$expected")" -gt 180 ] || fail "only $(wc -l <<<"$expected") names listed"

source "$bash_script"
candidates() {
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _vellomar_sum
  ((${#COMPREPLY[@]})) || return 0
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd'|'
}
check() {
  local want=$1 got
  shift
  got=$(candidates "$@")
  [ "$got" = "$want" ] || fail "bash: $(printf '[%s] ' "$@")gave '$got', expected '$want'"
}
check 'CRC-32/MPEG-2' --algorithm CRC-32/MP
check 'CRC-32/MPEG-2' --algorithm crc-32/mp
check 'PKZIP' --algorithm pk
check 'fletcher-16|fletcher-32' --algorithm fl
check '--algorithm=adler-32' --algorithm=Adl
check 'CRC-16/M17|CRC-16/MAXIM|CRC-16/MAXIM-DOW|CRC-16/MCRF4XX|CRC-16/MODBUS' --algorithm = CRC-16/M
[ "$(candidates --algorithm '' | tr '|' '\n' | LC_ALL=C sort)" = "$expected" ] || fail "bash: not every name for ''"

# zsh: the helper's names, through a compadd that prints them.
zsh_names=$(zsh -f -c '
  _arguments() { : }
  compadd() { shift 2; print -rl -- ${(P)${@[-1]}} }
  source "$1"
  words=("$2")
  _vellomar_sum_algorithms' zsh "$zsh_script" "$program" | LC_ALL=C sort)
[ "$zsh_names" = "$expected" ] || fail "zsh: the names differ: $(diff <(echo "$expected") <(echo "$zsh_names") | head -5)"
grep -q "_vellomar_sum_algorithms' " "$zsh_script" || fail "zsh: --algorithm does not complete through _vellomar_sum_algorithms"

((failures == 0)) || exit 1
echo "PASS: --algorithm completes every listed name in bash and zsh"
