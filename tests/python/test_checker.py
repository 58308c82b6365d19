"""The module tarvix against tarvix-check: documents, refusals, types, threads, pickling, pandas."""
import collections
import gc
import io
import json
import os
import pickle
import subprocess
import sys
import threading
import tracemalloc

import pandas as pd
import pytest

import tarvix
from conftest import GOLDEN, QUELLEN, batch, gleich, golden_files, ordered


def cli_json(tarvix_check, case_path, *optionen):
    p = subprocess.run([tarvix_check, *optionen, "--format", "json", case_path], capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


@pytest.fixture(scope="module")
def checker():
    return tarvix.Checker()


@pytest.mark.parametrize("cases", golden_files(), ids=os.path.basename)
def test_golden_cases_equal_the_command_line(tarvix_check, checker, cases, tmp_path):
    zeilen = open(cases, encoding="utf-8").read().splitlines()
    erwartet = [json.loads(z) for z in batch(tarvix_check, cases).decode("utf-8").splitlines()]
    assert len(erwartet) == len(zeilen)
    # One by one through the single-case command line and check().
    for nr, (zeile, doc) in enumerate(zip(zeilen, erwartet), 1):
        datei = tmp_path / f"{nr}.json"
        datei.write_text(zeile, encoding="utf-8")
        status, aus, fehler = cli_json(tarvix_check, str(datei))
        if status == 2:
            with pytest.raises(tarvix.CaseError) as e:
                checker.check(json.loads(zeile))
            assert fehler.rstrip("\n").endswith(": " + str(e.value))
            assert doc == {"zeile": nr, "fehler": str(e.value)}
            continue
        einzeln = json.loads(aus)
        for case in (json.loads(zeile), zeile, zeile.encode("utf-8")):
            assert ordered(checker.check(case)) == ordered(einzeln)
        assert ordered(doc) == ordered({"zeile": nr, **einzeln})
    # The batch through check_many (dicts and texts) and check_jsonl (a path).
    gleich(list(checker.check_many(json.loads(z) for z in zeilen)), erwartet)
    gleich(list(checker.check_many(zeilen)), erwartet)
    gleich(list(checker.check_jsonl(cases)), erwartet)


def test_documents_are_those_of_json_loads_of_the_batch_lines(tarvix_check, checker):
    # The benchmark's lines: full returns with umlauts, many reports, writes to the configuration.
    vorlage = os.path.join(QUELLEN, "bench", "inputs", "batch_template.jsonl")
    erwartet = [json.loads(z) for z in batch(tarvix_check, vorlage).splitlines()]
    assert any(d.get("konfiguration") for d in erwartet) and any(len(d.get("meldungen", ())) > 10 for d in erwartet)
    gleich(list(checker.check_jsonl(vorlage)), erwartet)
    zeilen = open(vorlage, "rb").read().splitlines()
    gleich(list(checker.check_many(json.loads(z) for z in zeilen)), erwartet)
    for zeile, doc in zip(zeilen[:20], erwartet):
        gleich(checker.check(zeile), {k: v for k, v in doc.items() if k != "zeile"})



def test_a_changed_document_leaves_the_next_ones_as_they_are(tarvix_check, checker):
    # Reports, configuration entries and their texts repeat from document to document, and the
    # module makes them from what it keeps: a document changed in every container it has must
    # not change a document made before it or after it.
    vorlage = os.path.join(QUELLEN, "bench", "inputs", "batch_template.jsonl")
    zeilen = open(vorlage, "rb").read().splitlines()[:40]
    erwartet = [json.loads(z) for z in batch(tarvix_check, vorlage).splitlines()[:40]]

    def veraendere(doc):
        for m in doc["meldungen"]:
            m["felder"].append("9999999")
            m["text"] += "!"
            m["fehler"] = -1
            m.pop("regel")
        doc["meldungen"].append({})
        for k in doc["konfiguration"]:
            k["wert"] = "anders"
            k["neu"] = 1
        doc["konfiguration"].append({})
        doc["fallkennung"]["steuernummer"] = ""
        doc["felder"]["neu"] = "1"
        doc["ergebnis"] = 99

    erste = list(checker.check_jsonl(b"\n".join(zeilen)))
    gleich(erste, erwartet)
    for doc in erste:
        veraendere(doc)
    gleich(list(checker.check_jsonl(b"\n".join(zeilen))), erwartet)
    for zeile, doc in zip(zeilen, erwartet):
        einzeln = checker.check(zeile)
        veraendere(einzeln)
        gleich(checker.check(zeile), {k: v for k, v in doc.items() if k != "zeile"})
    # Each document of one run is a tree of its own, as json.loads makes it.
    zweite = list(checker.check_jsonl(b"\n".join(zeilen[:2] * 2)))
    veraendere(zweite[0])
    gleich(zweite[2], {**erwartet[0], "zeile": 3})


def test_documents_are_sound_dicts_that_take_changes(tarvix_check, checker, tmp_path):
    # The module lays out the tables of its dicts and its strs itself: each dict and str must pass
    # CPython's own check, each dict find every member again and take changes as any dict does.
    # Besides the usual returns, one of 400 fields (a table whose slots are two bytes wide) and
    # one of 25,000 (slots of four bytes).
    def viele(n):
        return json.dumps({"unterfallart": 50, "zeitraum": 2007, "steuernummer": "2893081508152",
                           "felder": {"3000901/1/%d" % i: "Wert %d" % i for i in range(1, n)}}).encode()

    vorlage = os.path.join(QUELLEN, "bench", "inputs", "batch_template.jsonl")
    zeilen = open(vorlage, "rb").read().splitlines()[:40] + [viele(400), viele(25_000)]
    datei = tmp_path / "faelle.jsonl"
    datei.write_bytes(b"\n".join(zeilen) + b"\n")
    erwartet = [json.loads(z) for z in batch(tarvix_check, str(datei)).splitlines()]
    assert [len(d["felder"]) for d in erwartet[-2:]] == [401, 25_001]

    def dicts(obj):
        if isinstance(obj, dict):
            yield obj
            obj = list(obj.values())
        if isinstance(obj, list):
            for x in obj:
                yield from dicts(x)

    for docs in (list(checker.check_jsonl(str(datei))), list(checker.check_many(json.loads(z) for z in zeilen)),
                 [checker.check(z) for z in zeilen[:3]]):
        for doc in docs:
            assert tarvix._tarvix.objekte_stimmig(doc)
        gleich(docs, erwartet if len(docs) == len(erwartet) else
               [{k: v for k, v in d.items() if k != "zeile"} for d in erwartet[:3]])
        for doc in docs:
            for d in list(dicts(doc)):
                schluessel = list(d)
                assert dict(d) == d and all(k in d for k in schluessel) and "neu" not in d
                d["neu"] = 1
                del d[schluessel[0]]
                d[schluessel[0]] = 2
                assert list(d) == schluessel[1:] + ["neu", schluessel[0]]
                assert tarvix._tarvix.objekte_stimmig(d)



def test_documents_dropped_leave_no_memory_and_no_references_behind(checker):
    # The module lays out the tables of its dicts and its strs itself and keeps objects from
    # document to document (the fixed keys, the field keys, the texts and numbers of the reports,
    # the strs of one byte): documents made and dropped must give back every block they took and
    # leave each kept object with the references it had. One return of 400 fields takes more
    # members at once than the module holds without an allocation.
    vorlage = os.path.join(QUELLEN, "bench", "inputs", "batch_template.jsonl")
    zeilen = open(vorlage, "rb").read().splitlines()
    zeilen.append(json.dumps({"unterfallart": 50, "zeitraum": 2007, "steuernummer": "2893081508152",
                              "felder": {"3000901/1/%d" % i: str(i % 3) for i in range(1, 400)}}).encode())
    daten = b"\n".join(zeilen)

    def runde():
        # The template's lines with refusals among them.
        assert collections.Counter("fehler" in d for d in checker.check_jsonl(daten)) == {False: 196, True: 5}
        assert sum(1 for _ in checker.check_many(json.loads(z) for z in zeilen[::20])) == 11
        assert len(checker.check(zeilen[-1])["felder"]) == 401

    beispiel = next(d for d in checker.check_jsonl(daten) if d["meldungen"] and d["konfiguration"])
    gehalten = ["zeile", "ergebnis", "meldungen", "fehler", "regel", "felder", "index", "lfdNr", "text",
                "fallkennung", "steuernummer", "idNr1", "idNr2", "konfiguration", "datei", "schluessel", "wert",
                beispiel["meldungen"][0]["text"], beispiel["meldungen"][0]["fehler"],
                beispiel["meldungen"][0]["felder"][0], beispiel["meldungen"][0]["regel"],
                next(iter(beispiel["felder"])), beispiel["konfiguration"][0]["datei"]]
    runde()
    gc.collect()
    referenzen = [sys.getrefcount(x) for x in gehalten]
    tracemalloc.start()
    try:
        runde()
        gc.collect()
        vorher = tracemalloc.get_traced_memory()[0]
        for _ in range(4):
            runde()
        gc.collect()
        nachher = tracemalloc.get_traced_memory()[0]
    finally:
        tracemalloc.stop()
    # A document of the template is some 20 KB in some 130 blocks: a block lost per document
    # would be 16 KB and more over the four rounds.
    assert nachher - vorher < 4096, nachher - vorher
    assert [sys.getrefcount(x) for x in gehalten] == referenzen

# Lines the command line refuses, each with what makes it unusable.
UNBRAUCHBAR = [
    b"",
    b"   ",
    b"{",
    b"[]",
    b'{"unterfallart": 50}',
    b'{"unterfallart": 50, "zeitraum": 2007, "x": 1}',
    b'{"unterfallart": 50, "zeitraum": 2007, "unterfallart": 50}',
    b'{"unterfallart": 51, "zeitraum": 2007}',
    b'{"unterfallart": 50, "zeitraum": 2015}',
    b'{"unterfallart": 50, "zeitraum": 2007, "kopfTextA": "\\u20ac"}',
    b'{"unterfallart": 50, "zeitraum": 2007, "felder": {"3006001/0/1": "1"}}',
    b'{"unterfallart": 50, "zeitraum": 2007, "felder": {"3006001": 1}}',
    b'{"unterfallart": 50, "zeitraum": 2007}\x00',
    b'{"unterfallart": 50, "zeitraum": "\xff"}',
    b'{"unterfallart": 50, "zeitraum": 2007, "zeitpunktA": "2007-02-30T00:00:00"}',
    b"[" * 100 + b"]" * 100,
]


def test_refused_cases_give_the_command_lines_reason(tarvix_check, checker, tmp_path):
    datei = tmp_path / "unbrauchbar.jsonl"
    datei.write_bytes(b"\n".join(UNBRAUCHBAR) + b"\n")
    erwartet = [json.loads(z) for z in batch(tarvix_check, str(datei)).splitlines()]
    assert len(erwartet) == len(UNBRAUCHBAR)
    assert all(set(d) == {"zeile", "fehler"} for d in erwartet)
    for nr, (zeile, doc) in enumerate(zip(UNBRAUCHBAR, erwartet), 1):
        with pytest.raises(tarvix.CaseError) as e:
            checker.check(zeile)
        assert isinstance(e.value, ValueError)
        assert str(e.value) == doc["fehler"], zeile
    assert list(checker.check_many(UNBRAUCHBAR)) == erwartet
    assert list(checker.check_jsonl(datei.read_bytes())) == erwartet


# Dicts written as their text in the module, and dicts that it leaves to json.dumps (a subclass, a
# key that is not a str, a number beyond 64 bits or not finite, a lone surrogate): each must be
# refused as the command line refuses the line json.dumps makes of it, and read as that line.
DICTS = [
    {},
    {"unterfallart": 50},
    {"unterfallart": 50.0, "zeitraum": 2007},
    {"unterfallart": True, "zeitraum": 2007},
    {"unterfallart": None, "zeitraum": 2007},
    {"unterfallart": 50, "zeitraum": -2007},
    {"unterfallart": 50, "zeitraum": 2 ** 63 - 1},
    {"unterfallart": 50, "zeitraum": -(2 ** 63)},
    {"unterfallart": 50, "zeitraum": 2 ** 70},
    {"unterfallart": 50, "zeitraum": float("nan")},
    {"unterfallart": 50, "zeitraum": float("-inf")},
    {"unterfallart": 50, "zeitraum": 1e300},
    {"unterfallart": 50, "zeitraum": 2007, "x": [1, 2.5, 0.1, -0.0, 1e16, 1e-7, None, False, {"y": []}]},
    {"unterfallart": 50, "zeitraum": 2007, "kopfTextA": "\u20ac"},
    {"unterfallart": 50, "zeitraum": 2007, "steuernummer": "a\"b\\c\n\t\r\b\f\x01\x1f\x7f\u2028"},
    {"unterfallart": 50, "zeitraum": 2007, "steuernummer": "\ud800"},
    {"unterfallart": 50, "zeitraum": 2007, "st\u00e9uernummer": "1"},
    {"unterfallart": 50, "zeitraum": 2007, "felder": {"3006001": 1}},
    {"unterfallart": 50, "zeitraum": 2007, "felder": {3006001: "1"}},
    {"unterfallart": 50, "zeitraum": 2007, "felder": {"3006001/0/1": "1"}},
    {"unterfallart": 50, "zeitraum": 2007, "felder": ("3006001", "1")},
    {"unterfallart": 50, "zeitraum": 2007, "vordrucke": [["USt2A"]]},
    {"unterfallart": 50, "zeitraum": 2007, "vordrucke": ("USt2A",), "felder": {"3006001": "5\u00e4"}},
    collections.OrderedDict(unterfallart=50, zeitraum=2007, x=1),
    {"unterfallart": 50, "zeitraum": 2007, "felder": collections.OrderedDict({"3006001": "1"})},
    {"unterfallart": 50, "zeitraum": 2007, "steuernummer": "2893081508152", "felder": {"3006001": "500.00"}},
    {"unterfallart": 50, "zeitraum": 2007, "x": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]},
]


