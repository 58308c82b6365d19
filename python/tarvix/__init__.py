"""Tarvix in Python: the plausibility check of the annual VAT return (USt2A) in your process.

The results are those of ``tarvix-check``: :meth:`Checker.check` returns the document of
``tarvix-check --format json`` (as ``json.loads`` gives it), :meth:`Checker.check_many` and
:meth:`Checker.check_jsonl` the lines of ``tarvix-check --batch``. The module loads the plug-in
through its entry points as the host does; ``tarvix.dask`` spreads the checks over a Dask cluster.

    >>> import tarvix
    >>> tarvix.check({"unterfallart": 50, "zeitraum": 2007, "steuernummer": "2893081508152",
    ...               "felder": {"3006001": "500.00"}})["ergebnis"]
"""
import gc as _gc
import io as _io
import json as _json
import os as _os
import threading as _threading

from . import _tarvix

__version__ = _tarvix.VERSION
__all__ = ["Checker", "CaseError", "LoadError", "check", "check_frame", "plugin_versions", "MAX_CASE_BYTES"]

#: The largest case in bytes (of its JSON text); a longer one is refused as the command line refuses it.
MAX_CASE_BYTES = _tarvix.HOECHSTE_FALL_GROESSE

LoadError = _tarvix.LoadError
LoadError.__doc__ = ("The plug-in or the configuration folder could not be used; the message is the "
                     "command line's (e.g. \"cannot load the plug-in: ...\").")

# The runs on worker processes that each thread holds open (a generator not yet at its end): such
# a run holds the plug-in until it ends, and it ends only when its results are read.
_offen = _threading.local()


def _offene_laeufe():
    z = getattr(_offen, "zaehler", None)
    if z is None:
        z = _offen.zaehler = [0]
    return z


def _nicht_in_parallelem_lauf():
    if _offene_laeufe()[0]:
        raise RuntimeError("this thread is reading the results of a run with jobs > 1, which holds the plug-in "
                           "until its end: check other cases after the loop, or in another process")


# Cases handed to the core in one call: enough that the call costs little per case, and few, as
# the documents of a piece are all alive until the caller has taken them. A document is some
# hundred objects; with a few at a time the memory of the ones just dropped is used again while it
# is still in the processor's cache (with 256 at a time a document cost twice as much).
_STUECK = 8
# Cases written to the worker processes' pipe at a time.
_BLOCK = 256
_LESE_GROESSE = 1 << 20


def _lade(text):
    """The documents of batch lines (from the core's worker processes) as Python objects.

    Parsing builds many containers, none of them in a cycle: the collector would scan the whole
    heap again and again for nothing (with the documents a caller keeps, most of the cost).
    """
    if not _gc.isenabled():
        return _json.loads(text)
    _gc.disable()
    try:
        return _json.loads(text)
    finally:
        _gc.enable()


class CaseError(ValueError):
    """A case that ``tarvix-check`` refuses (exit status 2).

    The message is the text that ``tarvix-check --batch`` puts into ``"fehler"`` for that case as
    a line, which is also the ``"fehler"`` of :meth:`Checker.check_many`: the single-case command
    line writes the same reason after ``tarvix-check: FILE:`` (for a JSON syntax error it gives the
    line and column where the batch gives the column). ``zeile`` is the line number when known.
    """

    def __init__(self, message, zeile=None):
        super().__init__(message)
        self.zeile = zeile


def _standard_plugin():
    """The plug-in beside this package, else the one beside the platform library (the build's bin/)."""
    for ordner in (_os.path.dirname(_os.path.abspath(__file__)), _tarvix.vemo_ordner()):
        if ordner:
            pfad = _os.path.join(ordner, _tarvix.PLUGIN_DATEI)
            if _os.path.exists(pfad):
                return _os.path.realpath(pfad)
    return _os.path.join(_os.path.dirname(_os.path.abspath(__file__)), _tarvix.PLUGIN_DATEI)


_ACCEPTED = "a case is a dict with the case file's keys, a JSON text (str) or its bytes"


def _as_bytes(case):
    """The JSON text of a case as bytes, as a case file or a batch line would hold it."""
    if isinstance(case, (bytes, bytearray, memoryview)):
        return bytes(case)
    if isinstance(case, str):
        # A lone surrogate cannot be UTF-8: kept as the bytes it stands for, refused as the batch
        # refuses a line that is not UTF-8.
        return case.encode("utf-8", "surrogatepass")
    if isinstance(case, dict):
        text = _tarvix.fall_text(case)
        if text is not None:
            return text
        try:
            return _json.dumps(case, ensure_ascii=False, separators=(",", ":")).encode("utf-8", "surrogatepass")
        except (TypeError, ValueError) as e:
            raise TypeError(f"the case dict cannot be written as JSON ({e}); {_ACCEPTED}") from None
    raise TypeError(f"{_ACCEPTED}, not {type(case).__name__}")


