#!/usr/bin/env python3
"""Runs every end-to-end case file of a folder through tarvix-check and compares the result.

    run_cases.py PATH/TO/tarvix-check CASES_DIR

For each NAME.json there is NAME.expected.json: the JSON result document (`--format json`), compared
as a JSON value with the key order of "felder" included; "text" of each report is compared as well.
An optional NAME.args.json holds extra command-line arguments (a JSON list) and may name the expected
exit status ({"args": [...], "status": N}); without it the status must match "ergebnis". It may also
give configuration files ({"konfig": {"tdf.dii": "..."}}): they are written into a fresh folder that
is passed as --config-dir, "{konfig}" in their texts standing for that folder; "dateien" then lists
files (relative to that folder) the run must leave there, each with the lines it must contain
({"dumps/1.out": ["satzKennung=0005"]}).
"""
import json, os, subprocess, sys, tempfile


def main():
    prog, folder = sys.argv[1], sys.argv[2]
    names = sorted(f[:-5] for f in os.listdir(folder) if f.endswith(".json") and not f.endswith(".expected.json") and not f.endswith(".args.json"))
    failed = 0
    passed = 0
    for name in names:
        case = os.path.join(folder, name + ".json")
        want_path = os.path.join(folder, name + ".expected.json")
        if not os.path.exists(want_path):
            print(f"{name}: no expected result")
            failed += 1
            continue
        extra = {"args": [], "status": None, "konfig": None, "dateien": {}}
        args_path = os.path.join(folder, name + ".args.json")
        if os.path.exists(args_path):
            extra.update(json.load(open(args_path, encoding="utf-8")))
        args = list(extra["args"])
        tmp = None
        if extra["konfig"] is not None:
            tmp = tempfile.TemporaryDirectory()
            for datei, inhalt in extra["konfig"].items():
                with open(os.path.join(tmp.name, datei), "w", encoding="latin-1") as f:
                    f.write(inhalt.replace("{konfig}", tmp.name))
            args += ["--config-dir", tmp.name]
        p = subprocess.run([prog, "--format", "json", *args, case], capture_output=True, timeout=60)
        fehlende = []
        for datei, zeilen in extra["dateien"].items():
            pfad = os.path.join(tmp.name, datei) if tmp else datei
            vorhanden = open(pfad, encoding="latin-1").read().splitlines() if os.path.exists(pfad) else None
            if vorhanden is None or any(z not in vorhanden for z in zeilen):
                fehlende.append(datei)
        if tmp:
            tmp.cleanup()
        want = json.load(open(want_path, encoding="utf-8"))
        try:
            got = json.loads(p.stdout.decode("utf-8"))
        except ValueError:
            print(f"{name}: no JSON result (status {p.returncode}): {p.stderr.decode('utf-8', 'replace')[:300]}")
            failed += 1
            continue
        status = extra["status"] if extra["status"] is not None else want.get("ergebnis")
        ok = got == want and list(got.get("felder", {})) == list(want.get("felder", {})) and p.returncode == status
        if fehlende:
            ok = False
            print(f"{name}: files missing or without their lines: {fehlende}")
        if ok:
            passed += 1
        else:
            failed += 1
            print(f"{name}: differs (status {p.returncode}, want {status})")
            for key in ("ergebnis", "meldungen", "felder", "fallkennung", "konfiguration"):
                if got.get(key) != want.get(key):
                    print(f"  {key}: got  {json.dumps(got.get(key), ensure_ascii=False)[:400]}")
                    print(f"  {key}: want {json.dumps(want.get(key), ensure_ascii=False)[:400]}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