def test_dicts_give_what_their_json_text_gives(tarvix_check, checker, tmp_path):
    texte = [json.dumps(d, ensure_ascii=False, separators=(",", ":")).encode("utf-8", "surrogatepass")
             for d in DICTS]
    for d, text in zip(DICTS, texte):
        assert tarvix._tarvix.fall_text(d) in (None, text), d
    assert sum(tarvix._tarvix.fall_text(d) is not None for d in DICTS) >= 15
    datei = tmp_path / "dicts.jsonl"
    datei.write_bytes(b"\n".join(texte) + b"\n")
    erwartet = [json.loads(z) for z in batch(tarvix_check, str(datei)).splitlines()]
    assert len(erwartet) == len(DICTS)
    assert sum("fehler" in d for d in erwartet) >= 20 and sum("ergebnis" in d for d in erwartet) >= 3
    gleich(list(checker.check_many(DICTS)), erwartet)
    for d, doc in zip(DICTS, erwartet):
        if "fehler" in doc:
            with pytest.raises(tarvix.CaseError) as e:
                checker.check(d)
            assert str(e.value) == doc["fehler"]
        else:
            gleich(checker.check(d), {k: v for k, v in doc.items() if k != "zeile"})


def test_a_circular_dict_is_a_type_error(checker):
    d = {"unterfallart": 50, "zeitraum": 2007}
    d["x"] = [d]
    with pytest.raises(TypeError, match="cannot be written as JSON"):
        checker.check(d)


