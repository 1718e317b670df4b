#!/usr/bin/env bash
# The damaged-file campaign: COPIES (default 1200) mutated and truncated copies
# of every file in tests/data/files and of the sample database, each read in
# a child process that must finish, or fail with a reason, within 2 s.
#
#   tests/fuzz/damaged_campaign.sh [COPIES] [SEED]
#
# Uses the sanitizer build of scripts/test (build-asan/ or $ASAN_BUILD_DIR, built if needed),
# so that a memory error counts as a crash. Copies go to a temp folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
copies=${1:-1200}
seed=${2:-20261213}
build=${ASAN_BUILD_DIR:-$root/build-asan}
data=${PORUTOMU_TESTDATA:-$root/tests/data/files}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/sanitizers/lsan.supp}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPORUTOMU_SANITIZE=ON >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target porutomu-damaged-campaign porutomu-sampledb >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo zumra | "$build/tools/sampledb/porutomu-sampledb" "$tmp/sample.mdb" --password-stdin >/dev/null

sources=("$tmp/sample.mdb=zumra")
for f in "$data"/real/* "$data"/independent/*; do
  case $(basename "$f") in
    *with-password*) sources+=("$f=password") ;;
    jet3-cp932-types.mdb) sources+=("$f=ぱすワード") ;;
    *.mdb | *.accdb) sources+=("$f") ;;
  esac
done
"$build/tests/fuzz/porutomu-damaged-campaign" --copies "$copies" --seed "$seed" --seconds 2 "${sources[@]}"
