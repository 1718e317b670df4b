#!/usr/bin/env bash
# Benchmark: dumping every table of a generated database.
#
# Writes a `porutomu-sampledb --scale N` database (N = 200000 unless SCALE
# says otherwise) and, for each table, times in one run:
#   - `porutomu-export dump` of the table (ours),
#   - its floor: `jet_floor`, one pass over the table's pages and a
#     table-driven CP932 -> UTF-8 decode of its rows, the least work a dump
#     can do,
#   - mdb-export (mdbtools) on the same table,
#   - ours on the same database written encrypted (porutomu-sampledb
#     --encrypt: every page RC4-encrypted, decrypted as it is read).
# Each table prints its CPU seconds (user + system, best of RUNS rounds,
# default 3; the four take turns within a round), peak memory, our ratio to
# the floor (goal <= 1.5x), mdb-export's ratio to ours (goal >= 8x on
# 個人住所録, >= 6x on the others), the encrypted dump's ratio to the plain
# one (goal <= 1.3x), and our peak memory on a database with a tenth of the
# rows (memory is flat when the two agree). Ours and mdb-export must agree on
# the row count, and the encrypted dump must be the plain one byte for byte,
# or the script fails.
#
#   bench/jet_dump.sh            # builds into build/ first
#   BUILD_DIR=... SCALE=... RUNS=... TABLES="個人住所録 メモ帳" KEEP_WORK=1 bench/jet_dump.sh
#   MDBREADER=1 also times npm mdb-reader 3.2.0 on each table.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
scale=${SCALE:-200000}
runs=${RUNS:-3}
work=${WORK_DIR:-${TMPDIR:-/tmp}/porutomu-bench}

command -v python3 >/dev/null || { echo "bench: python3 is missing" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
command -v mdb-export >/dev/null || { echo "bench: mdb-export is missing (scripts/setup installs mdbtools)" >&2; exit 1; }
if [[ -z ${SKIP_BUILD:-} ]]; then
  BUILD_DIR=$build "$root/scripts/build"
fi
sampledb=$build/tools/sampledb/porutomu-sampledb
export_tool=$build/tools/export/porutomu-export
floor_tool=$build/bench/jet_floor
oracle=$build/oracle
if [[ -n ${MDBREADER:-} ]]; then
  command -v node >/dev/null && command -v npm >/dev/null || { echo "bench: node/npm are missing (scripts/setup)" >&2; exit 1; }
  if [[ ! -f $oracle/node_modules/mdb-reader/package.json ]]; then
    npm install --silent --no-audit --no-fund --prefix "$oracle" mdb-reader@3.2.0 >&2
  fi
  cp "$root/bench/mdbreader_table.mjs" "$oracle/"
fi

mkdir -p "$work"
# The files are large (about 200 MB at the default scale): removed at the end.
[[ -n ${KEEP_WORK:-} ]] || trap 'rm -rf "$work"' EXIT
db=$work/scale-$scale.mdb
encrypted=$work/scale-$scale-encrypted.mdb
small=$work/scale-$((scale / 10)).mdb
password=bench
export MDB_JET3_CHARSET=CP932

# CPU seconds (user + system), wall seconds and peak kilobytes of one
# command, its output to $work/out. CPU time is the kernel's accounting of
# that one child (wait4, in microseconds), not RUSAGE_CHILDREN, which also
# counts whatever ran before the interpreter (a version manager's shims cost
# about 50 ms) and so added one constant to every command and flattened every
# ratio. The peak comes from /usr/bin/time, because the child's own peak
# includes the interpreter it was forked from. Every command gets the
# password on standard input; only ours and the floor read it.
measure() {
  python3 -c '
import os, subprocess, sys, time
password, out, cmd = sys.argv[1], sys.argv[2], sys.argv[3:]
peak_file = out + ".peak"
start = time.monotonic()
with open(out, "wb") as f:
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file] + cmd,
                             stdin=subprocess.PIPE, stdout=f, stderr=subprocess.DEVNULL)
    child.stdin.write((password + "\n").encode())
    child.stdin.close()
    _, status, r = os.wait4(child.pid, 0)