def test_a_case_of_two_mib_is_refused_as_the_command_line_refuses_it(tarvix_check, checker, tmp_path):
    case = {"unterfallart": 50, "zeitraum": 2007, "langText": "x" * (2 << 20)}
    datei = tmp_path / "gross.jsonl"
    datei.write_text(json.dumps(case) + "\n" + json.dumps(case)[: tarvix.MAX_CASE_BYTES - 100] + "\n")
    erwartet = [json.loads(z) for z in batch(tarvix_check, str(datei)).splitlines()]
    assert erwartet[0] == {"zeile": 1, "fehler": "the line is longer than 1048576 bytes, more than a case may have"}
    for form in (case, json.dumps(case), json.dumps(case).encode()):
        with pytest.raises(tarvix.CaseError) as e:
            checker.check(form)
        assert str(e.value) == erwartet[0]["fehler"]
    assert list(checker.check_jsonl(str(datei))) == erwartet
    assert list(checker.check_many([case]))[0] == erwartet[0]
    einzeln = tmp_path / "gross.json"
    einzeln.write_text(json.dumps(case))
    status, aus, fehler = cli_json(tarvix_check, str(einzeln))
    assert (status, aus) == (2, "") and "longer than 1048576 bytes" in fehler


@pytest.mark.parametrize("falsch", [5, None, 1.5, ["a"], {"unterfallart": 50, "zeitraum": {1, 2}}, object()],
                         ids=lambda f: type(f).__name__)
