"""Tarvix on Dask: JSON Lines files of cases checked on the workers of a Dask cluster.

Runs on whatever Dask scheduler is active: a ``distributed.Client`` on a ``LocalCluster`` of
worker processes, on a scheduler given by its address, or Dask's local schedulers. Every worker
process loads one Checker per set of checker options, at its first partition, and keeps it.

    >>> from distributed import Client, LocalCluster
    >>> import tarvix.dask
    >>> client = Client(LocalCluster(n_workers=4, threads_per_worker=1))
    >>> docs = tarvix.dask.check_bag(tarvix.dask.read_cases("cases/*.jsonl")).compute()
    >>> tarvix.dask.check_files("cases/*.jsonl", "results/")

The files must be readable under the same path by the client and by every worker (and the output
folder of :func:`check_files` writable by every worker): on one machine that is so, across
machines it takes a shared file system.
"""
import glob as _glob
import os as _os
import threading as _threading
import uuid as _uuid

import dask
import dask.bag as _bag
from dask.utils import parse_bytes as _parse_bytes

import tarvix as _tarvix

__all__ = ["read_cases", "check_bag", "check_files", "result_path"]

#: Bytes of input per partition unless told otherwise.
DEFAULT_BLOCKSIZE = 8 << 20

# This process's Checkers by their options, and how often one was loaded here (for the tests:
# once per worker process, never once per partition).
_checkers = {}
_checker_sperre = _threading.Lock()
_loads = 0


def _checker(options):
    """The Checker of this process for these options, loaded at the first call."""
    global _loads
    key = tuple(sorted(options.items()))
    with _checker_sperre:
        c = _checkers.get(key)
        if c is None:
            c = _tarvix.Checker(**options)
            _checkers[key] = c
            _loads += 1
        return c


def _paths(paths_or_glob):
    """The input files: a path, a glob pattern, or a list of either, in the order given."""
    if isinstance(paths_or_glob, (str, _os.PathLike)):
        paths_or_glob = [paths_or_glob]
    paths = []
    for p in paths_or_glob:
        p = _os.fspath(p)
        found = sorted(_glob.glob(p)) if _glob.has_magic(p) else [p]
        if not found:
            raise FileNotFoundError(f"no file matches {p!r}")
        paths.extend(_os.path.abspath(f) for f in found)
    for p in paths:
        if not _os.path.isfile(p):
            raise FileNotFoundError(f"{p}: no such file")
    return paths


def _blocks(path, blocksize):
    """The file in pieces that begin at line starts: (path, start, end, number of its first line)."""
    size = _os.path.getsize(path)
    if size == 0:
        return []
    grenzen = [0]
    with open(path, "rb") as f:
        if blocksize:
            ziel = blocksize
            while ziel < size:
                # The piece ends after the line that holds byte ziel - 1.
                f.seek(ziel - 1)
                f.readline()
                ende = f.tell()
                if ende >= size:
                    break
                grenzen.append(ende)
                ziel = max(ende, ziel) + blocksize
        grenzen.append(size)
        # Lines before each piece: the line ends in the pieces before it.
        bloecke, erste = [], 1
        for start, ende in zip(grenzen, grenzen[1:]):
            f.seek(start)
            daten = f.read(ende - start)
            bloecke.append((path, start, ende, erste))
            erste += daten.count(b"\n")
    return bloecke


def _read_block(path, start, end):
    with open(path, "rb") as f:
        f.seek(start)
        return f.read(end - start)


def _records(block):
    """The lines of one piece as (path, line number, text): lines as tarvix-check --batch reads them."""
    path, start, end, erste = block
    daten = _read_block(path, start, end)
    zeilen = daten.split(b"\n")
    if daten.endswith(b"\n"):
        zeilen.pop()
    return [(path, erste + i, (z[:-1] if z.endswith(b"\r") else z).decode("utf-8", "surrogateescape"))
            for i, z in enumerate(zeilen)]


def read_cases(paths_or_glob, blocksize=DEFAULT_BLOCKSIZE):
    """A Dask bag of the JSON lines of the files, each remembering its file and line number.

    ``paths_or_glob``: a path, a glob pattern or a list of them. Each element of the bag is a
    tuple ``(path, line number from 1, line text)``; a line is what ``tarvix-check --batch``
    takes as one (``"\\r\\n"`` ends one too; bytes that are not UTF-8 are kept as surrogates).
    ``blocksize``: bytes per partition (int or a text like ``"64MiB"``), ``None`` for one
    partition per file. The partitions follow the files and their order.
    """
    if isinstance(blocksize, str):
        blocksize = _parse_bytes(blocksize)
    bloecke = [b for p in _paths(paths_or_glob) for b in _blocks(p, blocksize)]
    if not bloecke:
        return _bag.from_sequence([], npartitions=1)
    return _bag.from_sequence(bloecke, npartitions=len(bloecke)).map_partitions(
        lambda teil: [r for b in teil for r in _records(b)])


