#!/usr/bin/env bash
# plavec-lab debug at a real terminal (tmux): the prompt shows, a line can be
# edited with the cursor keys and backspace, the up arrow brings back the last
# command, an empty line repeats the last move, Ctrl-C drops the line being
# typed and stays, Tab completes commands, labels and registers, and Ctrl-C
# stops a run where it stands.
# Usage: debugTerminal.sh PLAVEC-LAB EXAMPLES-DIR HOLD-RUN-LIBRARY
# Without tmux it is skipped (status 77), except under CI, where it fails.
set -uo pipefail
lab=$1
examples=$2
holdRun=$3

if ! command -v tmux >/dev/null; then
  echo "tmux is missing: the terminal test cannot run"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi

server=plavec-debug-$$
pane=$server:0
trap 'tmux -L "$server" kill-server 2>/dev/null' EXIT
tmux -L "$server" new-session -d -s "$server" -x 160 -y 40 \
  "$lab debug $examples/sbn-povprecje.txt 1=100,2=101,3=123,4=456,5=576 1-5,6=povp,7=vsota; echo KONEC-SEJE; sleep 30"

# Waits until the screen holds the text (a fixed string), up to 10 s.
screen() { tmux -L "$server" capture-pane -p -t "$pane"; }
waitFor() {
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "never on the screen: $1"
  screen
  exit 1
}
keys() { tmux -L "$server" send-keys -t "$pane" "$@"; }

waitFor "(plavec)"
waitFor "Zacetne vrednosti:"
# "s 2", two steps to the left, rub out the "s" and write "goto": "goto 2".
keys "s 2" Left Left BSpace "goto" Enter
waitFor "Korak   1]            __line_2:  SBN r8, r8, r2"
# Typed wrongly, mended with backspace: "s".
keys "x" BSpace "s" Enter
waitFor "Korak   2]"
# The up arrow gives "s" again.
keys Up Enter
waitFor "Korak   3]"
# An empty line repeats the last move.
keys Enter
waitFor "Korak   4]"
# Ctrl-C drops what was typed; the debugger stays.
keys "s 100" C-c
sleep 0.3
keys "s" Enter
waitFor "Korak   5]"
if screen | grep -qF "Korak 105]"; then
  echo "Ctrl-C did not drop the line"
  screen
  exit 1
fi
# Tab completes a command, a label and a display name.
keys "reverse-c" Tab Enter
waitFor "Na zacetku."
keys "b zan" Tab Enter
waitFor "Prelomna tocka v vrstici 9."
keys "p vso" Tab Enter
waitFor "vsota=2004"
if screen | grep -qF "Neznan ukaz"; then
  echo "a command reached the session garbled"
  screen
  exit 1
fi
keys "q" Enter
waitFor "KONEC-SEJE"

# Ctrl-C during a run stops it where it stands, and the debugger stays. The
# run is held in the middle (holdRun.cpp) until the key's signal comes, so it
# cannot end first, whatever the build's speed: the key is sent once the run
# is held, some tens of thousands of steps into its million.
hold=$(mktemp -d)
trap 'tmux -L "$server" kill-server 2>/dev/null; rm -rf "$hold"' EXIT
printf 'a: sbn r1, r1, 1\nsbn r2, -1, 0, a\n' > "$hold/loop.txt"
tmux -L "$server" new-window -t "$server" \
  "ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}verify_asan_link_order=0 PLAVEC_HOLD_ARMED=$hold/armed PLAVEC_HOLD_HELD=$hold/held LD_PRELOAD=$holdRun $lab debug $hold/loop.txt 1=0; echo KONEC-ZANKE; sleep 30"
pane=$server:1
waitFor "(plavec)"
touch "$hold/armed"
keys "c" Enter
for _ in $(seq 100); do
  [ -e "$hold/held" ] && break
  sleep 0.1
done
if [ ! -e "$hold/held" ]; then
  echo "the run was never held: it took no MB of memory"
  screen
  exit 1
fi
keys C-c
waitFor "Prekinjeno po"
if ! screen | grep -qE "Prekinjeno po [0-9]+ korak" || screen | grep -qF "Dosezena je meja"; then
  echo "Ctrl-C did not stop the run where it stood"
  screen
  exit 1
fi
keys "p" Enter
waitFor "r1=-"
keys "q" Enter
waitFor "KONEC-ZANKE"
echo "ok"
