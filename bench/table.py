#!/usr/bin/env python3
"""Runs the benchmarks and prints the table of `make bench`.

    python3 bench/table.py BUILD/bin/tarvix_bench [--wiederholungen N] [--json DATEI] [--filter REGEX]
                           [--vorher OLD/bin/tarvix_bench]

Every benchmark runs N times (default 3); the table shows the median. The parse cost is the case
reader of tarvix-check (JSON syntax and the case's keys): the cost of parsing the input alone.
Targets: validate of case (a) at least 500,000 per second on one core, of the failing cases (b)
and (c) at most half the cost of the build given by --vorher (the tree before this round of issues),
judged by pairs of runs of the same benchmarks, old build then new; tarvix-check --batch at most
twice the parse cost per line, and at most 0.4 times the time of `jq -c .` over the same file
(judged by the pairs of runs made one right after the other); the typical return (a) at most 8 µs a
line end to end through tarvix-check --batch; a single-file run (tarvix-check case.json) at most
twice the time of `true` started the same way; the first check in a process close to the later
ones (at most twice); --jobs N at least 0.8 N times the throughput of one process, up to
the number of cores, judged by the speed-up against a single-process run made right before each
--jobs run ("paired"), since the rows themselves are measured minutes apart; the peak memory of a
batch independent of its length.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

FAELLE = [
    ("a_2009_typisch", "(a) typical 2009 return, about 60 fields with bank details"),
    ("b_2007_formal", "(b) 2007 return whose amounts the formal check rewrites"),
    ("c_alle_regelfelder", "(c) every field that groups A, B and C read"),
]


def laufe(programm, wiederholungen, roh, filter=None):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        ausgabe = f.name
    try:
        subprocess.run([programm, "--benchmark_repetitions=%d" % wiederholungen,
                        "--benchmark_report_aggregates_only=false", "--benchmark_out_format=json",
                        "--benchmark_out=" + ausgabe] +
                       (["--benchmark_filter=" + filter] if filter else []), check=True, stdout=sys.stderr)
        with open(ausgabe, encoding="utf-8") as f:
            daten = json.load(f)
    finally:
        os.unlink(ausgabe)
    if roh:
        with open(roh, "w", encoding="utf-8") as f:
            json.dump(daten, f, indent=1)
    return daten


EINZEL_PAARE = 40  # kEinzelPaare of bench/tarvix_bench.cpp


def mediane(daten):
    """name -> {'s': seconds per item (median), 'rss': peak MB, 'jobs': ...}"""
    laeufe = {}
    for b in daten["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name = b["run_name"]
        laeufe.setdefault(name, []).append(b)
    werte = {}
    for name, liste in laeufe.items():
        pro_sekunde = [b["items_per_second"] for b in liste if "items_per_second" in b]
        if not pro_sekunde:
            continue
        werte[name] = {
            "s": 1.0 / statistics.median(pro_sekunde),
            "streuung": (max(pro_sekunde) - min(pro_sekunde)) / statistics.median(pro_sekunde),
            "rss": max(b.get("max_rss_mb", 0) for b in liste),
            "zeilen": liste[0].get("zeilen"),
            "jobs": liste[0].get("jobs"),
            "gepaart": statistics.median(b["gepaart"] for b in liste) if "gepaart" in liste[0] else None,
            "true_us": statistics.median(b["true_us"] for b in liste) if "true_us" in liste[0] else None,
            "spaeter_us": statistics.median(b["spaeter_us"] for b in liste) if "spaeter_us" in liste[0] else None,
        }
    return werte


def validierungsKosten(w, kurz):
    """Seconds per validation of a case as the table shows it, or None."""
    name = "Validierung/" + kurz
    if kurz.startswith("b_"):
        # The formal check rewrites the case: each run gets a fresh copy, whose cost is taken off.
        kopie = w.get("ValidierungFrischeKopie/" + kurz)
        nur = w.get("NurKopie/" + kurz)
        if kopie and nur:
            return kopie["s"] - nur["s"]
    return w[name]["s"] if name in w else None


def validierungGepaart(alt, neu, wiederholungen):
    """Per case the median of new/old over pairs of runs of the validate benchmarks, old then new."""
    muster = "^(Validierung|ValidierungFrischeKopie|NurKopie)/"
    verhaeltnisse = {}
    for _ in range(wiederholungen):
        vorher = mediane(laufe(alt, 1, None, muster))
        jetzt = mediane(laufe(neu, 1, None, muster))
        for kurz, _ in FAELLE:
            a, n = validierungsKosten(vorher, kurz), validierungsKosten(jetzt, kurz)
            if a and n:
                verhaeltnisse.setdefault(kurz, []).append(n / a)
    return {kurz: statistics.median(v) for kurz, v in verhaeltnisse.items()}


def zeit(s):
    if s < 1e-3:
        return "%8.2f µs" % (s * 1e6)
    return "%8.2f ms" % (s * 1e3)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("programm")
    p.add_argument("--wiederholungen", type=int, default=3)
    p.add_argument("--json", help="also keep the raw results in this file")
    p.add_argument("--filter", help="only the benchmarks whose names match this regular expression")
    p.add_argument("--vorher", help="the benchmark program of the build before this round of issues: its validate "
                   "benchmarks run in pairs with this build's")
    a = p.parse_args()
    daten = laufe(a.programm, a.wiederholungen, a.json, a.filter)
    gepaart = validierungGepaart(a.vorher, a.programm, a.wiederholungen) if a.vorher else {}
    w = mediane(daten)
    kerne = daten["context"].get("num_cpus", os.cpu_count())
    verfehlt = []

    def zeile(text, s, zusatz=""):
        print("  %-52s %s %12s  %s" % (text, zeit(s), "{:,.0f}/s".format(1.0 / s), zusatz))

    print()
    print("Tarvix benchmarks: median of %d runs, %s cores, load average %s" %
          (a.wiederholungen, kerne, ", ".join("%.1f" % x for x in os.getloadavg())))
    print()
    print("validate in process, one core (case built once, reset per run)")
    for kurz, text in FAELLE:
        name = "Validierung/" + kurz
        s_fall = validierungsKosten(w, kurz)
        if s_fall is None:
            continue
        if kurz.startswith("b_"):
            w[name] = dict(w.get("ValidierungFrischeKopie/" + kurz, {}), s=s_fall)
        vorher = " (%.2f x before, paired)" % gepaart[kurz] if kurz in gepaart else ""
        if kurz.startswith("a_"):
            ok = 1.0 / s_fall >= 500000
            ziel = "target >= 500,000/s: " + ("met" if ok else "MISSED") + vorher
            if not ok:
                verfehlt.append("validate (a)")
        elif kurz in gepaart:
            ok = gepaart[kurz] <= 0.5
            ziel = "target <= 0.5 x before: %.2f x, %s" % (gepaart[kurz], "met" if ok else "MISSED")
            if not ok:
                verfehlt.append("validate (%s)" % kurz[0])
        else:
            ziel = "target <= 0.5 x before: not judged (no --vorher)"
        zeile(text, s_fall, ziel)

    print()
    print("one batch line in process, and each part of it (x = multiple of reading the case)")
    for kurz, text in FAELLE + [("vorlage", "the batch template's mix of returns")]:
        lesen = w.get("JsonLesen/" + kurz)
        if not lesen:
            continue
        print("  %s" % text)
        for teil, beschreibung in (("JsonLesen", "reading the case (the parse cost)"),
                                   ("StrengLesen", "  the strict reader on nlohmann-json (refusals)"),
                                   ("NurJsonSyntax", "  nlohmann-json's parser alone"),
                                   ("FallBauen", "building the case"),
                                   ("Validierung", "validate"),
                                   ("ErgebnisSchreiben", "writing the result line"),
                                   ("ErgebnisDokument", "  the same through the JSON document (single case)"),
                                   ("BatchZeile", "the whole line")):
            x = w.get(teil + "/" + kurz)
            if x:
                zeile("  " + beschreibung, x["s"], "x %.2f" % (x["s"] / lesen["s"]))

    lesen = w.get("DateiLesen/batch/iterations:3")
    programm = {v["jobs"]: (k, v) for k, v in w.items() if k.startswith("ProgrammBatch/")}
    getrennt = {v["jobs"]: v for k, v in w.items() if k.startswith("UnabhaengigeProzesse/")}
    if lesen and programm:
        einer = programm.get(1)
        print()
        print("tarvix-check --batch FILE, %d lines of the template per worker, per line (wall time)" % (einer[1]["zeilen"] or 0))
        zeile("reading the file and each case, in process (parse cost)", lesen["s"], "x 1.00")
        for jobs in sorted(programm):
            _, v = programm[jobs]
            text = "--jobs %d" % jobs
            zusatz = ""
            if jobs == 1:
                verh = v["s"] / lesen["s"]
                ok = verh <= 2.0
                zusatz = "x %.2f  target <= 2 x parse: %s" % (verh, "met" if ok else "MISSED")
                if not ok:
                    verfehlt.append("batch <= 2 x parse")
            elif einer:
                # The rows are measured minutes apart; the paired speed-up is against a single
                # process run right before each run, on a machine of nearly the same speed, and the
                # target is judged by it where there is one.
                faktor = einer[1]["s"] / v["s"]
                gepaart = v.get("gepaart")
                ok = (gepaart if gepaart is not None else faktor) >= 0.8 * jobs or jobs > kerne
                zusatz = "speed-up %.2f" % faktor
                if gepaart is not None:
                    zusatz += ", paired %.2f" % gepaart
                zusatz += " (target >= %.1f: %s)" % (0.8 * jobs, "met" if ok else "MISSED")
                if jobs in getrennt:
                    # The same number of separate single-process runs, each on the whole batch of
                    # one process: what the machine allows without any worker protocol.
                    zusatz += ", %d separate runs: %.2f" % (jobs, einer[1]["s"] / getrennt[jobs]["s"])
                    if getrennt[jobs].get("gepaart") is not None:
                        zusatz += ", paired %.2f" % getrennt[jobs]["gepaart"]
                if not ok:
                    verfehlt.append("--jobs %d" % jobs)
            zeile(text, v["s"], zusatz + "  peak %.1f MB" % v["rss"])

    jq = w.get("ProgrammJq/iterations:3/manual_time")
    if jq:
        print()
        print("tarvix-check --batch beside jq -c . over the same %d lines (wall time per line)" % (jq["zeilen"] or 0))
        verh = jq["gepaart"]
        ok = verh is not None and verh <= 0.4
        zeile("jq -c .", jq["s"], "x 1.00")
        if programm.get(1):
            zeile("tarvix-check --batch", programm[1][1]["s"],
                  "x %.2f (paired runs)  target <= 0.4 x jq: %s" % (verh, "met" if ok else "MISSED"))
        if not ok:
            verfehlt.append("batch <= 0.4 x jq")
    typisch = w.get("ProgrammTypisch/iterations:3/manual_time")
    if typisch:
        ok = typisch["s"] <= 8e-6
        zeile("tarvix-check --batch, typical return (a) on every line", typisch["s"],
              "target <= 8 µs a line: %s" % ("met" if ok else "MISSED"))
        if not ok:
            verfehlt.append("typical line <= 8 µs")

    def gegenBasis(name, titel, basis, basisSchluessel, text, wie, ziel, fehlt):
        """A paired row against its base row (1.00), with the target of at most 2 x the base."""
        b = w.get(name + "/iterations:5/manual_time")
        if not b or b.get("gepaart") is None:
            return
        print()
        print(titel)
        verh = b["gepaart"]
        ok = verh <= 2.0
        zeile(basis, b[basisSchluessel] * 1e-6, "x 1.00")
        zeile(text, b["s"], "x %.2f (%s)  target %s: %s" % (verh, wie, ziel, "met" if ok else "MISSED"))
        if not ok:
            verfehlt.append(fehlt)

    gegenBasis("ProgrammEinzelfall",
               "a single-file run, tarvix-check case_a.json, beside true (both by posix_spawn, median of %d pairs)"
               % EINZEL_PAARE, "true", "true_us", "tarvix-check case_a.json", "paired runs", "<= 2 x true",
               "single-file run <= 2 x true")
    gegenBasis("ErstePruefung", "the first check of (a) in a new process against the later ones (plug-in loaded before)",
               "later checks (median)", "spaeter_us", "the first check", "same process",
               "close to the later ones, <= 2 x", "first check <= 2 x later")

    speicher = sorted((v["zeilen"], v) for k, v in w.items() if k.startswith("ProgrammSpeicher/"))
    if speicher:
        print()
        print("memory of a batch through a pipe (peak resident size of the largest process)")
        for zeilen, v in speicher:
            print("  %-52s %8.1f MB   (%s lines/s with --jobs %d)" %
                  ("{:,} lines".format(int(zeilen)), v["rss"], "{:,.0f}".format(1.0 / v["s"]), v["jobs"]))
        if len(speicher) > 1 and speicher[-1][1]["rss"] > 2 * speicher[0][1]["rss"] + 16:
            verfehlt.append("memory bounded")

    print()
    if verfehlt:
        print("targets missed: " + ", ".join(verfehlt))
    else:
        print("every target met")
    laut = [k for k, v in w.items() if v["streuung"] > 0.2]
    if laut:
        print("note: more than 20 % spread between runs in " + ", ".join(sorted(laut)[:6]) +
              (" ..." if len(laut) > 6 else "") + "; a busy machine measures slow")


if __name__ == "__main__":
    main()
