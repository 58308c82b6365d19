#!/usr/bin/env python3
"""Sets the "text" of every report in the expected results of tests/cases/ to the message text of
its error number in platform/data/message-texts.tsv, after message texts were added or reworded.
Nothing else of the expected files changes."""
import json, os, sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def texte():
    t = {}
    for zeile in open(os.path.join(ROOT, "platform/data/message-texts.tsv"), encoding="utf-8"):
        zeile = zeile.rstrip("\r\n")
        if not zeile or zeile.startswith("#") or "\t" not in zeile:
            continue
        nr, text = zeile.split("\t", 1)
        t[int(nr)] = text
    return t


def main():
    t = texte()
    ordner = os.path.join(ROOT, "tests/cases")
    geaendert = 0
    for name in sorted(os.listdir(ordner)):
        if not name.endswith(".expected.json"):
            continue
        pfad = os.path.join(ordner, name)
        alt = open(pfad, encoding="utf-8").read()
        doc = json.loads(alt)
        for m in doc.get("meldungen", []):
            m["text"] = t.get(m["fehler"], "")
        neu = json.dumps(doc, ensure_ascii=False, indent=2) + "\n"
        if neu != alt:
            open(pfad, "w", encoding="utf-8").write(neu)
            geaendert += 1
    print(f"{geaendert} files updated")


if __name__ == "__main__":
    sys.exit(main())
