# bash completion for vellomar-sum                         -*- shell-script -*-
#
# Completes the options, the fixed values of --read, --add, --endian, --form
# and --input, the names --algorithm takes (every model, alias and family,
# from "vellomar-sum --list-algorithms" when asked, in any case), and file
# names for FILE and for --check (whose "-", standard input, is offered once
# typed). Options with free values (hexadecimal
# numbers, ranges, counts) get no suggestions. Works on its own, without the
# bash-completion package's helpers, and understands both "--opt VALUE" and
# "--opt=VALUE".

_vellomar_sum() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev='' option='' prefix='' i

    # With "=" in COMP_WORDBREAKS (bash's default) "--read=2" arrives as the
    # three words "--read" "=" "2"; without it, as one word.
    if [[ $cur == = && $COMP_CWORD -ge 1 ]]; then
        option=${COMP_WORDS[COMP_CWORD - 1]}
        cur=''
    elif [[ $COMP_CWORD -ge 2 && ${COMP_WORDS[COMP_CWORD - 1]} == = ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        prefix=$option=
        cur=${cur#*=}
    elif ((COMP_CWORD >= 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
    fi
    # The previous word takes this one as its value only when it is an option
    # that has a value and was not itself written as "--opt=VALUE".
    [[ -z $option && $prev == -* && $prev != *=* ]] && option=$prev

    # After "--" every word is a file name.
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            option=''
            prefix=''
            cur=${COMP_WORDS[COMP_CWORD]}
            _vellomar_sum_files
            return
        fi
    done

    local values=''
    case $option in
        -r | --read | -a | --add) values='1 2 4 8' ;;
        --endian | --store-endian) values='little big' ;;
        --form) values='sum twos ones' ;;
        --input) values='binary ihex srec elf auto' ;;
        -o | --output)
            _vellomar_sum_files
            return
            ;;
        -c | --check)
            _vellomar_sum_files
            [[ $cur == - ]] && COMPREPLY+=(-)
            return
            ;;
        --algorithm)
            _vellomar_sum_algorithms
            return
            ;;
        -s | --start | -l | --length | -t | --to | --exclude | --fill | --expect | --threads | --store | --verify | --identify)
            COMPREPLY=()
            return
            ;;
    esac
    if [[ -n $values ]]; then
        mapfile -t COMPREPLY < <(compgen -P "$prefix" -W "$values" -- "$cur")
        return
    fi

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '-s --start -l --length -t --to -r --read
            -a --add --endian --form --exclude --fill --pad --expect -c --check
            --quiet --status --one-line --list-header --json --strict --input --threads --debug --algorithm --list-algorithms
            --list-symbols --store -o --output --in-place --store-endian --verify --identify -h --help -V --version' -- "$cur")
        return
    fi
    _vellomar_sum_files
}

# The algorithm names that start with $cur, in either case, as the program
# being completed lists them: a line's names in brackets, a model's name="...",
# or the line itself.
_vellomar_sum_algorithms() {
    local line rest name lower=${cur,,}
    local -a names=() parts
    while IFS= read -r line; do
        if [[ $line == \[*\]\ * ]]; then
            rest=${line#\[}
            IFS=',' read -ra parts <<<"${rest%%\]*}"
            for name in "${parts[@]}"; do names+=("${name# }"); done
            line=${line#*\] }
        fi
        [[ $line == *name=\"*\" ]] && { line=${line##*name=\"}; line=${line%\"}; }
        names+=("$line")
    done < <("${COMP_WORDS[0]:-vellomar-sum}" --list-algorithms 2>/dev/null)
    COMPREPLY=()
    for name in "${names[@]}"; do
        [[ ${name,,} == "$lower"* ]] && COMPREPLY+=("$prefix$name")
    done
}

# File names starting with $cur; readline marks folders and quotes names.
_vellomar_sum_files() {
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -P "$prefix" -f -- "$cur")
}

complete -F _vellomar_sum vellomar-sum
