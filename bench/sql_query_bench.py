#!/usr/bin/env python3
"""Speed of `porutomu-export query` against plain table scans.

  bench/sql_query_bench.py [--build DIR] [--rows N] [--repeat K] [--keep FILE]

Writes a scaled sample database (N generated rows in every table, 200000 by
default) with porutomu-sampledb, then times, best of K runs each:

  1. `dump メモ帳` (the full-table dump) against `query` with BETWEEN over the
     same table, and against `query SELECT * FROM メモ帳` (every row through
     the engine): filtering must not cost more than the scan;
  2. `dump 収録曲` (the scan of the track table) against the report's join of
     albums 1 to 10 with their tracks: it must stay under twice the scan.
     This runs twice: on the scaled sample, where 音楽コレクション has as
     many rows as 収録曲 (N albums, only N/10 with tracks), and on a database
     of N tracks, ten per album, and N/10 albums (bench/sql_bench_db.cpp,
     compiled here against the libraries of the build folder).

Output goes to /dev/null. Each time is the best of K runs of the whole
process, file opening included, as wall-clock and as CPU (user + system)
time; the ratios use CPU time, which other load on the machine disturbs less.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

PASSWORD = "zumra"  # the sample password porutomu-sampledb uses


def best_of(cmd, repeat):
    """Best wall-clock and best CPU (user + system) seconds of `repeat` runs."""
    walls, cpus = [], []
    for _ in range(repeat):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        r = subprocess.run(cmd, input=PASSWORD + "\n", text=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
        walls.append(time.perf_counter() - start)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
        if r.returncode != 0:
            sys.exit(f"failed ({r.returncode}): {' '.join(cmd)}\n{r.stderr}")
    return min(walls), min(cpus)


def rows_of(cmd):
    r = subprocess.run(cmd, input=(PASSWORD + "\n").encode(), capture_output=True, check=True)
    return r.stdout.count(b"\r\n") - 1  # without the header


def build_generator(root, build, out):
    libs = ["tools/sampledb/libporutomu_sampledb.a", "tools/jetwriter/libporutomu_jetwriter.a",
            "data/libporutomu_data.a"]
    subprocess.run(["c++", "-std=c++20", "-O2", "-I", root, os.path.join(root, "bench/sql_bench_db.cpp"), "-o", out]
                   + [os.path.join(build, l) for l in libs], check=True)


JOIN = ("SELECT * From 音楽コレクション, 収録曲 WHERE 収録曲.アルバムID BETWEEN 1 AND 10 "
        "AND 音楽コレクション.アルバムID = 収録曲.アルバムID")


def main():
    ap = argparse.ArgumentParser()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--build", default=os.path.join(root, "build"))
    ap.add_argument("--rows", type=int, default=200000)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--keep", help="write the database here and keep it (reused when present)")
    a = ap.parse_args()

    export = os.path.join(a.build, "tools/export/porutomu-export")
    sampledb = os.path.join(a.build, "tools/sampledb/porutomu-sampledb")
    with tempfile.TemporaryDirectory(prefix="porutomu-sql-bench-") as tmp:
        db = a.keep or os.path.join(tmp, "bench.mdb")
        if not os.path.exists(db):
            subprocess.run([sampledb, db, "--scale", str(a.rows), "--force"], check=True)
        base = [export, "--db", db, "--password-stdin"]

        cases = [
            ("dump メモ帳", base + ["dump", "メモ帳"]),
            ("query メモ帳 BETWEEN (1000 rows)",
             base + ["query", "SELECT * FROM メモ帳 WHERE ID BETWEEN 100000 AND 100999"]),
            ("query メモ帳 BETWEEN (all rows)",
             base + ["query", f"SELECT * FROM メモ帳 WHERE ID BETWEEN 1 AND {a.rows}"]),
            ("query SELECT * FROM メモ帳", base + ["query", "SELECT * FROM メモ帳"]),
            ("dump 収録曲", base + ["dump", "収録曲"]),
            ("query join albums 1-10", base + ["query", JOIN]),
        ]
        gen = os.path.join(tmp, "sql_bench_db")
        build_generator(root, a.build, gen)
        joindb = os.path.join(tmp, "join.mdb")
        subprocess.run([gen, joindb, str(a.rows)], check=True)
        jbase = [export, "--db", joindb, "--password-stdin"]
        cases += [
            ("dump 収録曲 (N/10 albums)", jbase + ["dump", "収録曲"]),
            ("query join (N/10 albums)", jbase + ["query", JOIN]),
        ]
        print(f"database: {a.rows} rows per table, best of {a.repeat}; wall / CPU")
        results = {}
        for name, cmd in cases:
            wall, cpu = best_of(cmd, a.repeat)
            results[name] = cpu
            print(f"  {name:36s} {wall * 1000:8.1f} ms {cpu * 1000:8.1f} ms  ({rows_of(cmd)} rows)")
        scan = results["dump メモ帳"]
        tracks = results["dump 収録曲"]
        print(f"BETWEEN / dump:        {results['query メモ帳 BETWEEN (1000 rows)'] / scan:.2f}")
        print(f"BETWEEN all / dump:    {results['query メモ帳 BETWEEN (all rows)'] / scan:.2f}")
        print(f"join / scan of 収録曲, N albums:    {results['query join albums 1-10'] / tracks:.2f}")
        print(f"join / scan of 収録曲, N/10 albums: "
              f"{results['query join (N/10 albums)'] / results['dump 収録曲 (N/10 albums)']:.2f} (goal: under 2)")


if __name__ == "__main__":
    main()
