#!/usr/bin/env python3
"""Runs the same cases through the Linux tarvix-check and the Windows tarvix-check.exe (under Wine)
and requires the same bytes on standard output and on standard error, and the same exit status.

    compare_builds.py LINUX_TARVIX_CHECK WINDOWS_TARVIX_CHECK_EXE [--wine WINE] [--quellen DIR] [-j N]

What runs, each on both platforms:
  - every end-to-end case file of tests/cases/ (with its NAME.args.json), as the JSON document and as
    the text report;
  - every line of the golden cases tests/golden/*.cases.jsonl as a single case from standard input;
  - all of these cases as one batch, also with --jobs 2 (and the Windows batch against the Linux one);
  - a configuration folder: zq.ini saved, the dump step's files, workers saving one zq.ini;
  - the cases of tests/windows/cases/ at the platforms' limits, against their expected results.

Paths are given relative to the source folder, so that messages naming a file read the same.
"""
import argparse, concurrent.futures, json, os, shutil, subprocess, sys, tempfile

HIER = os.path.dirname(os.path.abspath(__file__))


def lauf(befehl, eingabe, ordner):
    try:
        p = subprocess.run(befehl, input=eingabe, capture_output=True, cwd=ordner, timeout=300)
        return p.returncode, p.stdout, p.stderr
    except (OSError, subprocess.TimeoutExpired) as e:
        return None, b"", str(e).encode()


def kurz(b, n=300):
    t = b.decode("utf-8", "replace")
    return t if len(t) <= n else t[:n] + "..."


def erste_abweichung(a, b):
    zl, zw = a.split(b"\n"), b.split(b"\n")
    for i, (x, y) in enumerate(zip(zl, zw)):
        if x != y:
            return f"line {i + 1}: Linux {kurz(x, 200)!r} / Windows {kurz(y, 200)!r}"
    return f"Linux {len(zl)} lines / Windows {len(zw)} lines"


class Pruefung:
    def __init__(self, a):
        self.a = a
        self.linux = [os.path.abspath(a.linux)]
        self.windows = a.wine + [os.path.abspath(a.windows)]
        self.fehler = 0
        self.gleich = 0

    def beide(self, name, argumente, eingabe=None):
        """One run on each platform; returns (name, linux result, windows result)."""
        return name, lauf(self.linux + argumente, eingabe, self.a.quellen), lauf(self.windows + argumente, eingabe, self.a.quellen)

    def vergleiche(self, name, l, w):
        unterschiede = []
        if l[0] is None or w[0] is None:
            unterschiede.append(f"could not run: {kurz(l[2] if l[0] is None else w[2])}")
        else:
            if l[0] != w[0]:
                unterschiede.append(f"status: Linux {l[0]} / Windows {w[0]}")
            if l[1] != w[1]:
                unterschiede.append("standard output: " + erste_abweichung(l[1], w[1]))
            if l[2] != w[2]:
                unterschiede.append("standard error: " + erste_abweichung(l[2], w[2]))
        if unterschiede:
            self.fehler += 1
            print(f"DIFFERS {name}")
            for u in unterschiede:
                print(f"    {u}")
        else:
            self.gleich += 1

    def alle(self, auftraege):
        with concurrent.futures.ThreadPoolExecutor(self.a.jobs) as pool:
            for name, l, w in pool.map(lambda t: self.beide(*t), auftraege):
                self.vergleiche(name, l, w)


def baum(ordner):
    """Every file and folder below ordner with the bytes of each file."""
    inhalt = {}
    for wurzel, ordnerliste, dateien in os.walk(ordner):
        for o in ordnerliste:
            inhalt[os.path.relpath(os.path.join(wurzel, o), ordner) + "/"] = None
        for d in dateien:
            inhalt[os.path.relpath(os.path.join(wurzel, d), ordner)] = open(os.path.join(wurzel, d), "rb").read()
    return inhalt


