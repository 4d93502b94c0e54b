#!/bin/bash
# The system calls the program makes per MB of print-command output relayed
# onto an 80 x 25 display: `bench/relay_calls.sh [PROGRAM...]` (default
# build-release/quorvalist). The command is `cat` of 20 MB of 79-column
# lines; `strace -f` records every call of the run, and the program's own
# (its process alone, not the command's) and all of them are counted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$root/build-release/quorvalist"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/bench/make_board.py" 1 "$work/mconf.dat"
/usr/bin/python3 -c '
import sys
line = b"".join(bytes([33 + (k % 90)]) for k in range(78)) + b"\n"
sys.stdout.buffer.write(line * (20 * 1000 * 1000 // len(line)))' > "$work/output.txt"
printf '#!/bin/sh\nexec cat output.txt\n' > "$work/print.sh"
chmod 755 "$work/print.sh"
bytes=$(stat -c %s "$work/output.txt")
printf '| program | calls of the program | per MB | calls of the run | per MB |\n|---|---:|---:|---:|---:|\n'
for program in "$@"; do
  program=$(realpath "$program")
  rm -f "$work/trace.txt"
  COMSPEC=$work/print.sh /usr/bin/python3 "$root/bench/pty_run.py" \
    strace -f -qq -o "$work/trace.txt" "$program" /PR "$work" >/dev/null
  # The program is the first process of the trace. Signals and exits are no
  # calls, and a call that another process interrupted in the trace is
  # written twice, the second time as "<... resumed>".
  own=$(awk 'NR == 1 { first = $1 } $1 == first && $2 !~ /^(\+\+\+|---|<\.\.\.)/ { n++ } END { print n }' \
    "$work/trace.txt")
  all=$(awk '$2 !~ /^(\+\+\+|---|<\.\.\.)/ { n++ } END { print n }' "$work/trace.txt")
  awk -v program="$program" -v own="$own" -v all="$all" -v bytes="$bytes" 'BEGIN {
    printf "| %s | %d | %.0f | %d | %.0f |\n", program, own, own * 1e6 / bytes, all, all * 1e6 / bytes }'
done
