#!/usr/bin/env python3
"""Generates the benchmark inputs in bench/inputs/ from a fixed seed.

  case_a.json          a typical 2009 return: about 60 filled fields with bank details, few reports
  case_b.json          a 2007 return whose amounts and markers the formal check rewrites
  case_c.json          a 2009 return with every field that rule groups A, B and C read
  batch_template.jsonl  a mix of returns, one per line; the benchmarks repeat it into long batches

The field keys come from the rule sources and the platform's field metadata, so the inputs follow
the rules when they change. With --pruefer (a built tarvix-check) the typical return is settled:
fields that draw reports are swapped for others until at most one report is left, as in a return
that a user has mostly corrected already. Without it the candidate is written as drawn.

    python3 bench/make_inputs.py [--pruefer build-bench/bin/tarvix-check] [--seed N]
"""

import argparse
import json
import os
import random
import re
import subprocess
import sys

QUELLEN = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STANDARD_SAAT = 20090315

# Header of a return with a tax number that passes the header check.
KOPF_S = {
    "unterfallart": 50,
    "kennungsArt": "S",
    "steuernummer": "2893081508152",
    "bufaNummer": 2893,
    "kanal": "INTERNET",
    "zeitpunktA": "2010-03-15T09:30:00",
    "vordrucke": ["USt2A"],
}

NAME_FELDER = {"3000901": "Muster Handels GmbH", "3001101": "Hauptstraße 12", "3001201": "Musterstadt"}
# Markers of a usual return: no correction, no special case, one form.
STANDARD_KENNZEICHEN = {"3011101": "0", "3011401": "0", "3002601": "1"}
BANK_FELDER = ("3200901", "3200902", "3200903", "3201001", "3201002")


def regel_schluessel():
    """Every seven-digit field key written in the rule sources, and the keys built from stems."""
    schluessel = set()
    for ordner, _, dateien in os.walk(os.path.join(QUELLEN, "rules")):
        for name in dateien:
            if not name.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(ordner, name), encoding="utf-8") as f:
                text = f.read()
            schluessel.update(re.findall(r'"([0-9]{7})"', text))
            for stamm in re.findall(r'schluesselAusStamm\("([0-9]{5})"', text):
                schluessel.update(stamm + z for z in ("01", "02"))
    return sorted(schluessel)


def feld_formate():
    formate = {}
    with open(os.path.join(QUELLEN, "platform", "data", "field-metadata.tsv"), encoding="utf-8") as f:
        for zeile in f:
            if zeile.startswith("#") or not zeile.strip():
                continue
            kennung, zeichen, _ = zeile.rstrip("\n").split("\t")
            formate[kennung] = zeichen
    return formate


def iban_de(zufall):
    blz = "".join(zufall.choice("0123456789") for _ in range(8))
    konto = "".join(zufall.choice("0123456789") for _ in range(10))
    bban = blz + konto
    # ISO 13616: the BBAN, the country code as numbers (D=13, E=14) and "00", modulo 97.
    pruefziffern = 98 - int(bban + "131400") % 97
    return "DE%02d%s" % (pruefziffern, bban)


def bic_de(zufall):
    buchstaben = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    bank = "".join(zufall.choice(buchstaben) for _ in range(4))
    ort = "".join(zufall.choice(buchstaben + "23456789") for _ in range(2))
    return bank + "DE" + ort + zufall.choice(["", "XXX", "100"])


def betrag(zufall):
    return "%d.%02d" % (zufall.randint(100, 250000), zufall.randint(0, 99))


def wert_fuer(kennung, formate, zufall):
    if kennung in NAME_FELDER:
        return NAME_FELDER[kennung]
    zeichen = formate.get(kennung)
    if zeichen == "N":
        return "1"
    if zeichen == "F":
        return betrag(zufall)
    return str(zufall.randint(1, 99999))


def bankverbindung(zufall):
    return {"3200901": "Muster Handels GmbH", "3201001": iban_de(zufall), "3201002": bic_de(zufall)}


def kandidat_a(zufall, betragsfelder, formate, anzahl):
    felder = dict(NAME_FELDER)
    felder.update(STANDARD_KENNZEICHEN)
    felder.update(bankverbindung(zufall))
    for k in zufall.sample(betragsfelder, anzahl):
        felder[k] = wert_fuer(k, formate, zufall)
    return felder


def pruefe(pruefer, fall):
    lauf = subprocess.run([pruefer, "--format", "json", "-"], input=json.dumps(fall).encode("utf-8"),
                          capture_output=True, check=False)
    if lauf.returncode not in (0, 1):
        sys.exit("tarvix-check refused a generated case: " + lauf.stderr.decode("utf-8", "replace"))
    return json.loads(lauf.stdout)["meldungen"]


