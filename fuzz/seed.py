#!/usr/bin/env python3
"""Seeds the fuzz corpora from the project's case files.

    python3 fuzz/seed.py KORPUS_ORDNER

KORPUS_ORDNER/case_reader gets every case of tests/cases/ as written and as one line, and the lines
of the golden cases; KORPUS_ORDNER/validation gets the same cases in the validation target's
input form (a header line, then one field per line, tab-separated). The kept findings of
fuzz/regressions/ join both. Existing corpus files stay: a corpus grows from run to run.
"""

import glob
import hashlib
import json
import os
import sys

QUELLEN = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KOPF = ["kennungsArt", "steuernummer", "idNr1", "idNr2", "bufaNummer", "kopfNummer", "kanal", "zusatzCode",
        "idPruefKontext", "kopfTextA", "kopfTextB", "kopfTextC", "kopfTextD", "kopfTextE", "langText"]
VORGABEN = {"kennungsArt": "S", "kopfNummer": "00000", "zusatzCode": "01", "bufaNummer": 0}


def ablegen(ordner, inhalt):
    os.makedirs(ordner, exist_ok=True)
    name = hashlib.sha1(inhalt).hexdigest()
    with open(os.path.join(ordner, name), "wb") as f:
        f.write(inhalt)


def als_validation(fall):
    """The validation target's input form; texts as ISO 8859-1 like the host's."""
    def latin1(t):
        return str(t).encode("latin-1", "replace")

    kopf = [latin1(fall.get("zeitraum", 2009))]
    kopf += [latin1(fall.get(k, VORGABEN.get(k, ""))) for k in KOPF]
    lieferant = fall.get("datenLieferant", ["", "", "", ""])
    kopf += [latin1(t) for t in (list(lieferant) + ["", "", "", ""])[:4]]
    kopf.append(latin1(",".join(fall.get("vordrucke", []))))
    zeilen = [b"\t".join(kopf)]
    for schluessel, wert in fall.get("felder", {}).items():
        teile = schluessel.split("/")
        kennung = teile[0]
        index, lfd = (teile[1], teile[2]) if len(teile) == 3 else ("1", "1")
        zeilen.append(b"\t".join([latin1(kennung), latin1(index), latin1(lfd), latin1(wert)]))
    return b"\n".join(zeilen) + b"\n"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    korpus = sys.argv[1]
    leser, validation = os.path.join(korpus, "case_reader"), os.path.join(korpus, "validation")
    faelle = []
    for pfad in sorted(glob.glob(os.path.join(QUELLEN, "tests", "cases", "*.json"))):
        if pfad.endswith((".expected.json", ".args.json")):
            continue
        with open(pfad, "rb") as f:
            roh = f.read()
        ablegen(leser, roh)
        try:
            fall = json.loads(roh)
        except ValueError:
            continue
        ablegen(leser, json.dumps(fall, ensure_ascii=False).encode("utf-8"))
        faelle.append(fall)
    for pfad in sorted(glob.glob(os.path.join(QUELLEN, "tests", "golden", "*.cases.jsonl"))):
        with open(pfad, "rb") as f:
            for zeile in f.read().splitlines():
                ablegen(leser, zeile)
                faelle.append(json.loads(zeile))
    for fall in faelle:
        if isinstance(fall, dict):
            ablegen(validation, als_validation(fall))
    for ziel in ("case_reader", "validation"):
        for pfad in glob.glob(os.path.join(QUELLEN, "fuzz", "regressions", ziel, "*")):
            with open(pfad, "rb") as f:
                ablegen(os.path.join(korpus, ziel), f.read())
    for ziel in ("case_reader", "validation"):
        print("%s: %d inputs" % (ziel, len(os.listdir(os.path.join(korpus, ziel)))))


if __name__ == "__main__":
    main()