class Checker:
    """A loaded plug-in with its configuration, as ``tarvix-check --config-dir DIR --plugin PATH``.

    ``config_dir``: the folder of the host configuration ``zq.ini`` and ``tdf.dii``, read at the
    start and saved to after every check that writes them; ``None`` keeps the configuration in
    memory, empty at the start. ``plugin``: the plug-in library; ``None`` takes the one beside
    the package (or, in the build, the one in ``bin/``). Raises :class:`LoadError` when either
    cannot be used.

    Threads: a Checker may be used from any number of threads. The calls run in turn, one case at
    a time in the process (the plug-in checks one case at a time per process), and the GIL is
    released while a case is checked; the results are those of the calls run one after another.
    For checks side by side use ``jobs`` of :meth:`check_many` or ``tarvix.dask``. A run with
    ``jobs`` > 1 holds the plug-in until its last result is read: calls from other threads wait
    for it, and a call from the thread reading its results raises ``RuntimeError``.

    Pickling: a Checker pickles as its two arguments; unpickled in another process it loads its
    own copy of the plug-in there.
    """

    def __init__(self, config_dir=None, plugin=None):
        # Absolute, so that an unpickled Checker in a process of another working folder finds it.
        self._config_dir = None if config_dir is None else _os.path.abspath(_os.fspath(config_dir))
        self._plugin = None if plugin is None else _os.fspath(plugin)
        self._pfad = _os.path.abspath(self._plugin) if self._plugin is not None else _standard_plugin()
        self._kern = _tarvix.Pruefer(self._config_dir or "", self._pfad)

    def __reduce__(self):
        return (Checker, (self._config_dir, self._plugin))

    def __repr__(self):
        return f"tarvix.Checker(config_dir={self._config_dir!r}, plugin={self._pfad!r})"

    @property
    def config_dir(self):
        """The configuration folder, or None for the configuration in memory."""
        return self._config_dir

    @property
    def plugin(self):
        """The path of the loaded plug-in."""
        return self._pfad

    def versions(self):
        """The plug-in's path and its file and product version, e.g. ``"2010.2.16.0"``."""
        return self._kern.versionen()

    def check(self, case):
        """Checks one case and returns its result document.

        ``case``: a dict with the case file's keys, the JSON text of a case (str) or its bytes.
        Returns the document of ``tarvix-check --format json`` as plain Python objects (its keys
        in their order): ``ergebnis``, ``meldungen``, ``felder``, ``fallkennung``,
        ``konfiguration``. Raises :class:`CaseError` for a case the command line refuses and
        ``TypeError`` for another type of argument.
        """
        _nicht_in_parallelem_lauf()
        doc = self._kern.pruefe_faelle([case], 0, False, _as_bytes)[0]
        if "fehler" in doc:
            raise CaseError(doc["fehler"])
        return doc

    def check_many(self, cases, jobs=1):
        """Checks the cases of an iterable; yields one result document per case, in input order.

        Each document is the line of ``tarvix-check --batch``: it starts with ``"zeile": N``
        (counted from 1); a refused case gives ``{"zeile": N, "fehler": "..."}`` and the run goes
        on. A case of another type than :meth:`check` accepts raises ``TypeError``. ``jobs`` > 1
        checks on that many worker processes of the core (forked from this process).
        """
        jobs = _jobs(jobs)
        _nicht_in_parallelem_lauf()
        if jobs > 1:
            yield from self._parallel(_case_lines(cases), jobs)
            return
        # The core turns the cases of a piece into their texts (a dict without json.dumps) before
        # it checks the first, so a case of the wrong type raises before any of its piece is checked.
        stueck, erste = [], 1
        for case in cases:
            stueck.append(case)
            if len(stueck) == _STUECK:
                yield from self._kern.pruefe_faelle(stueck, erste, True, _as_bytes)
                erste += len(stueck)
                stueck = []
        if stueck:
            yield from self._kern.pruefe_faelle(stueck, erste, True, _as_bytes)

    def check_jsonl(self, source, jobs=1):
        """Checks JSON Lines, one case per line, as ``tarvix-check --batch`` does: the fast path.

        ``source``: a path (str or os.PathLike), the bytes of the lines, or a binary file object.
        Yields the result documents of the batch in input order (with ``"zeile"``), without a
        Python dict per case on the way in. ``jobs`` > 1 checks on the core's worker processes.
        """
        jobs = _jobs(jobs)
        _nicht_in_parallelem_lauf()
        if isinstance(source, (str, _os.PathLike)):
            # Read here rather than through a second generator: every document would pass
            # through both.
            with open(source, "rb") as f:
                if jobs > 1:
                    yield from self._parallel(_blocks(f), jobs)
                    return
                for docs in self._jsonl_pieces(f):
                    yield from docs
            return
        if jobs > 1:
            yield from self._parallel(_blocks(source), jobs)
            return
        for docs in self._jsonl_pieces(source):
            yield from docs

    def _jsonl_pieces(self, source):
        """The documents for JSON Lines from bytes or a binary file, a list per piece."""
        erste = 1
        if isinstance(source, (bytes, bytearray, memoryview)):
            daten, pos = memoryview(source).cast("B"), 0
            while pos < len(daten):
                docs, n, pos = self._kern.pruefe_jsonl(daten, pos, erste, True, _STUECK)
                erste += n
                yield docs
            return
        if not hasattr(source, "read"):
            raise TypeError(f"source is a path, bytes or a binary file object, not {type(source).__name__}")
        if type(source) in (_io.BufferedReader, _io.FileIO):
            yield from self._jsonl_pieces_in_one_buffer(source)
            return
        rest = b""
        while True:
            block = source.read(_LESE_GROESSE)
            if isinstance(block, str):
                raise TypeError("source must be opened in binary mode")
            am_ende = not block
            daten = rest + block if rest else bytes(block)
            pos = 0
            while pos < len(daten):
                docs, n, pos = self._kern.pruefe_jsonl(daten, pos, erste, am_ende, _STUECK)
                if n == 0:
                    break
                erste += n
                yield docs
            rest = daten[pos:]
            if am_ende:
                return

    def _jsonl_pieces_in_one_buffer(self, source):
        """As _jsonl_pieces for a file opened by open(): read into one buffer kept for the whole run.

        A new block for every read would be fresh memory each time, which the kernel must first
        map page by page, and the unfinished line before it would be copied with the block.
        """
        erste = 1
        puffer = bytearray(_LESE_GROESSE)
        stand = 0  # the bytes of an unfinished line at the start of puffer
        while True:
            if stand == len(puffer):  # a line longer than the buffer
                puffer.extend(bytes(len(puffer)))
            with memoryview(puffer) as sicht:
                gelesen = source.readinto(sicht[stand:]) or 0
            am_ende = gelesen == 0
            ende, pos = stand + gelesen, 0
            with memoryview(puffer) as sicht:
                daten = sicht[:ende]
                while pos < ende:
                    docs, n, pos = self._kern.pruefe_jsonl(daten, pos, erste, am_ende, _STUECK)
                    if n == 0:
                        break
                    erste += n
                    yield docs
                daten.release()
            puffer[: ende - pos] = puffer[pos:ende]
            stand = ende - pos
            if am_ende:
                return

    def _parallel(self, blocks, jobs):
        """The batch lines of JSON Lines (blocks of bytes or lists of cases) from the core's workers."""
        lauf = _tarvix.ParallelLauf(self._kern, jobs)
        offen = _offene_laeufe()
        offen[0] += 1
        fehler = []
        halt = _threading.Event()

        def fuettere():
            try:
                for block in blocks:
                    if halt.is_set():
                        break
                    if isinstance(block, list):
                        block = b"\n".join(_one_line(b) for b in block) + b"\n"
                    rest = memoryview(block)
                    while rest:
                        rest = rest[_os.write(lauf.eingabe, rest):]
            except BaseException as e:  # noqa: BLE001 - raised in the caller's thread below
                fehler.append(e)
            finally:
                lauf.schliesse_eingabe()

        faden = _threading.Thread(target=fuettere, name="tarvix-jobs-input", daemon=True)
        faden.start()
        try:
            rest = b""
            while True:
                daten = _os.read(lauf.ausgabe, _LESE_GROESSE)
                if not daten:
                    break
                daten = rest + daten if rest else daten
                ende = daten.rfind(b"\n") + 1
                rest = daten[ende:]
                if ende:
                    # A batch line holds no raw line break: the lines become one JSON array.
                    yield from _lade(b"[" + daten[:ende - 1].replace(b"\n", b",") + b"]")
        finally:
            # Left early: the cases handed over still run to their end, their results dropped.
            halt.set()
            while _os.read(lauf.ausgabe, _LESE_GROESSE):
                pass
            faden.join()
            lauf.warte()
            offen[0] -= 1
        if fehler:
            raise fehler[0]