def _case_bytes(element):
    if isinstance(element, tuple) and len(element) == 3:
        text = element[2]
        return text.encode("utf-8", "surrogateescape") if isinstance(text, str) else _tarvix._as_bytes(text)
    return _tarvix._as_bytes(element)


def _check_partition(teil, options):
    teil = list(teil)
    if not teil:
        return []
    checker = _checker(options)
    zeilen = [e[1] if isinstance(e, tuple) and len(e) == 3 else i + 1 for i, e in enumerate(teil)]
    return checker._kern.pruefe_faelle([_case_bytes(e) for e in teil], 1, True, _tarvix._as_bytes, zeilen)


def check_bag(bag, **checker_options):
    """A bag of the result documents of a bag of cases, in the same partitions and order.

    The elements of ``bag``: the records of :func:`read_cases` (their document carries the line
    number as ``"zeile"``, as the line of ``tarvix-check --batch`` over that file) or cases as
    :meth:`tarvix.Checker.check` takes them (numbered from 1 in each partition). A refused case
    gives ``{"zeile": N, "fehler": "..."}``. ``checker_options`` are those of
    :class:`tarvix.Checker` (``config_dir``, ``plugin``): one Checker per worker process, loaded
    once there.
    """
    return bag.map_partitions(_check_partition, checker_options)


def result_path(path, out_dir):
    """The result file of an input file in out_dir: ``cases.jsonl`` gives ``cases.results.jsonl``."""
    name = _os.path.basename(path)
    stamm = name[:-len(".jsonl")] if name.endswith(".jsonl") else name
    return _os.path.join(_os.fspath(out_dir), stamm + ".results.jsonl")


def _check_block(block, teil_pfad, options):
    """Checks one piece of a file and writes its result lines to its part file, whole or not at all."""
    path, start, end, erste = block
    daten = _read_block(path, start, end)
    kern = _checker(options)._kern
    pos, texte, nr = 0, [], erste
    while pos < len(daten):
        text, n, pos = kern.pruefe_jsonl_text(daten, pos, nr, True, 1 << 62)
        nr += n
        texte.append(text)
    zwischen = f"{teil_pfad}.{_os.getpid()}.{_uuid.uuid4().hex}"
    with open(zwischen, "w", encoding="utf-8", newline="") as f:
        f.writelines(texte)
    _os.replace(zwischen, teil_pfad)
    return teil_pfad


def _join_parts(ziel, teile):
    """The result file from the part files of its pieces, in their order."""
    zwischen = f"{ziel}.{_os.getpid()}.{_uuid.uuid4().hex}"
    with open(zwischen, "wb") as aus:
        for t in teile:
            with open(t, "rb") as ein:
                while True:
                    b = ein.read(1 << 20)
                    if not b:
                        break
                    aus.write(b)
    _os.replace(zwischen, ziel)
    for t in teile:
        _os.remove(t)
    return ziel


def check_files(paths_or_glob, out_dir, blocksize=DEFAULT_BLOCKSIZE, **checker_options):
    """Checks JSON Lines files and writes for each a result file of ``tarvix-check --batch`` lines.

    For every input file ``NAME.jsonl`` the file ``out_dir/NAME.results.jsonl`` gets one line per
    input line, byte for byte the output of ``tarvix-check --batch NAME.jsonl`` (``"zeile"`` is
    the input line's number). The pieces of the files (``blocksize`` as for :func:`read_cases`)
    are checked on the workers; a piece whose worker dies is checked again elsewhere and still
    gives its lines once. Returns the result files' paths in input order.
    """
    if isinstance(blocksize, str):
        blocksize = _parse_bytes(blocksize)
    paths = _paths(paths_or_glob)
    out_dir = _os.path.abspath(_os.fspath(out_dir))
    ziele = [result_path(p, out_dir) for p in paths]
    doppelt = {z for z in ziele if ziele.count(z) > 1}
    if doppelt:
        raise ValueError(f"several input files would write {sorted(doppelt)[0]}")
    _os.makedirs(out_dir, exist_ok=True)
    kennung = _uuid.uuid4().hex
    aufgaben = []
    for nr, (p, ziel) in enumerate(zip(paths, ziele)):
        teile = []
        for i, b in enumerate(_blocks(p, blocksize)):
            teil_pfad = _os.path.join(out_dir, f".{kennung}.{nr}.{i}.part")
            teile.append(dask.delayed(_check_block, pure=False)(b, teil_pfad, checker_options))
        aufgaben.append(dask.delayed(_join_parts, pure=False)(ziel, teile))
    try:
        return list(dask.compute(*aufgaben))
    finally:
        # What a worker ended in the middle of writing a part file left behind.
        for name in _os.listdir(out_dir):
            if name.startswith(f".{kennung}."):
                try:
                    _os.remove(_os.path.join(out_dir, name))
                except FileNotFoundError:
                    pass
