#!/usr/bin/env bash
# plavec-lab lsp with Neovim's built-in client, headless: a faulty example is
# opened and the diagnostics the client received are compared, then the
# quick fixes, a rename past a line that does not load and the signature help,
# each as the client applies it. Skipped where nvim is missing (status 77),
# except under CI.
# Usage: lspNeovim.sh PLAVEC-LAB EXAMPLES-FOLDER
set -uo pipefail
lab=$1
here=$(cd "$(dirname "$0")" && pwd)
examples=$2
if ! command -v nvim >/dev/null; then
  echo "nvim is missing: the Neovim client test cannot run"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$examples/napake/komentar.txt" "$dir/komentar.sbn"
cd "$dir" || exit 1
PLAVEC_LAB=$lab OUT=$dir/got timeout 60 nvim --headless --clean -n \
  -c "luafile $here/lspNeovim.lua" komentar.sbn >/dev/null 2>&1
want='2:15:1 Neustrezna labela kot cetrti operand v vrstici 2: ";".
fix "Odstrani komentar": sbn r2, r1, 0; 0
fix "Zamenjaj znake, ki niso ASCII": sbn r1, -1, 1; 0
fix "Zdruzi z naslednjo vrstico": zanka: sbn r1, r1, 1, zanka; 0
fix "Odstrani oznako BOM": sbn r1, r1, 1; 0
rename: krog: sbn r1, r1, 1 | sbn r300, 1, 1, krog
signature sbn a, b, c[, label]: c'
got=$(cat "$dir/got" 2>/dev/null)
if [ "$got" != "$want" ]; then
  echo "got '$got', want '$want'"
  exit 1
fi
echo ok