def fall_a(zufall, regelfelder, formate, pruefer):
    """About 60 filled fields: name, markers, bank details and amounts of the rule fields."""
    fest = set(NAME_FELDER) | set(STANDARD_KENNZEICHEN) | set(BANK_FELDER)
    betragsfelder = [k for k in regelfelder if k not in fest and formate.get(k) == "F"]
    betragsfelder += [k for k in regelfelder if k not in fest and formate.get(k, "X") == "X" and k.startswith("30")]
    felder = kandidat_a(zufall, betragsfelder, formate, 52)
    fall = dict(KOPF_S, zeitraum=2009, felder=felder)
    if pruefer is None:
        return fall
    # Swap reported amount fields for unused ones until at most one report is left; a field that
    # keeps drawing reports after a swap is dropped.
    for _ in range(200):
        meldungen = pruefe(pruefer, fall)
        if len(meldungen) <= 1:
            break
        gemeldet = {k for m in meldungen for k in m["felder"]} - fest
        if not gemeldet:
            break
        frei = [k for k in betragsfelder if k not in felder]
        for k in sorted(gemeldet):
            felder.pop(k, None)
            if frei and len(felder) < 60:
                neu = frei.pop(zufall.randrange(len(frei)))
                felder[neu] = wert_fuer(neu, formate, zufall)
    return fall


def fall_b(zufall, formate):
    """2007: amounts with a decimal comma, without decimals or with leading zeros, markers "01"."""
    felder = dict(NAME_FELDER)
    felder.update({"3011101": "0", "3011401": "0", "3002601": "01"})
    betragsfelder = sorted(k for k, z in formate.items() if z == "F")
    schreibweisen = [
        lambda: "%d,%d" % (zufall.randint(1, 99999), zufall.randint(0, 9)),
        lambda: "%d" % zufall.randint(1, 99999),
        lambda: "0%d,%02d" % (zufall.randint(1, 9999), zufall.randint(0, 99)),
        lambda: " %d.%d " % (zufall.randint(1, 9999), zufall.randint(0, 9)),
    ]
    for i, k in enumerate(zufall.sample(betragsfelder, 40)):
        felder[k] = schreibweisen[i % len(schreibweisen)]()
    for k in sorted(k for k, z in formate.items() if z == "N" and k not in felder):
        felder[k] = "0" + str(zufall.randint(1, 2))
    return dict(KOPF_S, zeitraum=2007, felder=felder)


def fall_c(zufall, regelfelder, formate):
    felder = {k: wert_fuer(k, formate, zufall) for k in regelfelder}
    felder.update(NAME_FELDER)
    felder.update(STANDARD_KENNZEICHEN)
    felder.update(bankverbindung(zufall))
    felder["3200902"] = "1234567890"
    felder["3200903"] = "10020030"
    return dict(KOPF_S, zeitraum=2009, felder=felder)


def vorlage(zufall, regelfelder, formate, zeilen):
    """Returns of every year, some without tax number, some with faults; a few unusable lines."""
    fest = set(NAME_FELDER) | set(STANDARD_KENNZEICHEN) | set(BANK_FELDER)
    betragsfelder = [k for k in regelfelder if k not in fest]
    aus = []
    for n in range(zeilen):
        art = zufall.random()
        if art < 0.03:
            aus.append('{"unterfallart": 50, "zeitraum": 2007, "felder": {"3006001": 5}}')
            continue
        jahr = zufall.randint(1998, 2009)
        felder = dict(NAME_FELDER)
        felder.update(STANDARD_KENNZEICHEN)
        if jahr >= 2009 and zufall.random() < 0.6:
            felder.update(bankverbindung(zufall))
        for k in zufall.sample(betragsfelder, zufall.randint(10, 60)):
            felder[k] = wert_fuer(k, formate, zufall)
        if jahr < 2008 and zufall.random() < 0.3:
            for k in [k for k in felder if formate.get(k) == "F"][:8]:
                felder[k] = felder[k].replace(".", ",")
        fall = dict(KOPF_S, zeitraum=jahr, felder=felder)
        if art < 0.15:
            # Without tax number: the filing reference is derived when the return passes.
            fall = dict(fall, kennungsArt="O", steuernummer="", bufaNummer=2801 + n % 90)
        aus.append(json.dumps(fall, ensure_ascii=False))
    return aus


def schreibe(pfad, text):
    with open(pfad, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--seed", type=int, default=STANDARD_SAAT)
    p.add_argument("--pruefer", help="tarvix-check, to settle the typical return")
    p.add_argument("--ausgabe", default=os.path.join(QUELLEN, "bench", "inputs"))
    p.add_argument("--zeilen", type=int, default=200, help="lines of the batch template")
    a = p.parse_args()

    regelfelder = regel_schluessel()
    formate = feld_formate()
    os.makedirs(a.ausgabe, exist_ok=True)
    # One generator per input, so changing one input leaves the others as they are.
    faelle = {
        "case_a.json": fall_a(random.Random(a.seed), regelfelder, formate, a.pruefer),
        "case_b.json": fall_b(random.Random(a.seed + 1), formate),
        "case_c.json": fall_c(random.Random(a.seed + 2), regelfelder, formate),
    }
    for name, fall in faelle.items():
        schreibe(os.path.join(a.ausgabe, name), json.dumps(fall, ensure_ascii=False, indent=2) + "\n")
    zeilen = vorlage(random.Random(a.seed + 3), regelfelder, formate, a.zeilen)
    schreibe(os.path.join(a.ausgabe, "batch_template.jsonl"), "\n".join(zeilen) + "\n")
    for name, fall in faelle.items():
        print("%s: %d fields" % (name, len(fall["felder"])))
    print("batch_template.jsonl: %d lines" % len(zeilen))


if __name__ == "__main__":
    main()