def test_another_type_of_argument_is_a_type_error(checker, falsch):
    with pytest.raises(TypeError, match="dict with the case file's keys, a JSON text"):
        checker.check(falsch)
    with pytest.raises(TypeError, match="a JSON text"):
        list(checker.check_many([b"{}", falsch]))


def test_check_jsonl_reads_lines_as_the_batch_does(tarvix_check, checker, tmp_path):
    zeilen = open(os.path.join(GOLDEN, "a.cases.jsonl"), "rb").read().splitlines()
    # CRLF and LF mixed, an empty line, the last line without its line end.
    daten = zeilen[0] + b"\r\n" + zeilen[1] + b"\n\n" + b"\r\n".join(zeilen[2:]) + b"\r\n" + zeilen[3]
    datei = tmp_path / "gemischt.jsonl"
    datei.write_bytes(daten)
    erwartet = [json.loads(z) for z in batch(tarvix_check, str(datei)).splitlines()]
    assert len(erwartet) == len(zeilen) + 2
    assert list(checker.check_jsonl(str(datei))) == erwartet
    assert list(checker.check_jsonl(datei)) == erwartet
    assert list(checker.check_jsonl(daten)) == erwartet
    assert list(checker.check_jsonl(io.BytesIO(daten))) == erwartet
    with open(datei, "rb") as f:
        assert list(checker.check_jsonl(f)) == erwartet
    # A reader that gives little at a time splits lines, CRLF pairs included.
    class Tropfen(io.RawIOBase):
        def __init__(self, daten):
            self.daten = daten
        def readable(self):
            return True
        def read(self, n=-1):
            stueck, self.daten = self.daten[:7], self.daten[7:]
            return stueck
    assert list(checker.check_jsonl(Tropfen(daten))) == erwartet
    assert list(checker.check_jsonl(b"")) == []
    with pytest.raises(TypeError):
        list(checker.check_jsonl(io.StringIO("{}")))
    with pytest.raises(TypeError):
        list(checker.check_jsonl(42))