def konfigurationsOrdner(p, a):
    """A configuration folder read and saved by the program (zq.ini replaced atomically, nothing
    left beside it), with the dump step writing into a folder whose names the next number comes
    from; then a batch of workers that save the same zq.ini one after the other."""
    fall = open(os.path.join(a.quellen, "tests", "cases", "filing_o_passed.json"), "rb").read()
    vorher = p.fehler
    ergebnisse = []
    for befehl in (p.linux, p.windows):
        k = tempfile.mkdtemp(prefix="tarvix-konfiguration-")
        try:
            os.makedirs(os.path.join(k, "dump", "12.d"))
            for name in ("7.out", "notiz.txt"):
                open(os.path.join(k, "dump", name), "wb").close()
            open(os.path.join(k, "tdf.dii"), "wb").write(b"[TEST]\nENDSD_LOG_OUTPUT=YES\nENDSD_LOG_OUTPUT_PATH=dump\n")
            open(os.path.join(k, "zq.ini"), "wb").write(b"[MESSAGEBOX]\nNo_Messageboxes=1\n[ZQINTERN]\nOrdnungsbegriff=alt\n")
            open(os.path.join(k, "fall.json"), "wb").write(fall)
            erster = lauf(befehl + ["--config-dir", ".", "--log", "tarvix.Tarvix", "--format", "json", "fall.json"], None, k)
            zweiter = lauf(befehl + ["--config-dir", ".", "--format", "json", "fall.json"], None, k)
            os.unlink(os.path.join(k, "tdf.dii"))
            batch = lauf(befehl + ["--config-dir", ".", "--batch", "-", "--jobs", "3"],
                         b"\n".join(json.dumps(json.loads(fall)).encode() for _ in range(6)) + b"\n", k)
            ergebnisse.append((erster, zweiter, batch, baum(k)))
        finally:
            shutil.rmtree(k, ignore_errors=True)
    (l1, l2, lb, lbaum), (w1, w2, wb, wbaum) = ergebnisse
    # The driver names the dump file with the platform's separator; the rest of the log is the same.
    if b"dump\\13.out" not in w1[2]:
        p.fehler += 1
        print("DIFFERS configuration folder: the Windows log does not name the dump file dump\\13.out")
    w1 = (w1[0], w1[1], w1[2].replace(b"dump\\", b"dump/"))
    p.vergleiche("configuration folder, first run (with the log of the driver)", l1, w1)
    p.vergleiche("configuration folder, second run", l2, w2)
    p.vergleiche("configuration folder, batch of 6 with --jobs 3", lb, wb)
    if sorted(lbaum) != sorted(wbaum):
        p.fehler += 1
        print(f"DIFFERS configuration folder: Linux holds {sorted(lbaum)}, Windows {sorted(wbaum)}")
    for name in sorted(set(lbaum) & set(wbaum)):
        if lbaum[name] != wbaum[name]:
            p.fehler += 1
            print(f"DIFFERS configuration folder, {name}: " + erste_abweichung(lbaum[name], wbaum[name]))
    if sorted(lbaum) != ["dump/", "dump/12.d/", "dump/13.out", "dump/14.out", "dump/7.out", "dump/notiz.txt", "fall.json", "zq.ini"]:
        p.fehler += 1
        print(f"DIFFERS configuration folder: unexpected files {sorted(lbaum)}")
    print(f"configuration folder: {'the same' if p.fehler == vorher else 'differs'} (zq.ini saved 8 times, dump files 13 and 14)")


