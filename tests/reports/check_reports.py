#!/usr/bin/env python3
"""Opens tarvix-check's HTML reports in a real browser and checks its JUnit XML against the schema.

    check_reports.py browser PATH/TO/tarvix-check SOURCES ARTEFACTS
    check_reports.py junit   PATH/TO/tarvix-check SOURCES ARTEFACTS

browser: the page of a few golden cases (and of one with umlauts and markup in its texts) and the
page of a small batch are loaded by headless Chromium; in the DOM it built, every error number the
JSON result has is shown, every field link leads to an element with that id, the umlauts and the
markup of the case are text (no element of the case's markup exists). A screenshot of a case page
and of the batch page stays in ARTEFACTS. Exits 77 (skipped) when there is no chromium.

junit: the JUnit XML of a batch and of several case files is validated with xmllint against
tests/reports/junit.xsd, and its counts are compared with the JSON Lines of the same run.
"""
import html.parser, json, os, shutil, subprocess, sys, tempfile

MARKUP = "<script>alert('x')</script>"
UMLAUTE = "Müller & Söhne Straße"


class Dom(html.parser.HTMLParser):
    """What the checks need of a page: ids, link targets, elements, texts, error-number cells."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids, self.links, self.elemente, self.fehlernummern, self.texte = set(), [], [], [], []
        self._in_nummer = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.elemente.append(tag)
        if "id" in a:
            self.ids.add(a["id"])
        if tag == "a" and a.get("href", "").startswith("#"):
            self.links.append(a["href"][1:])
        self._in_nummer = tag == "td" and "fehlernummer" in a.get("class", "").split()

    def handle_endtag(self, tag):
        self._in_nummer = False

    def handle_data(self, data):
        self.texte.append(data)
        if self._in_nummer and data.strip():
            self.fehlernummern.append(int(data))


def chromium_befehl():
    for name in ("chromium", "chromium-browser"):
        pfad = shutil.which(name)
        if pfad:
            return pfad
    return None


def browser(chromium, profil, url, *extra):
    befehl = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--user-data-dir=" + profil, *extra, url]
    if os.geteuid() == 0:
        befehl.insert(1, "--no-sandbox")
    return subprocess.run(befehl, capture_output=True, timeout=90)


def dom_von(chromium, profil, pfad):
    p = browser(chromium, profil, "file://" + pfad, "--dump-dom")
    if p.returncode != 0 or not p.stdout:
        raise SystemExit(f"chromium could not load {pfad}: {p.stderr.decode('utf-8', 'replace')[-500:]}")
    d = Dom()
    d.feed(p.stdout.decode("utf-8"))
    return d


def run(prog, *args, eingabe=None):
    return subprocess.run([prog, *args], input=eingabe, capture_output=True, timeout=120)


def golden_faelle(quellen):
    """The first case of each golden family that reports something, and one with markup."""
    faelle = []
    for familie in ("a", "bc", "formal", "header", "filing"):
        with open(os.path.join(quellen, "tests", "golden", familie + ".cases.jsonl"), encoding="utf-8") as f:
            for zeile in f:
                faelle.append((familie, zeile))
                break
    with open(os.path.join(quellen, "examples", "eine-meldung.json"), encoding="utf-8") as f:
        markup = json.load(f)
    markup["kopfTextA"] = UMLAUTE + " " + MARKUP
    markup["felder"]["3000901"] = UMLAUTE + " " + MARKUP
    faelle.append(("markup", json.dumps(markup, ensure_ascii=False)))
    return faelle


def pruefe_seite(name, dom, erwartet_nummern, fehler, skripte_erlaubt=0):
    text = "".join(dom.texte)
    if sorted(dom.fehlernummern) != sorted(erwartet_nummern):
        fehler.append(f"{name}: error numbers shown {sorted(dom.fehlernummern)}, the result has {sorted(erwartet_nummern)}")
    fehlend = [l for l in dom.links if l not in dom.ids]
    if fehlend:
        fehler.append(f"{name}: links without their target: {fehlend[:5]}")
    if dom.elemente.count("script") != skripte_erlaubt:
        fehler.append(f"{name}: {dom.elemente.count('script')} script elements, want {skripte_erlaubt}")
    if "Ergebnis" not in text and "Fälle" not in text:
        fehler.append(f"{name}: no verdict")
    return text


def browser_test(prog, quellen, artefakte):
    chromium = chromium_befehl()
    if chromium is None:
        print("no chromium: skipped")
        return 77
    fehler = []
    with tempfile.TemporaryDirectory() as tmp:
        profil = os.path.join(tmp, "profil")
        batch = []
        for name, zeile in golden_faelle(quellen):
            fall = os.path.join(tmp, name + ".json")
            with open(fall, "w", encoding="utf-8") as f:
                f.write(zeile)
            batch.append(zeile.strip())
            ergebnis = json.loads(run(prog, "--format", "json", fall).stdout)
            seite = os.path.join(tmp, name + ".html")
            p = run(prog, "--format", "html", fall)
            with open(seite, "wb") as f:
                f.write(p.stdout)
            dom = dom_von(chromium, profil, seite)
            nummern = [m["fehler"] for m in ergebnis["meldungen"]]
            text = pruefe_seite(name, dom, nummern, fehler)
            if name == "markup":
                if MARKUP not in text or UMLAUTE not in text:
                    fehler.append(f"{name}: the umlauts and the markup of the case are not shown as text")
                if not dom.links:
                    fehler.append(f"{name}: no field link")
                shot = os.path.join(artefakte, "report_case.png")
                browser(chromium, profil, "file://" + seite, "--screenshot=" + shot, "--window-size=1000,1400")
                if not os.path.exists(shot):
                    fehler.append("no screenshot of the case page")
            print(f"{name}: {len(nummern)} reports, {len(dom.links)} field links")

        eingabe = os.path.join(tmp, "batch.jsonl")
        with open(eingabe, "w", encoding="utf-8") as f:
            # The tax number shows in the heading of its case's section.
            f.write("\n".join(batch) + "\n{\"unterfallart\": 50}\n" +
                    json.dumps({"unterfallart": 50, "zeitraum": 2007, "steuernummer": MARKUP}) + "\n")
        seite = os.path.join(tmp, "batch.html")
        p = run(prog, "--batch", eingabe, "--report", "html=" + seite)
        zeilen = [json.loads(z) for z in p.stdout.decode("utf-8").splitlines()]
        nummern = [m["fehler"] for z in zeilen for m in z.get("meldungen", []) if z.get("ergebnis") == 1]
        dom = dom_von(chromium, profil, seite)
        text = pruefe_seite("batch", dom, nummern, fehler, skripte_erlaubt=1)
        if MARKUP not in text:
            fehler.append("batch: the markup of the case is not shown as text")
        unbrauchbar = sum(1 for z in zeilen if "fehler" in z)
        if f"{len(zeilen)} Fälle" not in text or f"{unbrauchbar} unbrauchbar" not in text:
            fehler.append("batch: the summary does not count every case")
        for tabelle in ("fehler", "jahre"):
            if tabelle not in dom.ids:
                fehler.append(f"batch: no table {tabelle}")
        shot = os.path.join(artefakte, "report_batch.png")
        browser(chromium, profil, "file://" + seite, "--screenshot=" + shot, "--window-size=1000,1400")
        if not os.path.exists(shot):
            fehler.append("no screenshot of the batch page")
        print(f"batch: {len(zeilen)} cases, {len(nummern)} reports")
    for f in fehler:
        print(f)
    return 1 if fehler else 0


def junit_test(prog, quellen, artefakte):
    schema = os.path.join(quellen, "tests", "reports", "junit.xsd")
    if shutil.which("xmllint") is None:
        print("no xmllint: skipped")
        return 77
    fehler = []
    with tempfile.TemporaryDirectory() as tmp:
        eingabe = os.path.join(tmp, "batch.jsonl")
        with open(os.path.join(quellen, "tests", "golden", "all.cases.jsonl"), encoding="utf-8") as f:
            zeilen = f.read().splitlines()[:60]
        faelle = zeilen + ["", "kein json", json.dumps({"unterfallart": 50, "zeitraum": 2007, "kopfTextA": MARKUP + "\u0001"})]
        with open(eingabe, "w", encoding="utf-8") as f:
            f.write("\n".join(faelle) + "\n")
        dateien = []
        for i, z in enumerate(zeilen[:5]):
            dateien.append(os.path.join(tmp, f"fall{i}.json"))
            with open(dateien[-1], "w", encoding="utf-8") as f:
                f.write(z)
        dateien.append(os.path.join(tmp, "fehlt.json"))
        for name, args in (("batch", ["--batch", eingabe, "--jobs", "2"]), ("dateien", ["--format", "json", *dateien])):
            xml = os.path.join(artefakte, f"report_{name}.junit.xml")
            p = run(prog, *args, "--report", "junit=" + xml)
            v = subprocess.run(["xmllint", "--noout", "--schema", schema, xml], capture_output=True, timeout=60)
            if v.returncode != 0:
                fehler.append(f"{name}: {v.stderr.decode('utf-8', 'replace')[:800]}")
            ergebnisse = [json.loads(z) for z in p.stdout.decode("utf-8").splitlines()]
            with open(xml, encoding="utf-8") as f:
                inhalt = f.read()
            want = (len(ergebnisse), sum(1 for e in ergebnisse if e.get("ergebnis") == 1),
                    sum(1 for e in ergebnisse if "fehler" in e))
            got = (inhalt.count("<testcase "), inhalt.count("<failure "), inhalt.count("<error "))
            if got != want:
                fehler.append(f"{name}: testcases, failures, errors {got}, the JSON Lines give {want}")
            print(f"{name}: {v.stderr.decode().strip()}; {got[0]} testcases")
    for f in fehler:
        print(f)
    return 1 if fehler else 0


def main():
    art, prog, quellen, artefakte = sys.argv[1:5]
    os.makedirs(artefakte, exist_ok=True)
    return browser_test(prog, quellen, artefakte) if art == "browser" else junit_test(prog, quellen, artefakte)


if __name__ == "__main__":
    sys.exit(main())
