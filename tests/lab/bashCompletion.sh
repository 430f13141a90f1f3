#!/usr/bin/env bash
# The bash completion of plavec-lab, sourced as bash-completion sources it:
# subcommands, each subcommand's options (the same as its --help lists), the
# words an option takes, and file names. Usage: bashCompletion.sh SCRIPT PLAVEC-LAB
set -uo pipefail
script=$1
lab=$2
source "$script" || exit 1
failed=0

# The words offered for the command line "$@", the last word being completed.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  _plavec_lab
  [ ${#COMPREPLY[@]} -gt 0 ] && printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
expect() {
  local want=$1
  shift
  local got
  got=$(offered "$@")
  if [ "$got" != "$want" ]; then
    echo "for '$*': got '$got', want '$want'"
    failed=1
  fi
}

expect "check " plavec-lab ch
expect "--help --version check compare dap debug lsp report run test " plavec-lab ""
expect "--limit " plavec-lab run --l
expect "--jobs --json --junit " plavec-lab test --j
expect "after_due_date after_published " plavec-lab test --hidden-visibility after
expect "newest " plavec-lab test --pick n
expect "" plavec-lab run --limit ""
expect "exhaustive " plavec-lab compare --by ex
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
touch "$dir/prog.txt" "$dir/primeri.cases"
expect "$dir/prog.txt " plavec-lab run "$dir/pro"
expect "$dir/primeri.cases " plavec-lab test --json "$dir/pri"
expect "$dir/prog.txt " plavec-lab report -o "$dir/pro"
expect "" plavec-lab dap "$dir/pro"
expect "" plavec-lab lsp "$dir/pro"

# Every subcommand's options, as its help lists them.
for sub in run test check debug dap lsp report compare; do
  want=$("$lab" "$sub" --help | grep -oE '^  (-[a-z],)?--[a-z-]+' | sed 's/^  //; s/,/ /' |
    tr ' ' '\n' | sort | tr '\n' ' ')
  expect "$want" plavec-lab "$sub" -
done

[ "$failed" = 0 ] && echo ok
exit "$failed"
