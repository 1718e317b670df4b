#!/usr/bin/env bash
# The damaged-file campaign: COPIES (default 1200) mutated and truncated copies
# of every file in tests/data/files (the encrypted ones among them: Jet pages,
# Office agile), of the sample database, plain and encrypted (with and without
# its password), and of RC4 CryptoAPI encrypted copies of the plain .accdb
# files (40- and 128-bit keys), each read in a child process that must finish,
# or fail with a reason, within 2 s.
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
sampledb=$build/tools/sampledb/porutomu-sampledb
echo zumra | "$sampledb" "$tmp/sample.mdb" --password-stdin >/dev/null
echo zumra | "$sampledb" "$tmp/sample-encrypted.mdb" --encrypt --password-stdin >/dev/null
echo | "$sampledb" "$tmp/sample-encrypted-no-password.mdb" --encrypt --password-stdin >/dev/null

sources=("$tmp/sample.mdb=zumra" "$tmp/sample-encrypted.mdb=zumra" "$tmp/sample-encrypted-no-password.mdb")
for f in "$data"/real/* "$data"/independent/*; do
  case $(basename "$f") in
    *with-password* | *office-agile*) sources+=("$f=password") ;;
    jet3-cp932-types.mdb) sources+=("$f=ぱすワード") ;;
    *.mdb | *.accdb) sources+=("$f") ;;
  esac
done
# The RC4 CryptoAPI copies are made in memory by the campaign from the plain files.
bits=40
for f in "$data"/real/*.accdb; do
  case $(basename "$f") in
    *office-agile*) ;;
    *) sources+=(--office-rc4 "$bits" "$f=zumra") && bits=$((bits == 40 ? 128 : 40)) ;;
  esac
done
"$build/tests/fuzz/porutomu-damaged-campaign" --copies "$copies" --seed "$seed" --seconds 2 "${sources[@]}"
