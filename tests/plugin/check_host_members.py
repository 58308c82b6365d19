#!/usr/bin/env python3
"""Every data member of a class in host/ is one the host's interface gives that class.

    check_host_members.py HOST_FOLDER

The plug-in is built against these declarations and runs against the host's own: a member the
host does not have would be read from memory that belongs to something else. The table below is
the whole of what the host's classes hold; a member missing from it, or a class that the table
does not name, fails with its file and line.
"""

import pathlib
import re
import sys

# class -> its data members
ERLAUBT = {
    # a key: additional number, Feldkennung, index, running number
    "FeldSchluessel": {"zusatzNummer_", "feldkennung_", "index_", "lfdNr_"},
    # the ordered list of keys
    "FeldSchluesselListe": {"schluessel_"},
    # the records of a report: a number and a text
    "RegelInfo": {"nummer_", "text_"},
    "FehlerInfo": {"nummer_", "text_"},
    # a tax number as an object holding one text
    "SteuerNummer": {"text_"},
    # the identification block: tax number, tax id 1 and 2, sub-case kind, period
    "Fallkennung": {"steuerNummer_", "idNr1_", "idNr2_", "unterfallart_", "zeitraum_"},
    # the data supplier's four texts
    "DatenLieferant": {"texte_"},
    # a date and time
    "VemoDate": {"jahr_", "monat_", "tag_", "stunde_", "minute_", "sekunde_"},
    # the form id by its name
    "VordruckId": {"name_"},
    # hatAktuelles is the host's inline test of this flag
    "FeldIterator": {"aktuell_"},
    # the identification block, which getFallkennung gives without a virtual call
    "VemoSteuerFallBase": {"fallkennung_"},
    # the host's collector keeps every report (its own business: the plug-in never reads them)
    "PruefErgebnisImpl": {"meldungen_", "freieMeldungen_"},
    "Meldung": {"fehler", "regelNummer", "regel", "felder", "index", "lfdNr"},
    # the field metadata: format letter and zero protection
    "FeldFormat": {"zeichen_"},
    "KennzahlMetaInformation": {"format_", "nullenSchutz_"},
    # the host's exception: subsystem, code, message
    "VemoException": {"subsystem_", "code_", "meldung_"},
    # the utility library's logger, folder reader and dialog counters
    "Logger": {"name_", "debug_"},
    "DirReader": {"namen_"},
    "DialogZaehler": {"init", "update", "close", "letzterWert"},
}

KLASSE = re.compile(r"\b(class|struct)\s+(\w+)\s*(final\s*)?(:[^{;]*)?$")


def ohne_kommentare(text):
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r"^[ \t]*#[^\n]*", "", text, flags=re.M)


def auf_oberster_ebene(text, zeichen):
    """Splits at zeichen outside <>, (), [] and {}."""
    teile, tiefe, anfang = [], 0, 0
    for i, c in enumerate(text):
        if c in "<([{":
            tiefe += 1
        elif c in ">)]}":
            tiefe -= 1
        elif c == zeichen and tiefe == 0:
            teile.append(text[anfang:i])
            anfang = i + 1
    teile.append(text[anfang:])
    return teile


def mitglieder(pfad):
    """(class, member, line) for every data member declared in a class body of the file."""
    text = ohne_kommentare(pfad.read_text(encoding="utf-8"))
    stapel = []  # per open brace: the class name, or None for any other scope
    satz, satz_zeile, zeile = "", 1, 1
    for c in text:
        if c == "\n":
            zeile += 1
        if c == "{":
            m = KLASSE.search(satz.strip())
            stapel.append(m.group(2) if m and not satz.strip().startswith(("enum", "using")) else None)
            satz = ""
        elif c == "}":
            if stapel:
                stapel.pop()
            satz = ""
        elif c == ";" or (c == ":" and re.fullmatch(r"\s*(public|protected|private)\s*", satz)):
            klasse = stapel[-1] if stapel else None
            s = " ".join(satz.split())
            if c == ";" and klasse and s and "(" not in s and not re.match(r"(using|friend|typedef|class|struct|enum)\b", s):
                for teil in auf_oberster_ebene(s, ","):
                    name = re.split(r"[={\[]", teil)[0].strip().split()[-1].lstrip("*&")
                    yield klasse, name, satz_zeile
            satz = ""
        else:
            if not satz.strip():
                satz_zeile = zeile
            satz += c


def main():
    ordner = pathlib.Path(sys.argv[1])
    fehler = []
    anzahl = 0
    for pfad in sorted(ordner.glob("*.h")):
        for klasse, name, zeile in mitglieder(pfad):
            anzahl += 1
            if name not in ERLAUBT.get(klasse, set()):
                fehler.append(f"{pfad}:{zeile}: {klasse}::{name} is not a member the host gives {klasse}")
    for f in fehler:
        print(f)
    if anzahl == 0:
        print(f"no data members found in {ordner}/*.h: the scan is broken")
        return 1
    if not fehler:
        print(f"host members: ok ({anzahl} data members, all given)")
    return 1 if fehler else 0


if __name__ == "__main__":
    sys.exit(main())
