"""tarvix.dask on a LocalCluster of worker processes against tarvix-check --batch over the same files."""
import glob
import json
import os
import shutil
import signal
import time
from concurrent.futures import ThreadPoolExecutor

import dask
import dask.bag
import pytest
from distributed import Client, LocalCluster

import tarvix
import tarvix.dask as td
from conftest import GOLDEN, QUELLEN, batch, golden_files, ordered

# 20,000 lines in four files: the benchmark's mix of returns repeated, with the golden cases and
# unusable lines among them, one file with CRLF line ends and one without its last line end.
ZEILEN_GESAMT = 20000


@pytest.fixture(scope="module")
def eingaben(tmp_path_factory):
    ordner = tmp_path_factory.mktemp("eingaben")
    vorlage = open(os.path.join(QUELLEN, "bench", "inputs", "batch_template.jsonl"), "rb").read().splitlines()
    golden = [z for f in golden_files() for z in open(f, "rb").read().splitlines()]
    mischung = vorlage + golden + [b"", b"{", b'{"unterfallart": 50, "zeitraum": 1990}']
    zeilen = [mischung[i % len(mischung)] for i in range(ZEILEN_GESAMT)]
    teile = [zeilen[:9000], zeilen[9000:15000], zeilen[15000:19999], zeilen[19999:]]
    pfade = []
    for nr, teil in enumerate(teile):
        ende = b"\r\n" if nr == 1 else b"\n"
        daten = ende.join(teil) + (b"" if nr == 2 else ende)
        pfad = ordner / f"teil{nr}.jsonl"
        pfad.write_bytes(daten)
        pfade.append(str(pfad))
    return pfade


@pytest.fixture(scope="module")
def erwartet(tarvix_check, eingaben):
    return {p: batch(tarvix_check, p) for p in eingaben}


@pytest.fixture(scope="module")
def cluster():
    c = LocalCluster(n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None)
    try:
        yield c
    finally:
        c.close()


@pytest.fixture
def client(cluster):
    # By address, as a client of any running scheduler connects.
    with Client(cluster.scheduler_address) as c:
        yield c


def test_read_cases_remembers_file_and_line(eingaben):
    bag = td.read_cases(eingaben[1:3], blocksize=100_000)
    assert bag.npartitions > 2
    saetze = bag.compute(scheduler="sync")
    zeilen1 = open(eingaben[1], "rb").read().split(b"\r\n")[:-1]
    zeilen2 = open(eingaben[2], "rb").read().split(b"\n")
    assert [(p, n) for p, n, _ in saetze] == [(eingaben[1], i) for i in range(1, len(zeilen1) + 1)] + \
        [(eingaben[2], i) for i in range(1, len(zeilen2) + 1)]
    assert [t.encode() for _, _, t in saetze] == zeilen1 + zeilen2
    assert td.read_cases(eingaben[1], blocksize=None).npartitions == 1
    assert td.read_cases(os.path.join(os.path.dirname(eingaben[0]), "teil*.jsonl"), blocksize="1MiB").npartitions > 4
    with pytest.raises(FileNotFoundError):
        td.read_cases(os.path.join(os.path.dirname(eingaben[0]), "fehlt*.jsonl"))


def test_the_cluster_gives_exactly_the_lines_of_the_batch(client, eingaben, erwartet, tmp_path):
    muster = os.path.join(os.path.dirname(eingaben[0]), "teil*.jsonl")
    aus = td.check_files(muster, tmp_path / "aus", blocksize=400_000)
    assert aus == [td.result_path(p, tmp_path / "aus") for p in eingaben]
    for p, a in zip(eingaben, aus):
        assert open(a, "rb").read() == erwartet[p], p
    assert sorted(os.listdir(tmp_path / "aus")) == sorted(os.path.basename(a) for a in aus)

    docs = td.check_bag(td.read_cases(muster, blocksize=400_000)).compute()
    soll = [ordered(json.loads(z)) for p in eingaben for z in erwartet[p].decode().splitlines()]
    assert len(docs) == ZEILEN_GESAMT
    assert [ordered(d) for d in docs] == soll
    # Loaded once per worker process, not once per partition.
    ladungen = client.run(lambda: __import__("tarvix.dask").dask._loads)
    assert len(ladungen) == 3 and set(ladungen.values()) <= {0, 1} and sum(ladungen.values()) >= 2


def test_a_bag_of_cases_and_checker_options(client, tmp_path):
    zeilen = open(os.path.join(GOLDEN, "a.cases.jsonl"), encoding="utf-8").read().splitlines()
    c = tarvix.Checker()
    bag = dask.bag.from_sequence([json.loads(z) for z in zeilen], npartitions=4)
    docs = td.check_bag(bag, plugin=c.plugin).compute()
    assert [ordered({k: v for k, v in d.items() if k != "zeile"}) for d in docs] == \
        [ordered({k: v for k, v in d.items() if k != "zeile"}) for d in c.check_many(zeilen)]


def test_a_killed_worker_costs_no_line_and_doubles_none(client, eingaben, erwartet, tmp_path):
    vorher = client.run(os.getpid)
    lauf = ThreadPoolExecutor(1)
    future = lauf.submit(td.check_files, eingaben, str(tmp_path / "aus"), blocksize=60_000)
    # Wait until a worker is checking pieces, then end its process.
    frist = time.monotonic() + 60
    opfer = None
    while opfer is None and time.monotonic() < frist and not future.done():
        for adresse, aufgaben in client.processing().items():
            if any("_check_block" in a for a in aufgaben):
                opfer = adresse
                break
        time.sleep(0.002)
    assert opfer is not None, "the run ended before a worker could be killed"
    os.kill(vorher[opfer], signal.SIGKILL)
    aus = future.result(timeout=120)
    lauf.shutdown()
    for p, a in zip(eingaben, aus):
        assert open(a, "rb").read() == erwartet[p], p
    assert not [n for n in os.listdir(tmp_path / "aus") if n.startswith(".")]
    nachher = client.run(os.getpid)
    assert vorher[opfer] not in nachher.values()
