#!/usr/bin/env python3
"""The Python module's rows of `make bench`: check_jsonl against tarvix-check --batch, check_many
over dicts, and (with --dask) check_bag on 4 worker processes against 1.

    /usr/bin/python3 bench/python_bench.py BUILD [--zeilen N] [--wiederholungen N] [--dask [--dask-zeilen N]]

BUILD is a build folder with python/tarvix and bin/tarvix-check. Every row is the median of the
runs; check_jsonl and tarvix-check run in turns (paired), so that a busy machine slows both alike.
Targets: check_jsonl at most 1.3 times the cost of tarvix-check --batch on the same input;
check_many over dicts of case (a) at least 50,000 per second on one core; check_bag on 4 worker
processes at least 3.2 times one worker process on 400,000 lines.
"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

QUELLEN = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EINGABEN = os.path.join(QUELLEN, "bench", "inputs")


def wiederholt(ziel, zeilen):
    """A file of the template's lines repeated to the given number."""
    vorlage = open(os.path.join(EINGABEN, "batch_template.jsonl"), "rb").read().splitlines()
    with open(ziel, "wb") as f:
        for i in range(zeilen):
            f.write(vorlage[i % len(vorlage)] + b"\n")


def zeile(text, s, zusatz=""):
    print("  %-56s %10.2f µs %12s  %s" % (text, s * 1e6, "{:,.0f}/s".format(1.0 / s), zusatz))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("build")
    p.add_argument("--zeilen", type=int, default=100_000)
    p.add_argument("--wiederholungen", type=int, default=3)
    p.add_argument("--dask", action="store_true", help="also the check_bag row (a longer run)")
    p.add_argument("--dask-zeilen", type=int, default=400_000)
    a = p.parse_args()
    sys.path.insert(0, os.path.join(os.path.abspath(a.build), "python"))
    import tarvix

    programm = os.path.join(a.build, "bin", "tarvix-check")
    checker = tarvix.Checker()
    verfehlt = []
    print()
    print("Python module tarvix: median of %d runs, load average %s" %
          (a.wiederholungen, ", ".join("%.1f" % x for x in os.getloadavg())))
    with tempfile.TemporaryDirectory() as ordner:
        datei = os.path.join(ordner, "batch.jsonl")
        wiederholt(datei, a.zeilen)
        # The cost is the processor time of the one process (user and system): on a shared machine
        # it varies far less than the wall time, which is shown beside it.
        cli, py, cli_wand, py_wand = [], [], [], []
        for _ in range(a.wiederholungen):
            vorher = resource.getrusage(resource.RUSAGE_CHILDREN)
            t = time.perf_counter()
            with open(os.devnull, "wb") as leer:
                subprocess.run([programm, "--batch", datei], stdout=leer, check=False)
            cli_wand.append((time.perf_counter() - t) / a.zeilen)
            nachher = resource.getrusage(resource.RUSAGE_CHILDREN)
            cli.append((nachher.ru_utime + nachher.ru_stime - vorher.ru_utime - vorher.ru_stime) / a.zeilen)
            t, c = time.perf_counter(), time.process_time()
            n = sum(1 for _ in checker.check_jsonl(datei))
            py.append((time.process_time() - c) / a.zeilen)
            py_wand.append((time.perf_counter() - t) / a.zeilen)
            assert n == a.zeilen
        print()
        print("%s lines of the batch template, per line (processor time of the process; wall time)" %
              "{:,}".format(a.zeilen))
        zeile("tarvix-check --batch FILE > /dev/null", statistics.median(cli),
              "wall %.2f µs" % (statistics.median(cli_wand) * 1e6))
        verh = statistics.median(x / y for x, y in zip(py, cli))
        ok = verh <= 1.3
        zeile("Checker.check_jsonl(FILE), documents as dicts", statistics.median(py),
              "wall %.2f µs  x %.2f paired  target <= 1.3: %s" % (statistics.median(py_wand) * 1e6, verh,
                                                                   "met" if ok else "MISSED"))
        if not ok:
            verfehlt.append("check_jsonl <= 1.3 x tarvix-check")

        fall = json.load(open(os.path.join(EINGABEN, "case_a.json"), encoding="utf-8"))
        faelle = [fall] * 50_000
        laeufe, wand = [], []
        for _ in range(a.wiederholungen):
            t, c = time.perf_counter(), time.process_time()
            n = sum(1 for _ in checker.check_many(faelle))
            laeufe.append((time.process_time() - c) / n)
            wand.append((time.perf_counter() - t) / n)
        s = statistics.median(laeufe)
        ok = 1.0 / s >= 50_000
        print()
        zeile("Checker.check_many over dicts of case (a), one core", s,
              "wall %.2f µs  target >= 50,000/s: %s" % (statistics.median(wand) * 1e6, "met" if ok else "MISSED"))
        if not ok:
            verfehlt.append("check_many >= 50,000/s")

        if a.dask:
            faktor = dask_zeile(tarvix, ordner, a.dask_zeilen, a.wiederholungen)
            ok = faktor >= 3.2
            if not ok:
                verfehlt.append("check_bag 4 workers >= 3.2 x 1")
    print()
    print("targets missed: " + ", ".join(verfehlt) if verfehlt else "every target met")


def dask_zeile(tarvix, ordner, zeilen, wiederholungen):
    """check_bag over the same lines on a LocalCluster of 1 and of 4 worker processes."""
    from distributed import Client, LocalCluster
    import tarvix.dask as td

    dateien = []
    for i in range(4):
        d = os.path.join(ordner, "teil%d.jsonl" % i)
        wiederholt(d, zeilen // 4)
        dateien.append(d)
    zeiten = {}
    for arbeiter in (1, 4):
        with LocalCluster(n_workers=arbeiter, threads_per_worker=1, processes=True, dashboard_address=None) as c, \
                Client(c) as client:
            # One run to load the Checker in every worker; counting keeps the documents on the
            # workers. Each run has pieces of its own size, so that none reuses a result that the
            # scheduler still holds from the run before.
            td.check_bag(td.read_cases(dateien, blocksize=(4 << 20) - 1)).count().compute()
            laeufe = []
            for lauf in range(wiederholungen):
                bag = td.check_bag(td.read_cases(dateien, blocksize=(4 << 20) + lauf))
                t = time.perf_counter()
                n = bag.count().compute()
                laeufe.append(time.perf_counter() - t)
                assert n == zeilen // 4 * 4
            zeiten[arbeiter] = statistics.median(laeufe) / n
            del client
    print()
    print("check_bag over %s lines in 4 files, per line (wall time)" % "{:,}".format(zeilen // 4 * 4))
    zeile("1 worker process", zeiten[1])
    faktor = zeiten[1] / zeiten[4]
    zeile("4 worker processes", zeiten[4],
          "speed-up %.2f  target >= 3.2: %s" % (faktor, "met" if faktor >= 3.2 else "MISSED"))
    return faktor


if __name__ == "__main__":
    main()
