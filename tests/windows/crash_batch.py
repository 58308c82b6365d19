#!/usr/bin/env python3
"""A crashed worker costs one line under Wine as on Linux: the same batch, with cases that end the
process checking them, through the Linux tarvix-check (--jobs 2) and tarvix-check.exe (--jobs 3),
each with its platform's crashing test plug-in. Every line but the crashing ones must be the same
bytes on both; a crashing line gets its platform's error line.

    crash_batch.py LINUX_TARVIX_CHECK LINUX_CRASHING_PLUGIN WINDOWS_TARVIX_CHECK_EXE WINDOWS_CRASHING_DLL [--wine WINE]
"""
import argparse, json, os, subprocess, sys, tempfile

HIER = os.path.dirname(os.path.abspath(__file__))


def main():
    ap = argparse.ArgumentParser()
    for n in ("linux", "linux_plugin", "windows", "windows_plugin"):
        ap.add_argument(n)
    ap.add_argument("--wine", default="wine")
    a = ap.parse_args()
    golden = os.path.join(HIER, "..", "golden")
    zeilen = []
    for datei in sorted(f for f in os.listdir(golden) if f.endswith(".cases.jsonl")):
        zeilen += [z for z in open(os.path.join(golden, datei), encoding="utf-8").read().splitlines() if z.strip()]
    zeilen = zeilen[:70]
    absturz = json.dumps({"unterfallart": 50, "zeitraum": 2009, "felder": {"3000901": "ABSTURZ"}})
    # Two crashes in a row, one alone, and the last line.
    for p in (5, 6, 40):
        zeilen.insert(p - 1, absturz)
    zeilen.append(absturz)
    with tempfile.NamedTemporaryFile("w", suffix=".jsonl", delete=False, encoding="utf-8") as t:
        t.write("\n".join(zeilen) + "\n")
        batch = t.name
    try:
        lin = subprocess.run([a.linux, "--batch", batch, "--jobs", "2", "--plugin", a.linux_plugin],
                             capture_output=True, timeout=300)
        win = subprocess.run(a.wine.split() + [a.windows, "--batch", batch, "--jobs", "3", "--plugin", a.windows_plugin],
                             capture_output=True, timeout=600)
    finally:
        os.unlink(batch)
    fehler = 0
    if lin.returncode != 2 or win.returncode != 2:
        print(f"DIFFERS exit status: Linux {lin.returncode}, Windows {win.returncode} (2 expected)")
        fehler += 1
    lz, wz = lin.stdout.decode("utf-8", "replace").splitlines(), win.stdout.decode("utf-8", "replace").splitlines()
    if len(lz) != len(zeilen) or len(wz) != len(zeilen):
        print(f"DIFFERS lines: {len(zeilen)} in, Linux {len(lz)}, Windows {len(wz)} out")
        return 1
    abgestuerzt = 0
    for i, (l, w) in enumerate(zip(lz, wz), 1):
        if zeilen[i - 1] == absturz:
            abgestuerzt += 1
            erwartet_l = json.dumps({"zeile": i, "fehler": "the worker process checking this line was ended by signal 6"},
                                    separators=(",", ":"))
            erwartet_w = json.dumps({"zeile": i, "fehler": "the worker process checking this line ended with status 3"},
                                    separators=(",", ":"))
            if l != erwartet_l or w != erwartet_w:
                print(f"DIFFERS line {i} (crashes): Linux {l!r} / Windows {w!r}")
                fehler += 1
        elif l != w:
            print(f"DIFFERS line {i}: Linux {l[:200]!r} / Windows {w[:200]!r}")
            fehler += 1
    print(f"crash batch: {len(zeilen) - fehler} of {len(zeilen)} lines as expected, {abgestuerzt} crashing lines")
    return 1 if fehler else 0


if __name__ == "__main__":
    sys.exit(main())
