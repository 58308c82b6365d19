"""Shared fixtures of the Python module's tests: the command line to compare with, the case files."""
import glob
import json
import os
import subprocess

import pytest

QUELLEN = os.environ.get("TARVIX_QUELLEN") or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GOLDEN = os.path.join(QUELLEN, "tests", "golden")


@pytest.fixture(scope="session")
def tarvix_check():
    """The built tarvix-check (CTest names it in TARVIX_CHECK)."""
    pfad = os.environ.get("TARVIX_CHECK") or os.path.join(QUELLEN, "build", "bin", "tarvix-check")
    assert os.access(pfad, os.X_OK), f"no tarvix-check at {pfad}"
    return pfad


def batch(tarvix_check, pfad, *optionen):
    """The output lines of tarvix-check --batch over a file, as bytes."""
    p = subprocess.run([tarvix_check, *optionen, "--batch", pfad], capture_output=True, timeout=300)
    assert p.returncode in (0, 1, 2), p.stderr
    return p.stdout


def golden_files():
    return sorted(glob.glob(os.path.join(GOLDEN, "*.cases.jsonl")))


def ordered(doc):
    """A document with the order of its keys made visible (dicts compare without it)."""
    return json.dumps(doc, ensure_ascii=False)


def gleich(a, b, wo="document"):
    """a equals b as json.loads gives it: every key in its order, every value of the same type."""
    assert type(a) is type(b), f"{wo}: {type(a).__name__} {a!r} against {type(b).__name__} {b!r}"
    if isinstance(a, dict):
        assert list(a) == list(b), f"{wo}: keys {list(a)} against {list(b)}"
        for k in a:
            gleich(a[k], b[k], f"{wo}[{k!r}]")
    elif isinstance(a, list):
        assert len(a) == len(b), f"{wo}: {len(a)} elements against {len(b)}"
        for i, (x, y) in enumerate(zip(a, b)):
            gleich(x, y, f"{wo}[{i}]")
    else:
        assert a == b, f"{wo}: {a!r} against {b!r}"