@pytest.mark.parametrize("groesse", [1, 5, 64, 1000])
def test_check_jsonl_on_a_file_reads_lines_across_its_blocks(tarvix_check, checker, tmp_path, monkeypatch, groesse):
    # A file opened by open() is read into one buffer, which keeps the unfinished line of one
    # block for the next and grows for a line longer than itself: with small blocks, lines lie
    # across blocks and CRLF pairs are split between them.
    zeilen = open(os.path.join(GOLDEN, "a.cases.jsonl"), "rb").read().splitlines()
    daten = b"\r\n".join(zeilen[:6]) + b"\n\n" + b"\n".join(zeilen[6:]) + b"\r\n" + zeilen[0]
    datei = tmp_path / "bloecke.jsonl"
    datei.write_bytes(daten)
    erwartet = [json.loads(z) for z in batch(tarvix_check, str(datei)).splitlines()]
    monkeypatch.setattr(tarvix, "_LESE_GROESSE", groesse)
    assert list(checker.check_jsonl(str(datei))) == erwartet
    with open(datei, "rb", buffering=0) as f:
        assert list(checker.check_jsonl(f)) == erwartet
    # A run stopped after its first document lets go of its buffer without an error.
    with open(datei, "rb") as f:
        lauf = checker.check_jsonl(f)
        assert next(lauf) == erwartet[0]
        lauf.close()


def einzeln(checker, zeile):
    """check()'s answer as a document or the refusal's text."""
    try:
        return ordered(checker.check(zeile))
    except tarvix.CaseError as e:
        return "CaseError: " + str(e)