def _jobs(jobs):
    if not isinstance(jobs, int) or isinstance(jobs, bool) or not 1 <= jobs <= 256:
        raise ValueError("jobs must be an integer from 1 to 256")
    return jobs


def _case_lines(cases):
    """The cases as JSON Lines, in blocks of bytes, for the worker processes."""
    stueck = []
    for case in cases:
        stueck.append(_as_bytes(case))
        if len(stueck) == _BLOCK:
            yield stueck
            stueck = []
    if stueck:
        yield stueck


def _one_line(b):
    """A case's JSON text on one line, for the workers, which take one case per line.

    Outside a string a line break is white space and becomes a space, which changes nothing.
    Inside a string JSON allows no raw line break: it becomes a tab, which JSON refuses there
    just as well (the reason then names the tab).
    """
    if b"\n" not in b and b"\r" not in b:
        return b
    aus, im_text, maskiert = bytearray(), False, False
    for c in b:
        if c in (0x0A, 0x0D):
            aus.append(0x09 if im_text else 0x20)
            continue
        if im_text:
            if maskiert:
                maskiert = False
            elif c == 0x5C:
                maskiert = True
            elif c == 0x22:
                im_text = False
        elif c == 0x22:
            im_text = True
        aus.append(c)
    return bytes(aus)