def fallnamen(ordner):
    return sorted(f[:-5] for f in os.listdir(ordner)
                  if f.endswith(".json") and not f.endswith(".expected.json") and not f.endswith(".args.json"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("linux")
    ap.add_argument("windows")
    ap.add_argument("--wine", default="wine")
    ap.add_argument("--quellen", default=os.path.dirname(os.path.dirname(HIER)))
    ap.add_argument("-j", "--jobs", type=int, default=4)
    a = ap.parse_args()
    a.wine = a.wine.split()
    a.quellen = os.path.abspath(a.quellen)
    p = Pruefung(a)

    # End-to-end case files, single, in both formats.
    faelle = os.path.join("tests", "cases")
    auftraege, batchzeilen = [], []
    for name in fallnamen(os.path.join(a.quellen, faelle)):
        extra = []
        args = os.path.join(a.quellen, faelle, name + ".args.json")
        if os.path.exists(args):
            extra = json.load(open(args, encoding="utf-8")).get("args", [])
        datei = f"{faelle}/{name}.json"
        for fmt in ("json", "text"):
            auftraege.append((f"{name} --format {fmt}", ["--format", fmt, *extra, datei]))
        if not extra:
            text = open(os.path.join(a.quellen, datei), "rb").read().decode("utf-8")
            batchzeilen.append(json.dumps(json.loads(text), ensure_ascii=False, separators=(",", ":")))
    n_faelle = len(auftraege)

    # Golden cases, single, from standard input.
    golden = os.path.join(a.quellen, "tests", "golden")
    for datei in sorted(f for f in os.listdir(golden) if f.endswith(".cases.jsonl")):
        for i, zeile in enumerate(open(os.path.join(golden, datei), "rb").read().decode("utf-8").splitlines(), 1):
            if zeile.strip():
                auftraege.append((f"golden {datei}:{i}", ["--format", "json", "-"], zeile.encode("utf-8")))
                batchzeilen.append(zeile)
    p.alle(auftraege)
    print(f"single cases: {p.gleich} of {len(auftraege)} runs the same ({n_faelle} from tests/cases, "
          f"{len(auftraege) - n_faelle} golden lines)")

    # One batch of everything: single process and workers, on both platforms.
    vorher = p.gleich
    # Wine takes a path from "/" on as one on its drive Z:, which is the Linux root.
    with tempfile.NamedTemporaryFile("wb", prefix="tarvix-gleichheit-", suffix=".jsonl", delete=False) as t:
        t.write(("\n".join(batchzeilen) + "\n").encode("utf-8"))
        batch = t.name
    try:
        laeufe = [("batch", ["--batch", batch]), ("batch --jobs 2", ["--batch", batch, "--jobs", "2"]),
                  ("batch --jobs 3 from standard input", ["--batch", "-", "--jobs", "3"])]
        ergebnisse = {}
        for name, argumente in laeufe:
            eingabe = open(batch, "rb").read() if "-" in argumente else None
            _, l, w = p.beide(name, argumente, eingabe)
            p.vergleiche(name, l, w)
            ergebnisse[name] = (l, w)
        # Workers change nothing: each platform's worker runs equal its single-process run.
        for name, _ in laeufe[1:]:
            for i, plattform in enumerate(("Linux", "Windows")):
                if ergebnisse[name][i][:2] != ergebnisse["batch"][i][:2]:
                    p.fehler += 1
                    print(f"DIFFERS {plattform} {name} from {plattform} batch: "
                          + erste_abweichung(ergebnisse["batch"][i][1], ergebnisse[name][i][1]))
        zeilen = ergebnisse["batch"][0][1].count(b"\n")
        if zeilen != len(batchzeilen):
            p.fehler += 1
            print(f"DIFFERS batch: {zeilen} result lines for {len(batchzeilen)} cases")
    finally:
        os.unlink(batch)
    print(f"batches: {p.gleich - vorher} of {len(laeufe)} the same ({len(batchzeilen)} lines each)")

    konfigurationsOrdner(p, a)

    # Cases where the platforms meet their limits: values beyond 32 bits, where a Windows long
    # ends, and the random digits of the filing reference, where the C runtimes differ. A case has
    # NAME.expected.json, or one NAME.PLATFORM.expected.json per platform.
    eigene = os.path.join("tests", "windows", "cases")
    geprueft = 0
    for name in fallnamen(os.path.join(a.quellen, eigene)):
        datei = f"{eigene}/{name}.json"
        for plattform, befehl in (("linux", p.linux), ("windows", p.windows)):
            code, aus, err = lauf(befehl + ["--format", "json", datei], None, a.quellen)
            pfad = os.path.join(a.quellen, eigene, f"{name}.{plattform}.expected.json")
            if not os.path.exists(pfad):
                pfad = os.path.join(a.quellen, eigene, f"{name}.expected.json")
            erwartet = json.load(open(pfad, encoding="utf-8"))
            try:
                bekommen = json.loads(aus.decode("utf-8"))
            except ValueError:
                bekommen = None
            geprueft += 1
            gleich = (bekommen == erwartet and list(bekommen.get("felder", {})) == list(erwartet.get("felder", {}))
                      and code == erwartet.get("ergebnis"))
            if not gleich:
                p.fehler += 1
                print(f"DIFFERS {name} on {plattform} from {os.path.basename(pfad)} (status {code}): {kurz(aus)} {kurz(err)}")
    print(f"cases at the platforms' limits: {geprueft} runs, each as its expected result")

    print(f"{'ok' if p.fehler == 0 else 'FAILED'}: {p.fehler} difference(s)")
    return 0 if p.fehler == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