def test_eight_threads_on_one_checker_equal_a_serial_run(checker):
    zeilen = [z for f in golden_files() for z in open(f, encoding="utf-8").read().splitlines()]
    seriell = [einzeln(checker, z) for z in zeilen]
    seriell_batch = [ordered(d) for d in checker.check_many(zeilen)]
    ergebnisse = [None] * 8
    fehler = []

    def lauf(i):
        try:
            # Each thread starts elsewhere in the cases and mixes single checks with batches.
            versatz = i * len(zeilen) // 8
            reihe = zeilen[versatz:] + zeilen[:versatz]
            ergebnisse[i] = (versatz, [einzeln(checker, z) for z in reihe], [ordered(d) for d in checker.check_many(zeilen)])
        except Exception as e:  # noqa: BLE001 - reported below
            fehler.append(e)

    threads = [threading.Thread(target=lauf, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    assert not fehler and all(e is not None for e in ergebnisse)
    for versatz, docs, batch_docs in ergebnisse:
        assert docs == seriell[versatz:] + seriell[:versatz]
        assert batch_docs == seriell_batch


def test_a_pickled_checker_checks_in_another_process(checker, tmp_path):
    zeilen = open(os.path.join(GOLDEN, "filing.cases.jsonl"), encoding="utf-8").read().splitlines()
    konfig = tmp_path / "konfig"
    konfig.mkdir()
    for c in (checker, tarvix.Checker(config_dir=konfig, plugin=checker.plugin)):
        programm = ("import json, pickle, sys, tarvix\n"
                    "c = pickle.loads(sys.stdin.buffer.read())\n"
                    "assert isinstance(c, tarvix.Checker)\n"
                    f"print(json.dumps([c.check(z) for z in {zeilen[:5]!r}], ensure_ascii=False))\n")
        p = subprocess.run([sys.executable, "-c", programm], input=pickle.dumps(c), capture_output=True, timeout=60,
                           env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)})
        assert p.returncode == 0, p.stderr.decode()
        drueben = json.loads(p.stdout)
        hier = [tarvix.Checker(config_dir=c.config_dir, plugin=c.plugin).check(z) for z in zeilen[:5]]
        assert [ordered(d) for d in drueben] == [ordered(d) for d in hier]
    assert pickle.loads(pickle.dumps(checker)).plugin == checker.plugin


def test_config_dir_reads_and_saves_as_the_command_line_does(tarvix_check, tmp_path):
    zeilen = open(os.path.join(GOLDEN, "filing.cases.jsonl"), encoding="utf-8").read().splitlines()[:10]
    datei = tmp_path / "f.jsonl"
    datei.write_text("\n".join(zeilen) + "\n", encoding="utf-8")
    cli, py = tmp_path / "cli", tmp_path / "py"
    for d in (cli, py):
        d.mkdir()
        (d / "zq.ini").write_text("[ZQINTERN]\nOrdnungsbegriff=\n", encoding="latin-1")
    erwartet = [json.loads(z) for z in batch(tarvix_check, str(datei), "--config-dir", str(cli)).splitlines()]
    assert [ordered(d) for d in tarvix.Checker(config_dir=py).check_jsonl(datei)] == [ordered(d) for d in erwartet]
    assert sorted(os.listdir(cli)) == sorted(os.listdir(py))
    for name in os.listdir(cli):
        assert (cli / name).read_bytes() == (py / name).read_bytes()


def test_jobs_check_on_worker_processes_with_the_same_results(tarvix_check, checker, tmp_path):
    zeilen = [z for f in golden_files() for z in open(f, "rb").read().splitlines()] + UNBRAUCHBAR[:4]
    datei = tmp_path / "alle.jsonl"
    datei.write_bytes(b"\n".join(zeilen * 3) + b"\n")
    erwartet = [json.loads(z) for z in batch(tarvix_check, str(datei), "--jobs", "3").splitlines()]
    assert list(checker.check_jsonl(str(datei), jobs=3)) == erwartet
    assert list(checker.check_many(zeilen * 3, jobs=4)) == erwartet
    assert list(checker.check_many([], jobs=2)) == []
    with pytest.raises(ValueError):
        list(checker.check_many([], jobs=0))
    # A case written over several lines is one case for the workers too.
    mehrzeilig = [json.dumps(json.loads(z), indent=2) for z in zeilen[:20]]
    assert list(checker.check_many(mehrzeilig, jobs=2)) == list(checker.check_many(mehrzeilig))
    # Left early, the run still ends and frees the plug-in for the next call.
    lauf = checker.check_many(zeilen * 20, jobs=2)
    assert next(lauf) == erwartet[0]
    lauf.close()
    assert checker.check(zeilen[0]) == {k: v for k, v in erwartet[0].items() if k != "zeile"}
    # Inside the loop over such a run the plug-in is taken: a call there is refused, not stuck.
    lauf = checker.check_many(zeilen * 20, jobs=2)
    next(lauf)
    with pytest.raises(RuntimeError, match="jobs > 1"):
        checker.check(zeilen[0])
    lauf.close()
    # A case of a wrong type ends the run with TypeError after the results before it.
    gesehen = []
    with pytest.raises(TypeError):
        for d in checker.check_many(zeilen[:300] + [42], jobs=2):
            gesehen.append(d)
    assert gesehen == erwartet[:len(gesehen)]


