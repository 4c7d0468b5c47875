#!/usr/bin/env bash
# The bash completion of vellomar-sum, called the way bash calls it: the
# words of the line in COMP_WORDS, the word under the cursor in COMP_CWORD,
# and the candidates read back from COMPREPLY, for a table of lines in a
# folder with a few files.
#
# Usage: BashCompletion.sh COMPLETION_SCRIPT
set -euo pipefail

script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch rom.bin rom.hex notes.txt 'my rom.bin' -- --odd.bin
mkdir roms

source "$script"
[ "$(complete -p vellomar-sum)" = "complete -F _vellomar_sum vellomar-sum" ] ||
  { echo "FAIL: the script does not register _vellomar_sum for vellomar-sum" >&2; exit 1; }

# The sorted candidates for a line whose last word is under the cursor,
# joined with "|" (file names may hold blanks).
candidates() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _vellomar_sum
  ((${#COMPREPLY[@]})) || return 0
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd'|'
}

failures=0
check() {
  local expected=$1
  shift
  local got
  got=$(candidates vellomar-sum "$@")
  if [ "$got" != "$expected" ]; then
    echo "FAIL: vellomar-sum $(printf '[%s] ' "$@")gave '$got', expected '$expected'" >&2
    failures=$((failures + 1))
  fi
}

# Options by prefix.
check '--endian|--exclude|--expect' --e
check '--read' --re
check '--one-line|--output' --o
check '--in-place|--input' --in
check '--identify' --id
# Fixed values, as the next word, after "=" split off by COMP_WORDBREAKS, and
# inside one "--opt=" word.
check '1|2|4|8' --read ''
check '4' -a 4
check 'big' --endian b
check 'ones|sum|twos' --form ''
check 'ihex' --input i
check '1|2|4|8' --add = ''
check 'little' --endian = l
check '--input=srec' --input=s
check '' --read 3
# Free values get nothing, not file names.
check '' --start ''
check '' -l ''
check '' --exclude ''
check '' --expect r
check '' --store ''
# File names: for FILE, after a value or a flag, for --check, after "--".
check 'rom.bin|rom.hex|roms' rom
check 'rom.bin|rom.hex|roms' --read 2 r
check 'notes.txt' --json n
check 'notes.txt' --check n
check 'notes.txt' -o n
check '-|--odd.bin' -c -
check 'my rom.bin' 'my'
check '--odd.bin' rom.bin -- --
check '--check=notes.txt' --check=n

if ((failures)); then
  echo "FAIL: $failures completion case(s)" >&2
  exit 1
fi
echo "PASS: bash completion of vellomar-sum"