def _blocks(source):
    if isinstance(source, (bytes, bytearray, memoryview)):
        yield bytes(source)
        return
    if not hasattr(source, "read"):
        raise TypeError(f"source is a path, bytes or a binary file object, not {type(source).__name__}")
    while True:
        block = source.read(_LESE_GROESSE)
        if isinstance(block, str):
            raise TypeError("source must be opened in binary mode")
        if not block:
            return
        yield bytes(block)


_standard = None
_standard_sperre = _threading.Lock()


def _standard_checker():
    global _standard
    with _standard_sperre:
        if _standard is None:
            _standard = Checker()
        return _standard


def check(case):
    """Checks one case on the default Checker (``Checker()``, loaded at the first call).

    See :meth:`Checker.check` for the argument, the result and the errors.
    """
    return _standard_checker().check(case)


def plugin_versions():
    """The default Checker's plug-in: ``{"path", "file_version", "product_version"}``."""
    return _standard_checker().versions()


def check_frame(df, column="case", checker=None):
    """Checks the cases in a column of a pandas DataFrame; returns a DataFrame of their results.

    ``df[column]`` holds cases as :meth:`Checker.check` takes them (dict, JSON text or bytes).
    The result has the index of ``df`` and the columns ``zeile`` (the case's position from 1, as
    a batch line's), ``ergebnis`` (0 passed, 1 not; missing for a refused case), ``fehler``
    (the list of the error numbers reported), ``meldungen`` (the reports as in the result
    document), ``unbrauchbar`` (the reason a case was refused, else None). ``checker``: the
    Checker to use, by default the module's.
    """
    import pandas as pd

    if column not in df.columns:
        raise KeyError(f"the DataFrame has no column {column!r}")
    checker = checker if checker is not None else _standard_checker()
    zeilen, ergebnisse, fehler, meldungen, unbrauchbar = [], [], [], [], []
    for doc in checker.check_many(df[column]):
        zeilen.append(doc["zeile"])
        if "fehler" in doc:
            ergebnisse.append(pd.NA)
            fehler.append([])
            meldungen.append([])
            unbrauchbar.append(doc["fehler"])
        else:
            ergebnisse.append(doc["ergebnis"])
            fehler.append([m["fehler"] for m in doc["meldungen"]])
            meldungen.append(doc["meldungen"])
            unbrauchbar.append(None)
    return pd.DataFrame({
        "zeile": pd.Series(zeilen, index=df.index, dtype="int64"),
        "ergebnis": pd.Series(ergebnisse, index=df.index, dtype="Int64"),
        "fehler": pd.Series(fehler, index=df.index, dtype=object),
        "meldungen": pd.Series(meldungen, index=df.index, dtype=object),
        "unbrauchbar": pd.Series(unbrauchbar, index=df.index, dtype=object),
    }, index=df.index)