def test_check_frame_keeps_the_index(checker):
    zeilen = open(os.path.join(GOLDEN, "header.cases.jsonl"), encoding="utf-8").read().splitlines()[:6]
    df = pd.DataFrame({"case": [json.loads(z) for z in zeilen] + ["{"], "x": range(7)},
                      index=[f"r{i}" for i in range(7)])
    aus = tarvix.check_frame(df, checker=checker)
    assert list(aus.columns) == ["zeile", "ergebnis", "fehler", "meldungen", "unbrauchbar"]
    assert list(aus.index) == list(df.index)
    assert list(aus["zeile"]) == list(range(1, 8))
    for i, z in enumerate(zeilen):
        try:
            doc = checker.check(z)
        except tarvix.CaseError as e:
            assert aus["unbrauchbar"].iloc[i] == str(e) and pd.isna(aus["ergebnis"].iloc[i])
            continue
        assert aus["ergebnis"].iloc[i] == doc["ergebnis"]
        assert aus["fehler"].iloc[i] == [m["fehler"] for m in doc["meldungen"]]
        assert aus["meldungen"].iloc[i] == doc["meldungen"]
        assert aus["unbrauchbar"].iloc[i] is None
    assert aus["unbrauchbar"].iloc[6].startswith("column 2:")
    umbenannt = tarvix.check_frame(df.rename(columns={"case": "fall"}), column="fall")
    assert umbenannt.equals(aus)
    with pytest.raises(KeyError):
        tarvix.check_frame(df, column="fehlt")


def test_module_level_and_loading(checker, tmp_path):
    fall = json.load(open(os.path.join(QUELLEN, "examples", "eine-meldung.json")))
    assert tarvix.check(fall) == checker.check(fall)
    assert tarvix.__version__ == "1.0.0"
    v = tarvix.plugin_versions()
    assert (v["file_version"], v["product_version"]) == ("2010.2.16.0", "11.6.2.30320")
    assert os.path.samefile(v["path"], checker.plugin)
    with pytest.raises(tarvix.LoadError, match="cannot load the plug-in: "):
        tarvix.Checker(plugin=tmp_path / "fehlt.so")
    for name in tarvix.__all__:
        ding = getattr(tarvix, name)
        assert callable(ding) is False or ding.__doc__, name
    for name in ("check", "check_many", "check_jsonl", "versions"):
        assert getattr(tarvix.Checker, name).__doc__


def test_case_text_of_a_dict_is_that_of_json_dumps():
    # Strings of every kind of character the text treats apart, at every place in runs of eight.
    import random
    zufall = random.Random(5)
    zeichen = ["a", '"', "\\", "\x00", "\x1f", " ", "\xe9", "\u20ac", "\n", "\t", "\x7f", "\U0001f600", "~"]
    for _ in range(5000):
        s = "".join(zufall.choice(zeichen) for _ in range(zufall.randint(0, 40)))
        d = {s: [s, {"k" + s: s, "n": zufall.randint(-2 ** 63, 2 ** 63 - 1), "f": zufall.random() * 10 ** zufall.randint(-30, 30)}]}
        assert tarvix._tarvix.fall_text(d) == json.dumps(d, ensure_ascii=False, separators=(",", ":")).encode(), repr(d)
