#!/usr/bin/env bash
# Time from process start to the main window being mapped, for porutomu-report
# on the sample database and for a bare Qt window, alternating runs under one
# Xvfb server. Prints the medians and their ratio (goal: within 1.3x).
#
# The window is looked for every POLL_MS milliseconds (default 20): asking the
# X server much more often than that slows the launch it is timing. A launch
# that shows no window within TIMEOUT_S seconds (default 20), or ends before
# it does, counts as failed, and the script then fails, saying what the
# programs said, instead of waiting for ever.
#
#   bench/startup_bench.sh [RUNS]        (needs a build in build/ and the sample database beside the program)
#   POLL_MS=... TIMEOUT_S=... DISPLAY_NUM=... BUILD_DIR=... bench/startup_bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${1:-15}
poll_ms=${POLL_MS:-20}
timeout_s=${TIMEOUT_S:-20}
for p in xvfb xdotool; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || \
    { DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p" >/dev/null; }
done
app="$build/app/porutomu-report"
bare="$build/bench/startup_bare_window"
db="$build/app/ZUMRA.mdb"
[[ -x $app && -x $bare ]] || { echo "build first: scripts/build" >&2; exit 1; }
[[ -f $db ]] || { echo "no sample database at $db (scripts/run writes it)" >&2; exit 1; }
password=${PORUTOMU_PASSWORD:-zumra}  # the sample database's documented password

export DISPLAY=:${DISPLAY_NUM:-97}
# -noreset: without it the server resets whenever its last client leaves,
# and a program launched during the reset cannot connect.
Xvfb $DISPLAY -screen 0 1024x768x24 -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$log"' EXIT
for ((i = 0; i < 100; i++)); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.05
done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "bench: Xvfb did not start on $DISPLAY" >&2; exit 1; }

poll_s=$(awk -v ms="$poll_ms" 'BEGIN { printf "%.3f", ms / 1000 }')
# Milliseconds from launch until a window with this title is visible, or
# "timeout" when none shows within the limit, or "exited" when the program
# ends first (its messages are kept in $log).
log=$(mktemp)
time_to_window() {
  local title=$1; shift
  local t0 t1 deadline
  t0=$(date +%s%N)
  deadline=$((t0 + timeout_s * 1000000000))
  "$@" >/dev/null 2>>"$log" &
  local pid=$!
  until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
    if ! kill -0 $pid 2>/dev/null; then
      wait $pid 2>/dev/null || true
      echo exited
      return
    fi
    if (($(date +%s%N) > deadline)); then
      kill $pid 2>/dev/null; wait $pid 2>/dev/null || true
      echo timeout
      return
    fi
    sleep "$poll_s"
  done
  t1=$(date +%s%N)
  kill $pid 2>/dev/null; wait $pid 2>/dev/null || true
  echo $(( (t1 - t0) / 1000000 ))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ours=(); base=(); failed=0
for ((i = 0; i < runs; i++)); do
  o=$(time_to_window 'ぽるとむデータベースレポート' "$app" "$password")
  b=$(time_to_window 'bare-window' "$bare")
  # A pair counts only when both windows showed.
  if [[ $o == timeout || $b == timeout || $o == exited || $b == exited ]]; then
    failed=$((failed + 1))
    echo "run $((i + 1)): no window (porutomu-report: $o, bare: $b)" >&2
    continue
  fi
  ours+=("$o"); base+=("$b")
done
((${#ours[@]} > 0)) || { echo "bench: no run showed both windows" >&2; exit 1; }
mo=$(printf '%s\n' "${ours[@]}" | median)
mb=$(printf '%s\n' "${base[@]}" | median)
echo "porutomu-report: median ${mo} ms  (runs: ${ours[*]})"
echo "bare Qt window:  median ${mb} ms  (runs: ${base[*]})"
awk -v a="$mo" -v b="$mb" 'BEGIN { printf "ratio: %.2fx (goal <= 1.30x)\n", a / b }'
echo "polled every ${poll_ms} ms; ${failed} of ${runs} runs showed no window (limit ${timeout_s} s)"
if ((failed > 0)); then
  echo "what the programs said:" >&2
  sort -u "$log" | head -20 >&2
  exit 1
fi
