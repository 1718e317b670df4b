#!/usr/bin/env bash
# Benchmark: dumping the largest table of a generated database.
#
# Writes a `porutomu-sampledb --scale N` database (N = 200000 unless SCALE
# says otherwise) and times, in one run, `porutomu-export dump` of its
# largest table against mdb-export (mdbtools) and npm mdb-reader on the same
# table. Prints wall time (best of RUNS rounds, default 3), peak memory, the
# ratios, and whether our dump's memory stays flat when the table grows
# tenfold. Uses /usr/bin/time for both figures. The three must agree on the
# row count, or the script fails.
#
#   bench/jet_dump.sh            # builds into build/ first
#   BUILD_DIR=... SCALE=... RUNS=... TABLE=... KEEP_WORK=1 bench/jet_dump.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
scale=${SCALE:-200000}
runs=${RUNS:-3}
work=${WORK_DIR:-${TMPDIR:-/tmp}/porutomu-bench}

[[ -x /usr/bin/time ]] || { echo "bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
command -v mdb-export >/dev/null || { echo "bench: mdb-export is missing (scripts/setup installs mdbtools)" >&2; exit 1; }
command -v node >/dev/null && command -v npm >/dev/null || { echo "bench: node/npm are missing (scripts/setup)" >&2; exit 1; }
if [[ -z ${SKIP_BUILD:-} ]]; then
  BUILD_DIR=$build "$root/scripts/build"
fi
sampledb=$build/tools/sampledb/porutomu-sampledb
export_tool=$build/tools/export/porutomu-export
oracle=$build/oracle
if [[ ! -f $oracle/node_modules/mdb-reader/package.json ]]; then
  npm install --silent --no-audit --no-fund --prefix "$oracle" mdb-reader@3.2.0 >&2
fi
cp "$root/bench/mdbreader_table.mjs" "$oracle/"

mkdir -p "$work"
# The files are large (about 200 MB at the default scale): removed at the end.
[[ -n ${KEEP_WORK:-} ]] || trap 'rm -rf "$work"' EXIT
db=$work/scale-$scale.mdb
small=$work/scale-$((scale / 10)).mdb
password=bench
export MDB_JET3_CHARSET=CP932

# Seconds and peak kilobytes of one command, its output to $work/out. Every
# command gets the password on standard input; only ours reads it.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out" <<<"$password"
  cat "$work/time"
}
# Keeps in the variable named $1 the faster of its "seconds kilobytes" and $2.
keep_best() {
  local -n best=$1
  if [[ -z $best ]] || awk -v a="${2%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
    best=$2
  fi
}

echo "== writing a --scale $scale database"
rm -f "$db" "$small"
write=$(measure "$sampledb" "$db" --scale "$scale" --password-stdin)
printf 'porutomu-sampledb --scale %s: %s s, peak %s MB, file %s MB\n' "$scale" "${write%% *}" \
  "$(( ${write##* } / 1024 ))" "$(( $(stat -c %s "$db") / 1048576 ))"
"$sampledb" "$small" --scale $((scale / 10)) --password-stdin <<<"$password"

ours() { "$export_tool" dump "$1" --db "$2" --password-stdin <<<"$password"; }

# The largest table: the most CSV bytes, unless TABLE names one.
mapfile -t tables < <("$export_tool" tables --db "$db" --password-stdin <<<"$password" | cut -f1)
table=${TABLE:-}
if [[ -z $table ]]; then
  most=0
  for t in "${tables[@]}"; do
    bytes=$(ours "$t" "$db" | wc -c)
    if ((bytes > most)); then most=$bytes; table=$t; fi
  done
fi
index=-1
for i in "${!tables[@]}"; do [[ ${tables[$i]} == "$table" ]] && index=$i; done
((index >= 0)) || { echo "bench: no table $table" >&2; exit 1; }
echo "== dumping $table (best of $runs)"

# The readers take turns in every round, so a busy moment of the machine
# does not fall on one of them only; each keeps its best round.
r_ours="" r_mdbexport="" r_mdbreader="" r_small=""
for ((round = 0; round < runs; round++)); do
  keep_best r_ours "$(measure "$export_tool" dump "$table" --db "$db" --password-stdin)"
  rows_ours=$(($(grep -c $'\r$' "$work/out") - 1))
  csv_mb=$(( $(stat -c %s "$work/out") / 1048576 ))
  keep_best r_mdbexport "$(measure mdb-export -D '%Y-%m-%d %H:%M:%S' "$db" "$table")"
  rows_mdbexport=$(($(wc -l <"$work/out") - 1))
  keep_best r_mdbreader "$(measure node "$oracle/mdbreader_table.mjs" "$db" "$index")"
  rows_mdbreader=$(($(grep -c $'\r$' "$work/out") - 1))
  keep_best r_small "$(measure "$export_tool" dump "$table" --db "$small" --password-stdin)"
done

row() { printf '%-22s %8s s %8s MB %10s rows %s\n' "$1" "${2%% *}" "$(( ${2##* } / 1024 ))" "$3" "${4:-}"; }
ratio() { awk -v a="${1%% *}" -v b="${2%% *}" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }
echo "table $table: $rows_ours rows, $csv_mb MB of CSV"
row "porutomu-export dump" "$r_ours" "$rows_ours"
row "mdb-export" "$r_mdbexport" "$rows_mdbexport" "($(ratio "$r_mdbexport" "$r_ours")x ours; goal >= 3x)"
row "mdb-reader 3.2.0" "$r_mdbreader" "$rows_mdbreader" "($(ratio "$r_mdbreader" "$r_ours")x ours; goal >= 5x)"
row "ours, 1/10 the rows" "$r_small" "$((rows_ours / 10))" "(memory flat when peak MB matches the full table's)"
[[ $rows_ours == "$rows_mdbexport" && $rows_ours == "$rows_mdbreader" ]] || { echo "bench: the readers disagree on the row count" >&2; exit 1; }