wall = time.monotonic() - start
peak = open(peak_file).read().split()[-1]
print(f"{r.ru_utime + r.ru_stime:.3f} {wall:.3f} {peak}")
sys.exit(os.waitstatus_to_exitcode(status) != 0)
' "$password" "$work/out" "$@"
}
# Keeps in the variable named $1 the one of its "cpu wall kilobytes" and $2
# with less CPU time.
keep_best() {
  local -n best=$1
  if [[ -z $best ]] || awk -v a="${2%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
    best=$2
  fi
}
cpu() { echo "${1%% *}"; }
peak_mb() { echo $(( ${1##* } / 1024 )); }
ratio() { awk -v a="$(cpu "$1")" -v b="$(cpu "$2")" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

if [[ -z ${KEEP_WORK:-} || ! -f $db || ! -f $encrypted ]]; then
  echo "== writing a --scale $scale database, plain and encrypted"
  rm -f "$db" "$encrypted" "$small"
  "$sampledb" "$db" --scale "$scale" --password-stdin <<<"$password"
  "$sampledb" "$encrypted" --scale "$scale" --encrypt --password-stdin <<<"$password"
  "$sampledb" "$small" --scale $((scale / 10)) --password-stdin <<<"$password"
fi
printf 'database: %s rows a table, %s MB\n' "$scale" "$(( $(stat -c %s "$db") / 1048576 ))"

if [[ -n ${TABLES:-} ]]; then
  read -r -a tables <<<"$TABLES"
else
  mapfile -t tables < <("$export_tool" tables --db "$db" --password-stdin <<<"$password" | cut -f1)
fi
all_tables=()
mapfile -t all_tables < <("$export_tool" tables --db "$db" --password-stdin <<<"$password" | cut -f1)

echo "== CPU seconds, best of $runs rounds"
printf '%-18s %9s %9s %9s %9s %11s %9s %9s %11s %11s %10s\n' table ours floor mdb-export ours/floor mdb-exp/ours \
  encrypted enc/ours "peak MB" "1/10 MB" "floor MB"
status=0
for table in "${tables[@]}"; do
  r_ours="" r_floor="" r_mdb="" r_small="" r_reader="" r_enc=""
  for ((round = 0; round < runs; round++)); do
    keep_best r_ours "$(measure "$export_tool" dump "$table" --db "$db" --password-stdin)"
    rows_ours=$(($(grep -c $'\r$' "$work/out") - 1))
    sum_ours=$(md5sum <"$work/out")
    keep_best r_enc "$(measure "$export_tool" dump "$table" --db "$encrypted" --password-stdin)"
    sum_enc=$(md5sum <"$work/out")
    keep_best r_floor "$(measure "$floor_tool" "$table" --db "$db" --password-stdin)"
    keep_best r_mdb "$(measure mdb-export -D '%Y-%m-%d %H:%M:%S' "$db" "$table")"
    rows_mdb=$(($(wc -l <"$work/out") - 1))
    keep_best r_small "$(measure "$export_tool" dump "$table" --db "$small" --password-stdin)"
    if [[ -n ${MDBREADER:-} ]]; then
      index=-1
      for i in "${!all_tables[@]}"; do [[ ${all_tables[$i]} == "$table" ]] && index=$i; done
      keep_best r_reader "$(measure node "$oracle/mdbreader_table.mjs" "$db" "$index")"
    fi
  done
  printf '%-18s %9s %9s %9s %9sx %10sx %9s %8sx %11s %10s %10s\n' "$table" "$(cpu "$r_ours")" "$(cpu "$r_floor")" \
    "$(cpu "$r_mdb")" "$(ratio "$r_ours" "$r_floor")" "$(ratio "$r_mdb" "$r_ours")" "$(cpu "$r_enc")" \
    "$(ratio "$r_enc" "$r_ours")" "$(peak_mb "$r_ours")" "$(peak_mb "$r_small")" "$(peak_mb "$r_floor")"
  [[ -z ${MDBREADER:-} ]] || printf '%-18s mdb-reader 3.2.0: %s s (%sx ours)\n' "" "$(cpu "$r_reader")" "$(ratio "$r_reader" "$r_ours")"
  if [[ $rows_ours != "$rows_mdb" ]]; then
    echo "bench: $table: ours gave $rows_ours rows, mdb-export $rows_mdb" >&2
    status=1
  fi
  if [[ $sum_ours != "$sum_enc" ]]; then
    echo "bench: $table: the encrypted database dumps otherwise than the plain one" >&2
    status=1
  fi
done
echo "goals: ours/floor <= 1.5; mdb-export/ours >= 8 on 個人住所録, >= 6 on the others; encrypted/ours <= 1.3;"
echo "       peak MB equal at 1/10 the rows"
exit $status
