# Sourced by the sitting scripts: reading the tool's name=value lines, taking medians, and keeping
# cores busy with shell loops.

# value NAME: the value of the first NAME=value line of standard input.
value() { sed -n "s/^$1=//p" | head -n 1; }

# median: the median of the numbers on standard input, one a line (the mean of the middle two
# for an even count); nothing where there are none.
median() {
  { grep . || true; } | sort -g |
    awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# start_busy N: N shell loops (`while :; do :; done`), each keeping a core busy, until stop_busy.
busy_pids=()
start_busy() {
  local i
  for ((i = 0; i < $1; i++)); do
    sh -c 'while :; do :; done' &
    busy_pids+=($!)
  done
  sleep 0.2  # the loops have their cores before the bench starts
}
stop_busy() {
  local pid
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy_pids=()
}
