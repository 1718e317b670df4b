#!/usr/bin/env bash
# Time from process start to the main window being mapped, for porutomu-report
# on the sample database and for a bare Qt window, alternating runs under one
# Xvfb server. Prints the medians and their ratio (goal: within 1.3x).
#
#   bench/startup_bench.sh [RUNS]        (needs a build in build/ and the sample database beside the program)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${1:-15}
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

export DISPLAY=:97
Xvfb $DISPLAY -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
sleep 1

# Milliseconds from launch until a window with this title is visible.
time_to_window() {
  local title=$1; shift
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  local pid=$!
  until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do sleep 0.002; done
  t1=$(date +%s%N)
  kill $pid; wait $pid 2>/dev/null || true
  echo $(( (t1 - t0) / 1000000 ))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ours=(); base=()
for ((i = 0; i < runs; i++)); do
  ours+=("$(time_to_window 'ぽるとむデータベースレポート' "$app" "$password")")
  base+=("$(time_to_window 'bare-window' "$bare")")
done
mo=$(printf '%s\n' "${ours[@]}" | median)
mb=$(printf '%s\n' "${base[@]}" | median)
echo "porutomu-report: median ${mo} ms  (runs: ${ours[*]})"
echo "bare Qt window:  median ${mb} ms  (runs: ${base[*]})"
awk -v a="$mo" -v b="$mb" 'BEGIN { printf "ratio: %.2fx (goal <= 1.30x)\n", a / b }'
