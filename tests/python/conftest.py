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
