#!/usr/bin/env bash
# The report window read through AT-SPI, the way a screen reader reads it:
# under a private D-Bus session and X server, the window program and the
# probe (atspi_probe.py). Exits 77 (skipped) when the tools are missing,
# except under CI, where that fails. Everything runs under a time limit.
# Usage: atspi_test.sh WINDOW_PROGRAM PROBE_SCRIPT
set -uo pipefail
# Debian's python, whose modules python3-pyatspi extends, even when another
# python3 comes first in PATH.
python=/usr/bin/python3
[[ -x $python ]] || python=python3

if [[ ${1:-} != --inside ]]; then
  missing=()
  for program in dbus-run-session Xvfb "$python" timeout; do
    command -v "$program" >/dev/null || missing+=("$program")
  done
  "$python" -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
  [[ -x /usr/libexec/at-spi-bus-launcher ]] || missing+=(at-spi2-core)
  if ((${#missing[@]})); then
    if [[ -n ${CI:-} && ${CI} != false && ${CI} != 0 ]]; then
      echo "atspi_test: missing in CI: ${missing[*]}" >&2
      exit 1
    fi
    echo "atspi_test: skipped, missing: ${missing[*]}"
    exit 77
  fi
  exec timeout -k 5 150 dbus-run-session -- "$0" --inside "$@"
fi

shift
window=$1
probe=$2
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own; Xvfb writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "atspi_test: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

# Qt talks to the accessibility bus only when told a screen reader is there.
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" >"$work/window.out" 2>"$work/window.log" &
window_pid=$!
pids+=("$window_pid")
for _ in $(seq 200); do grep -q shown "$work/window.out" 2>/dev/null && break; sleep 0.1; done
grep -q shown "$work/window.out" || { echo "atspi_test: the window did not open" >&2; cat "$work/window.log" >&2; exit 1; }

timeout -k 5 90 "$python" "$probe" "$window_pid"
